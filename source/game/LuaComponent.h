#pragma once

#include "game/Component.h"
#include "game/LuaDelegate.h"
#include "game/LuaRegistryRef.h"
#include "lang/Ptr.h"
#include "lang/Property.h"
#include "lang/event.h"
#include "lua/LuaStackRestore.h"
#include "util/JSON.h"

#include <array>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

struct lua_State;

namespace lua {
class LuaState;
class LuaTable;
} // namespace lua

namespace game {

class Entity;

// Attaches script code to an entity: a script table in the Lua system's interpreter,
// filled from "luaParams", handlers bound from "handlers", and the typed properties a
// script declares in its "properties", whose changes are written into the table.
class LuaComponent : public Component
{
public:
    static const char* TYPE;
    static const lang::event::Event<void()> ATTACH;
    static const lang::event::Event<void()> DETACH;

    LuaComponent();
    ~LuaComponent() override;

    PropertyMap& getProperties() const override;
    util::JSON getDescription() const override;
    util::JSON serialize() const override;
    void deserialize(const util::JSON& data) override;
    void onAttach() override;
    void onDetach() override;
    const char* type() const override;

    // Null before the first attach and after a detach.
    lua::LuaTable* table() const noexcept { return m_scriptTable.ptr(); }
    // The interpreter while there is a script table; null otherwise.
    lua::LuaState* scriptState() const noexcept;
    // The cell of the interpreter of scriptState; null without one.
    const detail::LuaInterpreter* interpreter() const noexcept { return scriptState() ? m_interpreter.ptr() : nullptr; }
    // Null without an interpreter or when no binding module knows the name.
    bind::BindingTypeInfo* getTypeInfo(const char* typeName) const;
    // The entity record of the current interpreter, looked up once per attach.
    bind::BindingTypeInfo* entityType() const noexcept { return m_entityType; }
    // A null object, or a name no module knows, pushes nil.
    static void pushBoundPointer(lua_State* lua, void* object, const char* typeName, int own);

    void createProperties(const std::string& scriptName);
    void setLuaTableData();
    void resetLuaState();
    void updateRegistryRefs(int oldIndex, int newIndex);

    void intPropertySet(lang::Property<int>& property);
    void floatPropertySet(lang::Property<float>& property);
    void boolPropertySet(lang::Property<bool>& property);
    void stringPropertySet(lang::Property<std::string>& property);
    void entityPropertySet(lang::Property<Entity*>& property);

    // Recorded in the data; bound at once while attached to an interpreter.
    void registerLuaHandler(const char* eventName, const char* functionPath);
    // True once the registration function ran without error.
    bool registerHandlerUsingLua(const char* eventName, const char* functionPath);
    bool pushFunction(lua_State* lua, const char* eventName, const char* functionPath);
    static void getCallbackRef(lua_State* lua, int ref);

    // A plain int reference belongs to the component's interpreter of the moment.
    // Each reference is released when its delegate or listener goes.
    template <template <class> class E, class... P>
    void registerHandler(const E<void(P...)>& event, int ref)
    {
        registerHandler<P...>(event.id(), ownRef(ref));
    }

    template <template <class> class E, class... P>
    void registerHandler(const E<void(P...)>& event, const LuaRegistryRef& ref)
    {
        registerHandler<P...>(event.id(), ref);
    }

    // For the delegate ids that are plain ints (the systems' events).
    template <class... P>
    void registerHandler(int id, int ref)
    {
        registerHandler<P...>(id, ownRef(ref));
    }

    template <class... P>
    void registerHandler(int id, const LuaRegistryRef& ref)
    {
        static_assert(luasig::Supported<P...>::value, "no Lua form for this signature");
        lang::Ptr<LuaDelegate> delegate(new LuaDelegate(this, ref, {getTypeInfo(luasig::TypeName<P>::value)...}));
        m_luaDelegates.push_back(delegate);
        if constexpr (sizeof...(P) == 0)
            Component::addDelegate<void()>(id, lang::FastDelegate<void()>(delegate.ptr(), &LuaDelegate::doCallback0));
        else
            Component::addDelegate<void(P...)>(id,
                                               lang::FastDelegate<void(P...)>(delegate.ptr(), &LuaDelegate::doCallback<P...>));
    }

    void addDelegate(const lang::event::Event<void()>& event, int ref) { registerHandler(event, ref); }
    void addDelegate(const lang::event::Event<void()>& event, const LuaRegistryRef& ref) { registerHandler(event, ref); }

    template <template <class> class E, class... P>
    void listenEvent(const E<void(P...)>& event, int ref)
    {
        listenEvent(event, ownRef(ref));
    }

    template <template <class> class E, class... P>
    void listenEvent(const E<void(P...)>& event, const LuaRegistryRef& ref)
    {
        static_assert(luasig::Supported<P...>::value, "no Lua form for this signature");
        if constexpr (sizeof...(P) == 0) {
            addListener(event, ref);
        } else {
            const char* names[] = {luasig::TypeName<P>::value..., nullptr};
            addListener(event, ref, names);
        }
    }

    template <template <class> class E>
    void addListener(const E<void()>& event, int ref)
    {
        addListener(event, ownRef(ref));
    }

    template <template <class> class E>
    void addListener(const E<void()>& event, const LuaRegistryRef& ref)
    {
        storeLink(event.id(), lang::event::listen(event, [this, ref]() { listenerCall(ref, {}); }));
    }

    template <template <class> class E, class... P>
    void addListener(const E<void(P...)>& event, int ref, const char** typeNames)
    {
        addListener(event, ownRef(ref), typeNames);
    }

    template <template <class> class E, class... P>
    void addListener(const E<void(P...)>& event, const LuaRegistryRef& ref, const char** typeNames)
    {
        std::array<const char*, 2> names{};
        for (size_t i = 0; i < 2 && i < sizeof...(P) && typeNames[i]; ++i)
            names[i] = typeNames[i];
        storeLink(event.id(), lang::event::listen(event, [this, ref, names](P... args) { listenerCall(ref, names, args...); }));
    }

    // Every listener of the process-wide event; call() runs the component's own delegates.
    template <template <class> class E, class... P, class... A>
    void callEvent(const E<void(P...)>& event, A&&... args)
    {
        lang::event::call(event, std::forward<A>(args)...);
    }

private:
    lang::Ptr<lua::LuaState> m_luaState;
    lang::Ptr<lua::LuaTable> m_scriptTable;
    // The cell of m_luaState's interpreter.
    lang::Ptr<detail::LuaInterpreter> m_interpreter;
    std::vector<lang::Ptr<LuaDelegate>> m_luaDelegates;
    std::map<int, lang::Ptr<lang::event::Link>> m_listenerLinks;
    bool m_dataApplied;
    util::JSON m_data;
    // Pairs of event name and function path bound so far in the interpreter of
    // m_boundIn: each is bound once there. A pair whose binding failed is tried again.
    std::set<std::pair<std::string, std::string>> m_boundHandlers;
    lang::Ptr<detail::LuaInterpreter> m_boundIn;
    bind::BindingTypeInfo* m_entityType;
    // Clears the script table's values of entity properties whose entity goes.
    lang::Ptr<lang::event::Link> m_entityGoneLink;

    void storeLink(int id, const lang::Ptr<lang::event::Link>& link) { m_listenerLinks[id] = link; }
    LuaRegistryRef ownRef(int ref) const;
    void pushEntity(lua_State* lua);
    void entityGone(Entity* entity);
    template <class T>
    std::string propertyName(const lang::Property<T>& property) const;

    // What a listener call holds while the script runs: the component and the
    // interpreter; a reset the script asks for waits until it has returned.
    struct ListenerCall
    {
        explicit ListenerCall(LuaComponent* component);
        ~ListenerCall();
        ListenerCall(const ListenerCall&) = delete;
        ListenerCall& operator=(const ListenerCall&) = delete;

        lang::Ptr<lang::Object> component;
        lang::Ptr<lua::LuaState> state;
        host::SceneScope scope;
    };

    template <class... P>
    void listenerCall(const LuaRegistryRef& ref, std::array<const char*, 2> names, P... args)
    {
        // A function of another interpreter is not called through this one.
        if (!scriptState() || !ref.usableIn(interpreter()))
            return;
        ListenerCall call(this);
        {
            lua::LuaStackRestore guard(call.state.ptr());
            lua_State* lua = beginListenerCall(ref);
            std::tuple<std::decay_t<P>...> values(args...);
            const bind::BindingCallScope arguments;
            pushListenerArguments(lua, values, names, std::index_sequence_for<P...>());
            endListenerCall(call.state.ptr(), 1 + static_cast<int>(sizeof...(P)));
        }
        call.scope.close();
    }

    template <class Tuple, size_t... I>
    void pushListenerArguments([[maybe_unused]] lua_State* lua, Tuple& values, const std::array<const char*, 2>& names,
                               std::index_sequence<I...>)
    {
        // Numbers and booleans are pushed as Lua values: no record to look for.
        (luasig::pushArgument(lua, std::get<I>(values),
                              !std::is_arithmetic_v<std::tuple_element_t<I, Tuple>>
                                      && !std::is_enum_v<std::tuple_element_t<I, Tuple>> && I < 2 && names[I]
                                  ? getTypeInfo(names[I])
                                  : nullptr),
         ...);
    }

    // Pushes the function and the entity.
    lua_State* beginListenerCall(const LuaRegistryRef& ref);
    void endListenerCall(lua::LuaState* state, int nargs);
};

} // namespace game
