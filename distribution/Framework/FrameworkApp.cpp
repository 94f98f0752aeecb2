/*
 * Builds the method table through which Lua scripts call the application object. A Row gives the
 * native name, the Lua name and the argument type names of one C++ signature; bind::fn joins the
 * module type, a function pointer and its row into one table entry. Where one script name covers
 * two signatures, an OverloadRow lists the prototypes and bind::overload receives one candidate
 * for each. appClass publishes the finished table, and the type table in Framework.h points at
 * appClass.
 */
#include "distribution/Framework/Framework.h"

namespace distribution::framework_module {

namespace {

using F = Framework;
using framework::App;

// Gives the script call without an exit code a function of its own. A pointer to App::quit carries
// its int parameter whatever defaults the declaration may have, so the shorter form needs a
// separate signature. It is the second candidate of the quit overload.
void quitZero(App* app)
{
    // A script that calls quit() and one that calls quit(0) therefore reach App::quit with the
    // same argument.
    app->quit(0);
}

// The shorter form of path, built like quitZero. The result is a std::string by value, so it does
// not depend on the temporary argument, which is gone once the return statement ends.
std::string pathEmpty(const App* app)
{
    return app->path(std::string());
}

// Reading the pointer changes nothing.
framework::OSInterface* osInterface(const App* app)
{
    // The parameter is const App* to agree with "framework::App const *" in getOSInterfaceRow; the
    // cast takes that const away again for the call.
    return const_cast<App*>(app)->getOSInterface();
}

// The type names begin with the receiver, so a method that takes nothing else from the script
// still has one entry. The rows must be constexpr because bind::fn takes them as template
// arguments.
constexpr bind::Row initRow{.native = "framework::App::init", .luaName = "App_init", .types = {"framework::App *"}};
// Four entries: the receiver, then float, gr::Context * and int, in the order of the C++
// parameters. gr::Context is in the module's type table without a class, so that table attaches no
// methods to a context.
constexpr bind::Row updateRow{.native = "framework::App::update",
                              .luaName = "App_update",
                              .types = {"framework::App *", "float", "gr::Context *", "int"}};
// For this enum AppTraits.h specializes bind::Enumerators with KEY_NONE as first and KEY_COUNT as
// last. The specialization has to be visible before bind::fn is instantiated with a KeyType
// parameter, which the include in Framework.h ensures.
constexpr bind::Row keyDownRow{.native = "framework::App::keyDown",
                               .luaName = "App_keyDown",
                               .types = {"framework::App *", "framework::App::KeyType"}};
constexpr bind::Row keyUpRow{.native = "framework::App::keyUp",
                             .luaName = "App_keyUp",
                             .types = {"framework::App *", "framework::App::KeyType"}};
constexpr bind::Row orientationChangedRow{
    .native = "framework::App::orientationChanged", .luaName = "App_orientationChanged", .types = {"framework::App *"}};
constexpr bind::Row resolutionChangedRow{
    .native = "framework::App::resolutionChanged", .luaName = "App_resolutionChanged", .types = {"framework::App *"}};
constexpr bind::Row mouseMoveRow{
    .native = "framework::App::mouseMove", .luaName = "App_mouseMove", .types = {"framework::App *", "int", "int"}};
// Two doubles, where mouseMove above has two ints, so fractions are not lost on the way.
constexpr bind::Row motionRow{
    .native = "framework::App::motion", .luaName = "App_motion", .types = {"framework::App *", "double", "double"}};
constexpr bind::Row setControlsPresentRow{.native = "framework::App::setControlsPresent",
                                          .luaName = "App_setControlsPresent",
                                          .types = {"framework::App *", "bool"}};
constexpr bind::Row mouseWheelRow{
    .native = "framework::App::mouseWheel", .luaName = "App_mouseWheel", .types = {"framework::App *", "int"}};
// The row spells the parameter as a const reference, as the C++ signature does, while the type
// table lists this type as "framework::TouchEvent *".
constexpr bind::Row touchBeganRow{.native = "framework::App::touchBegan",
                                  .luaName = "App_touchBegan",
                                  .types = {"framework::App *", "framework::TouchEvent const &"}};
constexpr bind::Row touchMovedRow{.native = "framework::App::touchMoved",
                                  .luaName = "App_touchMoved",
                                  .types = {"framework::App *", "framework::TouchEvent const &"}};
constexpr bind::Row touchEndedRow{.native = "framework::App::touchEnded",
                                  .luaName = "App_touchEnded",
                                  .types = {"framework::App *", "framework::TouchEvent const &"}};
// Unlike the three touch rows above, this one has only the receiver: a script cannot say which
// touch is meant.
constexpr bind::Row touchCancelRow{
    .native = "framework::App::touchCancel", .luaName = "App_touchCancel", .types = {"framework::App *"}};
constexpr bind::Row activateRow{
    .native = "framework::App::activate", .luaName = "App_activate", .types = {"framework::App *", "bool"}};
constexpr bind::Row loadFromUrlRow{.native = "framework::App::loadFromUrl",
                                   .luaName = "App_loadFromUrl",
                                   .types = {"framework::App *", "std::string const &"}};
constexpr bind::Row activateAudioRow{
    .native = "framework::App::activateAudio", .luaName = "App_activateAudio", .types = {"framework::App *", "bool"}};
// The application's own list; no operation takes one back.
constexpr bind::Row touchesRow{.native = "framework::App::touches",
                               .luaName = "App_touches",
                               .types = {"framework::App const *"},
                               .view = true};
constexpr bind::Row setDataPathRow{.native = "framework::App::setDataPath",
                                   .luaName = "App_setDataPath",
                                   .types = {"framework::App *", "std::string const &"}};
// A const receiver goes with members that only read; compare setKeyDownRow below, which has
// "framework::App *" for the same key type.
constexpr bind::Row isKeyDownRow{.native = "framework::App::isKeyDown",
                                 .luaName = "App_isKeyDown",
                                 .types = {"framework::App const *", "framework::App::KeyType"}};
constexpr bind::Row setKeyDownRow{.native = "framework::App::setKeyDown",
                                  .luaName = "App_setKeyDown",
                                  .types = {"framework::App *", "framework::App::KeyType", "bool"}};
constexpr bind::Row quitRequestedRow{
    .native = "framework::App::quitRequested", .luaName = "App_quitRequested", .types = {"framework::App const *"}};
constexpr bind::Row safeToQuitRow{
    .native = "framework::App::safeToQuit", .luaName = "App_safeToQuit", .types = {"framework::App const *"}};
constexpr bind::Row getReturnCodeRow{
    .native = "framework::App::getReturnCode", .luaName = "App_getReturnCode", .types = {"framework::App const *"}};
constexpr bind::Row softQuitRow{
    .native = "framework::App::softQuit", .luaName = "App_softQuit", .types = {"framework::App *"}};
constexpr bind::Row setMouseAvailableRow{.native = "framework::App::setMouseAvailable",
                                         .luaName = "App_setMouseAvailable",
                                         .types = {"framework::App *", "bool"}};
// The entry points' interface is a static of their unit.
constexpr bind::Row getOSInterfaceRow{.native = "framework::App::getOSInterface",
                                      .luaName = "App_getOSInterface",
                                      .types = {"framework::App const *"},
                                      .lasting = true};
// Shares its native and Lua names with quitRow. The two differ only in their types: two entries
// when an exit code is given, one when it is not.
constexpr bind::Row quitCodeRow{
    .native = "framework::App::quit", .luaName = "App_quit", .types = {"framework::App *", "int"}};
constexpr bind::Row quitRow{.native = "framework::App::quit", .luaName = "App_quit", .types = {"framework::App *"}};
// The prototypes stand in the same order as the candidates in the methods table: the int form
// first, then the bare one. Keep both lists in step when adding a signature.
constexpr bind::OverloadRow quit{.luaName = "App_quit",
                                 .prototypes = {"framework::App::quit(int)", "framework::App::quit()"}};
// The form with a name has two entries and pathRow has one, the same split as for quit.
constexpr bind::Row pathNameRow{.native = "framework::App::path",
                                .luaName = "App_path",
                                .types = {"framework::App const *", "std::string const &"}};
constexpr bind::Row pathRow{
    .native = "framework::App::path", .luaName = "App_path", .types = {"framework::App const *"}};
constexpr bind::OverloadRow path{.luaName = "App_path",
                                 .prototypes
                                 = {"framework::App::path(std::string const &) const", "framework::App::path() const"}};

// The string in each entry is the name scripts use on the object; the prefixed App_ form appears
// only in the rows. The pair of null pointers ends the table, so new methods go above it. The
// table needs static storage because appClass keeps a pointer to it.
constexpr bind::BindingMethod methods[] = {
    {"init", bind::fn<F, &App::init, initRow>},
    {"update", bind::fn<F, &App::update, updateRow>},
    {"keyDown", bind::fn<F, &App::keyDown, keyDownRow>},
    {"keyUp", bind::fn<F, &App::keyUp, keyUpRow>},
    {"orientationChanged", bind::fn<F, &App::orientationChanged, orientationChangedRow>},
    {"resolutionChanged", bind::fn<F, &App::resolutionChanged, resolutionChangedRow>},
    {"mouseMove", bind::fn<F, &App::mouseMove, mouseMoveRow>},
    {"motion", bind::fn<F, &App::motion, motionRow>},
    {"setControlsPresent", bind::fn<F, &App::setControlsPresent, setControlsPresentRow>},
    {"mouseWheel", bind::fn<F, &App::mouseWheel, mouseWheelRow>},
    {"touchBegan", bind::fn<F, &App::touchBegan, touchBeganRow>},
    {"touchMoved", bind::fn<F, &App::touchMoved, touchMovedRow>},
    {"touchEnded", bind::fn<F, &App::touchEnded, touchEndedRow>},
    {"touchCancel", bind::fn<F, &App::touchCancel, touchCancelRow>},
    {"activate", bind::fn<F, &App::activate, activateRow>},
    {"loadFromUrl", bind::fn<F, &App::loadFromUrl, loadFromUrlRow>},
    {"activateAudio", bind::fn<F, &App::activateAudio, activateAudioRow>},
    {"touches", bind::fn<F, &App::touches, touchesRow>},
    {"quit", bind::overload<quit, bind::Fn<F, &App::quit, quitCodeRow>, bind::Fn<F, &quitZero, quitRow>>},
    {"setDataPath", bind::fn<F, &App::setDataPath, setDataPathRow>},
    {"path", bind::overload<path, bind::Fn<F, &App::path, pathNameRow>, bind::Fn<F, &pathEmpty, pathRow>>},
    {"isKeyDown", bind::fn<F, &App::isKeyDown, isKeyDownRow>},
    {"setKeyDown", bind::fn<F, &App::setKeyDown, setKeyDownRow>},
    {"quitRequested", bind::fn<F, &App::quitRequested, quitRequestedRow>},
    {"safeToQuit", bind::fn<F, &App::safeToQuit, safeToQuitRow>},
    {"getReturnCode", bind::fn<F, &App::getReturnCode, getReturnCodeRow>},
    {"softQuit", bind::fn<F, &App::softQuit, softQuitRow>},
    {"setMouseAvailable", bind::fn<F, &App::setMouseAvailable, setMouseAvailableRow>},
    {"getOSInterface", bind::fn<F, &osInterface, getOSInterfaceRow>},
    {nullptr, nullptr},
};

} // namespace

// Scripts never own the application: no constructor, and every push is borrowed.
bind::BindingClass appClass = {"App", nullptr, nullptr, &bind::destroy<App>, methods, nullptr, {}, {}};

} // namespace distribution::framework_module
