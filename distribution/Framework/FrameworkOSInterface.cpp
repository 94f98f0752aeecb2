/*
 * Exposes framework::OSInterface to Lua through a method table, where each entry pairs a script
 * name with a wrapper, mostly built by bind::fn from a C++ function and a Row that spells its
 * argument types. Outside the orientation setter and the argument array, the wrappers call the
 * member directly. The array needs more care because a script can keep the pointer: getArgv stamps
 * the handle it returns with the number of texts, and setArray later tests that handle, the
 * interface it was read from and that interface's present arguments before passing the pointer on.
 */
#include "distribution/Framework/Framework.h"

#include <stdexcept>

namespace distribution::framework_module {

namespace {

using F = Framework;
using OS = framework::OSInterface;

// The orientation arrives as a bound value and is passed on by value.
void setOrientation(OS* os, const gr::Context::OrientationType* orientation)
{
    // The pointer is dereferenced without a test, so the binding has to deliver a converted value
    // here.
    os->setOrientation(*orientation);
}

// The interface whose array the handle at index was read from: the view keeps it.
OS* arrayOwner(lua_State* lua, int index)
{
    // Pushes the userdata's environment, and pushes something even when there is none, so the
    // final pop is due on every path.
    lua_getfenv(lua, index);
    OS* owner = nullptr;
    if (lua_istable(lua, -1)) {
        // Slot 1 of the environment holds the interface. A missing slot pushes nil, which still
        // has to be popped.
        lua_rawgeti(lua, -1, 1);
        void* p = nullptr;
        // Zero means the value converted. On any other result owner stays null, and setArray then
        // refuses the array.
        if (bind::bindConvertPointer(lua, -1, bind::record<F, OS>(), &p, "OSInterface_setCommandLineArguments") == 0)
            owner = static_cast<OS*>(p);
        lua_pop(lua, 1);
    }
    lua_pop(lua, 1);
    return owner;
}

// The array must hold count texts: more than it held when it was read, or none at all
// behind a positive count, would be read past its end. Its interface may have changed
// its arguments since: only the array it holds now is read, and no further than it
// holds texts now.
void setArray(lua_State* lua, OS* os, int count, char** argv)
{
    // A null array is accepted only with a count that is not positive, so a count of 0 with nil
    // passes here, skips the block below and goes straight to the interface.
    if (count > 0 && !argv)
        throw std::invalid_argument("framework::OSInterface::setCommandLineArguments: no array for the count");
    // Any array that is given has its owner checked, even when the count is 0. Argument 3 on the
    // Lua stack is the array: the interface is 1 and the count is 2.
    if (argv) {
        const bind::BindingUserdata* ud = bind::bindUserdata(lua, 3);
        OS* owner = arrayOwner(lua, 3);
        // Compares the pointer in the handle with the one the interface holds at this moment. They
        // differ once the interface has moved to another array, and the old pointer must not be
        // read after that.
        if (!owner || owner->getArgv() != argv)
            throw std::invalid_argument("framework::OSInterface::setCommandLineArguments: the array has been replaced");
        // Both limits are needed: elements is the size when the handle was made, getArgc the size
        // now. With 4 recorded and 2 held now, a count of 3 passes the first test (3 > 4 is false)
        // and fails the second (3 > 2). Testing count > 0 first keeps a negative count from
        // turning into a huge unsigned one.
        if (count > 0 && (static_cast<unsigned>(count) > ud->elements || count > owner->getArgc()))
            throw std::invalid_argument("framework::OSInterface::setCommandLineArguments: count exceeds the array");
    }
    os->setCommandLineArguments(count, argv);
}

// In these rows the first type is the interface itself, and the script's own arguments follow in
// order.
constexpr bind::Row loadShadersRow{.native = "framework::OSInterface::loadShaders",
                                   .luaName = "OSInterface_loadShaders",
                                   .types = {"framework::OSInterface *", "std::string const &", "bool"}};
constexpr bind::Row getDefaultDataPathRow{.native = "framework::OSInterface::getDefaultDataPath",
                                          .luaName = "OSInterface_getDefaultDataPath",
                                          .types = {"framework::OSInterface *"}};
constexpr bind::Row setResolutionRow{.native = "framework::OSInterface::setResolution",
                                     .luaName = "OSInterface_setResolution",
                                     .types = {"framework::OSInterface *", "int", "int"}};
constexpr bind::Row setOrientationRow{.native = "framework::OSInterface::setOrientation",
                                      .luaName = "OSInterface_setOrientation",
                                      .types = {"framework::OSInterface *", "gr::Context::OrientationType"}};
constexpr bind::Row allowSleepRow{.native = "framework::OSInterface::allowSleep",
                                  .luaName = "OSInterface_allowSleep",
                                  .types = {"framework::OSInterface *", "bool"}};
constexpr bind::Row isSilentProfileRow{.native = "framework::OSInterface::isSilentProfile",
                                       .luaName = "OSInterface_isSilentProfile",
                                       .types = {"framework::OSInterface *"}};
constexpr bind::Row startUpdateRow{.native = "framework::OSInterface::startUpdate",
                                   .luaName = "OSInterface_startUpdate",
                                   .types = {"framework::OSInterface *"}};
constexpr bind::Row stopUpdateRow{.native = "framework::OSInterface::stopUpdate",
                                  .luaName = "OSInterface_stopUpdate",
                                  .types = {"framework::OSInterface *"}};
constexpr bind::Row setFullscreenRow{.native = "framework::OSInterface::setFullscreen",
                                     .luaName = "OSInterface_setFullscreen",
                                     .types = {"framework::OSInterface *", "bool"}};
constexpr bind::Row isFullscreenRow{.native = "framework::OSInterface::isFullscreen",
                                    .luaName = "OSInterface_isFullscreen",
                                    .types = {"framework::OSInterface const *"}};
constexpr bind::Row captureMouseRow{.native = "framework::OSInterface::captureMouse",
                                    .luaName = "OSInterface_captureMouse",
                                    .types = {"framework::OSInterface *", "bool"}};
constexpr bind::Row isMouseCapturedRow{.native = "framework::OSInterface::isMouseCaptured",
                                       .luaName = "OSInterface_isMouseCaptured",
                                       .types = {"framework::OSInterface const *"}};
constexpr bind::Row setMousePositionRow{.native = "framework::OSInterface::setMousePosition",
                                        .luaName = "OSInterface_setMousePosition",
                                        .types = {"framework::OSInterface *", "int", "int"}};
constexpr bind::Row setCursorRow{.native = "framework::OSInterface::setCursor",
                                 .luaName = "OSInterface_setCursor",
                                 .types = {"framework::OSInterface *", "std::string const &"}};
constexpr bind::Row getCommandLineArgumentsRow{.native = "framework::OSInterface::getCommandLineArguments",
                                               .luaName = "OSInterface_getCommandLineArguments",
                                               .types = {"framework::OSInterface const *"},
                                               .view = true};
constexpr bind::Row getArgcRow{.native = "framework::OSInterface::getArgc",
                               .luaName = "OSInterface_getArgc",
                               .types = {"framework::OSInterface const *"}};
// arrayOwner relies on this being a view: that is what ties the handle to the interface it was
// read from. Without the tie, setArray would find no owner and refuse the array.
constexpr bind::Row getArgvRow{.native = "framework::OSInterface::getArgv",
                               .luaName = "OSInterface_getArgv",
                               .types = {"framework::OSInterface *"},
                               .view = true};
// Shares its luaName with setArrayRow, since a script sees one function and the overload picks
// between the two.
constexpr bind::Row setListRow{.native = "framework::OSInterface::setCommandLineArguments",
                               .luaName = "OSInterface_setCommandLineArguments",
                               .types = {"framework::OSInterface *", "std::vector< std::string > const &"}};
// The nullable bit counts types from zero: 1u << 2 is bit 2, the char *[] entry, which is argument
// 3 in Lua. A null array can therefore reach setArray, which has to deal with it itself.
constexpr bind::Row setArrayRow{.native = "framework::OSInterface::setCommandLineArguments",
                                .luaName = "OSInterface_setCommandLineArguments",
                                .types = {"framework::OSInterface *", "int", "char *[]"},
                                .nullable = 1u << 2};
// The prototypes stand in the same order as the bind::Fn candidates in the method table, the list
// form first. Keep the two in step when adding a form.
constexpr bind::OverloadRow setArguments{
    .luaName = "OSInterface_setCommandLineArguments",
    .prototypes = {"framework::OSInterface::setCommandLineArguments(std::vector< std::string > const &)",
                   "framework::OSInterface::setCommandLineArguments(int,char *[])"}};

// The array's handle records how many texts it holds, for the count check above.
int getArgv(lua_State* lua)
{
    // The ordinary wrapper runs first and leaves its result on top of the stack. The code below
    // only adds to that handle and leaves the stack and result count as they are.
    const int results = bind::fn<F, &OS::getArgv, getArgvRow>(lua);
    bind::BindingUserdata* ud = bind::bindUserdata(lua, -1);
    void* os = nullptr;
    // Nothing is recorded when the result is not a userdata or when argument 1 does not convert to
    // an interface.
    if (ud && bind::bindConvertPointer(lua, 1, bind::record<F, OS>(), &os) == 0 && os) {
        // Three arguments give elements = 3 and, with 8-byte pointers, bytes = 24. The bytes cover
        // the pointers, not the texts they point to.
        ud->elements = static_cast<uint32_t>(static_cast<OS*>(os)->getArgc());
        ud->bytes = static_cast<uint32_t>(ud->elements * sizeof(char*));
    }
    return results;
}

// getArgv is listed bare because it is already a Lua function. The static_cast selects the vector
// form of setCommandLineArguments, whose plain address would be ambiguous. The table is handed
// over without a length, so the null pair must stay last.
constexpr bind::BindingMethod methods[] = {
    {"loadShaders", bind::fn<F, &OS::loadShaders, loadShadersRow>},
    {"getDefaultDataPath", bind::fn<F, &OS::getDefaultDataPath, getDefaultDataPathRow>},
    {"setResolution", bind::fn<F, &OS::setResolution, setResolutionRow>},
    {"setOrientation", bind::fn<F, &setOrientation, setOrientationRow>},
    {"allowSleep", bind::fn<F, &OS::allowSleep, allowSleepRow>},
    {"isSilentProfile", bind::fn<F, &OS::isSilentProfile, isSilentProfileRow>},
    {"startUpdate", bind::fn<F, &OS::startUpdate, startUpdateRow>},
    {"stopUpdate", bind::fn<F, &OS::stopUpdate, stopUpdateRow>},
    {"setFullscreen", bind::fn<F, &OS::setFullscreen, setFullscreenRow>},
    {"isFullscreen", bind::fn<F, &OS::isFullscreen, isFullscreenRow>},
    {"captureMouse", bind::fn<F, &OS::captureMouse, captureMouseRow>},
    {"isMouseCaptured", bind::fn<F, &OS::isMouseCaptured, isMouseCapturedRow>},
    {"setMousePosition", bind::fn<F, &OS::setMousePosition, setMousePositionRow>},
    {"setCursor", bind::fn<F, &OS::setCursor, setCursorRow>},
    {"getCommandLineArguments", bind::fn<F, &OS::getCommandLineArguments, getCommandLineArgumentsRow>},
    {"getArgc", bind::fn<F, &OS::getArgc, getArgcRow>},
    {"getArgv", getArgv},
    {"setCommandLineArguments",
     bind::overload<
         setArguments,
         bind::Fn<F, static_cast<void (OS::*)(const std::vector<std::string>&)>(&OS::setCommandLineArguments),
                  setListRow>,
         bind::Fn<F, &setArray, setArrayRow>>},
    {nullptr, nullptr},
};

} // namespace

// The null in the constructor's place means this record offers scripts no way to create an
// interface, and the later null means it has no attributes.
bind::BindingClass osInterfaceClass
    = {"OSInterface", nullptr, nullptr, &bind::destroy<framework::OSInterface>, methods, nullptr, {}, {}};

} // namespace distribution::framework_module
