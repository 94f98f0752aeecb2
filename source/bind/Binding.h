#pragma once

#include "lang/Object.h"
#include "lang/Ptr.h"

#include <lua.hpp>

#include <cstddef>
#include <cstdint>

// The one runtime that every scripting module publishes its tables through.
namespace bind {

struct BindingClass;
struct BindingTypeInfo;

// An entry of a target type's cast list: pointers of source convert to the target.
struct BindingCast
{
    BindingTypeInfo* source = nullptr;
    void* (*converter)(void*) = nullptr;
    BindingCast* next = nullptr;
    BindingCast* previous = nullptr;
};

struct BindingTypeInfo
{
    const char* keyName = nullptr;
    const char* readableName = nullptr;
    BindingCast* casts = nullptr;
    BindingClass* cls = nullptr;
    // Frees an owned value of a type that no module binds as a class.
    void (*destroyValue)(void*) = nullptr;
    // The lang::Object part of a pointer of the type; none for types that are not objects.
    lang::Object* (*object)(void*) = nullptr;
    // For a type whose objects count no references: whether a pointer still names a live
    // one, looked up again at each use.
    bool (*lives)(const void*) = nullptr;
    // For a type whose objects count no references but keep a liveness record: the
    // record, held once for the caller, which the type's handles live by.
    lang::Liveness* (*record)(void*) = nullptr;
};

struct BindingMethod
{
    const char* name;
    lua_CFunction function;
};

struct BindingAttribute
{
    const char* name;
    lua_CFunction getter;
    lua_CFunction setter;
};

using BindingCommand = BindingMethod;
using BindingVariable = BindingAttribute;

struct BindingClass
{
    static constexpr int MAX_BASES = 4;

    const char* name;
    BindingTypeInfo* type;
    lua_CFunction constructor;
    void (*destroy)(void*);
    const BindingMethod* methods;
    const BindingAttribute* attributes;
    // Resolved while modules open; an empty slot ends the list.
    BindingClass* bases[MAX_BASES + 1];
    const char* baseNames[MAX_BASES + 1];
};

enum ConstantKind
{
    CONSTANT_INTEGER = 1,
    CONSTANT_FLOAT = 2,
    CONSTANT_STRING = 3,
    CONSTANT_POINTER = 4,
    CONSTANT_BYTES = 5,
    CONSTANT_CHARACTER = 6,
};

struct BindingConstant
{
    int kind;
    const char* name;
    long value;
    double floatValue;
    const void* pointerValue;
    // Index into the module's types (pointer and byte kinds); byte kinds keep their size in value.
    int type;
};

struct BindingModule
{
    const char* name;
    // Shared records once opened, in key-name order, ended by an empty slot.
    BindingTypeInfo** types;
    size_t size;
    BindingModule* next;
    BindingTypeInfo** initialTypes;
    BindingCast** initialCasts;
    // Tables published on every open; each list of tables ends with a null entry.
    const BindingCommand* const* commands;
    const BindingVariable* const* variables;
    const BindingConstant* const* constants;
    const char* luaCode;
    // The module's own records before the first open.
    BindingTypeInfo* const* ownTypes;
    BindingCast* const* ownCasts;
    bool classesShared;
    // The classes the module itself defines, by type index; null when it defines none.
    // A shared record may carry another module's class, which this module must not publish.
    BindingClass* const* ownClasses = nullptr;
};

// The full userdata of a bound value. tag and the block size tell it from any
// other userdata; elements and bytes are the extent behind pointer.
struct BindingUserdata
{
    static constexpr uint32_t TAG = 0x444E4942u;

    BindingTypeInfo* type;
    int32_t own;
    uint32_t tag;
    void* pointer;
    uint32_t elements;
    uint32_t bytes;
    // Bytes stored in the block itself after this header (packed-bytes constants).
    uint32_t inlineBytes;
    // What pointer lives by, held by the handle, and the era the handle was pushed in:
    // the object's own record, its owner's for a pointer into an object, or a call's
    // for its arguments. None for what the handle alone keeps (values it owns).
    uint64_t era;
    lang::Liveness* life;
};

// True when what the handle points at is gone.
inline bool bindIsStale(const BindingUserdata* ud)
{
    return (ud->life && ud->life->era() != ud->era) || (ud->type->lives && !ud->type->lives(ud->pointer));
}

// 0 on success, -1 when the value does not convert to wanted. A handle whose object is
// gone raises the freed-object error, naming function when one is given.
int bindConvertPointer(lua_State* lua, int index, BindingTypeInfo* wanted, void** out,
                       const char* function = nullptr);
// The conversion alone, for a value already known to be a live bound userdata.
int bindConvertUserdata(BindingUserdata* ud, BindingTypeInfo* wanted, void** out);
// A pointer of an object type is pushed with the object's own liveness.
void bindPushPointer(lua_State* lua, void* pointer, BindingTypeInfo* type, int own, uint32_t elements = 1,
                     uint32_t bytes = 0);
// A borrowed pointer into the value at owner (a member, an element): the handle lives
// by the owner's handle, whose userdata it keeps from collection.
void bindPushView(lua_State* lua, void* pointer, BindingTypeInfo* type, int owner, uint32_t elements = 1,
                  uint32_t bytes = 0);
// A borrowed pointer to a value that lives while scope's present era lasts (a call's
// argument); objects still go by their own liveness.
void bindPushScoped(lua_State* lua, void* pointer, BindingTypeInfo* type, lang::Liveness* scope);
// Pushes an owned copy of size bytes at value, stored in the userdata block itself:
// one allocation, freed with the block (trivially copyable values only).
void bindPushValue(lua_State* lua, const void* value, uint32_t size, BindingTypeInfo* type);
const char* bindTypeName(lua_State* lua, int index);
BindingModule* bindGetModule(lua_State* lua);
BindingTypeInfo* bindQueryType(BindingModule* start, BindingModule* end, const char* name);
// The bound userdata at index (known to be a full userdata), or null for any other
// userdata. Inline: every conversion starts here.
inline BindingUserdata* bindUserdataAt(lua_State* lua, int index)
{
    const size_t size = lua_objlen(lua, index);
    if (size < sizeof(BindingUserdata))
        return nullptr;
    auto* ud = static_cast<BindingUserdata*>(lua_touserdata(lua, index));
    if (ud->tag != BindingUserdata::TAG || size != sizeof(BindingUserdata) + ud->inlineBytes)
        return nullptr;
    return ud;
}

// The bound userdata at index, or null for any other value.
inline BindingUserdata* bindUserdata(lua_State* lua, int index)
{
    return lua_type(lua, index) == LUA_TUSERDATA ? bindUserdataAt(lua, index) : nullptr;
}

// The open sequence shared by every luaopen_ function.
int bindOpenModule(lua_State* lua, BindingModule* module);
// Runs a module's Lua text, protected and keeping no results; a failure's text and a
// newline go to the standard error stream. The stack is left as found.
void bindRunModuleCode(lua_State* lua, const char* code);

// The arguments a call hands a script live only while it runs: handles pushed for
// them with bindPushScoped under the innermost scope go stale when it ends. Scopes
// nest; each depth reuses one record, so a call allocates nothing once warm. Game
// thread only.
class BindingCallScope
{
public:
    BindingCallScope();
    ~BindingCallScope();
    BindingCallScope(const BindingCallScope&) = delete;
    BindingCallScope& operator=(const BindingCallScope&) = delete;
};

// The innermost call scope's record; none outside every scope.
lang::Liveness* bindCallScope();

// Keeps a counted object alive until a bound call returns, whatever the scripts that the
// call runs do meanwhile: they may run the queue or let go of the last other reference.
// An object that no count holds (on the stack, a member of another) is left alone.
class BindingHold
{
public:
    BindingHold() noexcept = default;
    explicit BindingHold(lang::Object* object) noexcept : m_object(lang::holdIfCounted(object)) {}
    BindingHold(const BindingHold&) = delete;
    BindingHold& operator=(const BindingHold&) = delete;

private:
    lang::Ptr<lang::Object> m_object;
};

// A reference a script takes on an object through a handle: the only kind a script
// may drop again, so that no script can release what the engine's holders count on.
void bindScriptAddReference(lang::Object* object);
// False, with nothing released, when scripts hold no reference of their own on it.
bool bindScriptRelease(lang::Object* object);

// Error raisers; the message is the error value, without position.
[[noreturn]] void bindError(lua_State* lua, const char* format, ...);
// A handle whose object is gone; function may be null.
[[noreturn]] void bindFreedError(lua_State* lua, const char* function, int arg, const BindingUserdata* ud);
[[noreturn]] void bindCountError(lua_State* lua, const char* native, int min, int max, int count);
[[noreturn]] void bindArgumentError(lua_State* lua, const char* name, int arg, const char* expected, const char* got);
[[noreturn]] void bindNegativeError(lua_State* lua);
[[noreturn]] void bindOverloadError(lua_State* lua, const char* luaName, const char* const* prototypes);

// Setter of every read-only variable and attribute.
int bindSetImmutable(lua_State* lua);

} // namespace bind
