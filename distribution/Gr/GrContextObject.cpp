/*
 * Binds gr::ContextObject to Lua. A constexpr row gives a wrapper its native name, Lua name and
 * argument types, and bind::fn joins that row to the C++ function it describes. Calls on an object
 * go through the method list, while the static lock test sits in a command list because it takes
 * no object. GrModule.cpp adds contextObjectCommands to the module's command lists.
 */
#include "distribution/Gr/Gr.h"

namespace distribution::gr_module {

namespace {

using M = Gr;
using CO = gr::ContextObject;

// Only bit 2 matters, and any number may arrive: the engine's lock type holds bits 0 to 2.
bool isVertexOnlyLock(int type)
{
    // The mask comes before the cast to keep the number within what the lock type's three bits can
    // represent. Bit 2 survives it: 12 & 7 is 4, and -1 & 7 is 7.
    return CO::isVertexOnlyLock(CO::LockType(type & 7));
}

constexpr bind::Row makeRow{.native = "gr::ContextObject::ContextObject",
                            .luaName = "new_ContextObject",
                            .types = {"gr::ContextObject::ClassId"},
                            .owned = true};
constexpr bind::Row lockRow{.native = "gr::ContextObject::lock",
                            .luaName = "ContextObject_lock",
                            .types = {"gr::ContextObject *", "gr::ContextObject::LockType"}};
constexpr bind::Row unlockRow{
    .native = "gr::ContextObject::unlock", .luaName = "ContextObject_unlock", .types = {"gr::ContextObject *"}};
constexpr bind::Row lockedRow{
    .native = "gr::ContextObject::locked", .luaName = "ContextObject_locked", .types = {"gr::ContextObject const *"}};
constexpr bind::Row classIdRow{
    .native = "gr::ContextObject::classId", .luaName = "ContextObject_classId", .types = {"gr::ContextObject const *"}};
constexpr bind::Row vertexOnlyRow{.native = "gr::ContextObject::isVertexOnlyLock",
                                  .luaName = "ContextObject_isVertexOnlyLock",
                                  .types = {"gr::ContextObject::LockType"}};

// The pair of nulls ends the list, so new methods go above it.
constexpr bind::BindingMethod methods[] = {
    {"lock", bind::fn<M, &CO::lock, lockRow>},
    {"unlock", bind::fn<M, &CO::unlock, unlockRow>},
    {"locked", bind::fn<M, &CO::locked, lockedRow>},
    {"classId", bind::fn<M, &CO::classId, classIdRow>},
    {nullptr, nullptr},
};

} // namespace

const bind::BindingCommand contextObjectCommands[] = {
    {"ContextObject_isVertexOnlyLock", bind::fn<M, &isVertexOnlyLock, vertexOnlyRow>},
    {nullptr, nullptr},
};

bind::BindingClass contextObjectClass = {"ContextObject",
                                         nullptr,
                                         bind::fn<M, &bind::make<CO, CO::ClassId>, makeRow>,
                                         &bind::destroy<CO>,
                                         methods,
                                         nullptr,
                                         {},
                                         {}};

} // namespace distribution::gr_module
