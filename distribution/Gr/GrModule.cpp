/*
 * Assembles the Gr module and opens it in a Lua state. The constant table and the command lists
 * from the class files are handed to storage, which builds the module description; luaopen_Gr
 * registers that description and then runs the module's Lua text. The file also holds the argument
 * checks that the wrappers share: needElements and needBytes read the sizes recorded in a userdata
 * and, on a shortfall, call refuse, which throws std::invalid_argument with a message naming the
 * function, the argument, and what was expected and found.
 */
#include "distribution/Gr/Gr.h"

#include <cstdio>
#include <stdexcept>
#include <string>

namespace distribution::gr_module {

namespace {

// The module definition near the end of the file is built from this object. It has to stay above
// that definition, since objects in one source file are initialized in the order they are defined.
bind::ModuleStorage<Gr::Types, Gr::Casts> storage;

// Gives scripts the engine's enumerators as integers named after class and enumerator, such as
// Context_ORIENTATION_90. The numbers are taken from the engine's own enumerations, so a changed
// value follows on recompiling, but a new enumerator needs its own row here. If wrappers are to
// accept it as an argument, its list in GrEnumerators.h has to match. The row with kind 0 and a
// null name ends the table and must stay last.
const bind::BindingConstant constants[] = {
    {bind::CONSTANT_INTEGER, "VertexFormat_MAX_TEXCOORDS", gr::VertexFormat::MAX_TEXCOORDS, 0, nullptr, 0},
    {bind::CONSTANT_INTEGER, "VertexFormat_DF_NONE", gr::VertexFormat::DF_NONE, 0, nullptr, 0},
    {bind::CONSTANT_INTEGER, "VertexFormat_DF_S_32", gr::VertexFormat::DF_S_32, 0, nullptr, 0},
    {bind::CONSTANT_INTEGER, "VertexFormat_DF_S_16", gr::VertexFormat::DF_S_16, 0, nullptr, 0},
    {bind::CONSTANT_INTEGER, "VertexFormat_DF_S_8", gr::VertexFormat::DF_S_8, 0, nullptr, 0},
    {bind::CONSTANT_INTEGER, "VertexFormat_DF_V2_32", gr::VertexFormat::DF_V2_32, 0, nullptr, 0},
    {bind::CONSTANT_INTEGER, "VertexFormat_DF_V2_16", gr::VertexFormat::DF_V2_16, 0, nullptr, 0},
    {bind::CONSTANT_INTEGER, "VertexFormat_DF_V2_8", gr::VertexFormat::DF_V2_8, 0, nullptr, 0},
    {bind::CONSTANT_INTEGER, "VertexFormat_DF_V3_32", gr::VertexFormat::DF_V3_32, 0, nullptr, 0},
    {bind::CONSTANT_INTEGER, "VertexFormat_DF_V3_16", gr::VertexFormat::DF_V3_16, 0, nullptr, 0},
    {bind::CONSTANT_INTEGER, "VertexFormat_DF_V3_8", gr::VertexFormat::DF_V3_8, 0, nullptr, 0},
    {bind::CONSTANT_INTEGER, "VertexFormat_DF_V4_32", gr::VertexFormat::DF_V4_32, 0, nullptr, 0},
    {bind::CONSTANT_INTEGER, "VertexFormat_DF_V4_16", gr::VertexFormat::DF_V4_16, 0, nullptr, 0},
    {bind::CONSTANT_INTEGER, "VertexFormat_DF_V4_8", gr::VertexFormat::DF_V4_8, 0, nullptr, 0},
    {bind::CONSTANT_INTEGER, "VertexFormat_DF_V4_5", gr::VertexFormat::DF_V4_5, 0, nullptr, 0},
    {bind::CONSTANT_INTEGER, "VertexFormat_DF_V2_16F", gr::VertexFormat::DF_V2_16F, 0, nullptr, 0},
    {bind::CONSTANT_INTEGER, "VertexFormat_DF_V3_16F", gr::VertexFormat::DF_V3_16F, 0, nullptr, 0},
    {bind::CONSTANT_INTEGER, "VertexFormat_DF_V4_16F", gr::VertexFormat::DF_V4_16F, 0, nullptr, 0},
    {bind::CONSTANT_INTEGER, "VertexFormat_DF_SIZE", gr::VertexFormat::DF_SIZE, 0, nullptr, 0},
    {bind::CONSTANT_INTEGER, "VertexFormat_DT_POSITION", gr::VertexFormat::DT_POSITION, 0, nullptr, 0},
    {bind::CONSTANT_INTEGER, "VertexFormat_DT_POSITIONT", gr::VertexFormat::DT_POSITIONT, 0, nullptr, 0},
    {bind::CONSTANT_INTEGER, "VertexFormat_DT_BONEWEIGHTS", gr::VertexFormat::DT_BONEWEIGHTS, 0, nullptr, 0},
    {bind::CONSTANT_INTEGER, "VertexFormat_DT_BONEINDICES", gr::VertexFormat::DT_BONEINDICES, 0, nullptr, 0},
    {bind::CONSTANT_INTEGER, "VertexFormat_DT_NORMAL", gr::VertexFormat::DT_NORMAL, 0, nullptr, 0},
    {bind::CONSTANT_INTEGER, "VertexFormat_DT_DIFFUSE", gr::VertexFormat::DT_DIFFUSE, 0, nullptr, 0},
    {bind::CONSTANT_INTEGER, "VertexFormat_DT_SPECULAR", gr::VertexFormat::DT_SPECULAR, 0, nullptr, 0},
    {bind::CONSTANT_INTEGER, "VertexFormat_DT_TEX0", gr::VertexFormat::DT_TEX0, 0, nullptr, 0},
    {bind::CONSTANT_INTEGER, "VertexFormat_DT_TEX1", gr::VertexFormat::DT_TEX1, 0, nullptr, 0},
    {bind::CONSTANT_INTEGER, "VertexFormat_DT_TEX2", gr::VertexFormat::DT_TEX2, 0, nullptr, 0},
    {bind::CONSTANT_INTEGER, "VertexFormat_DT_TEX3", gr::VertexFormat::DT_TEX3, 0, nullptr, 0},
    {bind::CONSTANT_INTEGER, "VertexFormat_DT_TANGENT", gr::VertexFormat::DT_TANGENT, 0, nullptr, 0},
    {bind::CONSTANT_INTEGER, "VertexFormat_DT_SIZE", gr::VertexFormat::DT_SIZE, 0, nullptr, 0},
    {bind::CONSTANT_INTEGER, "ContextObject_CLASSID_PRIMITIVE", gr::ContextObject::CLASSID_PRIMITIVE, 0, nullptr, 0},
    {bind::CONSTANT_INTEGER, "ContextObject_CLASSID_SHADER", gr::ContextObject::CLASSID_SHADER, 0, nullptr, 0},
    {bind::CONSTANT_INTEGER, "ContextObject_CLASSID_TEXTURE", gr::ContextObject::CLASSID_TEXTURE, 0, nullptr, 0},
    {bind::CONSTANT_INTEGER, "ContextObject_CLASSID_CUBETEXTURE", gr::ContextObject::CLASSID_CUBETEXTURE, 0, nullptr,
     0},
    {bind::CONSTANT_INTEGER, "ContextObject_CLASSID_IMAGE", gr::ContextObject::CLASSID_IMAGE, 0, nullptr, 0},
    {bind::CONSTANT_INTEGER, "ContextObject_CLASSID_COUNT", gr::ContextObject::CLASSID_COUNT, 0, nullptr, 0},
    {bind::CONSTANT_INTEGER, "ContextObject_LOCK_NONE", gr::ContextObject::LOCK_NONE, 0, nullptr, 0},
    {bind::CONSTANT_INTEGER, "ContextObject_LOCK_READ", gr::ContextObject::LOCK_READ, 0, nullptr, 0},
    {bind::CONSTANT_INTEGER, "ContextObject_LOCK_WRITE", gr::ContextObject::LOCK_WRITE, 0, nullptr, 0},
    {bind::CONSTANT_INTEGER, "ContextObject_LOCK_READWRITE", gr::ContextObject::LOCK_READWRITE, 0, nullptr, 0},
    {bind::CONSTANT_INTEGER, "ContextObject_LOCK_READ_VERTEXONLY", gr::ContextObject::LOCK_READ_VERTEXONLY, 0, nullptr,
     0},
    {bind::CONSTANT_INTEGER, "ContextObject_LOCK_WRITE_VERTEXONLY", gr::ContextObject::LOCK_WRITE_VERTEXONLY, 0,
     nullptr, 0},
    {bind::CONSTANT_INTEGER, "ContextObject_LOCK_READWRITE_VERTEXONLY", gr::ContextObject::LOCK_READWRITE_VERTEXONLY, 0,
     nullptr, 0},
    {bind::CONSTANT_INTEGER, "ContextObject_LOCK_VERTEXONLY_FLAG", gr::ContextObject::LOCK_VERTEXONLY_FLAG, 0, nullptr,
     0},
    {bind::CONSTANT_INTEGER, "Primitive_PRIM_POINT", gr::Primitive::PRIM_POINT, 0, nullptr, 0},
    {bind::CONSTANT_INTEGER, "Primitive_PRIM_LINE", gr::Primitive::PRIM_LINE, 0, nullptr, 0},
    {bind::CONSTANT_INTEGER, "Primitive_PRIM_LINESTRIP", gr::Primitive::PRIM_LINESTRIP, 0, nullptr, 0},
    {bind::CONSTANT_INTEGER, "Primitive_PRIM_TRI", gr::Primitive::PRIM_TRI, 0, nullptr, 0},
    {bind::CONSTANT_INTEGER, "Primitive_PRIM_TRISTRIP", gr::Primitive::PRIM_TRISTRIP, 0, nullptr, 0},
    {bind::CONSTANT_INTEGER, "Primitive_PRIM_TRIFAN", gr::Primitive::PRIM_TRIFAN, 0, nullptr, 0},
    {bind::CONSTANT_INTEGER, "Primitive_PRIM_SPRITE", gr::Primitive::PRIM_SPRITE, 0, nullptr, 0},
    {bind::CONSTANT_INTEGER, "Primitive_PRIM_INVALID", gr::Primitive::PRIM_INVALID, 0, nullptr, 0},
    {bind::CONSTANT_INTEGER, "Primitive_MAX_BONES", gr::Primitive::MAX_BONES, 0, nullptr, 0},
    {bind::CONSTANT_INTEGER, "RenderBatcher_TYPE_LINE", gr::RenderBatcher::TYPE_LINE, 0, nullptr, 0},
    {bind::CONSTANT_INTEGER, "RenderBatcher_TYPE_PLAIN", gr::RenderBatcher::TYPE_PLAIN, 0, nullptr, 0},
    {bind::CONSTANT_INTEGER, "RenderBatcher_TYPE_TEX", gr::RenderBatcher::TYPE_TEX, 0, nullptr, 0},
    {bind::CONSTANT_INTEGER, "Context_PLATFORM_GLES1", gr::Context::PLATFORM_GLES1, 0, nullptr, 0},
    {bind::CONSTANT_INTEGER, "Context_PLATFORM_GLES2", gr::Context::PLATFORM_GLES2, 0, nullptr, 0},
    {bind::CONSTANT_INTEGER, "Context_PLATFORM_GL1", gr::Context::PLATFORM_GL1, 0, nullptr, 0},
    {bind::CONSTANT_INTEGER, "Context_PLATFORM_GL2", gr::Context::PLATFORM_GL2, 0, nullptr, 0},
    {bind::CONSTANT_INTEGER, "Context_PLATFORM_DX11", gr::Context::PLATFORM_DX11, 0, nullptr, 0},
    {bind::CONSTANT_INTEGER, "Context_PLATFORM_XNA", gr::Context::PLATFORM_XNA, 0, nullptr, 0},
    {bind::CONSTANT_INTEGER, "Context_PLATFORM_COUNT", gr::Context::PLATFORM_COUNT, 0, nullptr, 0},
    {bind::CONSTANT_INTEGER, "Context_FILTER_NONE", gr::Context::FILTER_NONE, 0, nullptr, 0},
    {bind::CONSTANT_INTEGER, "Context_FILTER_POINT", gr::Context::FILTER_POINT, 0, nullptr, 0},
    {bind::CONSTANT_INTEGER, "Context_FILTER_LINEAR", gr::Context::FILTER_LINEAR, 0, nullptr, 0},
    {bind::CONSTANT_INTEGER, "Context_USAGE_DEFAULT", gr::Context::USAGE_DEFAULT, 0, nullptr, 0},
    {bind::CONSTANT_INTEGER, "Context_USAGE_STATIC", gr::Context::USAGE_STATIC, 0, nullptr, 0},
    {bind::CONSTANT_INTEGER, "Context_USAGE_DYNAMIC", gr::Context::USAGE_DYNAMIC, 0, nullptr, 0},
    {bind::CONSTANT_INTEGER, "Context_USAGE_RENDERTARGET", gr::Context::USAGE_RENDERTARGET, 0, nullptr, 0},
    {bind::CONSTANT_INTEGER, "Context_USAGE_RENDERTARGET_NO_ROTATE", gr::Context::USAGE_RENDERTARGET_NO_ROTATE, 0,
     nullptr, 0},
    {bind::CONSTANT_INTEGER, "Context_ORIENTATION_0", gr::Context::ORIENTATION_0, 0, nullptr, 0},
    {bind::CONSTANT_INTEGER, "Context_ORIENTATION_90", gr::Context::ORIENTATION_90, 0, nullptr, 0},
    {bind::CONSTANT_INTEGER, "Context_ORIENTATION_180", gr::Context::ORIENTATION_180, 0, nullptr, 0},
    {bind::CONSTANT_INTEGER, "Context_ORIENTATION_270", gr::Context::ORIENTATION_270, 0, nullptr, 0},
    {0, nullptr, 0, 0, nullptr, 0},
};

// Two levels of termination apply: this array ends with a null pointer, and a list such as
// contextObjectCommands ends with its own pair of nulls. A further class file with commands has to
// be added before the null.
const bind::BindingCommand* const commandLists[]
    = {vertexFormatCommands, contextObjectCommands, contextCommands, nullptr};
const bind::BindingConstant* const constantLists[] = {constants, nullptr};

} // namespace

// Reads the element count from the userdata at a Lua position. A value without userdata gives 0,
// the same as a userdata that records no elements, so needElements turns both down when it wants
// at least one.
uint32_t elementsAt(lua_State* lua, int index)
{
    const bind::BindingUserdata* ud = bind::bindUserdata(lua, index);
    return ud ? ud->elements : 0;
}

// Works as elementsAt does, but for the recorded byte size, which suits untyped buffers such as
// the data of Image_blt.
uint32_t bytesAt(lua_State* lua, int index)
{
    const bind::BindingUserdata* ud = bind::bindUserdata(lua, index);
    return ud ? ud->bytes : 0;
}

// Does not return: callers such as blt have no return after it and rely on the throw to stop them.
// snprintf cuts the message at 511 characters plus the terminator, so long names cannot overrun
// the buffer. The exception keeps its own copy of the text, so the local array may go out of
// scope.
void refuse(const char* name, int arg, const char* expected, const char* got)
{
    char text[512];
    std::snprintf(text, sizeof(text), "Error in %s (arg %d), expected '%s' got '%s'", name, arg, expected, got);
    throw std::invalid_argument(text);
}

// Formats a numeric value and passes it to the text version; the temporary string lives until that
// call has built its message. A pitch of -4 given to blt ends as "expected 'int 0 or above' got
// '-4'". An int variable picks this overload, but a literal 0 would be ambiguous, since it also
// converts to a null pointer.
void refuse(const char* name, int arg, const char* expected, long got)
{
    refuse(name, arg, expected, std::to_string(got).c_str());
}

void needElements(lua_State* lua, const char* luaName, int arg, const char* element, long count)
{
    // The sign test has to come first, because a negative count cast to unsigned long would become
    // huge and refuse everything. Having more elements than asked for is fine: with a count of 4,
    // an array of 6 passes and one of 3 is refused as "expected '4 x math::float3'", followed by
    // the type name of the value that came.
    if (count <= 0 || elementsAt(lua, arg) >= static_cast<unsigned long>(count))
        return;
    const std::string expected = std::to_string(count) + " x " + element;
    refuse(luaName, arg, expected.c_str(), bind::bindTypeName(lua, arg));
}

// Follows the same pattern as needElements with a plain size in bytes, so a need of zero or less
// passes without looking at the argument. The caller computes the size; blt takes it from
// uploadBytes.
void needBytes(lua_State* lua, const char* luaName, int arg, long bytes)
{
    if (bytes <= 0 || bytesAt(lua, arg) >= static_cast<unsigned long>(bytes))
        return;
    const std::string expected = std::to_string(bytes) + " bytes";
    refuse(luaName, arg, expected.c_str(), bind::bindTypeName(lua, arg));
}

} // namespace distribution::gr_module

// The extern "C" also gives the array external linkage, which a const at namespace scope would not
// otherwise have.
extern "C" const char luaopen_Gr_luacode[] = "";

// The module's Lua text runs in the user part, after the open.
bind::BindingModule distribution::gr_module::Gr::module = distribution::gr_module::storage.module(
    "Gr", distribution::gr_module::commandLists, nullptr, distribution::gr_module::constantLists, "");

// Expects the module to have been opened in the same state already, so that the Lua text can use
// what the open registered.
void luaopen_Gr_user(lua_State* lua)
{
    bind::bindRunModuleCode(lua, luaopen_Gr_luacode);
}

// Lua's require looks for a C function called luaopen_ plus the module name, so this one needs its
// exact name and C linkage. The result count comes from the open and is kept across the Lua text.
// Lua then takes that many values from the top of the stack, so running the text must leave the
// stack as the open left it.
extern "C" int luaopen_Gr(lua_State* lua)
{
    const int results = bind::bindOpenModule(lua, &distribution::gr_module::Gr::module);
    luaopen_Gr_user(lua);
    return results;
}
