#include "distribution/Game/Game.h"
#include "game/LuaComponent.h"
#include "lang/Exception.h"
#include "lang/Format.h"
#include "lang/Identifier.h"
#include "lang/log.h"
#include "lua/LuaBoundary.h"
#include "lua/LuaNumbers.h"
#include "lua/LuaStackRestore.h"
#include "lua/LuaState.h"
#include "lua/LuaTable.h"
#include "math/float3.h"
#include "math/float3x4.h"

#include <lua.hpp>

#include <cmath>
#include <cstring>

// The item access of entities and components: what scripts reach beyond the
// generated members, looked up afresh at every access.

namespace distribution::game_module {

namespace {

using G = Game;
using game::Component;
using game::Entity;

// The key as text, or false for a key of another kind. The key itself stays as the
// script gave it: a number key is written and read as a number.
bool keyText(lua_State* lua, int index, std::string& out)
{
    const int t = lua_type(lua, index);
    if (t != LUA_TSTRING && t != LUA_TNUMBER)
        return false;
    out = bind::textAt(lua, index);
    return true;
}

bool isNumber(lua_State* lua, int index)
{
    return lua_type(lua, index) == LUA_TNUMBER || lua::detail::isNumber(lua, index);
}

double number(lua_State* lua, int index)
{
    return lua_type(lua, index) == LUA_TNUMBER ? lua_tonumber(lua, index) : lua::detail::toNumber(lua, index);
}

// A component's type text after its first "::".
const char* shortName(const char* type)
{
    const char* colons = std::strstr(type, "::");
    return colons ? colons + 2 : type;
}

bind::BindingTypeInfo* recordNamed(lua_State* lua, const char* name)
{
    bind::BindingModule* head = bind::bindGetModule(lua);
    return head ? bind::bindQueryType(head, head, name) : nullptr;
}

// The pointer held by the bound value at index, when it converts to the record; a
// handle whose object is gone raises the freed-object error under function's name.
void* converted(lua_State* lua, int index, bind::BindingTypeInfo* type, const char* function)
{
    void* p = nullptr;
    if (!type || lua_type(lua, index) != LUA_TUSERDATA
        || bind::bindConvertPointer(lua, index, type, &p, function) != 0)
        return nullptr;
    return p;
}

// The object of an item access, held until the access returns: a script that the
// access runs (through a metatable of the script table) may let go of it.
template <class T>
struct Self
{
    T* object;
    bind::BindingHold hold;

    T* operator->() const noexcept { return object; }
    operator T*() const noexcept { return object; }
};

// Item functions reach argument 1 only through the metatable of its class; called
// any other way they refuse what is not one.
template <class T>
Self<T> self(lua_State* lua, const char* function)
{
    void* p = converted(lua, 1, bind::record<G, T>(), function);
    if (!p)
        bind::bindArgumentError(lua, function, 1, bind::record<G, T>()->readableName, bind::bindTypeName(lua, 1));
    return {static_cast<T*>(p), bind::BindingHold(static_cast<lang::Object*>(static_cast<T*>(p)))};
}

math::Transform withTranslation(const math::Transform& t, float x, float y, const float* z)
{
    math::float3x4 m = t.toFloat3x4();
    m(0, 3) = x;
    m(1, 3) = y;
    if (z)
        m(2, 3) = *z;
    math::Transform r(m);
    r.setMode(t.getMode());
    return r;
}

// The script table of the entity's script component, when it has one.
const lua::LuaTable* scriptTable(const Entity* entity)
{
    const game::LuaComponent* script = entity->getComponent<game::LuaComponent>();
    return script ? script->table() : nullptr;
}

// Any other key goes to the script table, written raw; without one it is dropped.
void storeInScript(lua_State* lua, Entity* entity)
{
    const lua::LuaTable* table = scriptTable(entity);
    if (!table)
        return;
    const int top = lua_gettop(lua);
    lua::LuaState::pushTable(lua, table);
    lua_pushvalue(lua, 2);
    lua_pushvalue(lua, 3);
    lua_rawset(lua, -3);
    lua_settop(lua, top);
}

int entityGet(lua_State* lua)
{
    const Self<Entity> entity = self<Entity>(lua, "EntityGetItem");
    // The script's own fields come first, read through the table's metatable.
    if (const lua::LuaTable* table = scriptTable(entity)) {
        lua::LuaState::pushTable(lua, table);
        lua_pushvalue(lua, 2);
        lua_gettable(lua, -2);
        if (!lua_isnil(lua, -1))
            return 1;
        lua_pop(lua, 2);
    }
    std::string key;
    if (!keyText(lua, 2, key))
        return 0;

    for (const lang::Ptr<Component>& c : entity->components()) {
        if (key != shortName(c->type()))
            continue;
        auto& types = componentBindingTypes();
        auto it = types.find(key);
        bind::BindingTypeInfo* type = it != types.end() ? it->second : nullptr;
        if (!type) {
            lang::log::log("", gameUnitFile, "EntityGetItem", __LINE__, 1, "Type not registered for the: %s",
                           key.c_str());
            // Still reachable through the base class.
            type = bind::record<G, Component>();
        }
        bind::bindPushPointer(lua, c.ptr(), type, 0);
        return 1;
    }

    const math::Transform& t = entity->getTransform();
    const math::float3x4& m = t.toFloat3x4();
    if (key == "translation2d") {
        const math::float2 v(m(0, 3), m(1, 3));
        bind::bindPushValue(lua, &v, sizeof(v), bind::record<G, math::float2>());
        return 1;
    }
    if (key == "translation3d") {
        bind::BindingTypeInfo* type = recordNamed(lua, "math::float3*");
        if (!type)
            return 0;
        const math::float3 v(m(0, 3), m(1, 3), m(2, 3));
        bind::bindPushValue(lua, &v, sizeof(v), type);
        return 1;
    }
    if (key == "rotation2d") {
        lua_pushnumber(lua, std::atan2(m(1, 0), m(0, 0)));
        return 1;
    }
    for (Entity* child = entity->firstChild(); child; child = child->nextSibling()) {
        if (child->name() == key) {
            bind::bindPushPointer(lua, child, bind::record<G, Entity>(), 0);
            return 1;
        }
    }
    return 0;
}

int entitySet(lua_State* lua)
{
    const Self<Entity> entity = self<Entity>(lua, "EntitySetItem");
    std::string key;
    if (!keyText(lua, 2, key)) {
        storeInScript(lua, entity);
        return 0;
    }
    const math::Transform& t = entity->getTransform();
    if (key == "translation2d") {
        auto* v = static_cast<math::float2*>(converted(lua, 3, bind::record<G, math::float2>(), "EntitySetItem"));
        if (!v)
            bind::bindArgumentError(lua, "EntitySetItem", 3, "math::float2 *", bind::bindTypeName(lua, 3));
        entity->setTransform(withTranslation(t, v->x, v->y, nullptr));
    } else if (key == "translation3d") {
        auto* v = static_cast<math::float3*>(converted(lua, 3, recordNamed(lua, "math::float3*"), "EntitySetItem"));
        if (!v)
            bind::bindArgumentError(lua, "EntitySetItem", 3, "math::float3 *", bind::bindTypeName(lua, 3));
        entity->setTransform(withTranslation(t, v->x, v->y, &v->z));
    } else if (key == "rotation2d") {
        const float a = isNumber(lua, 3) ? lua::detail::toFloat(number(lua, 3)) : 0.f;
        math::float3x4 m = t.toFloat3x4();
        const float c = std::cos(a), s = std::sin(a);
        m(0, 0) = c;
        m(0, 1) = -s;
        m(1, 0) = s;
        m(1, 1) = c;
        math::Transform r(m);
        r.setMode(t.getMode());
        entity->setTransform(r);
    } else {
        storeInScript(lua, entity);
    }
    return 0;
}


// The property's record type, looked up as the typed lookups do.
const char* propertyType(const Component* c, const std::string& name)
{
    return c->getPropertyType(name);
}

int componentGet(lua_State* lua)
{
    const Self<Component> c = self<Component>(lua, "ComponentGetItem");
    std::string name;
    if (!keyText(lua, 2, name))
        throw lang::Exception(lang::Format("Property \"{0}\" not found", std::string(bind::bindTypeName(lua, 2))));
    const std::string type = propertyType(c, name);
    if (type == "std::string") {
        lua_pushstring(lua, c->getProperty<std::string>(name).get().c_str());
    } else if (type == "lang::Identifier") {
        const std::string& text = c->getProperty<lang::Identifier>(name).get().name();
        lua_pushlstring(lua, text.data(), text.size());
    } else if (type == "game::Entity*") {
        bind::bindPushPointer(lua, c->getProperty<Entity*>(name).get(), bind::record<G, Entity>(), 0);
    } else if (type == "game::Anchor") {
        // The property's own value, living by the component.
        const game::Anchor& value = c->getProperty<game::Anchor>(name).get();
        bind::bindPushView(lua, const_cast<game::Anchor*>(&value), bind::record<G, game::Anchor>(), 1);
    } else if (type == "int") {
        lua_pushnumber(lua, c->getProperty<int>(name).get());
    } else if (type == "float") {
        lua_pushnumber(lua, c->getProperty<float>(name).get());
    } else {
        lua_pushnil(lua);
    }
    return 1;
}

int componentSet(lua_State* lua)
{
    const Self<Component> c = self<Component>(lua, "ComponentSetItem");
    std::string name;
    if (!keyText(lua, 2, name))
        throw lang::Exception(lang::Format("Property \"{0}\" not found", std::string(bind::bindTypeName(lua, 2))));
    const std::string type = propertyType(c, name);
    const int t = lua_type(lua, 3);
    const bool text = t == LUA_TSTRING || t == LUA_TNUMBER;
    if (type == "std::string" && text) {
        // Taken as a C string: the text ends at its first zero byte.
        c->getProperty<std::string>(name).set(std::string(bind::textAt(lua, 3).c_str()));
    } else if (type == "lang::Identifier" && text) {
        c->getProperty<lang::Identifier>(name).set(lang::Identifier(bind::textAt(lua, 3)));
    } else if (type == "game::Entity*" && t == LUA_TUSERDATA) {
        c->getProperty<Entity*>(name).set(
            static_cast<Entity*>(converted(lua, 3, bind::record<G, Entity>(), "ComponentSetItem")));
    } else if (type == "game::Anchor" && t == LUA_TUSERDATA) {
        auto* anchor
            = static_cast<game::Anchor*>(converted(lua, 3, bind::record<G, game::Anchor>(), "ComponentSetItem"));
        // Not an anchor: nothing to copy.
        if (!anchor)
            bind::bindArgumentError(lua, "ComponentSetItem", 3, "game::Anchor *", bind::bindTypeName(lua, 3));
        c->getProperty<game::Anchor>(name).set(*anchor);
    } else if (type == "int" && isNumber(lua, 3)) {
        c->getProperty<int>(name).set(bind::narrow<int>(lua, lua::detail::toFloat(number(lua, 3))));
    } else if (type == "float" && isNumber(lua, 3)) {
        c->getProperty<float>(name).set(lua::detail::toFloat(number(lua, 3)));
    } else {
        throw lang::Exception(lang::Format("Property \"{0}\" type mismatch. Type is \"std::string\"", name));
    }
    return 0;
}

} // namespace

int EntityGetItem(lua_State* lua)
{
    return lua::detail::guardNative(lua, [lua] { return entityGet(lua); });
}

int EntitySetItem(lua_State* lua)
{
    return lua::detail::guardNative(lua, [lua] { return entitySet(lua); });
}

int ComponentGetItem(lua_State* lua)
{
    return lua::detail::guardNative(lua, [lua] { return componentGet(lua); });
}

int ComponentSetItem(lua_State* lua)
{
    return lua::detail::guardNative(lua, [lua] { return componentSet(lua); });
}

} // namespace distribution::game_module
