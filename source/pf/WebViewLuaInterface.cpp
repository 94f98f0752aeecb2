/*
 * Gives Lua scripts web views as light userdata, which carry nothing but an address. A map shared
 * by the whole process decides whether such an address is a live view, and its entries keep the
 * view and its listener alive. Script methods look up argument 1 there, hold the entry for the
 * length of the call and forward to the view. A registry slot leads from a Lua state to the
 * interface that owns its views, and that interface releases the remaining ones when it is
 * destroyed, which must happen while the state is still open.
 */
#include "pf/WebViewLuaInterface.h"

#include "lang/Mutex.h"
#include "lua/LuaBoundary.h"
#include "lua/LuaNumbers.h"
#include "lua/LuaStackRestore.h"
#include "lua/LuaState.h"
#include "pf/WebView.h"
#include "pf/WebViewLuaListener.h"

#include <lua.hpp>

#include <atomic>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace pf {

const char* const WebViewLuaInterface::s_metaTableName = "zelvor.webview";
const char* const WebViewLuaInterface::s_tableName = "WebView";

namespace {

// Any light userdata passes the metatable test, so only views made by new and not
// yet deleted are accepted.
struct LiveViews
{
    // Guards the map alone; nextSerial is atomic and is advanced without the lock.
    lang::Mutex mutex;
    std::map<const WebView*, lang::Ptr<WebViewLuaInterface::LiveView>> views;
    // Starts at 1 because findLiveView takes serial 0 to mean any view at that address.
    std::atomic<uint64_t> nextSerial{1};
};

LiveViews& liveViews()
{
    static LiveViews s;
    return s;
}

// Its address keys the interface that owns the views of a state in its registry.
char s_ownerKey;

// Gives null when the slot was never set or has been cleared, since lua_touserdata returns null
// for nil. The pop leaves the stack as it was.
WebViewLuaInterface* ownerOf(lua_State* lua)
{
    lua_pushlightuserdata(lua, &s_ownerKey);
    lua_rawget(lua, LUA_REGISTRYINDEX);
    auto* owner = static_cast<WebViewLuaInterface*>(lua_touserdata(lua, -1));
    lua_pop(lua, 1);
    return owner;
}

void setOwner(lua_State* lua, WebViewLuaInterface* owner)
{
    lua_pushlightuserdata(lua, &s_ownerKey);
    if (owner)
        lua_pushlightuserdata(lua, owner);
    else
        lua_pushnil(lua);
    lua_rawset(lua, LUA_REGISTRYINDEX);
}

int toInt(lua_State* lua, int index)
{
    return lua::detail::toInt(lua::detail::toNumber(lua, index));
}

// Raises a Lua error for anything but a string or a number, which Lua turns into text. The length
// is taken along, so zero bytes inside the text survive.
std::string checkText(lua_State* lua, int index)
{
    size_t len = 0;
    const char* s = luaL_checklstring(lua, index, &len);
    return std::string(s, len);
}

// A function argument becomes a new registry reference held through holder (a
// thread that outlives it), anything else none.
lua::detail::Ref toCallback(lua_State* holder, lua_State* lua, int index)
{
    // An unbound reference is how a script clears a callback: passing nil to one of the setters
    // replaces the stored function with none.
    if (!lua_isfunction(lua, index))
        return lua::detail::Ref();
    lua_pushvalue(lua, index);
    return lua::detail::Ref::take(holder, lua);
}

} // namespace

WebViewLuaInterface::LiveView::LiveView(std::unique_ptr<WebViewLuaListener> listener, WebView* view,
                                        WebViewLuaInterface* owner, uint64_t serial)
    : listener(std::move(listener)), view(view), owner(owner), serial(serial)
{
}

WebViewLuaInterface::LiveView::~LiveView()
{
    // The Java view goes first: after its destroy() no event names the listener.
    view = nullptr;
}

WebViewLuaInterface::WebViewLuaInterface(lua::LuaState* state) : lua::LuaObject(state), m_luaState(state)
{
    lua_State* lua = state->getLuaState();
    registerTable(lua);
    // The first interface built over a state becomes the owner of its views; a later one leaves
    // the slot alone.
    if (!ownerOf(lua))
        setOwner(lua, this);
}

WebViewLuaInterface::~WebViewLuaInterface()
{
    lua_State* lua = m_luaState->getLuaState();
    std::vector<lang::Ptr<LiveView>> left;
    {
        LiveViews& s = liveViews();
        lang::MutexLock lock(s.mutex);
        // The views are gathered under the lock and released after it, because release takes the
        // same mutex and erases from the map being walked here.
        for (const auto& [view, live] : s.views)
            if (live->owner == this)
                left.push_back(live);
    }
    for (const lang::Ptr<LiveView>& live : left)
        release(live);
    // Drops the references held here, so views that nobody else holds are destroyed before the
    // owner slot is cleared.
    left.clear();
    // An interface that did not become the owner must not clear the slot of the one that did.
    if (lua && ownerOf(lua) == this)
        setOwner(lua, nullptr);
}

bool WebViewLuaInterface::registerTable(lua_State* lua)
{
    if (!WebView::isSupported())
        return false;
    lua::LuaStackRestore guard(lua);
    // Returns 0 when the registry already has a metatable of this name, so a second call for the
    // same state changes nothing and reports false.
    if (!luaL_newmetatable(lua, s_metaTableName))
        return false;
    // The metatable is its own __index, so view:show() finds show in the metatable itself.
    lua_pushvalue(lua, -1);
    lua_setfield(lua, -2, "__index");
    static const luaL_Reg methods[] = {
        {"delete", destroy},
        {"show", show},
        {"hide", hide},
        {"setPosition", setPosition},
        {"setSize", setSize},
        {"loadPage", loadPage},
        {"loadLocalPage", loadLocalPage},
        {"reloadPage", reloadPage},
        {"setOnLinkClickedCallback", setOnLinkClickedCallback},
        {"setOnPageLoadedCallback", setOnPageLoadedCallback},
        {"allowCallsFromJavaScript", allowCallsFromJavaScript},
        {"executeJavaScript", executeJavaScript},
        {"asyncExecuteJavaScript", asyncExecuteJavaScript},
        {nullptr, nullptr},
    };
    // With a null name the functions go into the table on top of the stack, the metatable. The
    // named call after it leaves the WebView table on top, where the constants are then added.
    luaL_register(lua, nullptr, methods);
    static const luaL_Reg table[] = {{"new", create}, {nullptr, nullptr}};
    luaL_register(lua, s_tableName, table);
    // The constants are strings, but they spell the numbers of the link verdicts: "0", "1" and
    // "2".
    lua_pushstring(lua, "0");
    lua_setfield(lua, -2, "DONT_LOAD_PAGE");
    lua_pushstring(lua, "1");
    lua_setfield(lua, -2, "LOAD_PAGE_INTO_WEBVIEW");
    lua_pushstring(lua, "2");
    lua_setfield(lua, -2, "LOAD_PAGE_INTO_EXTERNAL_BROWSER");
    return true;
}

// The serial tells apart two views that had the same address in turn. If view 3 is deleted and
// view 4 is made at its address, a search with serial 3 gives null. The reference is copied under
// the lock, so the result stays alive after it.
lang::Ptr<WebViewLuaInterface::LiveView> WebViewLuaInterface::findLiveView(const WebView* view, uint64_t serial)
{
    LiveViews& s = liveViews();
    lang::MutexLock lock(s.mutex);
    auto it = s.views.find(view);
    if (it == s.views.end() || (serial != 0 && it->second->serial != serial))
        return nullptr;
    return it->second;
}

lang::Ptr<WebViewLuaInterface::LiveView> WebViewLuaInterface::checkWebView(lua_State* lua)
{
    const auto* view = static_cast<const WebView*>(luaL_checkudata(lua, 1, s_metaTableName));
    // The address is only compared with the map's keys, never followed, until it is known to be
    // live. A script value carries no serial, hence the 0.
    lang::Ptr<LiveView> live = findLiveView(view, 0);
    if (!live)
        luaL_argerror(lua, 1, "not a live web view");
    return live;
}

lua_State* WebViewLuaInterface::holderOf(const LiveView& live, lua_State* lua)
{
    // A script may set a callback from a coroutine; the owner's thread outlives it.
    return live.owner ? live.owner->m_luaState->getLuaState() : lua;
}

// Takes a view out of the map and drops its Lua callbacks. The callbacks go at once because other
// holders can keep the view alive for longer, perhaps past the Lua state. The view itself is
// destroyed when the last holder lets go; when a script deletes it, that includes the reference
// checkWebView returned.
void WebViewLuaInterface::release(const lang::Ptr<LiveView>& live)
{
    WebView& view = *live->view;
    view.pageLoadedCallback().reset();
    view.linkClickedCallback().reset();
    lang::Ptr<LiveView> last;
    {
        LiveViews& s = liveViews();
        lang::MutexLock lock(s.mutex);
        auto it = s.views.find(&view);
        // A second release of the same view finds no entry and erases nothing.
        if (it != s.views.end() && it->second == live) {
            last = std::move(it->second);
            s.views.erase(it);
        }
    }
    // Released outside the lock: destroying the view calls Java.
}

int WebViewLuaInterface::create(lua_State* lua)
{
    return lua::detail::guardNative(lua, [lua] {
        const int x = toInt(lua, 1);
        const int y = toInt(lua, 2);
        const int width = toInt(lua, 3);
        const int height = toInt(lua, 4);
        WebViewLuaInterface* owner = ownerOf(lua);
        // Reached when a script still calls WebView.new after the owning interface has cleared its
        // slot.
        if (!owner)
            luaL_error(lua, "%s is not available in this state", s_tableName);
        LiveViews& s = liveViews();
        const uint64_t serial = s.nextSerial++;
        // Events run on the state's main thread: a coroutine may be gone when they arrive.
        auto listener = std::make_unique<WebViewLuaListener>(owner->m_luaState->getLuaState(), serial);
        lang::Ptr<WebView> view(new WebView(x, y, width, height, true));
        view->setListener(listener.get());
        // Moving the unique_ptr hands over ownership but not the object, so the raw listener
        // pointer given to the view above stays valid.
        lang::Ptr<LiveView> live(new LiveView(std::move(listener), view.ptr(), owner, serial));
        {
            lang::MutexLock lock(s.mutex);
            s.views[view.ptr()] = live;
        }
        // The script gets an address without ownership, and Lua does not collect light userdata.
        // The view therefore lives until delete or the end of its owner, even if the script
        // forgets the value.
        lua_pushlightuserdata(lua, view.ptr());
        luaL_getmetatable(lua, s_metaTableName);
        // Lua keeps one metatable for all light userdata of a state, so this applies to every such
        // value, not just to this one.
        lua_setmetatable(lua, -2);
        return 1;
    });
}

int WebViewLuaInterface::destroy(lua_State* lua)
{
    return lua::detail::guardNative(lua, [lua] {
        // From here on the address is not in the map, so a later method call on the same value
        // raises the argument error.
        release(checkWebView(lua));
        return 0;
    });
}

int WebViewLuaInterface::show(lua_State* lua)
{
    return lua::detail::guardNative(lua, [lua] {
        // The temporary reference lasts until the end of the statement and so keeps the view alive
        // during the Java call.
        checkWebView(lua)->view->show();
        return 0;
    });
}

int WebViewLuaInterface::hide(lua_State* lua)
{
    return lua::detail::guardNative(lua, [lua] {
        checkWebView(lua)->view->hide();
        return 0;
    });
}

int WebViewLuaInterface::setPosition(lua_State* lua)
{
    return lua::detail::guardNative(lua, [lua] {
        // Argument 1 is the view, so view:setPosition(10, 20) has 10 at index 2 and 20 at index 3.
        checkWebView(lua)->view->setPosition(toInt(lua, 2), toInt(lua, 3));
        return 0;
    });
}

int WebViewLuaInterface::setSize(lua_State* lua)
{
    return lua::detail::guardNative(lua, [lua] {
        checkWebView(lua)->view->setSize(toInt(lua, 2), toInt(lua, 3));
        return 0;
    });
}

int WebViewLuaInterface::loadPage(lua_State* lua)
{
    return lua::detail::guardNative(lua, [lua] {
        lang::Ptr<LiveView> live = checkWebView(lua);
        // The text is checked before the listener hears of a load, so a bad argument leaves its
        // state alone. The listener is then told before Java starts, ahead of any event of the new
        // load.
        const std::string url = checkText(lua, 2);
        live->listener->pageLoadStarted();
        live->view->loadUrl(url);
        return 0;
    });
}

int WebViewLuaInterface::loadLocalPage(lua_State* lua)
{
    return lua::detail::guardNative(lua, [lua] {
        lang::Ptr<LiveView> live = checkWebView(lua);
        // The argument is still checked, so a wrong type raises an error although no page is
        // loaded.
        live->view->loadLocalUrl(checkText(lua, 2));
        return 0;
    });
}

int WebViewLuaInterface::reloadPage(lua_State* lua)
{
    return lua::detail::guardNative(lua, [lua] {
        lang::Ptr<LiveView> live = checkWebView(lua);
        // The same order as in loadPage: the listener first, then Java.
        live->listener->pageLoadStarted();
        live->view->reload();
        return 0;
    });
}

int WebViewLuaInterface::setOnLinkClickedCallback(lua_State* lua)
{
    return lua::detail::guardNative(lua, [lua] {
        const lang::Ptr<LiveView> live = checkWebView(lua);
        // The reference is held through the owner's thread, not the calling one, which may be a
        // coroutine that ends before a link is clicked.
        live->view->linkClickedCallback() = toCallback(holderOf(*live, lua), lua, 2);
        return 0;
    });
}

int WebViewLuaInterface::setOnPageLoadedCallback(lua_State* lua)
{
    return lua::detail::guardNative(lua, [lua] {
        const lang::Ptr<LiveView> live = checkWebView(lua);
        live->view->pageLoadedCallback() = toCallback(holderOf(*live, lua), lua, 2);
        return 0;
    });
}

int WebViewLuaInterface::allowCallsFromJavaScript(lua_State* lua)
{
    return lua::detail::guardNative(lua, [lua] {
        lang::Ptr<LiveView> live = checkWebView(lua);
        // The path is kept on the native side, with the listener; Java is not told of it.
        live->listener->setAllowedCallPath(checkText(lua, 2));
        return 0;
    });
}

int WebViewLuaInterface::executeJavaScript(lua_State* lua)
{
    return lua::detail::guardNative(lua, [lua] {
        lang::Ptr<LiveView> live = checkWebView(lua);
        const std::unique_ptr<std::string> answer = live->view->executeJavaScript(checkText(lua, 2));
        // A script gets a string either way: a page that gave no answer looks the same as one that
        // answered with an empty string.
        if (answer)
            lua_pushlstring(lua, answer->data(), answer->size());
        else
            lua_pushliteral(lua, "");
        return 1;
    });
}

int WebViewLuaInterface::asyncExecuteJavaScript(lua_State* lua)
{
    return lua::detail::guardNative(lua, [lua] {
        lang::Ptr<LiveView> live = checkWebView(lua);
        // Hands no value back to the script, unlike executeJavaScript, which waits for the page.
        live->view->asyncExecuteJavaScript(checkText(lua, 2));
        return 0;
    });
}

} // namespace pf
