// The scene modules as the scene_script target calls them: module Game's entities,
// components and host functions, module Component's state, tag, input, camera,
// sprite, label, scope, animation and Lua components, item access, the event queue
// run by the script (Lang.process), the script tables' metatables, module Gr's counts
// and sizes on the host's context, module Math's values and their views, and the
// helpers of scene_script/helpers.lua and the target (fz: chains of entities, a
// collector called by the script, a finalizer of the script's own, a class's index
// changed, a Lua component's script table, the context and system interface as the
// program began), from the globals of the Lua system's
// state. Handles live in H: entities mostly in H[0..5], components in H[6..11], other
// results in H[12..15]; any slot takes anything.
#include "ScriptApis.h"

namespace scriptfuzz {

namespace {

enum K
{
    ENT,
    COMP,
    LUACOMP,
    STATECOMP,
    TAGSYS,
    VEC,
    JSON,
    SCOPE,
    SYS,
    NAME,
    STATE,
    TYPE,
    EVENT,
    NUM,
    BOOL,
    KEY,
    VALUE,
    FN,
    SHEET,
    SPRITE,
    HANDLER,
    SPRITEHANDLE,
    SLOTS,
    SLOTKEY,
    SCRIPTTABLE,
    META,
    CHAIN,
    MODULE,
    CONTEXT,
    OS,
    COUNT,
    PRIM,
    LAYOUT,
    SURFACE,
    DATAFORMAT,
    BYTES,
    MATHVALUE,
    MATHKEY,
    KINDS
};

Api makeApi()
{
    Api api;
    api.kinds.resize(KINDS);
    api.kinds[ENT] = {"entity",
                      {"H[0]", "H[1]", "H[2]", "H[3]", "H[4]", "H[5]", "Game.getGameState()", "Game.getEntityRoot()",
                       "Game.App_getSceneRoot()", "Game.getGameState():findEntityByName('S')",
                       "Game.getGameState():findEntityByName('A')", "Game.getGameState():findEntityByName('C')"}};
    api.kinds[COMP] = {"component",
                       {"H[6]", "H[7]", "H[8]", "H[9]", "H[10]", "H[11]",
                        "Game.getGameState():findEntityByName('S').LuaComponent",
                        "Game.getGameState():findEntityByName('S').SpriteComponent",
                        "Game.getGameState():findEntityByName('S').InputComponent",
                        "Game.getGameState().StateComponent", "Component.TagComponent('made')"}};
    api.kinds[LUACOMP] = {"luaComponent",
                          {"H[6]", "H[7]", "Game.getGameState():findEntityByName('S').LuaComponent", "H[8]"}};
    api.kinds[STATECOMP] = {"stateComponent", {"H[8]", "H[9]", "Game.getGameState().StateComponent", "H[6]"}};
    api.kinds[TAGSYS] = {"tagSystem", {"Game.getSystem('game::TagSystemComponent')", "H[12]", "H[10]"}};
    api.kinds[VEC] = {"vector", {"H[13]", "Game.getGameState():components()", "H[12]"}};
    api.kinds[JSON] = {"json", {"H[14]", "H[15]", "Game.getGameState():serialize()",
                                "Component.TagComponent('j'):serialize()"}};
    api.kinds[SCOPE] = {"scope", {"H[10]", "H[11]", "Game.getGameState().ResourceScope",
                                  "Game.getEntityRoot().ResourceScope"}};
    api.kinds[SYS] = {"system", {"Game.getSystem('game::GraphicsSystemComponent')",
                                 "Game.getSystem('game::LuaSystemComponent')", "H[12]", "H[10]",
                                 "Game.getSystem('game::InputSystemComponent')"}};
    api.kinds[NAME] = {"name", {"'A'", "'B'", "'C'", "'S'", "'new'", "''", "'Game'", "'SceneRoot'", "'MainCamera'",
                                "'gone'", "'1'"}};
    api.kinds[STATE] = {"state", {"'idle'", "'run'", "'A'", "''", "'hit'"}};
    api.kinds[TYPE] = {"type", {"'game::TagComponent'", "'game::SpriteComponent'", "'game::LuaComponent'",
                                "'game::StateComponent'", "'game::InputComponent'", "'game::CameraComponent'",
                                "'game::GraphicsSystemComponent'", "'game::TagSystemComponent'",
                                "'game::AnimationSystemComponent'", "'nothing'"}};
    api.kinds[EVENT] = {"event",
                        {"Component.LuaComponent_ATTACH", "Component.LuaComponent_DETACH",
                         "Component.LuaSystemComponent_UPDATE", "Component.StateComponent_SET_STATE",
                         "Component.StateComponent_UPDATE", "Component.StateComponent_PROPAGATE_UPDATE",
                         "Component.InputComponent_TOUCH_DOWN", "Component.InputComponent_CLICKED",
                         "Component.InputComponent_MOUSE_DOWN", "Component.TagComponent_EVENT_PRE_UPDATE",
                         "Game.App_EVENT_PAUSE", "Game.SystemComponent_UPDATE_LOGIC",
                         "Component.LuaSystemComponent_REFRESH_SCRIPTS", "Component.GraphicsSystemComponent_RENDER",
                         "Component.AnimationSystemComponent_UPDATE", "Component.LuaSystemComponent_GET_LUA_STATE",
                         "Framework.App_EVENT_TOUCH_BEGAN", "Component.TagComponent_EVENT_POST_UPDATE"}};
    api.kinds[NUM] = {"num", {"0", "1", "2", "-1", "0.5", "3", "7", "10", "100", "268435456", "2147483647"}};
    api.kinds[BOOL] = {"bool", {"true", "false"}};
    api.kinds[KEY] = {"key", {"'LuaComponent'", "'StateComponent'", "'SpriteComponent'", "'InputComponent'",
                              "'CameraComponent'", "'ResourceScope'", "7", "1", "'A'", "'S'", "'speed'", "'target'",
                              "'label'", "'x'", "'sprite'", "'layers'"}};
    api.kinds[VALUE] = {"value",
                        {"1", "'seven'", "H[0]", "H[1]", "nil", "{}", "true", "H[6]", "2.5", "'box'", "'one'",
                         "Framework.TouchEvent(3,5,6)", "Lang.string(('s'):rep(40))"}};
    api.kinds[FN] = {"function", {"F[0]", "F[1]", "F[2]", "F[3]", "F[4]", "F[5]", "F[6]", "F[7]"}};
    api.kinds[SHEET] = {"sheet", {"'res/all.dat'", "'res/scope_a.dat'", "'res/scope_b.dat'", "'missing.dat'"}};
    api.kinds[SPRITE] = {"sprite", {"'box'", "'bar'", "'dot'", "'same'", "'missing'"}};
    api.kinds[HANDLER] = {"handler", {"'LuaComponent_ATTACH'", "'LuaSystemComponent_UPDATE'",
                                      "'InputComponent_TOUCH_DOWN'", "'nothing'"}};
    api.kinds[SPRITEHANDLE] = {"spriteHandle", {"H[12]", "H[13]", "H[15]", "nil"}};
    api.kinds[SLOTS] = {"slots", {"H"}};
    api.kinds[SLOTKEY] = {"slot",
                          {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12", "13", "14", "15"}};
    // A Lua component's script table as native code hands it over (fz.scriptTable), so
    // that its metatable runs script code in the middle of an item read on the entity.
    api.kinds[SCRIPTTABLE] = {"scriptTable", {"H[12]", "H[13]",
                                              "fz.scriptTable(Game.getGameState():findEntityByName('S'))",
                                              "fz.scriptTable(H[0])", "_G.hooks"}};
    api.kinds[META] = {"metatable", {"{__index = F[0]}", "{__index = F[1]}", "{__newindex = F[2]}",
                                     "{__index = F[3], __newindex = F[3]}", "{__index = {}}", "nil"}};
    // Entities in a chain: the deepest tree the scene reader takes is about 250.
    api.kinds[CHAIN] = {"chain", {"1", "2", "10", "249", "250", "251", "300", "3000"}};
    api.kinds[CONTEXT] = {"context", {"fz.ctx", "Game.getContext()", "nil", "H[12]"}};
    api.kinds[OS] = {"os", {"fz.os", "Framework.App_get():getOSInterface()", "nil"}};
    // Counts and sizes for module Gr: the edges of mip levels, 16-bit indices and the
    // vertex budget, and what no buffer holds.
    api.kinds[MODULE] = {"module", {"'work'", "'outer'", "'boom'", "'again'", "'selfread'", "'none'"}};
    api.kinds[COUNT] = {"count", {"0", "1", "2", "3", "4", "16", "-1", "-5", "32", "40", "65535", "65536",
                                  "5592405", "5592406", "2147483647", "-2147483648"}};
    api.kinds[PRIM] = {"primitive", {"Gr.Primitive_PRIM_TRI", "Gr.Primitive_PRIM_LINE", "Gr.Primitive_PRIM_POINT",
                                     "Gr.Primitive_PRIM_TRISTRIP", "99"}};
    api.kinds[LAYOUT] = {"layout", {"Gr.VertexFormat():addPosition()", "Gr.VertexFormat()", "H[13]",
                                    "Gr.VertexFormat():addPosition():addNormal()"}};
    api.kinds[SURFACE] = {"surface", {"fz.ctx:SurfaceFormat()", "H[14]", "0"}};
    api.kinds[DATAFORMAT] = {"dataFormat", {"Gr.VertexFormat_DF_V4_32", "Gr.VertexFormat_DF_V3_32", "0", "-1", "99"}};
    // Native arrays of four float4 each, as the engine hands them over.
    api.kinds[BYTES] = {"bytes", {"fz.dst", "fz.src", "Math.float4(1, 2, 3, 4)", "H[12]"}};
    // Values a script builds, and the views into them.
    api.kinds[MATHVALUE] = {"mathValue", {"Math.float3x4(1)", "Math.float3(1, 2, 3)", "H[12]", "H[13]", "H[14]",
                                          "H[15]", "Math.float4(1, 2, 3, 4)"}};
    api.kinds[MATHKEY] = {"mathKey", {"'x'", "'y'", "'z'", "'w'", "1"}};

    api.hostile = {"nil",
                   "true",
                   "0",
                   "-1",
                   "0/0",
                   "1/0",
                   "-1/0",
                   "1e20",
                   "2147483648",
                   "-2147483649",
                   "4294967296",
                   "''",
                   "'a\\0b'",
                   "_G.string.rep('x', 5000)",
                   "{}",
                   "_G.tostring",
                   "_G.newproxy()",
                   "Game.getEntityRoot()",
                   "Component.TagComponent()",
                   "Component.LuaComponent_ATTACH",
                   "Component.StateComponent()",
                   "Game.Entity('loose')",
                   "H[0]",
                   "H[6]",
                   "H[14]",
                   "F[0]",
                   "0.5",
                   "1e300"};

    const auto f = [&](const char* lua, std::vector<int> kinds) { api.functions.push_back({lua, std::move(kinds)}); };
    // Entities.
    f("Game.Entity", {NAME});
    f("Game.Entity", {NAME});
    f("Game.Entity", {});
    f(":name", {ENT});
    f(":setName", {ENT, NAME});
    f(":addChild", {ENT, ENT});
    f(":addChild", {ENT, ENT});
    f(":addChild", {ENT, ENT, ENT});
    f(":setParent", {ENT, ENT});
    f(":detachFromParent", {ENT});
    f(":detachFromParent", {ENT});
    f(":parent", {ENT});
    f(":firstChild", {ENT});
    f(":nextSibling", {ENT});
    f(":previousSibling", {ENT});
    f(":root", {ENT});
    f(":isParent", {ENT, ENT});
    f(":findEntityByName", {ENT, NAME});
    f(":findEntityById", {ENT, NUM});
    f(":id", {ENT});
    f(":addComponent", {ENT, COMP});
    f(":addComponent", {ENT, COMP});
    f(":removeComponent", {ENT, COMP});
    f(":removeComponent", {ENT, COMP});
    f(":components", {ENT});
    f(":serialize", {ENT});
    f(":serialize", {ENT, NUM});
    f(":deserialize", {ENT, JSON});
    f(":getDescription", {ENT});
    f(":setHierarchyPosition", {ENT, NUM});
    f(":getHierarchyPosition", {ENT});
    f(":registerHandler", {ENT, HANDLER, NAME});
    f(":call", {ENT, EVENT, NAME});
    f(":getWorldTransform", {ENT});
    f("[]", {ENT, KEY});
    f("[]", {COMP, KEY});
    f("[]=", {ENT, KEY, VALUE});
    f("[]=", {COMP, KEY, VALUE});
    // The host.
    f("Game.getEntityRoot", {});
    f("Game.getGameState", {});
    f("Game.pushGameState", {ENT});
    f("Game.popGameState", {ENT});
    f("Game.getSystem", {TYPE});
    f("Game.addSystem", {TYPE, SYS});
    f("Game.reset", {});
    f("Game.App_getSceneRoot", {});
    // Components of module Game.
    f(":getEntity", {COMP});
    f(":type", {COMP});
    f(":onAttach", {COMP});
    f(":onDetach", {COMP});
    f(":serialize", {COMP});
    f(":deserialize", {COMP, JSON});
    f(":add", {SYS, COMP});
    f(":remove", {SYS, COMP});
    f(":size", {VEC});
    f(":clear", {VEC});
    f(":push_back", {VEC, COMP});
    f(":pop_back", {VEC});
    f(":front", {VEC});
    f("[]", {VEC, NUM});
    // State components.
    f("Component.StateComponent", {});
    f(":addState", {STATECOMP, STATE});
    f(":addState", {STATECOMP, STATE});
    f(":setState", {STATECOMP, STATE});
    f(":setState", {STATECOMP, STATE});
    f(":getCurrentState", {STATECOMP});
    f(":setEntityState", {STATECOMP, STATE, TYPE});
    f(":listen", {STATECOMP, STATE, NAME, FN});
    // Tags.
    f("Component.TagComponent", {NAME});
    f("Component.TagSystemComponent", {});
    f(":setTag", {COMP, NAME});
    f(":getTag", {COMP});
    f(":getEntities", {TAGSYS, NAME});
    f(":add", {TAGSYS, COMP});
    f(":remove", {TAGSYS, COMP});
    // Input, camera, sprites, labels, animation.
    f("Component.InputComponent", {});
    f(":setGlobalMouseCapture", {COMP, BOOL});
    f(":setGlobalTouchCapture", {COMP, NUM, BOOL});
    f("Component.CameraComponent", {});
    f("Component.SpriteComponent", {});
    f(":setZOrder", {COMP, NUM});
    f(":setSprite", {COMP, SPRITEHANDLE});
    f(":getSprite", {COMP});
    f("Component.LabelComponent", {});
    f("Component.AnimationSystemComponent", {});
    f("Component.MoveBy", {});
    f("Component.RotateBy", {NUM, NUM});
    // Scopes.
    f("Component.ResourceScope", {});
    f(":createSpriteSheet", {SCOPE, SHEET});
    f(":getSprite", {SCOPE, SPRITE});
    f(":createSystem", {SCOPE, TYPE});
    // Lua components.
    f("Component.LuaComponent", {});
    f("Component.LuaComponent", {});
    f(":registerHandler", {LUACOMP, EVENT, FN});
    f(":registerHandler", {LUACOMP, EVENT, FN});
    f(":addDelegate", {LUACOMP, EVENT, FN});
    f(":addListener", {LUACOMP, EVENT, FN});
    f(":listenEvent", {LUACOMP, EVENT, FN});
    f(":listenEvent", {LUACOMP, EVENT, FN});
    f(":call", {LUACOMP, EVENT});
    f(":call", {LUACOMP, EVENT, NUM});
    f(":call", {LUACOMP, EVENT, NUM, NUM, NUM});
    f(":callEvent", {LUACOMP, EVENT});
    f(":callEvent", {LUACOMP, EVENT, NUM});
    f(":callEvent", {LUACOMP, EVENT, NAME});
    f(":registerLuaHandler", {LUACOMP, HANDLER, NAME});
    f(":table", {LUACOMP});
    f(":getEntity", {LUACOMP});
    f("Component.LuaSystemComponent", {});
    // Script modules.
    f("_G.collectgarbage", {});
    f("fz.module", {MODULE});
    f("fz.module", {MODULE});
    f("fz.reload", {MODULE});
    // A kept value let go.
    f("[]=", {SLOTS, SLOTKEY, VALUE});
    f("[]=", {SLOTS, SLOTKEY, VALUE});
    // The event queue run by the script, from anywhere: handlers, listeners, metatables.
    f("Lang.process", {NUM});
    f("Lang.process", {NUM});
    f("fz.scriptTable", {ENT});
    f("_G.setmetatable", {SCRIPTTABLE, META});
    f("fz.chain", {ENT, CHAIN});
    // Moves queued together, a move into a descendant through a queued move, a
    // document read into an entity whose move waits: each checked whole once the queue
    // has run.
    f("fz.moveTogether", {ENT, ENT, ENT, ENT});
    f("fz.intoDescendant", {ENT, ENT});
    f("fz.readMoving", {ENT, ENT, ENT});
    f("fz.leaf", {ENT});
    // The host's context taken away, applications made and collected.
    f("Game.setContext", {CONTEXT});
    f("Game.App", {OS, CONTEXT});
    // Sizes from module Gr.
    f("Gr.VertexFormat_getDataSize", {NUM, NUM});
    f("Gr.VertexFormat_getDataSizeAligned", {NUM, NUM});
    f("Gr.VertexFormat_copyData", {BYTES, COUNT, DATAFORMAT, BYTES, COUNT, DATAFORMAT, COUNT});
    f("Gr.VertexFormat", {});
    f(":addPosition", {LAYOUT});
    f(":createImage", {CONTEXT, COUNT, COUNT, COUNT, SURFACE});
    f(":createTexture", {CONTEXT, COUNT, COUNT, COUNT, SURFACE, COUNT});
    f(":createPrimitive", {CONTEXT, PRIM, LAYOUT, COUNT, COUNT});
    f(":getDynamicPrimitive", {CONTEXT, PRIM, LAYOUT, COUNT, COUNT});
    f(":SurfaceFormat", {CONTEXT});
    // Values of module Math, views into them, and their collectors called by the script.
    f("Math.float3x4", {NUM});
    f("Math.float3", {NUM, NUM, NUM});
    f(":getRow", {MATHVALUE, NUM});
    f(":xy", {MATHVALUE});
    f("[]", {MATHVALUE, MATHKEY});
    f("[]=", {MATHVALUE, MATHKEY, NUM});
    f("fz.gc", {MATHVALUE});
    f("fz.gc", {MATHVALUE});
    // What a script would use to run code of its own in the middle of a native call: a
    // running call's argument or receiver collected from a handler, a finalizer that
    // changes the tree and runs the queue, a class's index changed for every script; and
    // event arguments that a native listener uses, given as nil.
    f("Framework.TouchEvent", {NUM, NUM, NUM});
    f("fz.gc", {VALUE});
    f("fz.gc", {COMP});
    f("fz.gc", {ENT});
    f("fz.gc", {JSON});
    f("fz.finalizer", {FN});
    f("fz.redirect", {ENT, FN});
    f(":call", {LUACOMP, EVENT, VALUE});
    f(":callEvent", {LUACOMP, EVENT, VALUE});

    api.callbacks = {"hooks.attach", "hooks.detach", "hooks.update", "hooks.touch", "hooks.clicked", "hooks.state"};
    api.events = {{"frames", 1}, {"frames", 1}, {"process", 0}, {"touch", 4}, {"escape", 0},
                  {"rewrite", 0}, {"collect", 0}, {"refresh", 0}};
    api.finish();
    return api;
}

} // namespace

const Api& sceneScriptApi()
{
    static const Api api = makeApi();
    return api;
}

int sceneFrames(uint8_t parameter)
{
    // Byte n runs n frames, from 1 to 4; 0 runs one.
    return parameter == 0 ? 1 : (parameter - 1) % 4 + 1;
}

std::string sceneScriptEvent(const Api& api, const Op& op)
{
    const std::string name = api.events[static_cast<size_t>(op.index)].name;
    if (name == "frames")
        return "frames(" + std::to_string(sceneFrames(op.parameters[0])) + ")";
    if (name == "touch")
        return std::string("touch('") + gameTouchPhase(op.parameters[0]) + "', " +
               std::to_string(op.parameters[1] & 3) + ", " + std::to_string(op.parameters[2]) + ", " +
               std::to_string(op.parameters[3]) + ")";
    if (name == "collect")
        return "collectgarbage()";
    return name + "()";
}

const char* sceneScriptPrelude()
{
    return "-- Runs on the Lua system's state of the scene of SceneScriptFuzzer.cpp, after\n"
           "-- scene_script/helpers.lua; fz.dst and fz.src are native arrays of four float4, and\n"
           "-- fz.scriptTable(entity) is its Lua component's script table, as native code hands it over.\n"
           "-- frames(n): n frames of the application (the queue, input, logic, render);\n"
           "-- process(): the event queue alone; touch(phase, id, x, y): a touch of the\n"
           "-- application; escape(): the escape key; rewrite(): the game state written as JSON,\n"
           "-- read into a new entity under the scene root; refresh(): the scripts read again.\n"
           "-- hooks.NAME is what the probe script's handler NAME calls. F[i] runs B[i], nested\n"
           "-- at most 3 callbacks deep.\n"
           "H, B, F, hooks = {}, {}, {}, {}\n"
           "for i = 0, 7 do F[i] = function(...) if B[i] then return B[i](...) end end end\n";
}

} // namespace scriptfuzz
