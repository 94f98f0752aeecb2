/*
 * Exposes C++ types, functions and variables to Lua 5.1. Opening a module links it into a
 * process-wide ring, merges its type records with those of the other modules, and builds its
 * tables and metatables in the given state. Native pointers reach scripts as userdata handles that
 * carry a type record, an ownership flag and a liveness record; conversion looks through the
 * wanted type's cast list and refuses a handle whose object has gone. Type records, casts and
 * classes are shared by all states, while metatables live in each state's registry. Collectors
 * free only what a handle owns and what is still alive.
 */
#include "bind/Binding.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

namespace bind {

namespace {

const char* const MODULE_KEY = "bind_runtime_data_type_pointer4";
const char* const CLASS_REGISTRY = "BIND";
// Addresses key per-state tables in the registry.
char s_valueMetatableKey;
char s_closedKey;
// Any one member of the ring of opened modules; since the ring is closed, a walk from it reaches
// all of them.
BindingModule* s_processHead = nullptr;

// --- type lookup ---------------------------------------------------------

BindingTypeInfo* findKey(BindingModule* module, const char* key)
{
    // Binary search: the types of a module must be sorted by keyName in strcmp order. Merging
    // keeps that order, as a record is only replaced by another with the same key.
    size_t lo = 0;
    size_t hi = module->size;
    while (lo < hi) {
        const size_t mid = (lo + hi) / 2;
        BindingTypeInfo* t = module->types[mid];
        if (!t)
            return nullptr;
        const int c = std::strcmp(key, t->keyName);
        if (c == 0)
            return t;
        if (c < 0)
            hi = mid;
        else
            lo = mid + 1;
    }
    return nullptr;
}

BindingTypeInfo* queryKey(BindingModule* start, BindingModule* end, const char* key)
{
    BindingModule* m = start;
    // The test comes last so that start equal to end means the whole ring, not an empty walk.
    do {
        if (m->size != 0) {
            if (BindingTypeInfo* t = findKey(m, key))
                return t;
        }
        m = m->next;
    } while (m != end);
    return nullptr;
}

// Equal when equal after dropping blanks; [a, aEnd) is one "|" alternative.
bool sameName(const char* a, const char* aEnd, const char* b)
{
    // So "Foo *" equals "Foo*". Blanks are skipped before both the end test and the comparison,
    // which lets trailing blanks on either side pass as well.
    for (;;) {
        while (a != aEnd && *a == ' ')
            ++a;
        while (*b == ' ')
            ++b;
        if (a == aEnd || *b == '\0')
            return a == aEnd && *b == '\0';
        if (*a++ != *b++)
            return false;
    }
}

bool matchesReadable(const char* readable, const char* name)
{
    if (!readable)
        return false;
    // A readable name can list several spellings: in "Foo *|FooPtr" either one matches, but the
    // two joined do not.
    const char* part = readable;
    for (;;) {
        const char* bar = std::strchr(part, '|');
        const char* partEnd = bar ? bar : part + std::strlen(part);
        if (sameName(part, partEnd, name))
            return true;
        if (!bar)
            return false;
        part = bar + 1;
    }
}

// --- userdata ------------------------------------------------------------

void pushClassRegistry(lua_State* lua)
{
    // The table that maps class names to metatables in this state, made at its first use. It is
    // left on the stack either way.
    lua_pushstring(lua, CLASS_REGISTRY);
    lua_rawget(lua, LUA_REGISTRYINDEX);
    if (lua_istable(lua, -1))
        return;
    lua_pop(lua, 1);
    lua_newtable(lua);
    lua_pushstring(lua, CLASS_REGISTRY);
    lua_pushvalue(lua, -2);
    lua_rawset(lua, LUA_REGISTRYINDEX);
}

int valueCollect(lua_State* lua);

int closedMetatable(lua_State* lua)
{
    bindError(lua, "the metatable of an engine value is closed to scripts: use the value's own methods");
}

// What getmetatable gives a script for an engine value: a collector a script could
// call, or a member it could replace, would free or redirect what a running native
// still uses. One table per state, read-only.
void setClosed(lua_State* lua, int metatable)
{
    // A relative index would point elsewhere once the pushes below begin, so it is made absolute
    // first.
    if (metatable < 0)
        metatable = lua_gettop(lua) + metatable + 1;
    lua_pushstring(lua, "__metatable");
    lua_pushlightuserdata(lua, &s_closedKey);
    lua_rawget(lua, LUA_REGISTRYINDEX);
    if (!lua_istable(lua, -1)) {
        lua_pop(lua, 1);
        lua_newtable(lua);
        lua_createtable(lua, 0, 3);
        lua_pushcfunction(lua, closedMetatable);
        lua_setfield(lua, -2, "__index");
        lua_pushcfunction(lua, closedMetatable);
        lua_setfield(lua, -2, "__newindex");
        // The table handed to scripts guards itself too: getmetatable on it gives false, and
        // setmetatable on it is refused by Lua.
        lua_pushboolean(lua, 0);
        lua_setfield(lua, -2, "__metatable");
        lua_setmetatable(lua, -2);
        lua_pushlightuserdata(lua, &s_closedKey);
        lua_pushvalue(lua, -2);
        lua_rawset(lua, LUA_REGISTRYINDEX);
    }
    // Takes the "__metatable" key pushed at the top and the shared table, leaving the stack as it
    // was found. Callers rely on that to keep their metatable on top.
    lua_rawset(lua, metatable);
}

// Owned values of class-less types still need freeing: a metatable with only "__gc".
void pushValueMetatable(lua_State* lua)
{
    lua_pushlightuserdata(lua, &s_valueMetatableKey);
    lua_rawget(lua, LUA_REGISTRYINDEX);
    if (lua_istable(lua, -1))
        return;
    lua_pop(lua, 1);
    lua_createtable(lua, 0, 1);
    lua_pushcfunction(lua, valueCollect);
    lua_setfield(lua, -2, "__gc");
    setClosed(lua, -1);
    lua_pushlightuserdata(lua, &s_valueMetatableKey);
    lua_pushvalue(lua, -2);
    lua_rawset(lua, LUA_REGISTRYINDEX);
}

// Leaves the metatable for objects of cls on the stack, or nil.
void pushClassMetatable(lua_State* lua, BindingClass* cls)
{
    // The address of the class record is the first key, since two classes may share a name; the
    // lookup by name below is the fallback.
    lua_pushlightuserdata(lua, cls);
    lua_rawget(lua, LUA_REGISTRYINDEX);
    if (lua_istable(lua, -1))
        return;
    // The class's module has not opened in this state: the class of that name serves.
    lua_pop(lua, 1);
    pushClassRegistry(lua);
    lua_getfield(lua, -1, cls->name);
    lua_remove(lua, -2);
}

// A new handle on the stack, living by nothing yet.
BindingUserdata* newHandle(lua_State* lua, void* pointer, BindingTypeInfo* type, int own, uint32_t elements,
                           uint32_t bytes)
{
    // Lua owns this block and frees it; the object behind pointer is a separate matter, settled by
    // own and by the collectors.
    auto* ud = static_cast<BindingUserdata*>(lua_newuserdata(lua, sizeof(BindingUserdata)));
    ud->type = type;
    ud->own = own;
    ud->tag = BindingUserdata::TAG;
    ud->pointer = pointer;
    ud->elements = elements;
    ud->bytes = bytes;
    ud->inlineBytes = 0;
    ud->era = 0;
    ud->life = nullptr;
    return ud;
}

// The class's metatable; without one, a collector still frees owned values and lets
// go of what the handle will hold. Set before the handle holds anything, so that a
// failure here leaves nothing held.
void setHandleMetatable(lua_State* lua, BindingUserdata* ud, bool willHold)
{
    if (ud->type->cls) {
        pushClassMetatable(lua, ud->type->cls);
        if (lua_istable(lua, -1)) {
            lua_setmetatable(lua, -2);
            return;
        }
        lua_pop(lua, 1);
    }
    // A handle that neither owns a freeable value nor will hold a liveness record needs no
    // collector, and so gets no metatable here.
    if (willHold || (ud->own && ud->type->destroyValue)) {
        pushValueMetatable(lua);
        lua_setmetatable(lua, -2);
    }
}

void liveBy(BindingUserdata* ud, lang::Liveness* life, uint64_t era)
{
    // The hold is paired with the letGo in forget, which the handle's collector calls.
    life->hold();
    ud->life = life;
    ud->era = era;
}

// --- object metatable functions -----------------------------------------

int objectIndex(lua_State* lua)
{
    // Fixes the stack so that the metatable lands at index 3. The lookup order is attribute
    // getter, then method, then the class's "__getitem"; an attribute therefore hides a method of
    // the same name, and a name found nowhere reads as nil.
    lua_settop(lua, 2);
    if (!lua_getmetatable(lua, 1))
        return 0;
    lua_getfield(lua, 3, ".get");
    if (lua_istable(lua, -1)) {
        lua_pushvalue(lua, 2);
        lua_rawget(lua, -2);
        if (lua_iscfunction(lua, -1)) {
            // An attribute is read by calling its getter with the object; a method further down is
            // returned uncalled, for the script to call.
            lua_pushvalue(lua, 1);
            lua_call(lua, 1, 1);
            return 1;
        }
        lua_pop(lua, 1);
    }
    lua_pop(lua, 1);
    lua_getfield(lua, 3, ".fn");
    if (lua_istable(lua, -1)) {
        lua_pushvalue(lua, 2);
        lua_rawget(lua, -2);
        if (lua_isfunction(lua, -1))
            return 1;
        lua_pop(lua, 1);
    }
    lua_pop(lua, 1);
    lua_getfield(lua, 3, "__getitem");
    if (lua_iscfunction(lua, -1)) {
        lua_pushvalue(lua, 1);
        lua_pushvalue(lua, 2);
        lua_call(lua, 2, 1);
        return 1;
    }
    return 0;
}

int objectNewIndex(lua_State* lua)
{
    // Here the metatable lands at index 4, after object, key and value. A setter receives the
    // object and the value; "__setitem" also gets the key. With neither present nothing is stored
    // and no error is raised.
    lua_settop(lua, 3);
    if (!lua_getmetatable(lua, 1))
        return 0;
    lua_getfield(lua, 4, ".set");
    if (lua_istable(lua, -1)) {
        lua_pushvalue(lua, 2);
        lua_rawget(lua, -2);
        if (lua_iscfunction(lua, -1)) {
            lua_pushvalue(lua, 1);
            lua_pushvalue(lua, 3);
            lua_call(lua, 2, 0);
            return 0;
        }
        lua_pop(lua, 1);
    }
    lua_pop(lua, 1);
    lua_getfield(lua, 4, "__setitem");
    if (lua_iscfunction(lua, -1)) {
        lua_pushvalue(lua, 1);
        lua_pushvalue(lua, 2);
        lua_pushvalue(lua, 3);
        lua_call(lua, 3, 0);
    }
    return 0;
}

// What a collected handle lives by: a record that has ended for good and is never
// freed, so that every later use of the handle says it has been freed.
lang::Liveness* collectedRecord()
{
    static lang::Liveness* const record = [] {
        lang::Liveness* made = lang::Liveness::make();
        made->end();
        return made;
    }();
    return record;
}

// Lets go of what the handle lived by. A collected handle keeps no pointer: nothing
// done with a resurrected block, or with a handle whose collector a script called,
// reaches the object. The value a handle owned ends with it, and so do its views.
void forget(BindingUserdata* ud)
{
    lang::Liveness* life = ud->life;
    // Only a plain value ends together with its handle. Types with an object or record function
    // have a liveness that belongs to the object, which may live on after this handle.
    if (life && ud->own && ud->type && !ud->type->object && !ud->type->record && !bindIsStale(ud))
        life->end();
    // The handle is switched over before the old record is let go, so it never points at a record
    // it no longer holds.
    ud->life = collectedRecord();
    ud->era = 0;
    ud->own = 0;
    // An inline value sits in the userdata block itself, so its pointer stays valid for as long as
    // the block does.
    if (!ud->inlineBytes)
        ud->pointer = nullptr;
    // The shared collected record was never held by a handle, so it must not be let go: a second
    // collection of the same handle stops here.
    if (life && life != collectedRecord())
        life->letGo();
}

int objectCollect(lua_State* lua)
{
    BindingUserdata* ud = bindUserdata(lua, 1);
    if (!ud)
        return 0;
    // A value stored in the block goes with it; an object already gone is not released again.
    const bool destroy = ud->own && ud->pointer && !ud->inlineBytes && !bindIsStale(ud);
    // The class and the pointer are copied out because forget clears the handle. Destroying comes
    // last, so that if it leads back to this handle, the handle already owns nothing.
    BindingClass* cls = ud->type ? ud->type->cls : nullptr;
    void* pointer = ud->pointer;
    forget(ud);
    if (destroy && cls && cls->destroy)
        cls->destroy(pointer);
    return 0;
}

int valueCollect(lua_State* lua)
{
    BindingUserdata* ud = bindUserdata(lua, 1);
    if (!ud)
        return 0;
    // The same steps as in objectCollect, for types without a class metatable: the destructor
    // comes from the type record, not from the class.
    const bool destroy = ud->own && ud->pointer && !ud->inlineBytes && !bindIsStale(ud);
    void (*destroyValue)(void*) = ud->type ? ud->type->destroyValue : nullptr;
    void* pointer = ud->pointer;
    forget(ud);
    if (destroy && destroyValue)
        destroyValue(pointer);
    return 0;
}

int objectToString(lua_State* lua)
{
    const char* name = "";
    if (lua_getmetatable(lua, 1)) {
        lua_getfield(lua, -1, ".type");
        // The string stays on the stack, and so remains valid until the result is built.
        if (lua_isstring(lua, -1))
            name = lua_tostring(lua, -1);
    }
    char address[32];
    // This is the address of the userdata block, so two handles to one object print differently
    // although bind_equals calls them equal.
    std::snprintf(address, sizeof(address), "%lX",
                  static_cast<unsigned long>(reinterpret_cast<uintptr_t>(lua_touserdata(lua, 1))));
    lua_pushfstring(lua, "<%s userdata: %s>", name, address);
    return 1;
}

// The reference an owned object's handle held becomes the script's own, which a
// script may release.
int objectDisown(lua_State* lua)
{
    BindingUserdata* ud = bindUserdata(lua, 1);
    if (!ud)
        return 0;
    // Counting the reference in the liveness record is what lets bindScriptRelease accept a later
    // release from the script. Types without an object function have nothing to count; their
    // handle merely stops freeing.
    if (ud->own && ud->life && ud->type && ud->type->object && !bindIsStale(ud))
        ++ud->life->scriptReferences;
    ud->own = 0;
    return 0;
}

// --- module metatable functions -----------------------------------------

int moduleIndex(lua_State* lua)
{
    // Lua comes here only for keys absent from the module table. Functions and constants are plain
    // fields and are found without this call; variables go through their getter.
    lua_settop(lua, 2);
    if (!lua_getmetatable(lua, 1))
        return 0;
    lua_getfield(lua, 3, ".get");
    if (lua_istable(lua, -1)) {
        lua_pushvalue(lua, 2);
        lua_rawget(lua, -2);
        if (lua_iscfunction(lua, -1)) {
            lua_call(lua, 0, 1);
            return 1;
        }
    }
    lua_pushnil(lua);
    return 1;
}

int moduleNewIndex(lua_State* lua)
{
    lua_settop(lua, 3);
    if (lua_getmetatable(lua, 1)) {
        lua_getfield(lua, 4, ".set");
        if (lua_istable(lua, -1)) {
            lua_pushvalue(lua, 2);
            lua_rawget(lua, -2);
            if (lua_iscfunction(lua, -1)) {
                lua_pushvalue(lua, 3);
                lua_call(lua, 1, 0);
                return 0;
            }
        }
    }
    // Drops whatever the lookup left, so that key and value are on top again. The raw store then
    // creates an ordinary field without coming back into this function.
    lua_settop(lua, 3);
    lua_rawset(lua, 1);
    return 0;
}

// --- script globals ------------------------------------------------------

int scriptTypeName(lua_State* lua)
{
    lua_pushstring(lua, bindTypeName(lua, 1));
    return 1;
}

int scriptEquals(lua_State* lua)
{
    // Returns no value at all, which a script sees as nil, unless both arguments are userdata.
    if (!lua_isuserdata(lua, 1) || !lua_isuserdata(lua, 2))
        return 0;
    BindingUserdata* a = bindUserdata(lua, 1);
    BindingUserdata* b = bindUserdata(lua, 2);
    // Foreign userdata are compared as Lua values: they hold no native pointer of ours.
    if (!a || !b)
        lua_pushboolean(lua, !a && !b && lua_rawequal(lua, 1, 2));
    else
        lua_pushboolean(lua, a->pointer == b->pointer);
    return 1;
}

// --- opening -------------------------------------------------------------

void linkFront(BindingTypeInfo* type, BindingCast* cast)
{
    // Overwrites both links, so the cast must not be in a list at this point; moveFront unlinks it
    // first.
    cast->previous = nullptr;
    cast->next = type->casts;
    if (type->casts)
        type->casts->previous = cast;
    type->casts = cast;
}

void unlink(BindingTypeInfo* type, BindingCast* cast)
{
    // A cast without a predecessor is the head, so the type's own pointer is what has to move on.
    if (cast->previous)
        cast->previous->next = cast->next;
    else
        type->casts = cast->next;
    if (cast->next)
        cast->next->previous = cast->previous;
    cast->next = cast->previous = nullptr;
}

void moveFront(BindingTypeInfo* type, BindingCast* cast)
{
    // The usual case after repeated conversions from one type: the cast is already in front.
    if (type->casts == cast)
        return;
    unlink(type, cast);
    linkFront(type, cast);
}

// A lookup in every module of the list but module itself.
BindingTypeInfo* queryOthers(BindingModule* module, const char* key)
{
    // With the module alone in the ring, queryKey would take equal start and end as the whole ring
    // and search the module itself, whose type table is not filled yet.
    if (module->next == module)
        return nullptr;
    return queryKey(module->next, module, key);
}

void mergeTypes(BindingModule* module)
{
    for (size_t i = 0; i < module->size; ++i) {
        BindingTypeInfo* own = module->initialTypes[i];
        // Conversion compares type records by address, so one type must have one record however
        // many modules describe it. A record from an earlier module wins, and this module's
        // details are merged into it.
        BindingTypeInfo* found = queryOthers(module, own->keyName);
        BindingTypeInfo* used = found ? found : own;
        // A class from the newly opened module replaces the earlier one, whereas the fields below
        // only fill gaps.
        if (found && own->cls)
            found->cls = own->cls;
        if (found && !found->destroyValue)
            found->destroyValue = own->destroyValue;
        if (found && !found->object)
            found->object = own->object;
        if (found && !found->lives)
            found->lives = own->lives;
        if (found && !found->record)
            found->record = own->record;
        for (BindingCast* cast = module->initialCasts[i]; cast->source; ++cast) {
            BindingTypeInfo* source = queryOthers(module, cast->source->keyName);
            if (source && found) {
                // Both ends of the cast are known elsewhere, so the same cast may be there
                // already. It is then moved to the front and this module's copy is left out, which
                // keeps the list free of duplicates.
                BindingCast* existing = used->casts;
                while (existing && std::strcmp(existing->source->keyName, cast->source->keyName) != 0)
                    existing = existing->next;
                if (existing) {
                    moveFront(used, existing);
                    continue;
                }
            }
            // Points the cast at the shared record; with this module's private one, no handle's
            // type would ever match it.
            if (source)
                cast->source = source;
            linkFront(used, cast);
        }
        module->types[i] = used;
    }
    // The terminator needs a slot of its own, so the types array must have room for size + 1
    // entries.
    module->types[module->size] = nullptr;
}

void shareClass(BindingTypeInfo* type, BindingClass* cls)
{
    for (BindingCast* cast = type->casts; cast; cast = cast->next) {
        // A cast without a converter leaves the address unchanged, so the source type can use the
        // same class. Only types still without a class take it, which also ends the recursion when
        // casts form a circle.
        if (!cast->converter && cast->source != type && !cast->source->cls) {
            cast->source->cls = cls;
            shareClass(cast->source, cls);
        }
    }
}

void addClassDetails(lua_State* lua, BindingClass* cls)
{
    // Bases come first so that the class's own members overwrite inherited ones of the same name.
    // Each level copies into the one metatable on top of the stack and restores the top, so a
    // lookup later needs no walk through the bases.
    for (int b = 0; b < BindingClass::MAX_BASES && cls->bases[b]; ++b)
        addClassDetails(lua, cls->bases[b]);
    const int mt = lua_gettop(lua);
    if (cls->attributes) {
        lua_getfield(lua, mt, ".get");
        lua_getfield(lua, mt, ".set");
        for (const BindingAttribute* a = cls->attributes; a->name; ++a) {
            lua_pushcfunction(lua, a->getter);
            lua_setfield(lua, mt + 1, a->name);
            if (a->setter) {
                lua_pushcfunction(lua, a->setter);
                lua_setfield(lua, mt + 2, a->name);
            }
        }
        lua_settop(lua, mt);
    }
    if (cls->methods) {
        lua_getfield(lua, mt, ".fn");
        for (const BindingMethod* m = cls->methods; m->name; ++m) {
            lua_pushcfunction(lua, m->function);
            lua_setfield(lua, mt + 1, m->name);
            // Lua looks for metamethods in the metatable itself, not in ".fn". A method named
            // "__add", for example, is stored in both, so the operator and an explicit call work
            // alike.
            if (m->name[0] == '_' && m->name[1] == '_') {
                lua_pushcfunction(lua, m->function);
                lua_setfield(lua, mt, m->name);
            }
        }
        lua_settop(lua, mt);
    }
}

// Module table at -1.
void registerClass(lua_State* lua, BindingClass* cls)
{
    const int moduleTable = lua_gettop(lua);
    if (cls->constructor) {
        // The class name in the module table is the constructor function itself, so a script
        // creates an object by calling it.
        lua_pushcfunction(lua, cls->constructor);
        lua_setfield(lua, moduleTable, cls->name);
    }
    lua_newtable(lua);
    const int mt = lua_gettop(lua);
    lua_pushstring(lua, cls->name);
    lua_setfield(lua, mt, ".type");
    lua_newtable(lua);
    lua_setfield(lua, mt, ".get");
    lua_newtable(lua);
    lua_setfield(lua, mt, ".set");
    lua_newtable(lua);
    // Put in before the class's own methods, so every registered class has it.
    lua_pushcfunction(lua, objectDisown);
    lua_setfield(lua, -2, "__disown");
    lua_setfield(lua, mt, ".fn");
    lua_pushcfunction(lua, objectIndex);
    lua_setfield(lua, mt, "__index");
    lua_pushcfunction(lua, objectNewIndex);
    lua_setfield(lua, mt, "__newindex");
    lua_pushcfunction(lua, objectCollect);
    lua_setfield(lua, mt, "__gc");
    lua_pushcfunction(lua, objectToString);
    lua_setfield(lua, mt, "__tostring");
    setClosed(lua, -1);
    // Expects the new metatable on top of the stack and the class's bases already resolved, since
    // inherited members are copied now and not looked up later.
    addClassDetails(lua, cls);

    pushClassRegistry(lua);
    lua_pushvalue(lua, mt);
    lua_setfield(lua, -2, cls->name);
    lua_pop(lua, 1);
    // Each record keeps its own metatable, keyed by the record in the registry, so
    // two classes of one name keep their members.
    lua_pushlightuserdata(lua, cls);
    lua_pushvalue(lua, mt);
    lua_rawset(lua, LUA_REGISTRYINDEX);
    lua_settop(lua, moduleTable);
}

void pushConstant(lua_State* lua, BindingModule* module, const BindingConstant& c)
{
    switch (c.kind) {
    case CONSTANT_INTEGER:
        lua_pushnumber(lua, static_cast<lua_Number>(c.value));
        break;
    case CONSTANT_FLOAT:
        lua_pushnumber(lua, c.floatValue);
        break;
    case CONSTANT_STRING:
        lua_pushstring(lua, static_cast<const char*>(c.pointerValue));
        break;
    case CONSTANT_POINTER:
        // Not owned: a constant's handle never frees the object behind it. A null pointer gives
        // nil, so that constant is simply absent from the table.
        bindPushPointer(lua, const_cast<void*>(c.pointerValue), module->types[c.type], 0);
        break;
    case CONSTANT_BYTES: {
        const size_t size = static_cast<size_t>(c.value);
        auto* ud = static_cast<BindingUserdata*>(lua_newuserdata(lua, sizeof(BindingUserdata) + size));
        ud->type = module->types[c.type];
        ud->own = 0;
        ud->tag = BindingUserdata::TAG;
        // The bytes follow the header within the same block, so they need no freeing of their own.
        ud->pointer = ud + 1;
        ud->elements = 1;
        ud->bytes = static_cast<uint32_t>(size);
        ud->inlineBytes = static_cast<uint32_t>(size);
        ud->era = 0;
        ud->life = nullptr;
        std::memcpy(ud + 1, c.pointerValue, size);
        if (ud->type->cls) {
            pushClassMetatable(lua, ud->type->cls);
            if (lua_istable(lua, -1))
                lua_setmetatable(lua, -2);
            else
                lua_pop(lua, 1);
        }
        break;
    }
    case CONSTANT_CHARACTER:
        lua_pushfstring(lua, "%c", static_cast<int>(c.value));
        break;
    default:
        // Nothing was pushed for an unknown kind, so the store below has to be skipped or it would
        // take the module table as the value.
        return;
    }
    lua_setfield(lua, -2, c.name);
}

} // namespace

// --- public routines -----------------------------------------------------

int bindConvertPointer(lua_State* lua, int index, BindingTypeInfo* wanted, void** out, const char* function)
{
    // nil stands for a null pointer and converts to any type. The result is 0 on success and -1
    // when the value is no handle or its type does not fit; a freed object raises a Lua error
    // instead of returning.
    if (lua_isnil(lua, index)) {
        *out = nullptr;
        return 0;
    }
    BindingUserdata* ud = bindUserdata(lua, index);
    if (!ud)
        return -1;
    if (bindIsStale(ud))
        bindFreedError(lua, function, index, ud);
    return bindConvertUserdata(ud, wanted, out);
}

int bindConvertUserdata(BindingUserdata* ud, BindingTypeInfo* wanted, void** out)
{
    // No wanted type means any handle is accepted, with its pointer passed on unchanged.
    if (!wanted) {
        *out = ud->pointer;
        return 0;
    }
    BindingCast* cast = wanted->casts;
    // Even the same type is accepted only through a cast that names it as source; there is no
    // separate test for equality.
    while (cast && cast->source != ud->type)
        cast = cast->next;
    if (!cast)
        return -1;
    // Calls tend to repeat the same conversion, so the match is found at once next time. The
    // converter on the next line is skipped for null, as adjusting a null pointer could make it
    // look valid.
    moveFront(wanted, cast);
    *out = cast->converter && ud->pointer ? cast->converter(ud->pointer) : ud->pointer;
    return 0;
}

void bindPushPointer(lua_State* lua, void* pointer, BindingTypeInfo* type, int own, uint32_t elements, uint32_t bytes)
{
    if (!pointer) {
        lua_pushnil(lua);
        return;
    }
    BindingUserdata* ud = newHandle(lua, pointer, type, own, elements, bytes);
    // Done before the liveness record is fetched, since a Lua error while setting the metatable
    // would leave that record held by nobody.
    setHandleMetatable(lua, ud, type->object || type->record);
    if (type->object || type->record) {
        lang::Liveness* life = type->object ? type->object(pointer)->liveness() : type->record(pointer);
        // Stored without a hold, unlike in liveBy: the handle keeps the hold that came with the
        // record, and forget lets go of it once.
        ud->life = life;
        ud->era = 0;
    }
}

void bindPushView(lua_State* lua, void* pointer, BindingTypeInfo* type, int owner, uint32_t elements, uint32_t bytes)
{
    if (!pointer) {
        lua_pushnil(lua);
        return;
    }
    // New values are pushed below, so a relative index is made absolute: -1 with five values on
    // the stack becomes 5. Pseudo-indices at or under LUA_REGISTRYINDEX do not move and are kept.
    owner = owner < 0 && owner > LUA_REGISTRYINDEX ? lua_gettop(lua) + owner + 1 : owner;
    BindingUserdata* from = bindUserdata(lua, owner);
    // A value the owner's handle owns gets a record at its first view: a script may call
    // the owner's collector while its views remain.
    if (from && !from->life && from->own && !from->type->object && !from->type->record) {
        from->life = lang::Liveness::make();
        from->era = 0;
    }
    // Objects and records bring their own liveness, and an owner without a record has none to
    // share; both cases become a plain handle that owns nothing.
    if (type->object || type->record || !from || !from->life) {
        bindPushPointer(lua, pointer, type, 0, elements, bytes);
    } else {
        BindingUserdata* ud = newHandle(lua, pointer, type, 0, elements, bytes);
        setHandleMetatable(lua, ud, true);
        // The view shares the owner's record and era, so when the owner's value ends, the view is
        // stale as well.
        liveBy(ud, from->life, from->era);
    }
    // An owner that the script's handle owns stays while the view does.
    if (lua_type(lua, owner) == LUA_TUSERDATA) {
        // The view's environment table refers to the owner, which keeps Lua from collecting the
        // owner while the view can still be reached.
        lua_createtable(lua, 1, 0);
        lua_pushvalue(lua, owner);
        lua_rawseti(lua, -2, 1);
        lua_setfenv(lua, -2);
    }
}

void bindPushScoped(lua_State* lua, void* pointer, BindingTypeInfo* type, lang::Liveness* scope)
{
    if (!pointer || type->object || type->record || !scope) {
        bindPushPointer(lua, pointer, type, 0);
        return;
    }
    // For pointers that are good only during the current native call, such as arguments handed to
    // a script callback.
    BindingUserdata* ud = newHandle(lua, pointer, type, 0, 1, 0);
    setHandleMetatable(lua, ud, true);
    // The record is used again by later calls at the same depth, so the handle also notes the era,
    // which ties it to this call.
    liveBy(ud, scope, scope->era());
}

void bindPushValue(lua_State* lua, const void* value, uint32_t size, BindingTypeInfo* type)
{
    auto* ud = static_cast<BindingUserdata*>(lua_newuserdata(lua, sizeof(BindingUserdata) + size));
    ud->type = type;
    ud->own = 1;
    // Must be set for this block to count as a handle like those of newHandle; the same header is
    // filled in by hand here because the block is larger.
    ud->tag = BindingUserdata::TAG;
    ud->pointer = ud + 1;
    ud->elements = 1;
    ud->bytes = size;
    // Tells the collectors that the value lies in the block, so they leave its memory to Lua.
    ud->inlineBytes = size;
    ud->era = 0;
    ud->life = nullptr;
    // A bytewise copy with no copy constructor run, and no destructor later, so the type must be
    // one for which that is enough.
    std::memcpy(ud + 1, value, size);
    if (type->cls) {
        pushClassMetatable(lua, type->cls);
        if (lua_istable(lua, -1))
            lua_setmetatable(lua, -2);
        else
            lua_pop(lua, 1);
    }
}

const char* bindTypeName(lua_State* lua, int index)
{
    const int t = lua_type(lua, index);
    // For error texts: a handle gives the C++ name of its type, other values their Lua type name.
    if (t == LUA_TUSERDATA || t == LUA_TLIGHTUSERDATA) {
        BindingUserdata* ud = bindUserdata(lua, index);
        if (ud && ud->type && ud->type->readableName)
            return ud->type->readableName;
        return "userdata (unknown type)";
    }
    return lua_typename(lua, t);
}

BindingModule* bindGetModule(lua_State* lua)
{
    // Each state notes the first module opened in it, and walks of the ring start there. The
    // result is null when no module has been opened in this state.
    lua_getfield(lua, LUA_REGISTRYINDEX, MODULE_KEY);
    BindingModule* head = nullptr;
    if (lua_type(lua, -1) == LUA_TLIGHTUSERDATA)
        head = static_cast<BindingModule*>(lua_touserdata(lua, -1));
    lua_pop(lua, 1);
    return head;
}

BindingTypeInfo* bindQueryType(BindingModule* start, BindingModule* end, const char* name)
{
    // The sorted keys are tried first, as that is quick; only then are the readable names of all
    // modules compared one by one.
    if (BindingTypeInfo* t = queryKey(start, end, name))
        return t;
    BindingModule* m = start;
    do {
        for (size_t i = 0; i < m->size; ++i) {
            BindingTypeInfo* t = m->types[i];
            if (t && matchesReadable(t->readableName, name))
                return t;
        }
        m = m->next;
    } while (m != end);
    return nullptr;
}

int bindOpenModule(lua_State* lua, BindingModule* module)
{
    lua_pushvalue(lua, LUA_GLOBALSINDEX);

    // Records merge into one process-wide list on a module's first open, whichever
    // state that happens in; a state's registry entry only says where its walks start.
    if (!module->next) {
        // The module's constant tables serve as the starting lists; merging may still change the
        // records they point to.
        module->initialTypes = const_cast<BindingTypeInfo**>(module->ownTypes);
        module->initialCasts = const_cast<BindingCast**>(module->ownCasts);
        module->next = module;
        if (s_processHead) {
            // Inserted right behind the head: with A and B in the ring, opening C turns A, B into
            // A, C, B. Linking comes before the merge because the merge searches the ring from
            // this module onward.
            module->next = s_processHead->next;
            s_processHead->next = module;
        } else {
            s_processHead = module;
        }
        mergeTypes(module);
    }
    BindingModule* head = bindGetModule(lua);
    if (!head) {
        lua_pushlightuserdata(lua, module);
        lua_setfield(lua, LUA_REGISTRYINDEX, MODULE_KEY);
        head = module;
    }

    // Once per process, as type records are shared between states. It comes after the merge so
    // that classes spread over the final records.
    if (!module->classesShared) {
        module->classesShared = true;
        for (size_t i = 0; i < module->size; ++i) {
            if (module->types[i]->cls)
                shareClass(module->types[i], module->types[i]->cls);
        }
    }

    lua_pushcfunction(lua, scriptTypeName);
    lua_setfield(lua, LUA_GLOBALSINDEX, "bind_type");
    lua_pushcfunction(lua, scriptEquals);
    lua_setfield(lua, LUA_GLOBALSINDEX, "bind_equals");

    // A fresh table for each open, so opening a module again in the same state replaces the global
    // of that name.
    lua_newtable(lua);
    lua_createtable(lua, 0, 4);
    lua_pushcfunction(lua, moduleIndex);
    lua_setfield(lua, -2, "__index");
    lua_pushcfunction(lua, moduleNewIndex);
    lua_setfield(lua, -2, "__newindex");
    lua_newtable(lua);
    lua_setfield(lua, -2, ".get");
    lua_newtable(lua);
    lua_setfield(lua, -2, ".set");
    lua_setmetatable(lua, -2);
    lua_pushstring(lua, module->name);
    lua_pushvalue(lua, -2);
    // Set raw, so a metatable that a script has put on the globals table does not interfere.
    lua_rawset(lua, LUA_GLOBALSINDEX);
    lua_pop(lua, 1);
    lua_pushstring(lua, module->name);
    lua_rawget(lua, LUA_GLOBALSINDEX);
    const int moduleTable = lua_gettop(lua);

    for (const BindingCommand* const* list = module->commands; list && *list; ++list) {
        for (const BindingCommand* c = *list; c->name; ++c) {
            lua_pushcfunction(lua, c->function);
            lua_setfield(lua, moduleTable, c->name);
        }
    }

    lua_getmetatable(lua, moduleTable);
    lua_getfield(lua, -1, ".get");
    lua_getfield(lua, -2, ".set");
    for (const BindingVariable* const* list = module->variables; list && *list; ++list) {
        for (const BindingVariable* v = *list; v->name; ++v) {
            lua_pushcfunction(lua, v->getter);
            // With the function on top, ".set" is at -2 and ".get" at -3; after the store they are
            // at -1 and -2 again.
            lua_setfield(lua, -3, v->name);
            if (v->setter) {
                lua_pushcfunction(lua, v->setter);
                lua_setfield(lua, -2, v->name);
            }
        }
    }
    lua_settop(lua, moduleTable);

    for (size_t i = 0; i < module->size; ++i) {
        BindingClass* cls = module->types[i]->cls;
        if (!cls)
            continue;
        for (int b = 0; b < BindingClass::MAX_BASES && cls->baseNames[b]; ++b) {
            if (cls->bases[b])
                continue;
            // Searches the whole ring, so a base may come from another module as long as that one
            // is already open. The result is kept in the class record, and later opens in other
            // states skip the search.
            if (BindingTypeInfo* t = bindQueryType(head, head, cls->baseNames[b]))
                cls->bases[b] = t->cls;
        }
    }
    // Only the module's own classes: a shared record may carry a later module's class.
    for (size_t i = 0; module->ownClasses && i < module->size; ++i) {
        // Comes after the bases are resolved, because registerClass copies their members.
        if (BindingClass* cls = module->ownClasses[i]) {
            if (!cls->type)
                cls->type = module->types[i];
            registerClass(lua, cls);
        }
    }

    // After the classes, since a constant that is a handle takes its class metatable, which must
    // exist by then.
    for (const BindingConstant* const* list = module->constants; list && *list; ++list) {
        for (const BindingConstant* c = *list; c->name; ++c)
            pushConstant(lua, module, *c);
    }

    // Last of all, so the module's script can use its functions, classes and constants. The stack
    // is restored after it, leaving the module table on top as the one result.
    bindRunModuleCode(lua, module->luaCode);
    return 1;
}

void bindRunModuleCode(lua_State* lua, const char* code)
{
    if (!code || !code[0])
        return;
    const int top = lua_gettop(lua);
    // A failure to load and a failure to run both leave the message on top. It is printed and not
    // raised, so the module still opens.
    if (luaL_loadstring(lua, code) != 0 || lua_pcall(lua, 0, LUA_MULTRET, 0) != 0)
        std::fprintf(stderr, "%s\n", lua_tostring(lua, -1));
    lua_settop(lua, top);
}

// --- call scopes -----------------------------------------------------------

namespace {

// One record per depth of nested calls, kept for the run.
std::vector<lang::Liveness*>& callScopes()
{
    static std::vector<lang::Liveness*> scopes;
    return scopes;
}

// The number of native calls now nested, and so the index of the next record to use.
size_t s_callDepth = 0;

} // namespace

BindingCallScope::BindingCallScope()
{
    std::vector<lang::Liveness*>& scopes = callScopes();
    // A record is made only when a depth is reached for the first time. The count rises after
    // that, so a failed allocation leaves the depth as it was.
    if (scopes.size() == s_callDepth)
        scopes.push_back(lang::Liveness::make());
    ++s_callDepth;
}

BindingCallScope::~BindingCallScope()
{
    --s_callDepth;
    // Ends the record of the call being left, found at the lowered depth: leaving the second
    // nested call ends entry 1. Handles pushed for that call become stale, while those of the
    // outer call stay good.
    callScopes()[s_callDepth]->end();
}

lang::Liveness* bindCallScope()
{
    // Null outside any call; bindPushScoped then falls back to a handle without a scope.
    return s_callDepth ? callScopes()[s_callDepth - 1] : nullptr;
}

// --- script references ---------------------------------------------------

void bindScriptAddReference(lang::Object* object)
{
    lang::Liveness* life = object->liveness();
    object->addReference();
    // The count sits in the liveness record and tells script references apart from those the
    // engine holds.
    ++life->scriptReferences;
    life->letGo();
}

bool bindScriptRelease(lang::Object* object)
{
    lang::Liveness* life = object->liveness();
    // A script can give back only references it has taken or been given; otherwise nothing is
    // released and the result is false.
    const bool held = life->scriptReferences > 0;
    if (held)
        --life->scriptReferences;
    life->letGo();
    // Comes last, since this may destroy the object; the record is finished with by then.
    if (held)
        object->release();
    return held;
}

// --- errors --------------------------------------------------------------

void bindError(lua_State* lua, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    // Uses Lua's own formatter, which knows only a few conversions such as %s, %d, %f, %p and %c,
    // without widths or precision.
    lua_pushvfstring(lua, format, args);
    va_end(args);
    // Leaves the function by Lua's error mechanism and does not return, so va_end has to come
    // before it.
    lua_error(lua);
    __builtin_unreachable();
}

void bindFreedError(lua_State* lua, const char* function, int arg, const BindingUserdata* ud)
{
    // The name scripts know is preferred, then the C++ spelling, then a general word. Only the
    // type record is read, never the object, which no longer exists.
    const char* name = ud->type && ud->type->cls ? ud->type->cls->name
        : ud->type && ud->type->readableName    ? ud->type->readableName
                                                : "object";
    if (function)
        bindError(lua, "Error in %s (arg %d), %s has been freed", function, arg, name);
    bindError(lua, "%s has been freed (arg %d)", name, arg);
}

void bindCountError(lua_State* lua, const char* native, int min, int max, int count)
{
    bindError(lua, "Error in %s expected %d..%d args, got %d", native, min, max, count);
}

void bindArgumentError(lua_State* lua, const char* name, int arg, const char* expected, const char* got)
{
    bindError(lua, "Error in %s (arg %d), expected '%s' got '%s'", name, arg, expected, got);
}

void bindNegativeError(lua_State* lua)
{
    bindError(lua, "number must not be negative");
}

void bindOverloadError(lua_State* lua, const char* luaName, const char* const* prototypes)
{
    luaL_Buffer b;
    luaL_buffinit(lua, &b);
    luaL_addstring(&b, "Wrong arguments for overloaded function '");
    luaL_addstring(&b, luaName);
    luaL_addstring(&b, "'\n  Possible C/C++ prototypes are:\n");
    // The list of prototypes ends with a null pointer; each one is put on a line of its own under
    // the message.
    for (const char* const* p = prototypes; *p; ++p) {
        luaL_addstring(&b, "    ");
        luaL_addstring(&b, *p);
        luaL_addchar(&b, '\n');
    }
    luaL_pushresult(&b);
    lua_error(lua);
    __builtin_unreachable();
}

int bindSetImmutable(lua_State* lua)
{
    lua_pop(lua, 1);
    bindError(lua, "This variable is immutable");
}

} // namespace bind
