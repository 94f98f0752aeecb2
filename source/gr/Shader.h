#pragma once

#include "gr/ContextObject.h"
#include "math/float4.h"
#include "math/float4x4.h"

#include <string>

namespace gr {

class BaseTexture;

// A material: techniques of passes, and parameters set by name (or by standard type)
// that reach the program's uniforms at the start of every pass.
//
// Drawing: set parameters, n = begin(), then beginPass(i), draw, endPass() for each
// i below n, then end().
class Shader : public ContextObject
{
public:
    // Standard parameters; each one's name is what reaches the program.
    enum ParamType : int
    {
        NONE,
        CAMERAP,
        WORLDTM,
        VIEWTM,
        VIEWTMINV,
        VIEWPROJTM,
        PROJTM,
        TOTALTM,
        BONEWORLDTM,
        TIME,
        LIGHTP0,
        LIGHTP1,
        LIGHTP2,
        LIGHTP3,
        LIGHTP4,
        LIGHTP5,
        LIGHTP6,
        LIGHTP7,
        LIGHTC0,
        LIGHTC1,
        LIGHTC2,
        LIGHTC3,
        LIGHTC4,
        LIGHTC5,
        LIGHTC6,
        LIGHTC7,
        PARAM_COUNT
    };

    // How a primitive orders its triangles before drawing with this shader.
    enum SortType : int
    {
        SORT_NONE,
        SORT_BACKTOFRONT,
        SORT_FRONTTOBACK,
        SORT_INSIDEOUT,
        SORT_OUTSIDEIN
    };

    Shader() : ContextObject(CLASSID_SHADER) {}

    // A new shader with the same techniques and its own parameters; the caller owns it.
    virtual Shader* clone() const = 0;
    // Null or "" selects "Default". A name no technique has disables the shader.
    virtual void setTechnique(const char* name) = 0;
    virtual bool hasTechnique(const char* name) const = 0;

    virtual void setTexture(ParamType type, BaseTexture* texture) = 0;
    virtual void setTexture(const char* name, BaseTexture* texture) = 0;
    virtual void setMatrix(ParamType type, const math::float4x4& m) = 0;
    virtual void setMatrix(const char* name, const math::float4x4& m) = 0;
    // matrices[0] points to count matrices stored one after the other.
    virtual void setMatrixArray(ParamType type, math::float4x4** matrices, int count) = 0;
    virtual void setVector(ParamType type, const math::float4& v) = 0;
    virtual void setVector(const char* name, const math::float4& v) = 0;
    virtual void setFloat(ParamType type, float v) = 0;
    virtual void setFloat(const char* name, float v) = 0;

    // Zero values (null, the zero matrix) for names never set.
    virtual BaseTexture* getTexture(const char* name) const = 0;
    virtual math::float4x4 getMatrix(const char* name) const = 0;
    virtual math::float4 getVector(const char* name) const = 0;
    virtual float getFloat(const char* name) const = 0;

    // The number of passes to draw; 0 for a disabled shader.
    virtual int begin() = 0;
    virtual void beginPass(int pass) = 0;
    virtual void endPass() = 0;
    virtual void end() = 0;

    virtual void setName(const std::string& name) = 0;
    virtual void setSort(SortType sort) = 0;
    virtual int priority() const = 0;
    virtual SortType sort() const = 0;
    virtual bool enabled() const = 0;
    virtual const std::string& name() const = 0;

    // The parameter's name; "" for values outside the table.
    static const char* toString(ParamType type);
    // The first type of that name, or NONE.
    static ParamType toParamType(const char* name);
};

} // namespace gr
