// Level files: packed levels (made by the bundle packer) loaded through the virtual
// file system after the reset of the physics side, and the editor's plain writer,
// checked with the lua5.1 interpreter and read back.
#include "core/GameLua.h"
#include "physics/GameObject.h"
#include "HostFixture.h"
#include "files/KeyProviders.h"
#include "physics/ObjectTeleporter.h"
#include "drawing/Particles.h"

#include "io/URI.h"
#include "io/VFS.h"
#include "lang/string.h"
#include "lua/LuaState.h"
#include "support/Files.h"
#include "support/LogCapture.h"
#include "support/Replacement.h"
#include "support/TempDir.h"
#include "util/AES.h"

#include <box2d/box2d.h>
#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using testsupport::runCommand;

constexpr float STEP = 1.0f / 30.0f;

class LevelFileTest : public hosttest::HostFixture
{
protected:
    LevelFileTest()
    {
        options.width = options.height = 32;
        options.host = false;
        options.contract = true;
        options.script = "objects.world = {} objects.joints = {} deadBlocks = {}";
        config.scriptPath = "scripts";
    }

    void SetUp() override
    {
        HostFixture::SetUp();
        // Levels are reached through the virtual tree, as the game links them.
        io::VFS::link(io::URI("bundle:///levels/"), "/levels/");
        pack("scripts/blocks.lua", "wood = { strength = 3 }\n");
        makeHost();
    }

    // A small level with joints, a hyphenated object and the script's builder.
    void makeLevel()
    {
        ASSERT_EQ("", run("createBox('old', '', 0, 0, 1, 1, 1, 0, 0, true, false, 0)\n"
                          "createCircle('wheel', '', 3, 0, 0.5, 1, 0, 0, true, 0)\n"
                          "createJoint({type = 1, name = 'axle', end1 = 'old', end2 = 'wheel'})\n"
                          "setMaxTranslation(1) setPhysicsEnabled(true)"));
        host->storeTeleporter("old", std::make_unique<ObjectTeleporter>("old", host->getGameObject("old"),
                                                                        b2Vec2(1.f, 1.f), b2Vec2(0.f, 0.f), 0.f));
    }

    testsupport::TempDir data;
};

const char* const LEVEL = "filename = 'one.lua'\ntheme = 'desert'\nwaterLevel = 12.5\n"
                          "joints = { rope = { type = 2, end1 = 'a-1', end2 = 'b' } }\n"
                          "world = { ['a-1'] = { name = 'a-1', definition = 'crate', x = 1, y = 2, angle = 0 },\n"
                          "  b = { name = 'b', definition = 'crate', x = 3, y = 2, angle = 0.5 } }\n";

const char* const BUILD = "for name, e in _G.pairs(loadedObjects.world) do\n"
                          "  createBox(name, '', e.x, e.y, 1, 1, 1, 0, 0, true, false, 0) end\n"
                          "for name, j in _G.pairs(loadedObjects.joints) do\n"
                          "  objects.joints[name] = j createJoint({type = j.type, name = name, end1 = j.end1, end2 = j.end2}) end";

TEST_F(LevelFileTest, APackedLevelLoadsAfterTheReset)
{
    pack("levels/one.lua", LEVEL);
    pack("levels/keyed.lua", "filename = 'keyed.lua'\ntheme = 'ice'\n", "--key-text 0123456789abcdef");
    makeLevel();
    // 0.03 s stays pending without a step; the load drops it.
    take("");
    host->update(0.03f);
    ASSERT_TRUE(take("applyForcesAtPhysicsStep").empty());
    // Particles of the old level and the script's limits go with it.
    ASSERT_EQ("", run("particleTable = { particles = { dot = { lifeTime = 100, emitter_box = {}, sprites = {} } } }\n"
                      "_G.particles.addParticles('dot', 3, 0, 0, 0, 0, 0, false, false)\n"
                      "_G.particles.addLevelParticles('dot', 2, 0, 0, 0, 0, 0, false)\n"
                      "_G.particles.addParticles('dot', 1, 0, 0, 0, 0, 0, false, true)\n"
                      "_G.particles.setSoftLimit(60, 0.75) _G.particles.setHardLimit(90)"));
    Particles* particles = host->getParticles();
    ASSERT_EQ(3u, particles->getIngameParticles().size());

    ASSERT_EQ("", run("addToTrajectory(1, 1, 1) startNewTrajectory() addToTrajectory(2, 1, 1) "
                      "addPuffToTrajectory(3, 1, 1)"));
    ASSERT_EQ("", run("loadLevel('/levels/one', '')"));
    EXPECT_TRUE(particles->getIngameParticles().empty());
    EXPECT_TRUE(particles->getMenuParticles().empty());
    EXPECT_TRUE(particles->getLevelParticles().empty());
    EXPECT_EQ(40, particles->getSoftLimit());
    EXPECT_EQ(0.5f, particles->getSoftLimitFactor());
    EXPECT_EQ(125, particles->getHardLimit());
    EXPECT_EQ(std::vector<std::string>{"loadParticles(false)"}, take("loadParticles"));
    for (int t = 0; t < GameLua::TRAILS; ++t) {
        EXPECT_TRUE(host->getTrailDots(t).empty()) << t;
        EXPECT_TRUE(host->getTrailPuffs(t).empty()) << t;
    }
    EXPECT_EQ(3, host->getTrailGroupBase()) << "the current group stays";
    EXPECT_EQ(4u, host->getTrailSpriteNames(1).size());
    EXPECT_TRUE(host->getGameObjects().empty());
    EXPECT_EQ(0, host->getWorld()->GetBodyCount());
    EXPECT_EQ(0, host->getWorld()->GetJointCount());
    EXPECT_TRUE(host->getJoints().empty());
    EXPECT_TRUE(host->getZOrderLists().empty());
    EXPECT_TRUE(host->getVelocityCarryObjects().empty());
    EXPECT_TRUE(host->getTeleporters().empty());
    EXPECT_EQ(2.f, b2_maxTranslation);
    EXPECT_EQ(4.f, b2_maxTranslationSquared);
    EXPECT_EQ("3", eval("this.blockTable.wood.strength"));
    EXPECT_EQ("desert", eval("loadedObjects.theme"));
    EXPECT_EQ("12.5", eval("loadedObjects.waterLevel"));

    ASSERT_EQ("", run(BUILD));
    EXPECT_EQ(2u, host->getGameObjects().size());
    EXPECT_EQ(1, host->getWorld()->GetJointCount());
    EXPECT_FLOAT_EQ(1.f, host->getBody("a-1")->GetPosition().x);
    host->update(0.01f);
    EXPECT_TRUE(take("applyForcesAtPhysicsStep").empty()) << "the accumulator started from 0";

    ASSERT_EQ("", run("loadLevel('/levels/keyed', '0123456789abcdef')"));
    EXPECT_EQ("ice", eval("loadedObjects.theme"));
    EXPECT_TRUE(host->getGameObjects().empty());

    // The solver holds a fast body to 2 units a step again.
    ASSERT_EQ("", run("setWorldGravity(0, 0) createCircle('fast', '', 0, 0, 0.1, 1, 0, 0, false, 0) "
                      "setVelocity('fast', 90, 0)"));
    host->getWorld()->Step(1.f / 30.f, 10, 10);
    EXPECT_NEAR(2.f, host->getBody("fast")->GetPosition().x, 1e-5f);
}

// A level is the game's own code: string methods and loops at its top level.
TEST_F(LevelFileTest, ALevelRunsAsCode)
{
    pack("levels/fmt.lua", "filename = 'fmt.lua'\ntitle = ('level %d'):format(3)\n"
                           "rows = {} for i = 1, 30000 do rows[i] = ('r'):rep(2) .. i end\n");
    testsupport::LogCapture log;
    ASSERT_EQ("", run("loadLevel('/levels/fmt', '')"));
    EXPECT_FALSE(log.contains(2, "Unable to load level.")) << log.dump();
    EXPECT_EQ("level 3 rr30000", eval("loadedObjects.title .. ' ' .. loadedObjects.rows[30000]"));
}

// Each failure logs one warning and keeps what the script had; the world is reset
// all the same.
TEST_F(LevelFileTest, UnreadableLevelsKeepTheLoadedObjects)
{
    pack("levels/one.lua", LEVEL);
    pack("levels/keyed.lua", "filename = 'keyed.lua'\n", "--key-text 0123456789abcdef");
    pack("levels/renamed.lua", LEVEL);
    pack("levels/broken.lua", "filename = 'broken.lua'\nx = = 1\n");
    // Encrypted with the right key, but no archive inside.
    {
        const std::string text = "filename = 'flat.lua'\n";
        std::vector<unsigned char> cipher;
        util::AES aes(getStaticKey(), util::AES::KEY_LENGTH_BITS_AUTO, util::AES::PAD_MODE_PKCS7);
        aes.encrypt(std::vector<unsigned char>(text.begin(), text.end()), cipher);
        testsupport::writeBytes(bundle.file("levels/flat.lua"), cipher);
    }
    pack("levels/failing.lua", "filename = 'failing.lua'\nx = nothing.here\n");
    struct Case
    {
        const char* call;
        const char* why;
        const char* file;   // named in the warning
        const char* reason; // found in the warning; one of those split by '|'
    } cases[] = {
        {"loadLevel('/levels/none', '')", "missing", "/levels/none.lua", "Failed to open"},
        // Bytes of another key end in valid padding by chance.
        {"loadLevel('/levels/keyed', '')", "wrong key", "/levels/keyed.lua", "does not decrypt|7zip"},
        {"loadLevel('/levels/keyed', 'fedcba9876543210')", "another key", "/levels/keyed.lua",
         "does not decrypt|7zip"},
        {"loadLevel('/levels/one', 'short')", "a key of no AES length", "/levels/one.lua", "Key length (5)"},
        {"loadLevel('/levels/renamed', '')", "its filename names another file", "/levels/renamed.lua",
         "filename 'one.lua', not 'renamed.lua'"},
        {"loadLevel('/levels/flat', '')", "no archive", "/levels/flat.lua", "7zip"},
        {"loadLevel('/levels/broken', '')", "not Lua", "/levels/broken.lua", "unexpected symbol near '='"},
        {"loadLevel('/levels/failing', '')", "a failing text", "/levels/failing.lua", "attempt to index global"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        makeLevel();
        ASSERT_EQ("", run("loadedObjects = { marker = 7 }"));
        testsupport::LogCapture log;
        EXPECT_EQ("", run(c.call));
        EXPECT_TRUE(log.contains(2, std::string("Unable to load level. ") + c.file + ": ")) << log.dump();
        bool reason = false;
        for (const std::string& r : lang::string::split(c.reason, "|"))
            reason = reason || log.contains(2, r);
        EXPECT_TRUE(reason) << log.dump();
        EXPECT_EQ("7", eval("loadedObjects.marker"));
        EXPECT_TRUE(host->getGameObjects().empty());
        EXPECT_EQ(0, host->getWorld()->GetBodyCount());
    }
}

// loadParticles runs inside the load, before the old level goes: what it makes goes
// with the level, and its error stops the load with the level as it was.
TEST_F(LevelFileTest, TheLoadCallbackSeesTheOldLevel)
{
    pack("levels/one.lua", LEVEL);
    const char* const MADE = "createCircle('made', '', 0, -3, 0.5, 1, 0, 0, true, 0) ";
    struct Case
    {
        const char* callback;
        const char* error;
        size_t objects;
        size_t carried;
    } cases[] = {
        {"", "", 0, 0},
        {"function loadParticles() removeObject('wheel') end", "", 0, 0},
        {"function loadParticles() %s end", "", 0, 0},
        {"function loadParticles() %s _G.error('no particles') end", "no particles", 3, 2},
    };
    ASSERT_EQ("", run("kept = loadParticles"));
    for (const Case& c : cases) {
        std::string callback = c.callback;
        if (const size_t at = callback.find("%s"); at != std::string::npos)
            callback.replace(at, 2, MADE);
        SCOPED_TRACE(callback);
        makeLevel();
        ASSERT_EQ("", run(callback));
        const std::string error = run("loadLevel('/levels/one', '')");
        EXPECT_NE(std::string::npos, error.find(c.error)) << error;
        EXPECT_EQ(*c.error == 0, error.empty()) << error;
        EXPECT_EQ(c.objects, host->getGameObjects().size());
        EXPECT_EQ(c.carried, host->getVelocityCarryObjects().size());
        for (GameObject* object : host->getVelocityCarryObjects())
            EXPECT_EQ(object, host->getGameObject(object->name));
        // The steps walk the carried objects.
        host->update(STEP);
        host->update(STEP);
        ASSERT_EQ("", run("loadParticles = kept loadLevel('/levels/one', '')"));
    }
}

// Inside the step the load is a Lua error: destroying bodies there ends the process.
TEST_F(LevelFileTest, LoadingWhileTheWorldStepsIsALuaError)
{
    pack("levels/one.lua", LEVEL);
    ASSERT_EQ("", run("createBox('floor', '', 0, 5, 20, 1, 0, 0, 0, true, false, 0)\n"
                      "createBox('crate', '', 0, 4.4, 1, 1, 1, 0, 0, true, false, 0) setVelocity('crate', 0, 5)\n"
                      "setPhysicsEnabled(true)\n"
                      "function blockCollision() loadLevel('/levels/one', '') end"));
    std::string error;
    for (int i = 0; i < 10 && error.empty(); ++i) {
        try {
            host->update(STEP);
        } catch (const std::exception& e) {
            error = e.what();
        }
    }
    EXPECT_NE(std::string::npos, error.find("loadLevel: the physics world is stepping")) << error;
    EXPECT_EQ(2u, host->getGameObjects().size());
    EXPECT_FALSE(host->getWorld()->IsLocked());
}

TEST_F(LevelFileTest, SaveLevelWritesPlainTextThatReadsBack)
{
    os.dataPath = data.path();
    ASSERT_EQ("", run("objects = { theme = 'desert', physicsToWorld = 32, doNotWaitForMovingObjects = true,\n"
                      "  counts = { 3, 4 }, worldGravity = 'not a number', extra = 'dropped',\n"
                      "  world = { ['tower-1'] = { name = 'tower-1', definition = 'crate', x = 123.456789, y = -2,\n"
                      "                           angle = 0.25, owner = 2, startNumber = 5, strength = 9 },\n"
                      "            plain_2 = { definition = 'rock', owner = 'me' },\n"
                      "            stray = 5 } }\n"
                      "saveLevel('saved')"));
    const std::string path = data.file("saved.lua");
    const std::string text = testsupport::readText(path);
    EXPECT_NE(std::string::npos, text.find("[\"tower-1\"] = {")) << text;
    EXPECT_NE(std::string::npos, text.find("\n    plain_2 = {")) << text;
    for (const char* absent : {"extra", "strength", "stray", "worldGravity", "\"me\""})
        EXPECT_EQ(std::string::npos, text.find(absent)) << absent << " in " << text;
    // Top-level lines end without a comma, the lines inside tables with one.
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find('\n', start);
        const std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!line.empty() && line[0] != ' ' && line != "}") {
            EXPECT_NE(',', line.back()) << line;
        } else if (line.size() > 4 && line.back() != '{') {
            EXPECT_EQ(',', line.back()) << line;
        }
        start = end == std::string::npos ? text.size() : end + 1;
    }

    std::string out;
    ASSERT_EQ(0, runCommand("lua5.1 -e 'dofile(\"" + path +
                                "\") local t = world[\"tower-1\"] io.write(theme, \" \", string.format(\"%.3f\", t.x), "
                                "\" \", t.owner, \" \", t.startNumber, \" [\", world.plain_2.name, \"] \", "
                                "world.plain_2.x, \" \", tostring(world.plain_2.owner), \" \", "
                                "tostring(doNotWaitForMovingObjects), \" \", counts[2], \" \", physicsToWorld)'",
                            &out));
    EXPECT_EQ("desert 123.457 2 5 [] 0 nil true 4 32", out);

    lua::LuaTable back(state.ptr());
    back.read(testsupport::readText(path));
    const lua::LuaTable tower = back.getTable("world").getTable("tower-1");
    EXPECT_EQ(123.456789f, tower.getNumber("x")) << "read back unchanged";
    EXPECT_EQ(0.25f, tower.getNumber("angle"));
    EXPECT_EQ("crate", tower.getString("definition"));
    EXPECT_EQ("rock", back.getTable("world").getTable("plain_2").getString("definition"));
    EXPECT_EQ(2, back.getTable("world").size());
    EXPECT_EQ(3.f, back.getTable("counts").getNumber(1));

    // Without a world the key is still there, empty.
    ASSERT_EQ("", run("objects = { theme = 'bare' } saveLevel('bare')"));
    lua::LuaTable bare(state.ptr());
    bare.read(testsupport::readText(data.file("bare.lua")));
    ASSERT_TRUE(bare.isTable("world"));
    EXPECT_EQ(0, bare.getTable("world").size());
}

TEST_F(LevelFileTest, SaveLevelRefusesEscapesAndKeepsTheOldFileOnFailure)
{
    os.dataPath = data.path();
    ASSERT_EQ("", run("objects = { theme = 'first' } saveLevel('kept')"));
    const std::string before = testsupport::readText(data.file("kept.lua"));
    for (const char* call : {"saveLevel('../up')", "saveLevel('/tmp/abs')", "saveLevel('a/../../b')"})
        EXPECT_NE(std::string::npos, run(call).find("Refused file name")) << call;
    EXPECT_FALSE(testsupport::fileExists(data.path() + "/../up.lua"));

    // A table shared along paths that double at each level: its text would grow past the
    // limit for saved tables, and is refused while it is built.
    EXPECT_TRUE(hosttest::finishesWithin(60, [&] {
        const std::string error = run("local s = {} for i = 1, 40 do s = {s, s} end"
                                      " objects = { theme = 'shared', counts = s } saveLevel('kept')");
        return error.find("saveLevel") != std::string::npos && error.find("too large") != std::string::npos;
    })) << "refused with a Lua error, soon";
    EXPECT_EQ(before, testsupport::readText(data.file("kept.lua")));

    // A write that fails half way, at a file-size limit in a child process: the save
    // reports it, and the level stays whole with nothing left beside it.
    ASSERT_EQ("", run("objects = { theme = 'second', world = {} }"
                      " for i = 1, 500 do objects.world['o' .. i] = { name = 'o' .. i, definition = 'crate' } end"));
    const pid_t pid = fork();
    if (pid == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit = {4096, 4096};
        setrlimit(RLIMIT_FSIZE, &limit);
        _exit(run("saveLevel('kept')").empty() ? 1 : 0);
    }
    int status = -1;
    ASSERT_EQ(pid, waitpid(pid, &status, 0));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the save reports its failure";
    EXPECT_EQ(before, testsupport::readText(data.file("kept.lua")));
    EXPECT_EQ(std::vector<std::string>{"kept.lua"}, testsupport::namesIn(data.path()));
    ASSERT_EQ("", run("saveLevel('kept')"));
    EXPECT_NE(std::string::npos, testsupport::readText(data.file("kept.lua")).find("second"));
}

// A level is written through a new file of the save's own: whatever the folder holds
// under the name beside the level, a file of the game's, a link out of the folder or a
// folder, stays as it was, and the level replaced keeps its mode.
TEST_F(LevelFileTest, SaveLevelLeavesTheFilesBesideItAlone)
{
    os.dataPath = data.path();
    testsupport::expectReplacedAlone(data.path(), "kept.lua", [&] {
        ASSERT_EQ("", run("objects = { theme = 'second' } saveLevel('kept')"));
        EXPECT_NE(std::string::npos, testsupport::readText(data.file("kept.lua")).find("second"));
    });
}

} // namespace

namespace {

// A level loaded from its own callback stops at the depth of loads, with a Lua error
// before anything is reset, and the levels around it end as their loads do.
TEST_F(LevelFileTest, ALevelLoadedFromItsOwnCallbackEndsAtTheDepth)
{
    pack("levels/one.lua", LEVEL);
    ASSERT_EQ("", run("levels = 0 function loadParticles() levels = levels + 1 loadLevel('/levels/one', '') end"
                      " ok, e = _G.pcall(loadLevel, '/levels/one', '')"));
    // The eighth level's own block table is the ninth load.
    EXPECT_EQ("false 7", eval("_G.tostring(ok) .. ' ' .. levels"));
    EXPECT_NE(std::string::npos, eval("e").find("loadLuaFile: files loaded inside each other more than 8 deep"))
        << eval("e");
    // The next load is a load like any other.
    ASSERT_EQ("", run("function loadParticles() end loadLevel('/levels/one', '')"));
    EXPECT_EQ("desert", eval("loadedObjects.theme"));
}

} // namespace
