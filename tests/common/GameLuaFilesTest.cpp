// The script host's files: bundle files packed by the packer, loaded into the host's
// table; persistent tables saved, read back and checked with openssl, lua5.1 and python3.
#include "GameLua.h"
#include "HostFixture.h"
#include "KeyProviders.h"

#include "audio/AudioClip.h"
#include "audio/AudioOutput.h"
#include "game/Resources.h"
#include "lang/Exception.h"
#include "support/Files.h"
#include "support/LogCapture.h"
#include "support/SevenZipWriter.h"
#include "support/TempDir.h"
#include "util/AES.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

namespace {

using testsupport::readBytes;
using testsupport::readText;
using testsupport::runCommand;
using testsupport::writeBytes;
using testsupport::writeText;

std::string hex(const std::vector<unsigned char>& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

std::vector<unsigned char> encrypt(const std::vector<unsigned char>& plain, const std::vector<unsigned char>& key,
                                   util::AES::PadMode mode = util::AES::PAD_MODE_PKCS7)
{
    util::AES aes(key, util::AES::KEY_LENGTH_BITS_AUTO, mode);
    std::vector<unsigned char> out;
    aes.encrypt(plain, out);
    return out;
}

std::vector<unsigned char> bytesOf(const std::string& text)
{
    return std::vector<unsigned char>(text.begin(), text.end());
}

class GameLuaFilesTest : public hosttest::HostFixture
{
protected:
    GameLuaFilesTest()
    {
        options.width = options.height = 32;
        options.host = false;
        options.script = "function calculatePlaytime() end";
        config.scriptPath = "scripts";
    }
};

TEST_F(GameLuaFilesTest, LoadLuaFileFillsTheTableOrAFreshMember)
{
    pack("scripts/stars.lua", "starTable = { 10, 20, 30 }\nlimit = 5\n");
    pack("scripts/other.lua", "limit = 7\n");
    makeHost();

    ASSERT_EQ("", run("loadLuaFile('scripts/stars.lua', '')"));
    EXPECT_EQ("5", eval("limit"));
    EXPECT_EQ("20", eval("this.starTable[2]"));

    ASSERT_EQ("", run("loadLuaFile('scripts/stars.lua', 'stars')"));
    EXPECT_EQ("30", eval("this.stars.starTable[3]"));
    ASSERT_EQ("", run("loadLuaFile('scripts/other.lua', 'stars')"));
    EXPECT_EQ("7", eval("this.stars.limit"));
    EXPECT_EQ("nil", eval("this.stars.starTable")) << "a second load under the name gives a fresh table";
}

TEST_F(GameLuaFilesTest, FailedLoadsAreLoggedAndLeaveTheDestination)
{
    pack("scripts/good.lua", "x = 1\n");
    const std::vector<unsigned char> good = readBytes(bundle.file("scripts/good.lua"));
    writeText(plain.file("c.lua"), "y = 2\n" + std::string(3000, '-'));
    ASSERT_EQ(0, runCommand("cd " + plain.path() + " && 7z a -t7z -bd -y c.7z c.lua >/dev/null"));
    const std::vector<unsigned char> archive = readBytes(plain.file("c.7z"));

    std::vector<unsigned char> notBlocks = good;
    notBlocks.pop_back();
    struct Case
    {
        const char* name;
        std::vector<unsigned char> bytes;
    };
    const Case cases[] = {
        {"not-blocks.lua", notBlocks},
        {"bad-pad.lua", encrypt(std::vector<unsigned char>(32, 0x20), getStaticKey(), util::AES::PAD_MODE_NOPAD)},
        {"wrong-key.lua", encrypt(archive, std::vector<unsigned char>(32, 7))},
        {"cut.lua", encrypt(std::vector<unsigned char>(archive.begin(), archive.begin() + 60), getStaticKey())},
        // Entries whose archive claims no bytes, or 2^62, for what it holds.
        {"no-bytes.lua", encrypt(testsupport::writeSevenZip({{u"n.lua", bytesOf("y = 2\n"), false, 0, true, {}}}),
                                 getStaticKey())},
        {"huge.lua", encrypt(testsupport::writeSevenZip({{u"h.lua", bytesOf("y = 2\n"), false, uint64_t(1) << 62,
                                                          true, {}}}),
                             getStaticKey())},
        {"missing.lua", {}},
    };
    for (const Case& c : cases)
        if (std::string(c.name) != "missing.lua")
            writeBytes(bundle.file(std::string("scripts/") + c.name), c.bytes);
    pack("scripts/syntax.lua", "x = = 1\n");
    makeHost();
    ASSERT_EQ("", run("target = { kept = 'old' } this.t = 'old'"));

    std::vector<std::string> names;
    for (const Case& c : cases)
        names.push_back(c.name);
    names.push_back("syntax.lua");
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const std::string path = "scripts/" + name;
        testsupport::LogCapture log;
        ASSERT_EQ("", run("loadLuaFile('" + path + "', 't')"));
        EXPECT_TRUE(log.contains(1, "Unable to load lua file " + path)) << log.dump();
        EXPECT_EQ("old", eval("this.t"));

        log.clear();
        ASSERT_EQ("", run("loadLuaFileToObject('" + path + "', target, 'k')"));
        EXPECT_TRUE(log.contains(1, "Unable to load lua file " + path)) << log.dump();
        log.clear();
        ASSERT_EQ("", run("loadLuaFileToObject('" + path + "', target, 'k', false, true)"))
            << "a failed load skips the file-name check";
        EXPECT_EQ(0u, log.size()) << log.dump();
        EXPECT_EQ("nil", eval("target.k"));
        EXPECT_EQ("old", eval("target.kept"));
    }
}

TEST_F(GameLuaFilesTest, LoadLuaFileToObjectFillsTheTargetAndChecksTheName)
{
    pack("levels/level1.lua", "filename = 'level1.lua'\nblocks = 3\n");
    pack("levels/moved.lua", "filename = 'level1.lua'\nblocks = 4\n");
    makeHost();

    ASSERT_EQ("", run("target = {} loadLuaFileToObject('levels/level1.lua', target, '', true, true)"));
    EXPECT_EQ("3", eval("target.blocks"));

    ASSERT_EQ("", run("keyed = {} loadLuaFileToObject('levels/level1.lua', keyed, 'level')"));
    EXPECT_EQ("3", eval("keyed.level.blocks"));
    EXPECT_EQ("true", eval("keyed.level.gamelua == this"));
    EXPECT_EQ("true", eval("keyed.level.this == keyed.level"));
    EXPECT_EQ("true", eval("keyed.level._G ~= nil"));

    EXPECT_NE("", run("other = {} loadLuaFileToObject('levels/moved.lua', other, '', true, true)"))
        << "a filename that is not the file's own fails the check";
    EXPECT_EQ("4", eval("other.blocks")) << "the check runs after the load";
    EXPECT_NE("", run("keyed2 = {} loadLuaFileToObject('levels/level1.lua', keyed2, 'level', true, true)"))
        << "with a key the target's own filename is checked";

    const std::string typeError = run("loadLuaFileToObject('levels/level1.lua', {}, '', 'yes')");
    EXPECT_NE(std::string::npos, typeError.find("Excepted type BOOLEAN at stack position 4")) << typeError;
}

TEST_F(GameLuaFilesTest, CompileRunsTheGameLogicAndFailsLoudly)
{
    pack("common/gamelogic.lua", "updated = 0\n"
                                 "function updateValues() updated = updated + 1 end\n"
                                 "function where() _G.error('here') end\n");
    pack("common/broken.lua", "function updateValues( end\n");
    makeHost();

    host->compile("common/gamelogic.lua");
    EXPECT_TRUE(host->isScriptCompiled());
    EXPECT_EQ(1.f, host->getNumber("updated"));
    const std::string error = run("where()");
    EXPECT_NE(std::string::npos, error.find("common/gamelogic.lua")) << "chunk named by its path: " << error;

    makeHost();
    testsupport::LogCapture log;
    EXPECT_THROW(host->compile("common/broken.lua"), lang::Exception);
    EXPECT_FALSE(host->isScriptCompiled());
    EXPECT_TRUE(log.contains(1, "Unable to compile common/broken.lua")) << log.dump();
    EXPECT_TRUE(log.contains(1, "expected near 'end'")) << log.dump();
    EXPECT_THROW(host->compile("common/none.lua"), lang::Exception);
}

TEST_F(GameLuaFilesTest, CreateAssetsLoadsBlocksAndLimitsTheTracks)
{
    pack("scripts/blocks.lua", "wood = { strength = 3 }\n");
    makeHost();
    ASSERT_EQ("", run("function createStartUpAssets() _G.res.createAudioOutput(2, 16, 44100) made = true end"));
    host->createAssets();
    EXPECT_EQ("3", eval("this.blockTable.wood.strength"));
    EXPECT_EQ("true", eval("this.made"));

    audio::AudioOutput* output = res->getResources().getAudioOutput();
    ASSERT_NE(nullptr, output);
    ASSERT_TRUE(output->startOutput());
    const std::vector<short> silence(64, 0);
    lang::Ptr<audio::AudioClip> clip =
        new audio::AudioClip(silence.data(), static_cast<int>(silence.size() * sizeof(short)),
                             audio::AudioConfiguration{1, 16, 44100});
    const int limits[][2] = {{1, 4}, {2, 6}, {3, 3}, {4, 3}, {5, 3}};
    for (const auto& limit : limits) {
        SCOPED_TRACE(limit[0]);
        int played = 0;
        while (played < 20 && output->playClip(clip.ptr(), 1.f, true, limit[0]) >= 0)
            ++played;
        EXPECT_EQ(limit[1], played);
    }
    EXPECT_LE(0, output->playClip(clip.ptr(), 1.f, true, 6)) << "other tracks are not limited";
    output->stopClips();

    makeHost();
    res->getResources().releaseAudioOutput();
    ASSERT_EQ("", run("function createStartUpAssets() made = 'silent' end"));
    host->createAssets();
    EXPECT_EQ("silent", eval("this.made")) << "no audio output, no limits";
}

TEST_F(GameLuaFilesTest, SavedTablesComeBackAndOtherToolsReadThem)
{
    makeHost();
    ASSERT_EQ("", run("progress = { name = 'caf\\195\\169 \"1\"', done = true, off = false, score = 1234567,"
                      " nested = { deep = { 1, 2, 3 }, half = 0.5 }, [3] = 'number key', fn = _G.print }"
                      " saveLuaFile('progress.lua', 'progress', true)"));
    ASSERT_TRUE(testsupport::fileExists(appdata.file("progress.lua")));
    EXPECT_FALSE(testsupport::fileExists(appdata.file("progress.lua.tmp")));

    ASSERT_EQ("", run("loadTableFromFile('progress.lua', 'back')"));
    EXPECT_EQ("caf\xc3\xa9 \"1\"", eval("this.back.name"));
    EXPECT_EQ("true false", eval("_G.tostring(this.back.done) .. ' ' .. _G.tostring(this.back.off)"));
    EXPECT_EQ("1234567", eval("this.back.score"));
    EXPECT_EQ("3 0.5", eval("this.back.nested.deep[3] .. ' ' .. this.back.nested.half"));
    EXPECT_EQ("nil nil", eval("_G.tostring(this.back[3]) .. ' ' .. _G.tostring(this.back.fn)"));

    const std::string key = hex(getVariableKey());
    ASSERT_EQ(0, runCommand("openssl enc -d -aes-256-cbc -K " + key + " -iv 00000000000000000000000000000000 -in " +
                            appdata.file("progress.lua") + " -out " + plain.file("progress.lua")));
    std::string out;
    ASSERT_EQ(0, runCommand("lua5.1 -e 'dofile(\"" + plain.file("progress.lua") +
                                "\") io.write(name, \"|\", tostring(done), \"|\", score, \"|\", nested.deep[2])'",
                            &out));
    EXPECT_EQ("caf\xc3\xa9 \"1\"|true|1234567|2", out);
}

TEST_F(GameLuaFilesTest, SavedTablesKeepEveryByteAndNumber)
{
    makeHost();
    ASSERT_EQ("", run("progress = { text = 'a\\0b', keys = { ['a\\0x'] = 1, ['a\\0y'] = 2, a = 3 }, big = 2^31,"
                      " stamp = 1700000128, far = { [2^40] = 'k' } } saveLuaFile('progress.lua', 'progress', true)"));
    ASSERT_EQ("", run("loadTableFromFile('progress.lua', 'back')"));
    EXPECT_EQ("true", eval("this.back.text == 'a\\0b' and this.back.keys['a\\0x'] == 1 and"
                           " this.back.keys['a\\0y'] == 2 and this.back.keys.a == 3"));
    EXPECT_EQ("true", eval("this.back.big == 2^31 and this.back.stamp == 1700000128 and this.back.far[2^40] == 'k'"));

    // A table too deep to read back is refused, and the file it would replace stays.
    const std::vector<unsigned char> saved = readBytes(appdata.file("progress.lua"));
    const std::string error =
        run("local c = progress for i = 1, 200 do c.n = {} c = c.n end saveLuaFile('progress.lua', 'progress', true)");
    EXPECT_NE(std::string::npos, error.find("nested too deeply")) << error;
    EXPECT_EQ(saved, readBytes(appdata.file("progress.lua")));
    EXPECT_FALSE(testsupport::fileExists(appdata.file("progress.lua.tmp")));
    ASSERT_EQ("", run("loadTableFromFile('progress.lua', 'again')"));
    EXPECT_EQ("true", eval("this.again.big == 2^31 and this.again.n == nil"));
}

TEST_F(GameLuaFilesTest, PersistentTablesAtStartUp)
{
    makeHost();
    for (const char* name : {"highscores", "settings", "bi_data"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ("0", eval(std::string("#this.") + name + " + (_G.next(this." + name + ") and 1 or 0)"))
            << "a fresh folder gives an empty table";
    }
    ASSERT_EQ("", run("settings.volume = 0.25 saveLuaFile('settings.lua', 'settings', true)"));
    const std::vector<unsigned char> saved = readBytes(appdata.file("settings.lua"));

    // Damaged files of each kind: not blocks of the cipher, ciphertext of no Lua, plain text.
    struct Case
    {
        const char* what;
        std::vector<unsigned char> bytes;
    };
    const Case cases[] = {
        {"not whole blocks", std::vector<unsigned char>(saved.begin(), saved.end() - 1)},
        {"not Lua", encrypt(bytesOf("volume = = 3"), getVariableKey())},
        {"plain text", bytesOf("volume = 0.5\n")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        host.reset();
        writeBytes(appdata.file("highscores.lua"), c.bytes);
        writeBytes(appdata.file("bi_data.lua"), {});
        testsupport::LogCapture log;
        ASSERT_NO_THROW(makeHost()) << "the host starts";
        EXPECT_TRUE(log.contains(1, "highscores.lua")) << log.dump();
        EXPECT_EQ("nil", eval("_G.next(this.highscores)"));
        EXPECT_EQ("nil", eval("_G.next(this.bi_data)")) << "an empty file is an empty table";
        EXPECT_EQ("0.25", eval("this.settings.volume"));
        EXPECT_FALSE(testsupport::fileExists(appdata.file("highscores.lua")));
        EXPECT_EQ(c.bytes, readBytes(appdata.file("highscores.lua.damaged"))) << "kept for the player";
    }

    // A write that fails leaves the file it would have replaced.
    ASSERT_EQ(0, runCommand("mkdir " + appdata.file("settings.lua.tmp")));
    EXPECT_NE("", run("settings.volume = 0.75 saveLuaFile('settings.lua', 'settings', true)"));
    EXPECT_EQ(saved, readBytes(appdata.file("settings.lua")));
}

TEST_F(GameLuaFilesTest, ADamagedTableIsAnErrorToTheScript)
{
    makeHost();
    ASSERT_EQ("", run("loaded = { kept = 1 }"));
    struct Case
    {
        const char* what;
        std::vector<unsigned char> bytes;
        const char* result;  // of pcall, then what "loaded" holds
        const char* message; // found in the error
    };
    const Case cases[] = {
        {"not Lua", encrypt(bytesOf("volume = = 3"), getVariableKey()), "false 1", "Error while compiling Lua"},
        {"failing Lua", encrypt(bytesOf("volume = nothing.here"), getVariableKey()), "false 1", "attempt to index"},
        {"does not decrypt", bytesOf("volume = 0.5\n"), "true nil", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ("", run("loaded = { kept = 1 }"));
        writeBytes(appdata.file("save.lua"), c.bytes);
        testsupport::LogCapture log;
        ASSERT_EQ("", run("ok, message = _G.pcall(loadTableFromFile, 'save.lua', 'loaded')"));
        EXPECT_EQ(c.result, eval("_G.tostring(ok) .. ' ' .. _G.tostring(loaded.kept)"));
        if (*c.message) {
            const std::string found = std::string("_G.string.find(_G.tostring(message), '") + c.message + "', 1, true)";
            EXPECT_EQ("true", eval(found + " ~= nil")) << eval("message");
        }
        EXPECT_TRUE(log.contains(1, "save.lua")) << log.dump();
        EXPECT_FALSE(testsupport::fileExists(appdata.file("save.lua")));
        EXPECT_EQ(c.bytes, readBytes(appdata.file("save.lua.damaged"))) << "kept for the player";
    }
}

TEST_F(GameLuaFilesTest, PlainFilesGoToTheDataFolder)
{
    testsupport::TempDir data;
    os.dataPath = data.path();
    makeHost();
    ASSERT_EQ("", run("particleTable = { particles = { spark = { rate = 12 } } }"
                      " level = { title = 'one' } saveLuaFile('level.lua', 'level', false)"
                      " saveLuaFile('none.lua', 'nothing', false)"));
    ASSERT_EQ(0, runCommand("mkdir -p " + data.file("scripts/particles")));
    ASSERT_EQ("", run("saveParticleFile('spark')"));

    EXPECT_FALSE(testsupport::fileExists(appdata.file("level.lua")));
    EXPECT_FALSE(testsupport::fileExists(data.file("none.lua"))) << "a name that is no table saves nothing";
    std::string out;
    ASSERT_EQ(0, runCommand("lua5.1 -e 'dofile(\"" + data.file("level.lua") + "\") io.write(title)'", &out));
    EXPECT_EQ("one", out);
    out.clear();
    ASSERT_EQ(0, runCommand("lua5.1 -e 'dofile(\"" + data.file("scripts/particles/spark.lua") + "\") io.write(rate)'",
                            &out));
    EXPECT_EQ("12", out);
}

TEST_F(GameLuaFilesTest, NamesThatLeaveTheirFolderAreRefused)
{
    testsupport::TempDir data;
    os.dataPath = data.path() + "/inner";
    makeHost();
    ASSERT_EQ("", run("particleTable = { particles = { ['../../x'] = {} } } t = { a = 1 }"));
    const char* calls[] = {
        "saveLuaFile('../escaped.lua', 't', true)",
        "saveLuaFile('../escaped.lua', 't', false)",
        "saveLuaFile('/tmp/escaped.lua', 't', false)",
        "loadTableFromFile('a/../../escaped.lua', 't')",
        "saveParticleFile('../../x')",
    };
    for (const char* call : calls) {
        SCOPED_TRACE(call);
        const std::string error = run(call);
        EXPECT_NE(std::string::npos, error.find("Refused file name")) << error;
    }
    EXPECT_EQ("1", eval("this.t.a"));
    EXPECT_FALSE(testsupport::fileExists(data.file("escaped.lua")));
    EXPECT_FALSE(testsupport::fileExists(appdata.path() + "/../escaped.lua"));
    EXPECT_FALSE(testsupport::fileExists(data.path() + "/../x.lua"));
}

TEST_F(GameLuaFilesTest, JsonExportAndImport)
{
    makeHost();
    ASSERT_EQ("", run("data = { name = 'a\"b', list = { 1, 2.5, 'three' }, inner = { on = true } }"
                      " json = exportLuaTableAsJSON('data')"));
    writeText(plain.file("data.json"), host->getString("json"));
    std::string out;
    ASSERT_EQ(0, runCommand("python3 -c 'import json,sys; print(json.dumps(json.load(open(sys.argv[1])), "
                            "sort_keys=True))' " +
                                plain.file("data.json"),
                            &out));
    EXPECT_EQ("{\"inner\": {\"on\": true}, \"list\": [1, 2.5, \"three\"], \"name\": \"a\\\"b\"}\n", out);

    ASSERT_EQ("", run("into = { kept = 1 } importJSONToLuaTable('{\"score\": 12, \"stars\": [3, 2]}', 'into')"));
    EXPECT_EQ("12 2 1", eval("this.into.score .. ' ' .. this.into.stars[2] .. ' ' .. this.into.kept"));

    testsupport::LogCapture log;
    ASSERT_EQ("", run("number = 3 bad = exportLuaTableAsJSON('number')"));
    EXPECT_EQ("", host->getString("bad"));
    EXPECT_TRUE(log.contains(1, "AN EXCEPTION WAS THROWN")) << log.dump();
    EXPECT_NE("", run("importJSONToLuaTable('{}', 'number')")) << "a non-table is a type error";
}

TEST_F(GameLuaFilesTest, StubsAndTheCloudWithoutItsService)
{
    makeHost();
    EXPECT_EQ("table nil", eval("_G.type(getDirectoryFileList('/')) .. ' ' .. _G.tostring(_G.next(getDirectoryFileList('x')))"));
    ASSERT_EQ("", run("t = {}"));
    EXPECT_EQ("false", eval("saveCloudSettings('t')"));
    EXPECT_EQ("false", eval("loadCloudSettings()"));
    EXPECT_NE("", run("saveCloudSettings('absent')"));
}

// No configured secret ever reaches the log, whatever the host does with them.
TEST_F(GameLuaFilesTest, NoSecretInTheLog)
{
    testsupport::LogCapture log;
    pack("common/broken.lua", "x = = 1");
    writeBytes(appdata.file("highscores.lua"), bytesOf("garbage"));
    makeHost();
    run("t = { a = 1 } saveLuaFile('t.lua', 't', true) loadTableFromFile('t.lua', 'u') loadLuaFile('none.lua', 'v')");
    EXPECT_THROW(host->compile("common/broken.lua"), lang::Exception);
    host.reset();
    ASSERT_GT(log.size(), 0u);

    char secret[20];
    const std::string secrets[] = {hex(getStaticKey()), hex(getVariableKey()), setCloudKey(secret),
                                   getAndroidFlurryKey(), getAndroidPremiumFlurryKey()};
    for (const auto& line : log.lines())
        for (const std::string& value : secrets) {
            std::string lowered = line.message;
            for (char& c : lowered)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            EXPECT_EQ(std::string::npos, line.message.find(value)) << line.message;
            EXPECT_EQ(std::string::npos, lowered.find(value)) << line.message;
        }
}

} // namespace
