/*
 * Abstract base that lets callers read a texture's size and format without knowing its concrete
 * class.
 */
#pragma once

#include "gr/ContextObject.h"
#include "img/SurfaceFormat.h"

namespace gr {

class BaseTexture : public ContextObject
{
public:
    explicit BaseTexture(ClassId classId) : ContextObject(classId) {}

    virtual int width() const = 0;
    virtual int height() const = 0;
    virtual img::SurfaceFormat format() const = 0;
};

} // namespace gr
