// The game's script API as the game_script target calls it: the host's functions
// (paths from the host's table, the script's environment), res, particles, drawUtils
// and the asset handler "assets", each argument typed by a kind whose values are what
// a game passes; the hostile values go anywhere. The table loaders also read the
// table texts of game_script/tables (string methods called from table text, files that
// load themselves), and the warm-up's nestLevels loads a level from its own
// loadParticles, as deep as asked. The game's state has no module Gr: its counts and
// sizes are the scene_script target's.
#include "ScriptApis.h"

namespace scriptfuzz {

namespace {

// Indexes into api.kinds and, as plain ints, the argument types in the signatures below. KINDS has
// to stay last, because it gives the size of the list; a new kind goes before it and needs its own
// entry in makeApi.
enum K
{
    NAME,
    NUM,
    POS,
    SIZE,
    INT,
    BOOL,
    STR,
    SPRITE,
    SHEET,
    LEVEL,
    VERTS,
    NAMES,
    QUERY,
    JOINT,
    JOINTNAME,
    ASSET,
    PARTICLE,
    AUDIO,
    FONT,
    FILE,
    COLOUR,
    BYTE,
    TABLENAME,
    TIME,
    UITEXT,
    BOXPARTS,
    ANCHOR,
    THEME,
    CALLBACK,
    TABLE,
    FIELD,
    FIELDVALUE,
    TABLEFILE,
    DEPTH,
    KINDS
};

// Fills the table in one pass: values by kind, hostile values, signatures, callbacks, events. A
// value is Lua source, not data, so a string brings its own quotes: "'ball'" is a Lua string,
// "host.objects" a lookup made when the script runs, and "0/0" a division that gives NaN.
Api makeApi()
{
    Api api;
    // Has to come before the assignments below, which index the list and don't grow it.
    api.kinds.resize(KINDS);
    // The ends named in the JOINT tables are in this list too, so a call on a body can meet one
    // that a joint holds.
    api.kinds[NAME] = {"name", {"'ball'", "'box'", "'P'", "'T'", "'ground'", "'zazu'", "'gone'", "'never'",
                                "'plunger'", "'grabber'", "'bubble'", "'crate'"}};
    api.kinds[NUM] = {"num", {"0", "1", "-1", "0.5", "2", "3", "-2.5", "10", "0.25", "5", "30", "100", "1000"}};
    api.kinds[POS] = {"pos", {"0", "-5", "5", "1", "-1", "10", "-0.6", "2", "0.001", "-2"}};
    // Above zero throughout; a size of zero or less comes from the hostile values.
    api.kinds[SIZE] = {"size", {"0.25", "0.5", "1", "2", "0.1", "3"}};
    // Each whole number from -1 to 12, shared by collider types, filter bits, track numbers and
    // screen positions alike.
    api.kinds[INT] = {"int", {"0", "1", "2", "3", "4", "5", "6", "7", "8", "10", "11", "12", "-1", "9"}};
    api.kinds[BOOL] = {"bool", {"true", "false"}};
    // The last value is JSON inside a Lua string, with a nested array, an object and a null, for
    // importJSONToLuaTable; the plain words before it are no JSON and take that function's failure
    // path.
    api.kinds[STR] = {"str", {"'a'", "''", "'hello'", "'a b'", "'TEXTS_BASIC'", "'x'",
                              "'{\"a\": [1, 2, {\"b\": null}]}'"}};
    api.kinds[SPRITE] = {"sprite", {"'box'", "'bar'", "'dot'", "'pair'", "'single'", "''", "'missing'", "'same'",
                                    "'hd_a1'", "'hd_shared1'", "'box_tl'"}};
    // Some sheets appear both by bare name and by path, such as 'all' and 'res/all.dat'. Creating
    // and releasing draw from the same list, so a sheet made under one form may be released under
    // the other.
    api.kinds[SHEET] = {"sheet", {"'all'", "'res/all.dat'", "'res/scope_a.dat'", "'scope_a'", "'missing'",
                                  "'res/comp.dat'", "'hd_a'", "'hd_shared'", "'ui'", "'iface/ui.dat'"}};
    api.kinds[LEVEL] = {"level", {"'/levels/one'", "'/levels/two'", "'/levels/none'", "'/levels/broken'",
                                  "'/levels/methods'", "'/levels/find'", "'/levels/rep'"}};
    // In order: a triangle, a unit square, a triangle of side 0.5 far from the origin, where
    // coordinates have fewer digits left for the shape, three equal points with no area, no
    // points, and two points, which enclose nothing.
    api.kinds[VERTS] = {"verts",
                        {"{{x = -0.5, y = -0.5}, {x = 0.5, y = -0.5}, {x = 0, y = 0.5}}",
                         "{{x = 0, y = 0}, {x = 1, y = 0}, {x = 1, y = 1}, {x = 0, y = 1}}",
                         "{{x = 1000, y = 1000}, {x = 1000.5, y = 1000}, {x = 1000, y = 1000.5}}",
                         "{{x = 0, y = 0}, {x = 0, y = 0}, {x = 0, y = 0}}", "{}",
                         "{{x = 0, y = 0}, {x = 1, y = 0}}"}};
    // Names that may have no object stand beside ones that may, so a list can fail in its middle.
    // Composite audio and asset requests take these lists as well.
    api.kinds[NAMES] = {"names", {"{'ball'}", "{'box', 'ball'}", "{'never', 'ball', 'gone'}", "{}", "{'zazu'}"}};
    // The second box is inside out, with left 1 beyond right -1 and up -1 below down 1. The third
    // has a point but no sides, and the last has nothing.
    api.kinds[QUERY] = {"query", {"{x = 0, y = 0, left = -10, right = 10, up = 10, down = -10}",
                                  "{x = 0, y = 0, left = 1, right = -1, up = -1, down = 1}", "{x = 0, y = 0}", "{}"}};
    // Types 1 to 5, then the awkward cases: 'j1' a second time with the same body at both ends, an
    // end called 'never', and two coordType values, the last with a frequency of 0. With both 'j1'
    // tables in one script, the second meets a name already taken.
    api.kinds[JOINT] = {"joint",
                        {"{name = 'j1', end1 = 'ball', end2 = 'box', type = 1}",
                         "{name = 'j2', end1 = 'box', end2 = 'zazu', type = 2}",
                         "{name = 'j3', end1 = 'ball', end2 = 'zazu', type = 3, motor = true, limit = true}",
                         "{name = 'j4', end1 = 'box', end2 = 'ball', type = 4, x1 = 1, y1 = 0}",
                         "{name = 'g1', end1 = 'plunger', end2 = 'zazu', type = 5}",
                         "{name = 'j1', end1 = 'ball', end2 = 'ball', type = 1}",
                         "{name = 'j5', end1 = 'ball', end2 = 'never', type = 3}",
                         "{name = 'j6', end1 = 'ball', end2 = 'box', type = 1, coordType = 1}",
                         "{name = 'j7', end1 = 'ball', end2 = 'box', type = 1, coordType = 2, frequency = 0}"}};
    // Taken from the JOINT tables, so a check or a destroy can hit a joint made earlier; 'nojoint'
    // matches none of them.
    api.kinds[JOINTNAME] = {"jointName", {"'j1'", "'j2'", "'j3'", "'j4'", "'g1'", "'j6'", "'nojoint'"}};
    // Single names and lists of names, since the asset calls are tried with both.
    api.kinds[ASSET] = {"asset", {"'A'", "'B'", "'T'", "'F'", "'C'", "'E'", "'M'", "{'A', 'B'}", "{}", "'X'"}};
    api.kinds[PARTICLE] = {"particle", {"'dot'", "'box'", "'circle'", "'bat'", "'none'", "'far'"}};
    api.kinds[AUDIO] = {"audio", {"'blip'", "'loop'", "'none'", "'both'"}};
    api.kinds[FONT] = {"font", {"'all'", "'mono'", "'FONT_BASIC'", "'none'"}};
    // Saving, loading, listing and making directories share these paths, so one call can find what
    // another left, or a directory where it wants a file. '../escape' points one level above the
    // folder it is joined to.
    api.kinds[FILE] = {"file", {"'save1'", "'settings.lua'", "'../escape'", "'dir/file'", "''", "'particles'"}};
    // Mixes the 0 to 1 scale with the 0 to 255 one, so either reading also gets values outside its
    // range.
    api.kinds[COLOUR] = {"colour", {"0", "1", "0.5", "255", "2"}};
    // Both ends of a byte, its middle, and one step outside at each end.
    api.kinds[BYTE] = {"byte", {"0", "255", "128", "256", "-1"}};
    api.kinds[TABLENAME] = {"tableName", {"'settings'", "'highscores'", "'objects'", "'keep'", "'none'", "'journal'"}};
    // The second value has fields no calendar holds: 1e30, NaN and infinity, which no integer type
    // can take, and it leaves out min and sec. The last is the final second of a year, where
    // adding one carries through each field.
    api.kinds[TIME] = {"time", {"{year = 2020, month = 1, day = 1, hour = 0, min = 0, sec = 0}",
                                "{year = 1e30, month = -1e30, day = 0/0, hour = 1/0}", "{}",
                                "{year = 2021, month = 12, day = 31, hour = 23, min = 59, sec = 59}"}};
    // Text comes either as a single text field or as a list of lines, and one value names a font
    // 'none'.
    api.kinds[UITEXT] = {"uiText", {"{visible = true, font = 'mono', text = 'AB', x = 1, y = 2}",
                                    "{visible = true, text = 'x', font = 'none'}", "{visible = false}",
                                    "{visible = true, font = 'mono', lines = {{text = 'A'}, {text = 'B'}}}"}};
    // The string pieces up to the first comma outside the quotes join into one Lua table with nine
    // parts; a comma between them would split it into broken values.
    api.kinds[BOXPARTS] = {"boxParts", {"{topMiddle = 'bar', bottomMiddle = 'bar', left = 'box', right = 'box', "
                                        "topLeft = 'dot', topRight = 'dot', bottomLeft = 'dot', bottomRight = 'dot', "
                                        "center = 'box'}",
                                        "{}", "{center = 'missing'}"}};
    // Horizontal and vertical anchors are in one list, so a call taking two may get 'LEFT' and
    // 'RIGHT' together, or 'TOP' where a horizontal one belongs.
    api.kinds[ANCHOR] = {"anchor", {"'HCENTER'", "'VCENTER'", "'RIGHT'", "'BOTTOM'", "'LEFT'", "'TOP'", "'x'"}};
    api.kinds[THEME] = {"theme", {"'plain'", "'layered'", "'none'"}};
    // 'notified' and 'update' are also in api.callbacks, so the name can lead to a function the
    // script defines; 'none' is not there.
    api.kinds[CALLBACK] = {"callback", {"'notified'", "'update'", "'none'"}};
    // The script's own tables, which the host reads: host is the host's table.
    api.kinds[TABLE] = {"table", {"host", "host.objects.world.box", "host.objects.world.zazu",
                                  "host.objects.world.P.portal", "host.objects", "host.objects.world", "host.settings",
                                  "host.objects.world.grabber"}};
    // Drawn apart from the table, so a field may be written where it has no meaning, such as
    // 'world' in a single object.
    api.kinds[FIELD] = {"field", {"'physicsSpeedFactor'", "'strength'", "'x'", "'portal'", "'target'", "'delay'",
                                  "'g_touchesOffsetX'", "'damageFactors'", "'plungerName'", "'world'", "'inBubble'",
                                  "'shot'", "'audioEnabled'", "'joints'", "'doNotConsiderAsMovingObjects'"}};
    // Changes a field's type as well as its value: a number may become a string, a table, NaN or
    // nil. Writing nil to 'world' in host.objects takes the object list away, and a later
    // host.objects.world.box then fails in Lua before its call is made.
    api.kinds[FIELDVALUE] = {"fieldValue", {"1e6", "10000", "2", "0/0", "nil", "{}", "'T'", "true", "0.2", "'wood'",
                                            "-1", "'normal'", "'P'", "'plunger'"}};
    // Table texts in the bundle and, encrypted, in the app data (GameScriptFuzzer.cpp).
    api.kinds[TABLEFILE] = {"tableFile", {"'tables/methods.lua'", "'tables/find.lua'", "'tables/rep.lua'",
                                          "'scripts/blocks.lua'", "'tables/self.lua'", "'tables/twice.lua'",
                                          "'levels/one.lua'", "'tables/save.lua'"}};
    // Loads inside loads.
    api.kinds[DEPTH] = {"depth", {"1", "2", "3", "10", "30", "100", "200", "400"}};

    // Aimed at conversions. 2147483648 and -2147483649 lie one step outside a 32-bit int;
    // 4294967296 and 65536 become 0 when cut to 32 and 16 bits; 9007199254740993 is 2^53 + 1,
    // which a double rounds to ...992; 1e300 fits a double but not a float. The doubled backslash
    // leaves \0 for Lua to read, so 'ball\0' has five bytes yet equals 'ball' to code that stops
    // at a zero byte.
    api.hostile = {"nil",
                   "true",
                   "false",
                   "0",
                   "-0",
                   "0/0",
                   "1/0",
                   "-1/0",
                   "1e20",
                   "-1e20",
                   "2147483648",
                   "-2147483649",
                   "9007199254740993",
                   "1e300",
                   "1e-30",
                   "-1",
                   "0.5",
                   "''",
                   "'a\\0b'",
                   "_G.string.rep('x', 5000)",
                   "{}",
                   "{1, 2, 3}",
                   "_G.tostring",
                   "_G.newproxy()",
                   "'never'",
                   "'gone'",
                   "4294967296",
                   "65536",
                   "-1e-30",
                   "'ball\\0'"};

    // Adds one signature, its kinds in argument order. A function may be added more than once: the
    // same signature again gives it a larger share of the list, another one tries a different
    // number or type of arguments. A name without _G. is looked up in the host's table, where the
    // script runs.
    const auto f = [&](const char* lua, std::vector<int> kinds) { api.functions.push_back({lua, std::move(kinds)}); };
    // Objects and bodies.
    f("createBox", {NAME, SPRITE, POS, POS, SIZE, SIZE, NUM, NUM, NUM, BOOL, BOOL, NUM});
    f("createCircle", {NAME, SPRITE, POS, POS, SIZE, NUM, NUM, NUM, BOOL, NUM});
    f("createPolygon", {NAME, SPRITE, POS, POS, VERTS, NUM, NUM, NUM, BOOL, BOOL, NUM});
    // NAME doesn't tell shapes apart, so a box or a polygon can be passed here too.
    f("resizeCircle", {NAME, SIZE});
    // In the list twice, so that later calls more often name an object that is gone.
    f("removeObject", {NAME});
    f("removeObject", {NAME});
    f("setColliderType", {NAME, INT});
    f("setVisible", {NAME, BOOL});
    f("setFilterCategory", {NAME, INT});
    // INT includes -1, which has each bit set as a mask; the other values set at most the lowest
    // four bits.
    f("setFilterMask", {NAME, INT});
    f("setSensor", {NAME, BOOL});
    f("setSleeping", {NAME, BOOL});
    f("setPosition", {NAME, POS, POS});
    f("setRotation", {NAME, NUM});
    f("setVelocity", {NAME, NUM, NUM});
    f("setAngularVelocity", {NAME, NUM});
    f("setLinearDamping", {NAME, NUM});
    f("setFriction", {NAME, NUM});
    f("setRestitution", {NAME, NUM});
    f("setDensity", {NAME, NUM});
    f("setScale", {NAME, SIZE, SIZE});
    f("setObjectParameter", {NAME, INT, NUM});
    f("applyImpulse", {NAME, NUM, NUM, POS, POS});
    f("applyForceNative", {NAME, NUM, NUM, POS, POS});
    f("getAngle", {NAME});
    f("getAngularVelocity", {NAME});
    f("getSpeed", {NAME});
    f("getVelocity", {NAME});
    f("getWorldPoint", {NAME, POS, POS});
    f("getLocalPoint", {NAME, POS, POS});
    f("getIntersectingObjects", {QUERY});
    f("setAngularDamping", {NAME, NUM});
    f("inheritTeleportation", {NAME, NAMES});
    f("setSprite", {NAME, SPRITE});
    f("setTexture", {NAME, SHEET});
    f("setRollingSound", {NAME, AUDIO});
    f("native_reloadIngameSprites", {});
    // The level of the warm-up, made again.
    f("build", {});
    // The script's tables.
    f("[]=", {TABLE, FIELD, FIELDVALUE});
    f("[]=", {TABLE, FIELD, FIELDVALUE});
    // Reads have one entry against two for writes: what counts is the host meeting a changed
    // table.
    f("[]", {TABLE, FIELD});
    // The world.
    f("setPhysicsEnabled", {BOOL});
    f("isPhysicsEnabled", {});
    f("setPhysicsSimulationScale", {NUM});
    f("setWorldGravity", {NUM, NUM});
    f("setMaxTranslation", {NUM});
    // The four limits are drawn one by one, so a lower one may lie above its upper one, as with 5
    // and -5.
    f("setLevelLimits", {POS, POS, POS, POS});
    f("setUpdating", {BOOL});
    f("setEditing", {BOOL});
    f("setGameOn", {BOOL});
    f("resetTimer", {});
    f("getGameTimer", {});
    f("print", {STR});
    f("printWarning", {STR});
    f("printError", {STR});
    // Joints and trajectories.
    f("createJoint", {JOINT});
    f("createJoint", {JOINT});
    // Takes whole joint tables like createJoint, so the name may belong to a joint whose ends or
    // type differ from the table's.
    f("setJointParameters", {JOINT});
    f("checkJointLimits", {JOINTNAME});
    f("destroyJoint", {JOINTNAME});
    // What a script would use to run code of its own in the middle of a native call: a
    // finalizer of its own, a value's metatable.
    f("_G.newproxy", {BOOL});
    // The argument is a string, so this returns the metatable that Lua strings share; a change to
    // it reaches string methods called anywhere in the state.
    f("_G.getmetatable", {NAME});
    f("getTrajectory", {NAME, NUM, NUM, INT});
    f("startNewTrajectory", {});
    f("addToTrajectory", {INT, POS, POS});
    f("addPuffToTrajectory", {INT, POS, POS});
    // Levels and files.
    f("loadLevel", {LEVEL, STR});
    f("loadLevel", {LEVEL, STR});
    f("saveLevel", {FILE});
    f("loadLuaFile", {FILE, TABLENAME});
    f("loadLuaFileToObject", {FILE, TABLENAME, STR, BOOL, BOOL});
    f("saveLuaFile", {FILE, TABLENAME, BOOL});
    f("loadTableFromFile", {FILE, TABLENAME});
    f("saveParticleFile", {PARTICLE});
    f("removeParticleFile", {PARTICLE});
    f("getDirectoryFileList", {FILE});
    f("exportLuaTableAsJSON", {TABLENAME});
    // Shares its table names with exportLuaTableAsJSON, so an imported table can be exported
    // again.
    f("importJSONToLuaTable", {STR, TABLENAME});
    f("checkForLuaFile", {FILE});
    f("createDirectory", {FILE});
    f("checkDirectory", {FILE});
    f("loadLuaFile", {TABLEFILE, TABLENAME});
    // Passes the table itself where the entry further up passes a name; the next one also leaves
    // out the two booleans.
    f("loadLuaFileToObject", {TABLEFILE, TABLE, STR, BOOL, BOOL});
    f("loadLuaFileToObject", {TABLEFILE, TABLE, STR});
    f("loadTableFromFile", {TABLEFILE, TABLENAME});
    f("nestLevels", {LEVEL, DEPTH});
    f("nestLevels", {LEVEL, DEPTH});
    // A save read again and again from a table text that runs out around it, and a
    // table shared along paths that double at each of depth levels, as 'keep'.
    f("readSaveInText", {TABLEFILE, DEPTH});
    // With two ways down at each level, depth 30 already gives 2^30 paths, over a billion, through
    // few tables. Code that walks 'keep' path by path, without noting what it has visited, would
    // not finish; TABLENAME lets the save and export calls reach it.
    f("sharedTables", {DEPTH});
    f("saveCloudSettings", {TABLENAME});
    f("loadCloudSettings", {});
    // Drawing.
    f("drawGameNative", {});
    f("drawGameNative", {});
    f("setWorldScale", {NUM});
    f("setOffsetedViewport", {POS, POS});
    // Scale and position are drawn independently of setWorldScale and setOffsetedViewport, so the
    // drawing calls after it may see any mix of the three.
    f("setRenderState", {POS, POS, SIZE, SIZE, NUM, POS, POS, NUM});
    f("drawRect", {COLOUR, COLOUR, COLOUR, COLOUR, POS, POS, POS, POS, BOOL});
    f("drawTexturedRect", {SPRITE, POS, POS, POS, POS, BOOL});
    f("setBGColor", {COLOUR, COLOUR, COLOUR});
    f("setTopLeft", {POS, POS});
    f("setAlpha", {COLOUR});
    f("drawLine2D", {POS, POS, POS, POS, SIZE, COLOUR, COLOUR, COLOUR, COLOUR});
    f("drawRectLines", {POS, POS, POS, POS, SIZE, COLOUR, COLOUR, COLOUR, COLOUR});
    f("drawUITextNative", {UITEXT, POS, POS, SIZE, SIZE, NUM, SIZE});
    f("drawBoxNative", {BOXPARTS, POS, POS, SIZE, SIZE, ANCHOR, ANCHOR});
    f("clipText", {STR, STR, NUM});
    f("drawAimLensNative", {NUM, NUM, NUM});
    f("drawRubberband", {POS, POS, POS, POS, SIZE, SPRITE});
    f("setTheme", {THEME});
    f("createThemeSprite", {STR, SPRITE, POS, POS, NUM, SIZE, SIZE, NUM, INT});
    f("modifyThemeSprite", {STR, POS, POS, SIZE, SIZE, NUM, INT});
    f("removeThemeSprite", {STR, INT});
    f("setThemeRectColour", {INT, BYTE, BYTE, BYTE, BYTE});
    f("setThemeForegroundOffsetY", {INT, NUM});
    f("drawBackgroundNative", {});
    f("drawForegroundNative", {});
    f("drawLayer", {NUM});
    // Particles.
    f("drawParticlesNative", {});
    f("drawMenuParticlesInAdvance", {});
    f("drawLevelParticlesNative", {NUM});
    f("clearParticles", {});
    // NUM stands where a count may be, so it can be zero, negative, a fraction or 1000.
    f("_G.particles.addParticles", {PARTICLE, NUM, POS, POS, SIZE, SIZE, NUM, BOOL, BOOL});
    f("_G.particles.addParticles", {PARTICLE, NUM, POS, POS, SIZE, SIZE, NUM, BOOL, BOOL});
    f("_G.particles.addLevelParticles", {PARTICLE, NUM, POS, POS, SIZE, SIZE, NUM, BOOL});
    f("_G.particles.setSoftLimit", {NUM, NUM});
    f("_G.particles.setHardLimit", {NUM});
    f("_G.particles.clear", {});
    f("_G.drawUtils.customDrawSprite", {SPRITE, POS, POS});
    // Resources.
    f("_G.res.createSpriteSheet", {SHEET, BOOL, BOOL});
    // Two release entries stand against one create, so a sheet may be released more often than it
    // was made, or while sprites drawn later still name it.
    f("_G.res.releaseSpriteSheet", {SHEET, BOOL});
    f("_G.res.releaseSpriteSheet", {SHEET, BOOL});
    f("_G.res.createCompoSpriteSet", {SHEET, BOOL});
    f("_G.res.releaseCompoSpriteSet", {SHEET});
    f("_G.res.createBitmapFont", {SHEET, BOOL});
    f("_G.res.releaseFont", {FONT});
    f("_G.res.useFont", {FONT});
    f("_G.res.createTextGroupSet", {STR, BOOL});
    f("_G.res.releaseTextGroupSet", {STR});
    f("_G.res.getString", {STR, STR});
    f("_G.res.drawSprite", {SPRITE, POS, POS});
    // The same function with anchors and scale added; the entry above stops after the position.
    f("_G.res.drawSprite", {SPRITE, POS, POS, ANCHOR, ANCHOR, SIZE, SIZE});
    f("_G.res.drawCompoSprite", {SPRITE, POS, POS});
    f("_G.res.drawString", {STR, STR, POS, POS, ANCHOR, ANCHOR});
    f("_G.res.setClipRect", {POS, POS, SIZE, SIZE});
    f("_G.res.getClipRect", {});
    f("_G.res.getSpriteBounds", {SPRITE});
    f("_G.res.getSpritePivot", {SPRITE});
    f("_G.res.getCompoSpriteBounds", {SPRITE});
    f("_G.res.getCompoSpriteData", {SPRITE});
    f("_G.res.getStringWidth", {STR});
    f("_G.res.getFontHeight", {});
    f("_G.res.captureSprite", {SPRITE});
    f("_G.res.createAudioOutput", {INT, INT, INT});
    f("_G.res.createAudio", {FILE, AUDIO, BOOL});
    // The part names come from NAMES, none of which is in AUDIO, so the parts are names the audio
    // list doesn't offer, or there are no parts.
    f("_G.res.createCompositeAudio", {AUDIO, NAMES});
    f("_G.res.playAudio", {AUDIO, NUM, BOOL, INT});
    f("_G.res.stopAudio", {AUDIO});
    f("_G.res.isAudioPlaying", {AUDIO});
    f("_G.res.releaseAudio", {AUDIO});
    f("_G.res.stopAllAudio", {});
    f("_G.res.setMasterVolume", {NUM});
    f("_G.res.setTrackVolume", {INT, INT});
    f("_G.res.getTrackVolume", {INT});
    f("_G.res.loadLocale", {STR, STR});
    f("_G.res.useLocale", {STR});
    // The asset handler.
    f("createDynamicHandler", {STR});
    f("assets.load", {ASSET});
    f("assets.load", {ASSET});
    // Queueing and loading are separate calls, so a release or a clear can fall between them.
    f("assets.queueload", {ASSET});
    f("assets.loadqueued", {NUM});
    f("assets.release", {ASSET});
    f("assets.release", {ASSET});
    f("assets.delayrelease", {ASSET});
    f("assets.clear", {});
    f("assets.delayclear", {});
    f("assets.reload", {});
    f("assets.addreq", {NAMES});
    // Time, text fields, notifications, device.
    f("getCurrentTime", {});
    // Both times come from the same list, so they may be equal, in reverse order, or empty.
    f("getTimeDifference", {TIME, TIME});
    f("getTimeDifferenceInSeconds", {TIME, TIME});
    f("native_sumLuaIntegerTableToString", {NAMES});
    f("createTextInputField", {STR});
    f("activateTextInputField", {STR, STR});
    f("deactivateTextInputField", {STR});
    f("removeTextInputField", {STR});
    f("activateDebugConsole", {STR});
    f("deactivateDebugConsole", {});
    // Takes the name of a function, not the function, so the script may define or replace it after
    // this call.
    f("setNotificationCallback", {CALLBACK});
    f("addNotificationAfter", {STR, NUM, STR});
    f("removeNotification", {STR});
    f("removeAllNotifications", {});
    f("setParticleEditorActive", {BOOL});
    f("setChannelCountLimit", {INT, INT});
    f("setAccelerometerActive", {BOOL});
    // NUM brings zero, negative and fractional sizes as well as usable ones.
    f("setResolution", {NUM, NUM});
    f("setMousePosition", {INT, INT});
    f("getLeaderboardScoresForRange", {STR, NUM, NUM});
    f("postHighscore", {STR, NUM, BOOL});
    f("captureScreen", {FILE});
    f("canOpenProgram", {STR});

    // Script functions the host calls by name. One given a body can call back into the host while
    // a native call is still running, for example to remove an object in the middle of its own
    // collision.
    api.callbacks = {"update",
                     "zazuCollision",
                     "blockCollision",
                     "objectTeleportationAborted",
                     "zazuTravellingThroughPortal",
                     "objectExitingThroughPortal",
                     "onObjectRemoved",
                     "playWaterSplash",
                     "applyForcesAtPhysicsStep",
                     "updatePhysicsStep",
                     "removeBlocks",
                     "clearLuaForceFunctions",
                     "updateObjectProperties",
                     "loadParticles",
                     "notifyEventManager",
                     "gameResumed",
                     "gamePaused",
                     "notified",
                     "selectAssetProfile",
                     "loadLoadList"};

    // Each name comes with the number of parameter bytes gameScriptEvent reads for it: four for a
    // touch, none for collect. The two have to agree, or parameters would be read past their end.
    // The order matters as well, because an operation stores an index into this list; 'frames' is
    // there twice to get a larger share.
    api.events = {{"frames", 1}, {"frames", 1}, {"touch", 4}, {"pause", 1}, {"notify", 1}, {"collect", 0}};
    // Comes last, once each list is complete.
    api.finish();
    return api;
}

} // namespace

const Api& gameScriptApi()
{
    // Built on the first call and kept until the process ends, so callers may hold the reference.
    static const Api api = makeApi();
    return api;
}

// Turns an event operation into the line of Lua that performs it. op.index has to be a valid index
// into api.events, as it isn't checked here. The bytes 5, 6, 200 and 10 for a touch give
// touch('moved', 2, 200, 10): 5 & 3 is 1, the second phase, and 6 & 3 is pointer 2.
std::string gameScriptEvent(const Api& api, const Op& op)
{
    const std::string name = api.events[static_cast<size_t>(op.index)].name;
    const auto p = [&](size_t i) { return static_cast<int>(op.parameters[i]); };
    if (name == "frames")
        return "frames(" + std::to_string(gameFrames(op.parameters[0])) + ")";
    if (name == "touch")
        return std::string("touch('") + gameTouchPhase(op.parameters[0]) + "', " + std::to_string(p(1) & 3) + ", " +
               std::to_string(p(2)) + ", " + std::to_string(p(3)) + ")";
    if (name == "pause")
        return std::string("activate(") + (op.parameters[0] & 1 ? "true" : "false") + ")";
    if (name == "notify")
        return "notify('" + std::string(gameNotice(op.parameters[0])) + "')";
    // Reached by 'collect', and by any name not compared above, so a new event needs its own
    // branch.
    return "_G.collectgarbage()";
}

// Zero is handled apart because (0 - 1) % 8 + 1 is 0 in C++, which would run no frame. Byte 8
// gives 8, 9 starts again at 1, and 255 gives 7.
int gameFrames(uint8_t parameter)
{
    // Byte n runs n frames, from 1 to 8; 0 runs one.
    return parameter == 0 ? 1 : (parameter - 1) % 8 + 1;
}

// The mask keeps the index within the four phases, so 4 is 'began' again. Their order is that of
// the phase numbers in FuzzTouch.h.
const char* gameTouchPhase(uint8_t parameter)
{
    static const char* const phases[] = {"began", "moved", "ended", "cancel"};
    return phases[parameter & 3];
}

// The remainder has to match the number of notices: byte 4 gives 4 % 3 = 1, 'levelLoaded'.
const char* gameNotice(uint8_t parameter)
{
    static const char* const notices[] = {"EID_SYNC_SUCCESS", "levelLoaded", ""};
    return notices[parameter % 3];
}

// Returns a literal, so the pointer stays valid and nobody frees it. The text opens with notes for
// whoever reads a printed script, then sets up the names a script's body uses.
const char* gameScriptPrelude()
{
    // F[i] looks up B[i] when it is called, not when it is made, so a script can hand out F[i]
    // first and set or replace its body later; with no body it returns nothing. The loop makes
    // eight, F[0] to F[7].
    return "-- Runs in the game host's table, after the warm-up of GameScriptFuzzer.cpp\n"
           "-- (game_script/warmup.lua: build, nestLevels). tables/NAME.lua is the text of\n"
           "-- game_script/code/NAME.lua, packed in the bundle, and in the app data the text of\n"
           "-- game_script/tables/NAME.lua, encrypted as a save; /levels/methods, find and rep are\n"
           "-- the code texts as levels. readSaveInText(file, n) reads the save file again and again\n"
           "-- from a table text of its own (GameScriptFuzzer.cpp) until that runs out.\n"
           "-- frames(n): n frames of 1/30 s; touch(phase, id, x, y): a touch of the application;\n"
           "-- activate(on): the host paused or resumed; notify(id): the script's event manager told;\n"
           "-- host is the host's table. F[i] runs B[i], nested at most 3 callbacks deep.\n"
           "host, H, B, F = this, {}, {}, {}\n"
           "for i = 0, 7 do F[i] = function(...) if B[i] then return B[i](...) end end end\n";
}

} // namespace scriptfuzz
