#pragma once

#include "bind/Binding.h"
#include "framework/App.h"
#include "framework/TouchEvent.h"
#include "game/InputSystemComponent.h"
#include "game/LuaRegistryRef.h"
#include "game/SceneScope.h"
#include "lang/Object.h"
#include "lang/Ptr.h"
#include "lua/LuaStackRestore.h"

#include <functional>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

struct lua_State;

namespace gr {
class Context;
}

namespace lua {
class LuaState;
}

namespace math {
class OBB2D;
}

namespace game {

class LuaComponent;
class OBB2D;
class TagComponent;

namespace luasig {

// The binding type name each argument of a scripted event is pushed as.
template <class T>
struct TypeName;
template <>
struct TypeName<bool>
{
    static constexpr const char* value = "bool";
};
template <>
struct TypeName<float>
{
    static constexpr const char* value = "float";
};
template <>
struct TypeName<int>
{
    static constexpr const char* value = "int";
};
template <>
struct TypeName<gr::Context*>
{
    static constexpr const char* value = "gr::Context *";
};
template <>
struct TypeName<const framework::TouchEvent&>
{
    static constexpr const char* value = "framework::TouchEvent *";
};
template <>
struct TypeName<OBB2D**>
{
    static constexpr const char* value = "game::OBB2D **";
};
template <>
struct TypeName<TagComponent*>
{
    static constexpr const char* value = "game::TagComponent *";
};
template <>
struct TypeName<lua::LuaState**>
{
    static constexpr const char* value = "lua::LuaState **";
};
template <>
struct TypeName<math::OBB2D*>
{
    static constexpr const char* value = "math::OBB2D *";
};
template <>
struct TypeName<bool*>
{
    static constexpr const char* value = "bool *";
};
template <>
struct TypeName<std::function<void()>>
{
    static constexpr const char* value = "std::function< void () > *";
};
template <>
struct TypeName<const std::string&>
{
    static constexpr const char* value = "std::string *";
};

template <>
struct TypeName<const InputSystemComponent::InputData&>
{
    static constexpr const char* value = "game::InputSystemComponent::InputData *";
};
template <>
struct TypeName<framework::App::KeyType>
{
    static constexpr const char* value = "framework::App::KeyType";
};

// The argument lists scripts can handle.
template <class... P>
struct Supported : std::false_type
{};
template <>
struct Supported<> : std::true_type
{};
template <>
struct Supported<bool> : std::true_type
{};
template <>
struct Supported<float> : std::true_type
{};
template <>
struct Supported<float, const InputSystemComponent::InputData&> : std::true_type
{};
template <>
struct Supported<framework::App::KeyType> : std::true_type
{};
template <>
struct Supported<float, gr::Context*> : std::true_type
{};
template <>
struct Supported<const framework::TouchEvent&> : std::true_type
{};
template <>
struct Supported<OBB2D**> : std::true_type
{};
template <>
struct Supported<TagComponent*> : std::true_type
{};
template <>
struct Supported<gr::Context*> : std::true_type
{};
template <>
struct Supported<int> : std::true_type
{};
template <>
struct Supported<int, int> : std::true_type
{};
template <>
struct Supported<int, int, int> : std::true_type
{};
template <>
struct Supported<int, int, int, int> : std::true_type
{};
template <>
struct Supported<int, int, int, int, int> : std::true_type
{};
template <>
struct Supported<lua::LuaState**> : std::true_type
{};
template <>
struct Supported<math::OBB2D*, bool*> : std::true_type
{};
template <>
struct Supported<std::function<void()>> : std::true_type
{};
template <>
struct Supported<const std::string&> : std::true_type
{};

// A null object or a type without record pushes nil.
void pushBound(lua_State* lua, void* object, bind::BindingTypeInfo* type);
void pushNumber(lua_State* lua, float value);
void pushBoolean(lua_State* lua, bool value);

// Numbers and booleans by value; pointers as they are; anything passed by reference
// as a pointer to the caller's copy, valid while the call runs.
template <class T>
void pushArgument(lua_State* lua, T& value, bind::BindingTypeInfo* type)
{
    if constexpr (std::is_same_v<T, bool>)
        pushBoolean(lua, value);
    else if constexpr (std::is_arithmetic_v<T> || std::is_enum_v<T>)
        pushNumber(lua, static_cast<float>(value));
    else if constexpr (std::is_pointer_v<T>)
        pushBound(lua, const_cast<void*>(static_cast<const void*>(value)), type);
    else
        pushBound(lua, const_cast<void*>(static_cast<const void*>(&value)), type);
}

} // namespace luasig

// Carries a component delegate call into a Lua function: the function, the
// component's entity, then the event's arguments.
class LuaDelegate : public lang::Object
{
public:
    // The function's reference is released with the delegate.
    LuaDelegate(LuaComponent* component, LuaRegistryRef ref, std::vector<bind::BindingTypeInfo*> argTypes = {});
    ~LuaDelegate() override;

    // The interpreter of the component's script table, when the function lives in it;
    // null otherwise.
    lua::LuaState* luaState() const;
    // False, with nothing pushed, while there is no such interpreter.
    bool pushCallback();
    void doCallback0();

    template <class... P>
    void doCallback(P... args)
    {
        static_assert(luasig::Supported<P...>::value, "no Lua form for this signature");
        // The copies live until the call returns.
        std::tuple<std::decay_t<P>...> values(args...);
        Call call(this);
        if (!call.state)
            return;
        {
            lua::LuaStackRestore guard(call.state.ptr());
            const bind::BindingCallScope arguments;
            pushCallback();
            lua_State* lua = rawState();
            pushAll(lua, values, std::index_sequence_for<P...>());
            callLua(1 + static_cast<int>(sizeof...(P)));
        }
        call.scope.close();
    }

    void updateRegistryRef(int oldIndex, int newIndex);
    int ref() const noexcept { return m_ref.id(); }

    static void pushBoundPointer(lua_State* lua, void* object, bind::BindingTypeInfo* type, int own);

private:
    // What one call holds while the script runs: the delegate, its component and the
    // interpreter; a reset the script asks for waits until it has returned.
    struct Call
    {
        explicit Call(LuaDelegate* delegate);
        ~Call();
        Call(const Call&) = delete;
        Call& operator=(const Call&) = delete;

        lang::Ptr<LuaDelegate> self;
        lang::Ptr<lang::Object> component;
        lang::Ptr<lua::LuaState> state;
        host::SceneScope scope;
    };

    LuaComponent* m_component;
    LuaRegistryRef m_ref;
    std::vector<bind::BindingTypeInfo*> m_argTypes;

    lua_State* rawState() const;
    void callLua(int nargs);

    template <class Tuple, size_t... I>
    void pushAll(lua_State* lua, Tuple& values, std::index_sequence<I...>)
    {
        (luasig::pushArgument(lua, std::get<I>(values), I < m_argTypes.size() ? m_argTypes[I] : nullptr), ...);
    }
};

} // namespace game
