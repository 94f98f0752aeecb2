#pragma once

struct lua_State;

namespace lua::detail {

// One registry reference of an interpreter: taken over or made from the stack top,
// copied as a reference of its own, moved without touching Lua, released once.
// lua must outlive the holder: keep the interpreter's main thread (or a thread
// that the holder's owner keeps alive) here.
class Ref
{
public:
    Ref() noexcept = default;
    // Takes over ref of lua's registry; a negative ref gives an unbound holder.
    Ref(lua_State* lua, int ref) noexcept : m_lua(ref >= 0 ? lua : nullptr), m_ref(ref >= 0 ? ref : -1) {}
    Ref(const Ref& other);
    Ref(Ref&& other) noexcept : m_lua(other.m_lua), m_ref(other.m_ref)
    {
        other.m_lua = nullptr;
        other.m_ref = -1;
    }
    Ref& operator=(const Ref& other);
    Ref& operator=(Ref&& other) noexcept;
    ~Ref() { reset(); }

    // Pops the value on top of from's stack and references it in the registry that
    // from shares with lua, which the holder keeps; nil gives an unbound holder.
    static Ref take(lua_State* lua, lua_State* from);
    static Ref take(lua_State* lua) { return take(lua, lua); }

    bool bound() const noexcept { return m_lua != nullptr; }
    int id() const noexcept { return m_ref; }
    lua_State* lua() const noexcept { return m_lua; }
    // Pushes the value onto the stack of on, which shares the registry.
    void push(lua_State* on) const;
    void push() const { push(m_lua); }
    void reset() noexcept
    {
        if (m_lua)
            release();
    }

private:
    void release() noexcept;

    lua_State* m_lua = nullptr;
    int m_ref = -1;
};

} // namespace lua::detail
