/*
 * Declares what the sources of the Lua module Math share: class descriptors, command tables, the
 * module object and the opener. Math::Types ties C++ types to a key name and a pointer spelling,
 * and in many entries to a class descriptor as well. The declarations build on one another, so
 * their order matters.
 */
#pragma once

// The module Math: its type table in key-name order and its classes.

#include "bind/Common.h"
#include "math/OBB2D.h"
#include "math/RandomUtil.h"
#include "math/Transform.h"
#include "math/float2.h"
#include "math/float2x3.h"
#include "math/float3.h"
#include "math/float3x3.h"
#include "math/float3x4.h"
#include "math/float4.h"
#include "math/float4x4.h"
#include "math/quaternion.h"

#include <cstdint>

// Lists the two modes for code that needs the enumerators of this type. A specialisation must be
// declared before its first use, so it belongs in the shared header.
template <>
struct bind::Enumerators<math::Transform::Mode>
{
    static constexpr math::Transform::Mode values[] = {math::Transform::MODE_2D, math::Transform::MODE_3D};
};

struct lua_State;

namespace distribution::math_module {
struct Math;
}
// Names Math, so it follows the forward declaration, and it stands at global scope, with the
// namespace closed before it and reopened after.
CX_BIND_COMMON_ELSEWHERE(distribution::math_module::Math)

namespace distribution::math_module {

// Declared ahead of Math because Types uses the addresses of these objects as template arguments.
extern bind::BindingClass obb2dClass;
extern bind::BindingClass randomUtilClass;
extern bind::BindingClass float2Class;
extern bind::BindingClass float3Class;
extern bind::BindingClass float4Class;
extern bind::BindingClass float2x3Class;
extern bind::BindingClass float3x3Class;
extern bind::BindingClass float3x4Class;
extern bind::BindingClass transformClass;

// A new entry goes in at its sorted place: _p_math__float2x3 stands between _p_math__float2 and
// _p_math__float3, and capitals come before small letters. The entries for float, float4x4,
// quaternion and uint32_t name no class descriptor.
struct Math
{
    using Types
        = bind::TypeTable<bind::Type<float, "_p_float", "float *">,
                          bind::Type<math::OBB2D, "_p_math__OBB2D", "math::OBB2D *", &obb2dClass>,
                          bind::Type<math::RandomUtil, "_p_math__RandomUtil", "math::RandomUtil *", &randomUtilClass>,
                          bind::Type<math::Transform, "_p_math__Transform", "math::Transform *", &transformClass>,
                          bind::Type<math::float2, "_p_math__float2", "math::float2 *", &float2Class>,
                          bind::Type<math::float2x3, "_p_math__float2x3", "math::float2x3 *", &float2x3Class>,
                          bind::Type<math::float3, "_p_math__float3", "math::float3 *", &float3Class>,
                          bind::Type<math::float3x3, "_p_math__float3x3", "math::float3x3 *", &float3x3Class>,
                          bind::Type<math::float3x4, "_p_math__float3x4", "math::float3x4 *", &float3x4Class>,
                          bind::Type<math::float4, "_p_math__float4", "math::float4 *", &float4Class>,
                          bind::Type<math::float4x4, "_p_math__float4x4", "math::float4x4 *">,
                          bind::Type<math::quaternion, "_p_math__quaternion", "math::quaternion *">,
                          bind::StringType<Math>, bind::FloatVectorType<Math>, bind::IntVectorType<Math>,
                          bind::Type<uint32_t, "_p_uint32_t", "uint32_t *">>;
    using Casts = bind::CastTable<>;
    // Only declared here; exactly one source file must define it.
    static bind::BindingModule module;
};

// Without extern, a const array would be local to each source file.
extern const bind::BindingCommand vectorCommands[];
extern const bind::BindingCommand randomCommands[];

} // namespace distribution::math_module

extern "C" int luaopen_Math(lua_State* lua);
