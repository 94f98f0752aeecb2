/*
 * Assembles the Lua module Framework. Global functions, event variables and integer constants are
 * gathered in null-terminated tables, which storage combines with the type and cast tables into
 * Framework::module; luaopen_Framework hands that object to bind::bindOpenModule when Lua loads
 * the module. Creating and deleting the application go through local wrappers that throw
 * std::logic_error while framework::detail::appIsDriven() is true. The module object is built
 * during static initialization, so storage has to be defined before it in this unit.
 */
#include "distribution/Framework/Framework.h"
#include "framework/android/GameHooks.h"
#include "framework/android/JNIMain.h"
#include "framework/parseConfigFromLuaTable.h"

#include <stdexcept>

namespace distribution::framework_module {

namespace {

// Has to stand above the definition of Framework::module, whose initializer calls
// storage.module(): within one unit, objects that need run-time initialization are initialized in
// the order of their definitions. Static storage keeps it alive for as long as Lua states use the
// module.
bind::ModuleStorage<Framework::Types, Framework::Casts> storage;

using F = Framework;
using framework::App;

// Bears the name of the native function it guards. In appCommands, &deleteApp means this wrapper;
// writing &App::deleteApp there would still compile as a table entry but would skip the check.
void deleteApp()
{
    // Whatever is driving the application still uses the object, and deleting it now would leave
    // that code with a dangling pointer. The script gets an exception instead, and the application
    // stays as it was.
    if (framework::detail::appIsDriven())
        throw std::logic_error("framework::App::deleteApp: the application is running");
    // Handles that scripts still hold are not touched here. The lookup in AppTraits.h compares
    // them with App::get() at their next use and so decides then whether they are still good.
    App::deleteApp();
}

// Stands between the script and the game's own configure. Both parameters are non-const
// references, so the game can change the caller's objects directly and nothing has to be returned.
void configure(App::Configuration& configuration, framework::OSInterface& os)
{
    // The address of an ordinary function is never null, so this test has an effect only when
    // framework::configure is declared weak and no definition was linked. Calling it in that state
    // would jump to address zero; the throw turns this into an error with a message.
    if (!&framework::configure)
        throw std::logic_error("framework::configure: no game is linked");
    // The qualifier selects the game's function. Without it the name would also match this
    // wrapper, which has the same parameters.
    framework::configure(configuration, os);
}

// The new application becomes the single one; an earlier one that nothing drives is
// left to whoever holds it.
App* init(framework::OSInterface* os, gr::Context* context)
{
    // Tested before the link check, so while an application is running the error says so whether
    // or not a game is linked. Nothing has been created when either exception leaves this
    // function.
    if (framework::detail::appIsDriven())
        throw std::logic_error("framework::init: the application is running");
    // The same test for an unresolved weak function as in configure above.
    if (!&framework::init)
        throw std::logic_error("framework::init: no game is linked");
    // The pointer goes to the script as a handle. By the rule in AppTraits.h it is good only while
    // it equals App::get(), so framework::init must have made the new object the current
    // application before it returns.
    return framework::init(os, context);
}

// No types are given because App::get takes no arguments. The functions of class App keep the App_
// prefix in their script names because they are registered as plain module functions and not as
// methods of an object.
constexpr bind::Row getRow{.native = "framework::App::get", .luaName = "App_get"};
// The key is the first and only argument; there is no receiver in front of it, unlike in the
// method rows of FrameworkApp.cpp.
constexpr bind::Row toStringRow{
    .native = "framework::App::toString", .luaName = "App_toString", .types = {"framework::App::KeyType"}};
constexpr bind::Row deleteAppRow{.native = "framework::App::deleteApp", .luaName = "App_deleteApp"};
constexpr bind::Row initializedRow{.native = "framework::App::initialized", .luaName = "App_initialized"};
// Configuration and LuaTable are both in the type table without a class, so scripts can pass such
// objects along but get no methods for them from that table.
constexpr bind::Row parseConfigRow{.native = "framework::parseConfigFromLuaTable",
                                   .luaName = "parseConfigFromLuaTable",
                                   .types = {"framework::App::Configuration &", "lua::LuaTable &"}};
constexpr bind::Row configureRow{.native = "framework::configure",
                                 .luaName = "configure",
                                 .types = {"framework::App::Configuration &", "framework::OSInterface &"}};
// Pointers here, a reference to the same OSInterface type in configureRow: each row repeats the
// spelling of its own C++ signature. The name initRow is also used in FrameworkApp.cpp; the
// unnamed namespaces keep the two apart, so the files cannot be joined into one translation unit
// as they stand.
constexpr bind::Row initRow{
    .native = "framework::init", .luaName = "init", .types = {"framework::OSInterface *", "gr::Context *"}};

// The event rows describe getters. The _get ending belongs to the getter's own name; a script
// reads the variable under the name in the variables table, here App_EVENT_KEY_DOWN. A getter
// takes no arguments, so the types are left out.
constexpr bind::Row keyDownRow{.native = "framework::App::EVENT_KEY_DOWN", .luaName = "App_EVENT_KEY_DOWN_get"};
constexpr bind::Row keyUpRow{.native = "framework::App::EVENT_KEY_UP", .luaName = "App_EVENT_KEY_UP_get"};
constexpr bind::Row mouseMoveRow{.native = "framework::App::EVENT_MOUSE_MOVE", .luaName = "App_EVENT_MOUSE_MOVE_get"};
constexpr bind::Row mouseWheelRow{.native = "framework::App::EVENT_MOUSE_WHEEL",
                                  .luaName = "App_EVENT_MOUSE_WHEEL_get"};
constexpr bind::Row touchBeganRow{.native = "framework::App::EVENT_TOUCH_BEGAN",
                                  .luaName = "App_EVENT_TOUCH_BEGAN_get"};
constexpr bind::Row touchMovedRow{.native = "framework::App::EVENT_TOUCH_MOVED",
                                  .luaName = "App_EVENT_TOUCH_MOVED_get"};
constexpr bind::Row touchEndedRow{.native = "framework::App::EVENT_TOUCH_ENDED",
                                  .luaName = "App_EVENT_TOUCH_ENDED_get"};
constexpr bind::Row activateRow{.native = "framework::App::EVENT_ACTIVATE", .luaName = "App_EVENT_ACTIVATE_get"};
constexpr bind::Row activateAudioRow{.native = "framework::App::EVENT_ACTIVATE_AUDIO",
                                     .luaName = "App_EVENT_ACTIVATE_AUDIO_get"};
constexpr bind::Row resolutionRow{.native = "framework::App::EVENT_RESOLUTION_CHANGED",
                                  .luaName = "App_EVENT_RESOLUTION_CHANGED_get"};
constexpr bind::Row updateRow{.native = "framework::App::EVENT_UPDATE", .luaName = "App_EVENT_UPDATE_get"};

// Each entry holds the script name, a getter and a setter. bind::value turns the address of an
// event object into a function that bind::fn can wrap. The setter slot holds
// bind::bindSetImmutable throughout, so no entry offers a way to put another object in an event's
// place. The row of three null pointers ends the table.
constexpr bind::BindingVariable variables[] = {
    {"App_EVENT_KEY_DOWN", bind::fn<F, &bind::value<&App::EVENT_KEY_DOWN>, keyDownRow>, bind::bindSetImmutable},
    {"App_EVENT_KEY_UP", bind::fn<F, &bind::value<&App::EVENT_KEY_UP>, keyUpRow>, bind::bindSetImmutable},
    {"App_EVENT_MOUSE_MOVE", bind::fn<F, &bind::value<&App::EVENT_MOUSE_MOVE>, mouseMoveRow>, bind::bindSetImmutable},
    {"App_EVENT_MOUSE_WHEEL", bind::fn<F, &bind::value<&App::EVENT_MOUSE_WHEEL>, mouseWheelRow>,
     bind::bindSetImmutable},
    {"App_EVENT_TOUCH_BEGAN", bind::fn<F, &bind::value<&App::EVENT_TOUCH_BEGAN>, touchBeganRow>,
     bind::bindSetImmutable},
    {"App_EVENT_TOUCH_MOVED", bind::fn<F, &bind::value<&App::EVENT_TOUCH_MOVED>, touchMovedRow>,
     bind::bindSetImmutable},
    {"App_EVENT_TOUCH_ENDED", bind::fn<F, &bind::value<&App::EVENT_TOUCH_ENDED>, touchEndedRow>,
     bind::bindSetImmutable},
    {"App_EVENT_ACTIVATE", bind::fn<F, &bind::value<&App::EVENT_ACTIVATE>, activateRow>, bind::bindSetImmutable},
    {"App_EVENT_ACTIVATE_AUDIO", bind::fn<F, &bind::value<&App::EVENT_ACTIVATE_AUDIO>, activateAudioRow>,
     bind::bindSetImmutable},
    {"App_EVENT_RESOLUTION_CHANGED", bind::fn<F, &bind::value<&App::EVENT_RESOLUTION_CHANGED>, resolutionRow>,
     bind::bindSetImmutable},
    {"App_EVENT_UPDATE", bind::fn<F, &bind::value<&App::EVENT_UPDATE>, updateRow>, bind::bindSetImmutable},
    {nullptr, nullptr, nullptr},
};

// An entry gives its kind, script name and integer value; the remaining fields stay zero or null
// for integers. Key values come from the C++ enumerators, so renumbering the enum needs no change
// here, but a new key needs its own row. The App_UPDATE values are literals and must be kept in
// step by hand: draw is 1, simulation is 2, and all is 1 | 2 = 3, so a script can combine them as
// bits. The entry with a null name ends the table.
const bind::BindingConstant constants[] = {
    {bind::CONSTANT_INTEGER, "App_KEY_NONE", framework::App::KEY_NONE, 0, nullptr, 0},
    {bind::CONSTANT_INTEGER, "App_KEY_A", framework::App::KEY_A, 0, nullptr, 0},
    {bind::CONSTANT_INTEGER, "App_KEY_B", framework::App::KEY_B, 0, nullptr, 0},
    {bind::CONSTANT_INTEGER, "App_KEY_C", framework::App::KEY_C, 0, nullptr, 0},
    {bind::CONSTANT_INTEGER, "App_KEY_D", framework::App::KEY_D, 0, nullptr, 0},
    {bind::CONSTANT_INTEGER, "App_KEY_E", framework::App::KEY_E, 0, nullptr, 0},
    {bind::CONSTANT_INTEGER, "App_KEY_F", framework::App::KEY_F, 0, nullptr, 0},
    {bind::CONSTANT_INTEGER, "App_KEY_G", framework::App::KEY_G, 0, nullptr, 0},
    {bind::CONSTANT_INTEGER, "App_KEY_H", framework::App::KEY_H, 0, nullptr, 0},
    {bind::CONSTANT_INTEGER, "App_KEY_I", framework::App::KEY_I, 0, nullptr, 0},
    {bind::CONSTANT_INTEGER, "App_KEY_J", framework::App::KEY_J, 0, nullptr, 0},
    {bind::CONSTANT_INTEGER, "App_KEY_K", framework::App::KEY_K, 0, nullptr, 0},
    {bind::CONSTANT_INTEGER, "App_KEY_L", framework::App::KEY_L, 0, nullptr, 0},
    {bind::CONSTANT_INTEGER, "App_KEY_M", framework::App::KEY_M, 0, nullptr, 0},
    {bind::CONSTANT_INTEGER, "App_KEY_N", framework::App::KEY_N, 0, nullptr, 0},
    {bind::CONSTANT_INTEGER, "App_KEY_O", framework::App::KEY_O, 0, nullptr, 0},
    {bind::CONSTANT_INTEGER, "App_KEY_P", framework::App::KEY_P, 0, nullptr, 0},
    {bind::CONSTANT_INTEGER, "App_KEY_Q", framework::App::KEY_Q, 0, nullptr, 0},
    {bind::CONSTANT_INTEGER, "App_KEY_R", framework::App::KEY_R, 0, nullptr, 0},
    {bind::CONSTANT_INTEGER, "App_KEY_S", framework::App::KEY_S, 0, nullptr, 0},
    {bind::CONSTANT_INTEGER, "App_KEY_T", framework::App::KEY_T, 0, nullptr, 0},
    {bind::CONSTANT_INTEGER, "App_KEY_U", framework::App::KEY_U, 0, nullptr, 0},
    {bind::CONSTANT_INTEGER, "App_KEY_V", framework::App::KEY_V, 0, nullptr, 0},
    {bind::CONSTANT_INTEGER, "App_KEY_W", framework::App::KEY_W, 0, nullptr, 0},
    {bind::CONSTANT_INTEGER, "App_KEY_X", framework::App::KEY_X, 0, nullptr, 0},
    {bind::CONSTANT_INTEGER, "App_KEY_Y", framework::App::KEY_Y, 0, nullptr, 0},
    {bind::CONSTANT_INTEGER, "App_KEY_Z", framework::App::KEY_Z, 0, nullptr, 0},
    {bind::CONSTANT_INTEGER, "App_KEY_PAGEDOWN", framework::App::KEY_PAGEDOWN, 0, nullptr, 0},
    {bind::CONSTANT_INTEGER, "App_KEY_PAGEUP", framework::App::KEY_PAGEUP, 0, nullptr, 0},
    {bind::CONSTANT_INTEGER, "App_KEY_HOME", framework::App::KEY_HOME, 0, nullptr, 0},
    {bind::CONSTANT_INTEGER, "App_KEY_END", framework::App::KEY_END, 0, nullptr, 0},
    {bind::CONSTANT_INTEGER, "App_KEY_INSERT", framework::App::KEY_INSERT, 0, nullptr, 0},
    {bind::CONSTANT_INTEGER, "App_KEY_DELETE", framework::App::KEY_DELETE, 0, nullptr, 0},
    {bind::CONSTANT_INTEGER, "App_KEY_RETURN", framework::App::KEY_RETURN, 0, nullptr, 0},
    {bind::CONSTANT_INTEGER, "App_KEY_SHIFT", framework::App::KEY_SHIFT, 0, nullptr, 0},
    {bind::CONSTANT_INTEGER, "App_KEY_CONTROL", framework::App::KEY_CONTROL, 0, nullptr, 0},
    {bind::CONSTANT_INTEGER, "App_KEY_TAB", framework::App::KEY_TAB, 0, nullptr, 0},
    {bind::CONSTANT_INTEGER, "App_KEY_SPACE", framework::App::KEY_SPACE, 0, nullptr, 0},
    {bind::CONSTANT_INTEGER, "App_KEY_BACKSPACE", framework::App::KEY_BACKSPACE, 0, nullptr, 0},
    {bind::CONSTANT_INTEGER, "App_KEY_PAUSE", framework::App::KEY_PAUSE, 0, nullptr, 0},
    {bind::CONSTANT_INTEGER, "App_KEY_ESCAPE", framework::App::KEY_ESCAPE, 0, nullptr, 0},
    {bind::CONSTANT_INTEGER, "App_KEY_F1", framework::App::KEY_F1, 0, nullptr, 0},
    {bind::CONSTANT_INTEGER, "App_KEY_F2", framework::App::KEY_F2, 0, nullptr, 0},
    {bind::CONSTANT_INTEGER, "App_KEY_F3", framework::App::KEY_F3, 0, nullptr, 0},
    {bind::CONSTANT_INTEGER, "App_KEY_F4", framework::App::KEY_F4, 0, nullptr, 0},
    {bind::CONSTANT_INTEGER, "App_KEY_F5", framework::App::KEY_F5, 0, nullptr, 0},
    {bind::CONSTANT_INTEGER, "App_KEY_F6", framework::App::KEY_F6, 0, nullptr, 0},
    {bind::CONSTANT_INTEGER, "App_KEY_F7", framework::App::KEY_F7, 0, nullptr, 0},
    {bind::CONSTANT_INTEGER, "App_KEY_F8", framework::App::KEY_F8, 0, nullptr, 0},
    {bind::CONSTANT_INTEGER, "App_KEY_F9", framework::App::KEY_F9, 0, nullptr, 0},
    {bind::CONSTANT_INTEGER, "App_KEY_F10", framework::App::KEY_F10, 0, nullptr, 0},
    {bind::CONSTANT_INTEGER, "App_KEY_F11", framework::App::KEY_F11, 0, nullptr, 0},
    {bind::CONSTANT_INTEGER, "App_KEY_F12", framework::App::KEY_F12, 0, nullptr, 0},
    {bind::CONSTANT_INTEGER, "App_KEY_LEFT", framework::App::KEY_LEFT, 0, nullptr, 0},
    {bind::CONSTANT_INTEGER, "App_KEY_RIGHT", framework::App::KEY_RIGHT, 0, nullptr, 0},
    {bind::CONSTANT_INTEGER, "App_KEY_UP", framework::App::KEY_UP, 0, nullptr, 0},
    {bind::CONSTANT_INTEGER, "App_KEY_DOWN", framework::App::KEY_DOWN, 0, nullptr, 0},
    {bind::CONSTANT_INTEGER, "App_KEY_LBUTTON", framework::App::KEY_LBUTTON, 0, nullptr, 0},
    {bind::CONSTANT_INTEGER, "App_KEY_MBUTTON", framework::App::KEY_MBUTTON, 0, nullptr, 0},
    {bind::CONSTANT_INTEGER, "App_KEY_RBUTTON", framework::App::KEY_RBUTTON, 0, nullptr, 0},
    {bind::CONSTANT_INTEGER, "App_KEY_0", framework::App::KEY_0, 0, nullptr, 0},
    {bind::CONSTANT_INTEGER, "App_KEY_1", framework::App::KEY_1, 0, nullptr, 0},
    {bind::CONSTANT_INTEGER, "App_KEY_2", framework::App::KEY_2, 0, nullptr, 0},
    {bind::CONSTANT_INTEGER, "App_KEY_3", framework::App::KEY_3, 0, nullptr, 0},
    {bind::CONSTANT_INTEGER, "App_KEY_4", framework::App::KEY_4, 0, nullptr, 0},
    {bind::CONSTANT_INTEGER, "App_KEY_5", framework::App::KEY_5, 0, nullptr, 0},
    {bind::CONSTANT_INTEGER, "App_KEY_6", framework::App::KEY_6, 0, nullptr, 0},
    {bind::CONSTANT_INTEGER, "App_KEY_7", framework::App::KEY_7, 0, nullptr, 0},
    {bind::CONSTANT_INTEGER, "App_KEY_8", framework::App::KEY_8, 0, nullptr, 0},
    {bind::CONSTANT_INTEGER, "App_KEY_9", framework::App::KEY_9, 0, nullptr, 0},
    {bind::CONSTANT_INTEGER, "App_KEY_MULTIPLY", framework::App::KEY_MULTIPLY, 0, nullptr, 0},
    {bind::CONSTANT_INTEGER, "App_KEY_ADD", framework::App::KEY_ADD, 0, nullptr, 0},
    {bind::CONSTANT_INTEGER, "App_KEY_SUBTRACT", framework::App::KEY_SUBTRACT, 0, nullptr, 0},
    {bind::CONSTANT_INTEGER, "App_KEY_DIVIDE", framework::App::KEY_DIVIDE, 0, nullptr, 0},
    {bind::CONSTANT_INTEGER, "App_KEY_LEFTSOFT", framework::App::KEY_LEFTSOFT, 0, nullptr, 0},
    {bind::CONSTANT_INTEGER, "App_KEY_RIGHTSOFT", framework::App::KEY_RIGHTSOFT, 0, nullptr, 0},
    {bind::CONSTANT_INTEGER, "App_KEY_MIDDLE", framework::App::KEY_MIDDLE, 0, nullptr, 0},
    {bind::CONSTANT_INTEGER, "App_KEY_ASTERISK", framework::App::KEY_ASTERISK, 0, nullptr, 0},
    {bind::CONSTANT_INTEGER, "App_KEY_HASH", framework::App::KEY_HASH, 0, nullptr, 0},
    {bind::CONSTANT_INTEGER, "App_KEY_CLEAR", framework::App::KEY_CLEAR, 0, nullptr, 0},
    {bind::CONSTANT_INTEGER, "App_KEY_EDIT", framework::App::KEY_EDIT, 0, nullptr, 0},
    {bind::CONSTANT_INTEGER, "App_KEY_SEND", framework::App::KEY_SEND, 0, nullptr, 0},
    {bind::CONSTANT_INTEGER, "App_KEY_VOLUME_UP", framework::App::KEY_VOLUME_UP, 0, nullptr, 0},
    {bind::CONSTANT_INTEGER, "App_KEY_VOLUME_DOWN", framework::App::KEY_VOLUME_DOWN, 0, nullptr, 0},
    {bind::CONSTANT_INTEGER, "App_KEY_GAMING_A", framework::App::KEY_GAMING_A, 0, nullptr, 0},
    {bind::CONSTANT_INTEGER, "App_KEY_GAMING_B", framework::App::KEY_GAMING_B, 0, nullptr, 0},
    {bind::CONSTANT_INTEGER, "App_KEY_BACK", framework::App::KEY_BACK, 0, nullptr, 0},
    {bind::CONSTANT_INTEGER, "App_KEY_MENU", framework::App::KEY_MENU, 0, nullptr, 0},
    {bind::CONSTANT_INTEGER, "App_KEY_ALT", framework::App::KEY_ALT, 0, nullptr, 0},
    {bind::CONSTANT_INTEGER, "App_KEY_DASH", framework::App::KEY_DASH, 0, nullptr, 0},
    {bind::CONSTANT_INTEGER, "App_KEY_ZOOM", framework::App::KEY_ZOOM, 0, nullptr, 0},
    {bind::CONSTANT_INTEGER, "App_KEY_FASTFORWARD", framework::App::KEY_FASTFORWARD, 0, nullptr, 0},
    {bind::CONSTANT_INTEGER, "App_KEY_REWIND", framework::App::KEY_REWIND, 0, nullptr, 0},
    {bind::CONSTANT_INTEGER, "App_KEY_REPLAY", framework::App::KEY_REPLAY, 0, nullptr, 0},
    {bind::CONSTANT_INTEGER, "App_KEY_COUNT", App::KEY_COUNT, 0, nullptr, 0},
    {bind::CONSTANT_INTEGER, "App_UPDATE_DRAW", 1, 0, nullptr, 0},
    {bind::CONSTANT_INTEGER, "App_UPDATE_SIMULATION", 2, 0, nullptr, 0},
    {bind::CONSTANT_INTEGER, "App_UPDATE_ALL", 3, 0, nullptr, 0},
    {0, nullptr, 0, 0, nullptr, 0},
};

// A list of tables, itself ended by a null pointer. Both command tables are defined further down;
// their extern declarations in Framework.h are enough to take the addresses here.
const bind::BindingCommand* const commandLists[] = {appCommands, startUpCommands, nullptr};
const bind::BindingVariable* const variableLists[] = {variables, nullptr};
const bind::BindingConstant* const constantLists[] = {constants, nullptr};

} // namespace

// Defined outside the unnamed namespace because Framework.h declares it extern. That earlier
// declaration also gives the const array external linkage, which it would not have by default.
// Three entries call App directly; App_deleteApp goes through the guarded wrapper.
const bind::BindingCommand appCommands[] = {
    {"App_get", bind::fn<F, &App::get, getRow>},
    {"App_toString", bind::fn<F, &App::toString, toStringRow>},
    {"App_deleteApp", bind::fn<F, &deleteApp, deleteAppRow>},
    {"App_initialized", bind::fn<F, &App::initialized, initializedRow>},
    {nullptr, nullptr},
};

// These functions belong to the namespace framework and not to App, so their script names have no
// prefix. &configure and &init name the wrappers above with their checks, while
// parseConfigFromLuaTable is bound directly.
const bind::BindingCommand startUpCommands[] = {
    {"parseConfigFromLuaTable", bind::fn<F, &framework::parseConfigFromLuaTable, parseConfigRow>},
    {"configure", bind::fn<F, &configure, configureRow>},
    {"init", bind::fn<F, &init, initRow>},
    {nullptr, nullptr},
};

} // namespace distribution::framework_module

// A const array at namespace scope would normally be private to its unit; extern "C" gives it
// external linkage and an unmangled name. It is passed to storage.module() below as the last
// argument.
extern "C" const char luaopen_Framework_luacode[] = "";

// Defined at global scope, hence the full qualification; the members of the unnamed namespace are
// still reached through the namespace around it. The initializer runs after that of storage, as it
// must, and before any script can ask for the module.
bind::BindingModule distribution::framework_module::Framework::module = distribution::framework_module::storage.module(
    "Framework", distribution::framework_module::commandLists, distribution::framework_module::variableLists,
    distribution::framework_module::constantLists, luaopen_Framework_luacode);

// Called by Lua when a script requires Framework. The return value follows the Lua convention for
// C functions: the number of results left on the stack.
extern "C" int luaopen_Framework(lua_State* lua)
{
    // Each call passes the same module object, so Lua states that load the module in one process
    // share it and its tables.
    return bind::bindOpenModule(lua, &distribution::framework_module::Framework::module);
}
