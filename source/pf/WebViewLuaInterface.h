#pragma once

#include "lang/Object.h"
#include "lang/Ptr.h"
#include "lua/LuaObject.h"

#include <cstdint>
#include <memory>

struct lua_State;

namespace lua {
class LuaState;
}

namespace pf {

class WebView;
class WebViewLuaListener;

// Gives scripts web views: the global table WebView with new and the three link
// verdicts, and web-view values (light userdata with the metatable
// "zelvor.webview") with their methods, called as view:method(...).
//
// Build one over every new Lua state and destroy it before the state: it registers
// the table in that state, and its destructor deletes the views the state's
// scripts left alive.
class WebViewLuaInterface : public lua::LuaObject
{
public:
    static const char* const s_metaTableName;
    static const char* const s_tableName;

    explicit WebViewLuaInterface(lua::LuaState* state);
    ~WebViewLuaInterface() override;

    // Registers the metatable and the WebView table in lua's state unless it has
    // them; true when it registered them.
    static bool registerTable(lua_State* lua);

    // A view made by WebView.new and not deleted yet. Whoever holds it keeps the
    // view and its listener alive; the view is destroyed first.
    class LiveView : public lang::Object
    {
    public:
        LiveView(std::unique_ptr<WebViewLuaListener> listener, WebView* view, WebViewLuaInterface* owner,
                 uint64_t serial);
        ~LiveView() override;

        std::unique_ptr<WebViewLuaListener> listener;
        lang::Ptr<WebView> view;
        WebViewLuaInterface* owner;
        uint64_t serial;
    };

    // The live view at that address made with that serial, or null.
    static lang::Ptr<LiveView> findLiveView(const WebView* view, uint64_t serial);

    // The script-facing functions; each takes the calling Lua state.
    static int create(lua_State* lua);
    static int destroy(lua_State* lua);
    static int show(lua_State* lua);
    static int hide(lua_State* lua);
    static int setPosition(lua_State* lua);
    static int setSize(lua_State* lua);
    static int loadPage(lua_State* lua);
    static int loadLocalPage(lua_State* lua);
    static int reloadPage(lua_State* lua);
    static int setOnLinkClickedCallback(lua_State* lua);
    static int setOnPageLoadedCallback(lua_State* lua);
    static int allowCallsFromJavaScript(lua_State* lua);
    static int executeJavaScript(lua_State* lua);
    static int asyncExecuteJavaScript(lua_State* lua);

private:
    // Argument 1 as a live view; a Lua argument error for anything else.
    static lang::Ptr<LiveView> checkWebView(lua_State* lua);
    static void release(const lang::Ptr<LiveView>& live);
    static lua_State* holderOf(const LiveView& live, lua_State* lua);

    lua::LuaState* m_luaState;
};

} // namespace pf
