/*
 * Lists, per rendering enumeration, what a bound wrapper may receive. Plain enumerations give a
 * values array of single enumerators, while usage flags and lock types give one flags integer with
 * the permitted bits ORed together, since those bits can be combined. Each entry is an explicit
 * specialization of bind::Enumerators, so a source file has to include this header before anything
 * in it makes the compiler instantiate the template for the same type.
 */
#pragma once

// The values of the rendering enumerations that wrappers take, for every module that
// binds one (Gr, Framework).

#include "bind/Wrap.h"
#include "gr/Context.h"
#include "gr/ContextObject.h"
#include "gr/Primitive.h"
#include "gr/RenderBatcher.h"
#include "gr/VertexFormat.h"

template <>
struct bind::Enumerators<gr::Context::OrientationType>
{
    using C = gr::Context;
    static constexpr C::OrientationType values[]
        = {C::ORIENTATION_0, C::ORIENTATION_90, C::ORIENTATION_180, C::ORIENTATION_270};
};

template <>
struct bind::Enumerators<gr::Context::PlatformType>
{
    using C = gr::Context;
    // PLATFORM_COUNT is listed beside the platforms themselves, so it counts as a value too. The
    // class id, primitive, data type and data format lists below likewise include their closing
    // entry.
    static constexpr C::PlatformType values[]
        = {C::PLATFORM_GLES1, C::PLATFORM_GLES2, C::PLATFORM_GL1,  C::PLATFORM_GL2,
           C::PLATFORM_DX11,  C::PLATFORM_XNA,   C::PLATFORM_COUNT};
};

template <>
struct bind::Enumerators<gr::Context::UsageFlags>
{
    using C = gr::Context;
    static constexpr int flags
        = C::USAGE_STATIC | C::USAGE_DYNAMIC | C::USAGE_RENDERTARGET | C::USAGE_RENDERTARGET_NO_ROTATE;
};

template <>
struct bind::Enumerators<gr::ContextObject::ClassId>
{
    using O = gr::ContextObject;
    static constexpr O::ClassId values[]
        = {O::CLASSID_PRIMITIVE, O::CLASSID_SHADER, O::CLASSID_TEXTURE,
           O::CLASSID_CUBETEXTURE, O::CLASSID_IMAGE, O::CLASSID_COUNT};
};

template <>
struct bind::Enumerators<gr::ContextObject::LockType>
{
    using O = gr::ContextObject;
    // LOCK_READWRITE brings the read and write bits, and the flag adds the vertex-only bit.
    // Together they span the bits that isVertexOnlyLock in GrContextObject.cpp keeps with its mask
    // of 7.
    static constexpr int flags = O::LOCK_READWRITE | O::LOCK_VERTEXONLY_FLAG;
};

template <>
struct bind::Enumerators<gr::Primitive::PrimType>
{
    using P = gr::Primitive;
    static constexpr P::PrimType values[] = {P::PRIM_POINT,    P::PRIM_LINE,   P::PRIM_LINESTRIP, P::PRIM_TRI,
                                             P::PRIM_TRISTRIP, P::PRIM_TRIFAN, P::PRIM_SPRITE,    P::PRIM_INVALID};
};

template <>
struct bind::Enumerators<gr::RenderBatcher::Type>
{
    using B = gr::RenderBatcher;
    static constexpr B::Type values[] = {B::TYPE_LINE, B::TYPE_PLAIN, B::TYPE_TEX};
};

template <>
struct bind::Enumerators<gr::VertexFormat::DataType>
{
    using V = gr::VertexFormat;
    static constexpr V::DataType values[]
        = {V::DT_POSITION, V::DT_POSITIONT, V::DT_BONEWEIGHTS, V::DT_BONEINDICES, V::DT_NORMAL, V::DT_DIFFUSE,
           V::DT_SPECULAR, V::DT_TEX0,      V::DT_TEX1,        V::DT_TEX2,        V::DT_TEX3,   V::DT_TANGENT,
           V::DT_SIZE};
};

template <>
struct bind::Enumerators<gr::VertexFormat::DataFormat>
{
    using V = gr::VertexFormat;
    static constexpr V::DataFormat values[]
        = {V::DF_NONE,  V::DF_S_32,  V::DF_S_16,  V::DF_S_8,   V::DF_V2_32,  V::DF_V2_16,
           V::DF_V2_8,  V::DF_V3_32, V::DF_V3_16, V::DF_V3_8,  V::DF_V4_32,  V::DF_V4_16,
           V::DF_V4_8,  V::DF_V4_5,  V::DF_V2_16F, V::DF_V3_16F, V::DF_V4_16F, V::DF_SIZE};
};
