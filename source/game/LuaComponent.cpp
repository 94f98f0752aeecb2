/*
 * Connects an entity with Lua: attaching takes the interpreter from the Lua system, fills a script
 * table from the stored data and binds the handlers named there through the script function
 * registerHandlerInit. Binding also reads the script's declared properties, whose hooks copy later
 * changes into the table. Data given to deserialize waits in m_data until an attach applies it,
 * and serialize reads current values back from the table. Detaching drops the table and the
 * interpreter but keeps the delegates, the listener links and the record of bound handlers, so
 * attaching again in the same interpreter binds nothing twice.
 */
#include "game/LuaComponent.h"

#include "bind/Binding.h"
#include "game/Entity.h"
#include "game/EntityEventComponent.h"
#include "game/LuaSystemComponent.h"
#include "game/PropertyTypes.h"
#include "game/host.h"
#include "lang/Math.h"
#include "lang/log.h"
#include "lang/string.h"
#include "lua/LuaException.h"
#include "lua/LuaNumbers.h"
#include "lua/LuaStackRestore.h"
#include "lua/LuaState.h"
#include "lua/LuaTable.h"

#include <lua.hpp>

#include <cstring>
#include <limits>
#include <exception>

namespace game {

// Null until the registration below runs during static initialisation.
const char* LuaComponent::TYPE;

namespace {

lang::Ptr<Component> create()
{
    return lang::Ptr<Component>(new LuaComponent());
}

// Runs once as a static initialiser, so the factory can create the component by name without
// another call.
const bool s_registered = [] {
    detail::printLoadingComponent(LuaComponent::TYPE);
    detail::printLoadingComponent(LuaSystemComponent::TYPE);
    detail::printLoadingComponent(EntityEventComponent::TYPE);
    host::getComponentFactory().registerCreator("game::LuaComponent", host::ComponentCreator(&create));
    LuaComponent::TYPE = "game::LuaComponent";
    return true;
}();

} // namespace

// Drawn after the registration above, ATTACH first.
const lang::event::Event<void()> LuaComponent::ATTACH;
const lang::event::Event<void()> LuaComponent::DETACH;

namespace {

// Covers the five value types that createProperties can register, in a fixed order, before any
// component exists to register one.
const bool s_changedIds = [] {
    lang::Property<int>::changedId();
    lang::Property<float>::changedId();
    lang::Property<bool>::changedId();
    lang::Property<Entity*>::changedId();
    lang::Property<std::string>::changedId();
    return true;
}();

// The module list head serves as both start and end of the search, so the whole ring of modules is
// looked through. Null when the interpreter has no binding module.
bind::BindingTypeInfo* queryType(lua_State* lua, const char* typeName)
{
    bind::BindingModule* head = bind::bindGetModule(lua);
    return head ? bind::bindQueryType(head, head, typeName) : nullptr;
}

// Runs as a C function under lua_pcall: slot 1 is the value to index, slot 2 the key. lua_gettable
// honours metamethods, so a read may run script code.
int indexField(lua_State* lua)
{
    lua_gettable(lua, 1);
    return 1;
}

// An ordinary indexed read of key in the value on top, pushed in its place's stead:
// errors (indexing nil, a failing script load) arrive as lua::LuaException.
void getField(lua_State* lua, const std::string& key)
{
    // A bare lua_gettable outside a protected call would send a Lua error past the C++ frames. The
    // indexed value stays on the stack and the result lands above it, so one call adds one slot.
    lua_pushcfunction(lua, &indexField);
    lua_pushvalue(lua, -2);
    lua_pushstring(lua, key.c_str());
    if (lua_pcall(lua, 2, 1, 0) != 0) {
        const char* message = lua_tostring(lua, -1);
        // Copied before the pop, because Lua may collect the message once it is off the stack. The
        // indexed value is still there when the exception leaves, so callers need a stack guard.
        const std::string text = message ? message : "error while indexing";
        lua_pop(lua, 1);
        throw lua::LuaException(lang::Format("{0}", text));
    }
}

} // namespace

LuaComponent::LuaComponent() : m_dataApplied(false), m_entityType(nullptr)
{
    registerToSystem(LuaSystemComponent::TYPE);
    // Lets the Lua system tell this component when a registry slot gets another number.
    Component::addDelegate(LuaSystemComponent::METHOD_UPDATE_REGISTRY_REFS,
                           lang::FastDelegate2<int, int>(this, &LuaComponent::updateRegistryRefs));
}

LuaComponent::~LuaComponent()
{
    // The links go first because their callbacks capture this component. The interpreter is let go
    // last, after the delegates and the table that belong to it.
    m_entityGoneLink = nullptr;
    m_listenerLinks.clear();
    m_luaDelegates.clear();
    m_scriptTable = nullptr;
    m_luaState = nullptr;
}

LuaComponent::ListenerCall::ListenerCall(LuaComponent* c)
    : component(static_cast<lang::Object*>(c)), state(c->m_luaState)
{
}

LuaComponent::ListenerCall::~ListenerCall() = default;

LuaRegistryRef LuaComponent::ownRef(int ref) const
{
    // Without an interpreter the reference is made for a null state.
    return LuaRegistryRef(m_luaState ? m_luaState->getLuaState() : nullptr, ref);
}

lang::PropertyObject::PropertyMap& LuaComponent::getProperties() const
{
    // One map shared by all components of this class. The properties a script declares are dynamic
    // ones and belong to each component.
    static PropertyMap properties;
    return properties;
}

lua::LuaState* LuaComponent::scriptState() const noexcept
{
    // The table decides: an interpreter without a script table counts as none, so callers can test
    // this one result before using either.
    return m_scriptTable ? m_luaState.ptr() : nullptr;
}

bind::BindingTypeInfo* LuaComponent::getTypeInfo(const char* typeName) const
{
    if (!m_luaState)
        return nullptr;
    return queryType(m_luaState->getLuaState(), typeName);
}

void LuaComponent::pushBoundPointer(lua_State* lua, void* object, const char* typeName, int own)
{
    // A null object needs no type, so the search through the modules is skipped for it.
    LuaDelegate::pushBoundPointer(lua, object, object ? queryType(lua, typeName) : nullptr, own);
}

void LuaComponent::onAttach()
{
    if (SystemComponent* system = host::getSystem(LuaSystemComponent::TYPE)) {
        // The system answers through this out parameter; it stays null if nothing fills it in.
        lua::LuaState* state = nullptr;
        system->call<void(lua::LuaState**)>(LuaSystemComponent::GET_LUA_STATE, &state);
        m_luaState = state;
    }
    if (m_luaState) {
        m_interpreter = detail::luaInterpreter(m_luaState->getLuaState());
        // Handlers bound in another interpreter are bound again in this one.
        if (m_boundIn != m_interpreter) {
            m_boundHandlers.clear();
            m_boundIn = m_interpreter;
        }
        if (!m_scriptTable)
            m_scriptTable = new lua::LuaTable(m_luaState.ptr());
        // Data applied at an earlier attach starts from a new table, so values left in the old one
        // do not mix with those set again below.
        if (m_dataApplied)
            m_scriptTable = new lua::LuaTable(m_luaState.ptr());
        // Looked up before setLuaTableData, because binding a handler there pushes the entity with
        // this type.
        m_entityType = queryType(m_luaState->getLuaState(), "game::Entity*");
        setLuaTableData();
    }
    // Comes last, so delegates bound by setLuaTableData just above already receive this attach. It
    // is also raised when there is no interpreter.
    Component::call<void()>(ATTACH.id());
}

void LuaComponent::onDetach()
{
    // Let go of the interpreter also when a handler raises: a component that a script
    // holds would otherwise keep it open, itself held by the interpreter.
    try {
        // Raised before the reset, so the handlers still find the table and the interpreter.
        Component::call<void()>(DETACH.id());
    } catch (...) {
        resetLuaState();
        throw;
    }
    resetLuaState();
}

void LuaComponent::resetLuaState()
{
    // m_boundHandlers, m_boundIn and m_dataApplied stay as they are: the next attach compares
    // interpreters with them to decide what must be bound again.
    m_scriptTable = nullptr;
    m_luaState = nullptr;
    m_interpreter = nullptr;
    m_entityType = nullptr;
}

void LuaComponent::setLuaTableData()
{
    // Needs a script table. Each value goes in by its JSON kind; objects and arrays are passed
    // over.
    if (m_data.hasObject("luaParams")) {
        for (const auto& [name, value] : m_data.getObject("luaParams")) {
            // A number that was NaN when saved is written as null.
            if (value.isNull())
                m_scriptTable->setNumber(name, std::numeric_limits<float>::quiet_NaN());
            else if (value.isNumber())
                m_scriptTable->setNumber(name, lua::detail::toFloat(value.getDouble()));
            else if (value.isString())
                m_scriptTable->setString(name, value.getString());
            else if (value.isBool())
                m_scriptTable->setBoolean(name, value.getBool());
        }
    }
    // Done after the parameters, so a script's registration code can already read them from the
    // table.
    if (m_data.hasObject("handlers")) {
        // A copy: binding may record into the data.
        const util::JSON::ObjectType handlers = m_data.getObject("handlers");
        for (const auto& [eventName, path] : handlers) {
            const std::string& functionPath = path.getString();
            if (m_boundHandlers.count({eventName, functionPath})) {
                // Bound at an earlier attach: only the new table needs the properties.
                const std::vector<std::string> names = lang::string::split(functionPath, ".");
                // For "menu.play" the names are "menu" and "play", and the one before the last,
                // "menu", is the script whose properties are read. A path without a dot names no
                // script.
                if (names.size() >= 2)
                    createProperties(names[names.size() - 2]);
                continue;
            }
            if (registerHandlerUsingLua(eventName.c_str(), functionPath.c_str()))
                m_boundHandlers.insert({eventName, functionPath});
        }
    }
    // Tells the next attach that values were applied, so it begins with a new table.
    m_dataApplied = true;
}

void LuaComponent::createProperties(const std::string& scriptName)
{
    // Puts the stack back on every way out, including the early return and an exception from
    // getField.
    lua::LuaStackRestore guard(m_luaState.ptr());
    lua_State* lua = m_luaState->getLuaState();
    lua_getglobal(lua, "scripts");
    getField(lua, scriptName);
    getField(lua, "properties");
    // A script without a properties table declares none, which is no error.
    if (!lua_istable(lua, -1))
        return;
    const int properties = lua_gettop(lua);
    // A nil key starts the traversal. In each round lua_next leaves the key at -2 and the value at
    // -1, and the value must be popped so that the key is on top for the next step.
    lua_pushnil(lua);
    while (lua_next(lua, properties)) {
        const int keyType = lua_type(lua, -2);
        // Keys of other types have no text to serve as a property name.
        if (keyType != LUA_TSTRING && keyType != LUA_TNUMBER) {
            lua_pop(lua, 1);
            continue;
        }
        // Turned into text on a copy, so the traversal's key stays a number.
        lua_pushvalue(lua, -2);
        const std::string name = lua_tostring(lua, -1);
        lua_pop(lua, 1);
        const int valueType = lua_type(lua, -1);
        if (lua::detail::isNumber(lua, -1)) {
            lua_pushvalue(lua, -1);
            // Made from a copy, since lua_tostring changes a number in place into a string and the
            // value is read as a number just below.
            const std::string text = lua_tostring(lua, -1);
            lua_pop(lua, 1);
            const double number = lua::detail::toNumber(lua, -1);
            // The printed form chooses the type: 1.5 prints as "1.5" and becomes a float property,
            // while 3 prints as "3" and becomes an int property.
            if (text.find('.') != std::string::npos)
                registerProperty<float>(name, lua::detail::toFloat(number),
                                        lang::Property<float>::Hook(this, &LuaComponent::floatPropertySet), true);
            else
                registerProperty<int>(name, lang::Math::truncateSaturated<int>(number),
                                      lang::Property<int>::Hook(this, &LuaComponent::intPropertySet), true);
        } else if (valueType == LUA_TBOOLEAN) {
            registerProperty<bool>(name, lua_toboolean(lua, -1) != 0,
                                   lang::Property<bool>::Hook(this, &LuaComponent::boolPropertySet), true);
        } else if (valueType == LUA_TSTRING) {
            const std::string text = lua_tostring(lua, -1);
            // This exact text is a type marker, not a default: the property holds an entity and
            // starts as null. Any other string is the default of a string property.
            if (text == "game::Entity")
                registerProperty<Entity*>(name, nullptr,
                                          lang::Property<Entity*>::Hook(this, &LuaComponent::entityPropertySet), true);
            else
                registerProperty<std::string>(
                    name, text, lang::Property<std::string>::Hook(this, &LuaComponent::stringPropertySet), true);
        }
        lua_pop(lua, 1);
    }
}

template <class T>
std::string LuaComponent::propertyName(const lang::Property<T>& property) const
{
    // A hook gets only the property, so its name is found by address. The type is compared first,
    // so getProperty is asked only for records of type T. Gives an empty name when nothing
    // matches.
    for (const auto& [name, record] : getDynamicProperties()) {
        if (std::strcmp(record.type, lang::PropertyTypeName<T>::value) == 0 && &getProperty<T>(name) == &property)
            return name;
    }
    return std::string();
}

void LuaComponent::intPropertySet(lang::Property<int>& property)
{
    // Without a table the change stays in the property alone. The table takes floats, so whole
    // numbers are exact up to 16777216.
    if (m_scriptTable)
        m_scriptTable->setNumber(propertyName(property), static_cast<float>(property.get()));
}

void LuaComponent::floatPropertySet(lang::Property<float>& property)
{
    if (m_scriptTable)
        m_scriptTable->setNumber(propertyName(property), property.get());
}

void LuaComponent::boolPropertySet(lang::Property<bool>& property)
{
    if (m_scriptTable)
        m_scriptTable->setBoolean(propertyName(property), property.get());
}

void LuaComponent::stringPropertySet(lang::Property<std::string>& property)
{
    if (m_scriptTable)
        m_scriptTable->setString(propertyName(property), property.get());
}

void LuaComponent::entityPropertySet(lang::Property<Entity*>& property)
{
    if (!m_scriptTable)
        return;
    lua::LuaStackRestore guard(m_luaState.ptr());
    lua_State* lua = m_luaState->getLuaState();
    // Pushes the script table, which the rawset below finds at -3, under the name and the value.
    m_scriptTable->getRef();
    lua_pushstring(lua, propertyName(property).c_str());
    // Ownership is 0, so Lua does not delete the entity. A null entity pushes nil, which removes
    // the name from the table.
    pushBoundPointer(lua, property.get(), "game::Entity*", 0);
    lua_rawset(lua, -3);
    if (property.get()) {
        // The table holds a plain pointer: when the entity goes, the value goes too.
        property.ref().watch();
        // One link serves all entity properties, because entityGone looks through every one of
        // them. It is made when the first entity is set.
        if (!m_entityGoneLink)
            m_entityGoneLink = lang::event::listen(Entity::EVENT_GONE, [this](Entity* e) {
                // Told from the entity's destructor: nothing may leave.
                try {
                    entityGone(e);
                } catch (const std::exception& error) {
                    lang::log::log("", __FILE__, "entityGone", __LINE__, 1, "%s", error.what());
                }
            });
    }
}

// Runs while the entity is being destroyed, so the pointer is only compared and never followed.
void LuaComponent::entityGone(Entity* entity)
{
    if (!m_scriptTable)
        return;
    lua::LuaStackRestore guard(m_luaState.ptr());
    lua_State* lua = m_luaState->getLuaState();
    m_scriptTable->getRef();
    // Kept as an absolute index, because the pushes in the loop shift relative ones.
    const int table = lua_gettop(lua);
    for (const auto& [name, record] : getDynamicProperties()) {
        if (std::strcmp(record.type, lang::PropertyTypeName<Entity*>::value) != 0)
            continue;
        lua_pushstring(lua, name.c_str());
        lua_rawget(lua, table);
        const bind::BindingUserdata* bound = bind::bindUserdata(lua, -1);
        // Compares what the table holds now: if the script has put another value under this name,
        // it is left alone.
        const bool gone = bound && bound->pointer == entity;
        lua_pop(lua, 1);
        if (gone) {
            lua_pushstring(lua, name.c_str());
            lua_pushnil(lua);
            lua_rawset(lua, table);
        }
    }
}

void LuaComponent::updateRegistryRefs(int oldIndex, int newIndex)
{
    // Each delegate gets both numbers, as it alone knows whether its reference is the one that
    // moved.
    for (size_t i = 0; i < m_luaDelegates.size(); ++i)
        m_luaDelegates[i]->updateRegistryRef(oldIndex, newIndex);
}

util::JSON LuaComponent::serialize() const
{
    // Starts from the stored data, so handlers and unknown fields are kept, and a component
    // without a table gives back what it was given.
    util::JSON result(m_data);
    if (m_data.hasObject("luaParams") && m_scriptTable) {
        util::JSON& params = result["luaParams"];
        for (const auto& [name, value] : m_data.getObject("luaParams")) {
            // The kind saved earlier decides how the table is read. Null counts as a number
            // because NaN is saved that way. Names the script added itself are not written, since
            // only those in the data are visited.
            if (value.isNumber() || value.isNull())
                params[name] = static_cast<double>(m_scriptTable->getNumber(name));
            else if (value.isString())
                params[name] = m_scriptTable->getString(name);
            else if (value.isBool())
                params[name] = m_scriptTable->getBoolean(name);
        }
    }
    return result;
}

void LuaComponent::deserialize(const util::JSON& data)
{
    // Touches no table: the values reach Lua when setLuaTableData next runs.
    m_data = data;
}

util::JSON LuaComponent::getDescription() const
{
    util::JSON description;
    util::JSON& params = description["luaParams"];
    params["prettyname"] = "Lua Parameters";
    params["type"] = "String";
    params["datatype"] = "String";
    util::JSON& handlers = description["handlers"];
    handlers["prettyname"] = "Event Handlers";
    handlers["type"] = "String";
    handlers["datatype"] = "String";
    return description;
}

const char* LuaComponent::type() const
{
    return TYPE;
}

void LuaComponent::registerLuaHandler(const char* eventName, const char* functionPath)
{
    // The data holds one path per event name, so a later path for the same event takes the place
    // of the earlier one there.
    m_data["handlers"][eventName] = functionPath;
    // Without an interpreter the pair waits for an attach that has one.
    if (!attached() || !scriptState())
        return;
    if (registerHandlerUsingLua(eventName, functionPath))
        m_boundHandlers.insert({eventName, functionPath});
    // The attach moment has passed: the newest ATTACH delegate runs now.
    if (std::strcmp(eventName, "LuaComponent_ATTACH") == 0)
        callNewest<void()>(ATTACH.id());
}

bool LuaComponent::registerHandlerUsingLua(const char* eventName, const char* functionPath)
{
    lua_State* lua = m_luaState->getLuaState();
    // The init function, the entity and the event pushed below are cleared from the stack by this
    // guard if getField throws.
    lua::LuaStackRestore guard(lua);
    lua_getglobal(lua, "registerHandlerInit");
    pushEntity(lua);
    lua_getglobal(lua, "Component");
    if (lua_istable(lua, -1)) {
        // The event is the field of the Lua table Component with this name, for example
        // Component.LuaComponent_ATTACH. It becomes the second argument, after the entity.
        getField(lua, eventName);
        // Drops the Component table from under the event, so the arguments lie next to each other
        // for the call.
        lua_remove(lua, -2);
    } else {
        lua_pop(lua, 1);
        // Keeps the argument count right when there is no Component table: the init function then
        // gets nil as the event.
        lua_pushnil(lua);
    }
    return pushFunction(lua, eventName, functionPath);
}

// One line ahead of the messages below that says what to mend: the handler, where its
// function was looked for, and the file that is missing or lacks it. The table that
// should hold the function is just below the value found.
namespace {

void logHandlerNotFound(lua_State* lua, const char* eventName, const char* functionPath, const Entity* entity,
                        const std::vector<std::string>& names)
{
    const std::string head = std::string("Handler ") + functionPath + " of " + eventName + " on " +
                             (entity ? entity->name() : std::string()) + ": ";
    std::string owner;
    // On entry the value found is at -1 and its table at -2; pushing "_path" moves the table to
    // -3, where the raw read expects it.
    if (lua_istable(lua, -2)) {
        lua_pushstring(lua, "_path");
        lua_rawget(lua, -3);
        if (lua_type(lua, -1) == LUA_TSTRING)
            owner = lua_tostring(lua, -1);
        lua_pop(lua, 1);
    }
    const std::string& function = names.back();
    std::string line;
    if (names.size() < 2)
        line = "a handler path is SCRIPT.FUNCTION, \"ui.menu.play\" for play() in data/scripts/ui/menu.lua";
    else if (owner.size() > 4 && owner.compare(owner.size() - 4, 4, ".lua") == 0)
        line = "looked for " + function + "() in data/" + owner + ", which has no function " + function;
    else if (!owner.empty())
        line = "looked for " + function + "() in data/" + owner + ".lua, which is missing";
    else
        line = "looked for " + function + "() in the table " + names[names.size() - 2] + ", which has no function " +
               function;
    lang::log::log("", __FILE__, "pushFunction", __LINE__, 1, "%s%s", head.c_str(), line.c_str());
}

} // namespace

bool LuaComponent::pushFunction(lua_State* lua, const char* eventName, const char* functionPath)
{
    // The caller has already pushed the init function, the entity and the event; this marks the
    // top above them.
    const int base = lua_gettop(lua);
    lua_getglobal(lua, "scripts");
    const std::vector<std::string> names = lang::string::split(functionPath, ".");
    // For "ui.menu.play" the stack grows by scripts, ui and menu, and play is then read from menu.
    // The tables stay below one another, which logHandlerNotFound relies on.
    for (size_t i = 0; i + 1 < names.size(); ++i) {
        getField(lua, names[i]);
        // The walk goes on after this message; if the value is nil, the next getField throws a
        // LuaException.
        if (!lua_istable(lua, -1))
            lang::log::log("", __FILE__, "pushFunction", __LINE__, 1, "\nerror finding table: %s", names[i].c_str());
    }
    getField(lua, names.back());
    if (!lua_isfunction(lua, -1)) {
        logHandlerNotFound(lua, eventName, functionPath, getEntity(), names);
        lang::log::log("", __FILE__, "pushFunction", __LINE__, 1, "\nerror: %s() is not a function.",
                       names.back().c_str());
    }
    // The function takes the place of "scripts"; the tables between go.
    lua_replace(lua, base + 1);
    lua_settop(lua, base + 1);
    // Calls registerHandlerInit with entity, event and function. An error is logged and returned
    // as false instead of being thrown.
    const bool bound = lua_pcall(lua, 3, 0, 0) == 0;
    if (!bound) {
        const char* message = lua_tostring(lua, -1);
        const Entity* entity = getEntity();
        lang::log::log("", __FILE__, "pushFunction", __LINE__, 1,
                       "\nerror: %s->while: %s::LuaComponent: registerHandlerUsingLua(%s, %s)",
                       message ? message : "", entity ? entity->name().c_str() : "", eventName, functionPath);
        lua_pop(lua, 1);
    }
    // Done after the call and also when it failed, so the script's properties exist either way.
    if (names.size() >= 2)
        createProperties(names[names.size() - 2]);
    return bound;
}

void LuaComponent::getCallbackRef(lua_State* lua, int ref)
{
    lua_rawgeti(lua, LUA_REGISTRYINDEX, ref);
}

void LuaComponent::pushEntity(lua_State* lua)
{
    // Uses the type looked up at attach, so pushing the entity needs no search through the
    // modules.
    luasig::pushBound(lua, getEntity(), m_entityType);
}

lua_State* LuaComponent::beginListenerCall(const LuaRegistryRef& ref)
{
    // Expects listenerCall to have checked the interpreter and the reference. The entity goes
    // right after the function, so scripts get it as the first argument.
    lua_State* lua = m_luaState->getLuaState();
    ref.push(lua);
    pushEntity(lua);
    return lua;
}

void LuaComponent::endListenerCall(lua::LuaState* state, int nargs)
{
    // Uses the state held by the ListenerCall, not m_luaState, which the script may reset while it
    // runs. nargs counts the entity too: an event with two parameters passes 3.
    state->call(nargs, 0);
}

} // namespace game
