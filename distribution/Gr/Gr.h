/*
 * Declares what the units that bind the module Gr to Lua share. The struct Gr ties C++ types to
 * the key and readable names they have in the binding and, for six of them, to a class
 * description; its casts pair base types with the types derived from them. The class descriptions
 * and command lists are only declared here and are defined in source units such as GrContext.cpp.
 * The extent and refusal helpers let wrappers turn down a script's arguments before the engine is
 * called.
 */
#pragma once

// The module Gr: its type table in key-name order, its casts and its classes.

#include "bind/Common.h"
#include "distribution/Gr/GrEnumerators.h"
#include "gr/BaseTexture.h"
#include "gr/Context.h"
#include "gr/ContextObject.h"
#include "gr/Image.h"
#include "gr/Primitive.h"
#include "gr/Rect.h"
#include "gr/RenderBatcher.h"
#include "gr/RenderState2D.h"
#include "gr/Shader.h"
#include "gr/Texture.h"
#include "gr/VertexFormat.h"
#include "img/SurfaceFormat.h"
#include "io/FileFormat.h"
#include "io/InputStream.h"
#include "io/OutputStream.h"
#include "lang/Object.h"
#include "math/float2.h"
#include "math/float3.h"
#include "math/float3x4.h"
#include "math/float4.h"
#include "math/float4x4.h"

#include <cstdint>

struct lua_State;

namespace distribution::gr_module {
// Declared ahead of its body because the macro below already names it.
struct Gr;
}
CX_BIND_COMMON_ELSEWHERE(distribution::gr_module::Gr)

namespace distribution::gr_module {

// These come before Gr because its type table takes their addresses as template arguments. A
// declaration is enough for that, and the address is the same in each unit that includes this
// header.
extern bind::BindingClass contextClass;
extern bind::BindingClass contextObjectClass;
extern bind::BindingClass imageClass;
extern bind::BindingClass primitiveClass;
extern bind::BindingClass renderBatcherClass;
extern bind::BindingClass vertexFormatClass;

// A new type has to go in at its key's place in byte order. For example, _p_gr__ContextObject
// stands before _p_gr__Context__Statistics, because a capital O (0x4F) sorts below an underscore
// (0x5F). In a cast the base comes first; gr::Image has one row for gr::ContextObject and another
// for lang::Object.
struct Gr
{
    using Types = bind::TypeTable<
        bind::Type<float, "_p_float", "float *">,
        bind::Type<gr::Context, "_p_gr__Context", "gr::Context *", &contextClass>,
        bind::Type<gr::ContextObject, "_p_gr__ContextObject", "gr::ContextObject *", &contextObjectClass>,
        bind::Type<gr::Context::Statistics, "_p_gr__Context__Statistics", "gr::Context::Statistics *">,
        // The engine's cube textures are its base textures.
        bind::Type<gr::BaseTexture, "_p_gr__CubeTexture", "gr::CubeTexture *">,
        bind::Type<gr::Image, "_p_gr__Image", "gr::Image *", &imageClass>,
        bind::Type<gr::Primitive, "_p_gr__Primitive", "gr::Primitive *", &primitiveClass>,
        bind::Type<gr::Rect, "_p_gr__Rect", "gr::Rect *">,
        bind::Type<gr::RenderBatcher, "_p_gr__RenderBatcher", "gr::RenderBatcher *", &renderBatcherClass>,
        bind::Type<gr::RenderState2D, "_p_gr__RenderState2D", "gr::RenderState2D *">,
        bind::Type<gr::Shader, "_p_gr__Shader", "gr::Shader *">,
        bind::Type<gr::Texture, "_p_gr__Texture", "gr::Texture *">,
        bind::Type<gr::VertexFormat, "_p_gr__VertexFormat", "gr::VertexFormat *", &vertexFormatClass>,
        bind::Type<img::SurfaceFormat, "_p_img__SurfaceFormat", "img::SurfaceFormat *">,
        bind::Type<int, "_p_int", "int *">, bind::Type<io::FileFormat, "_p_io__FileFormat", "io::FileFormat *">,
        bind::Type<io::InputStream, "_p_io__InputStream", "io::InputStream *">,
        bind::Type<io::OutputStream, "_p_io__OutputStream", "io::OutputStream *">,
        bind::Type<lang::Object, "_p_lang__Object", "lang::Object *">,
        bind::Type<math::float2, "_p_math__float2", "math::float2 *">,
        bind::Type<math::float3, "_p_math__float3", "math::float3 *">,
        bind::Type<math::float3x4, "_p_math__float3x4", "math::float3x4 *">,
        bind::Type<math::float4, "_p_math__float4", "math::float4 *">,
        bind::Type<math::float4x4, "_p_math__float4x4", "math::float4x4 *">,
        bind::Type<uint16_t*, "_p_p_uint16_t", "uint16_t **">, bind::Type<uint8_t*, "_p_p_uint8_t", "uint8_t **">,
        bind::Type<void*, "_p_p_void", "void **">, bind::StringType<Gr>, bind::FloatVectorType<Gr>,
        bind::IntVectorType<Gr>, bind::Type<uint8_t, "_p_uint8_t", "uint8_t *">, bind::Type<void, "_p_void", "void *">>;
    using Casts = bind::CastTable<bind::Cast<gr::ContextObject, gr::Image>,
                                  bind::Cast<gr::ContextObject, gr::Primitive>, bind::Cast<lang::Object, gr::Image>,
                                  bind::Cast<lang::Object, gr::Primitive>, bind::Cast<lang::Object, gr::ContextObject>,
                                  bind::Cast<lang::Object, gr::RenderBatcher>, bind::Cast<lang::Object, gr::Context>>;
    // One unit has to define this member, as LuaBinding_game.cpp does for Game.
    static bind::BindingModule module;
};

extern const bind::BindingCommand vertexFormatCommands[];
extern const bind::BindingCommand contextObjectCommands[];
extern const bind::BindingCommand contextCommands[];

// The extent of the bound value at index (0 for nil and foreign values).
uint32_t elementsAt(lua_State* lua, int index);
uint32_t bytesAt(lua_State* lua, int index);

// Raises the argument error of a value the wrapper refuses; what tells the bound
// layout's fault, got the value given.
[[noreturn]] void refuse(const char* name, int arg, const char* expected, const char* got);
// An int variable converts to long and lands in this form. A literal 0 would fit the text form
// equally well and be ambiguous.
[[noreturn]] void refuse(const char* name, int arg, const char* expected, long got);
// Refuses a count that reads or writes past the elements behind a bound array.
void needElements(lua_State* lua, const char* luaName, int arg, const char* element, long count);
void needBytes(lua_State* lua, const char* luaName, int arg, long bytes);

} // namespace distribution::gr_module

extern "C" const char luaopen_Gr_luacode[];
// C linkage keeps the name unmangled; luaopen_ plus the module name is what Lua's package loader
// looks for.
extern "C" int luaopen_Gr(lua_State* lua);
void luaopen_Gr_user(lua_State* lua);
