// The script host's files: bundle files packed by the packer, loaded into the host's
// table; persistent tables saved, read back and checked with openssl, lua5.1 and python3.
#include "core/GameLua.h"
#include "HostFixture.h"
#include "files/KeyProviders.h"

#include "audio/AudioClip.h"
#include "audio/AudioOutput.h"
#include "game/Resources.h"
#include "lang/Exception.h"
#include "lua/LuaException.h"
#include "support/Files.h"
#include "support/LogCapture.h"
#include "support/SevenZipWriter.h"
#include "support/TempDir.h"
#include "util/AES.h"

#include <gtest/gtest.h>

#include <cctype>
#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <string>
#include <vector>

namespace {

using testsupport::readBytes;
using testsupport::readText;
using testsupport::runCommand;
using testsupport::writeBytes;
using testsupport::writeText;

// Two lower-case digits a byte, the high half first: 0xAF gives "af". The openssl command line
// takes keys in this form, and the search for secrets in the log depends on the lower case.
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

// Makes the ciphertext for planted files. With PAD_MODE_NOPAD the caller has to pass whole blocks
// of 16 bytes; the calls below use it to write padding that a correct writer would not produce.
std::vector<unsigned char> encrypt(const std::vector<unsigned char>& plain, const std::vector<unsigned char>& key,
                                   util::AES::PadMode mode = util::AES::PAD_MODE_PKCS7)
{
    util::AES aes(key, util::AES::KEY_LENGTH_BITS_AUTO, mode);
    std::vector<unsigned char> out;
    aes.encrypt(plain, out);
    return out;
}

// Copies by length and adds no terminator, so the encrypted content is exactly the text.
std::vector<unsigned char> bytesOf(const std::string& text)
{
    return std::vector<unsigned char>(text.begin(), text.end());
}

// Base of the file tests. No host is made during set-up, because the files a test packs or plants
// have to exist before the host starts. Each test calls makeHost when its files are ready.
class GameLuaFilesTest : public hosttest::HostFixture
{
protected:
    GameLuaFilesTest()
    {
        options.width = options.height = 32;
        options.host = false;
        options.script = "function calculatePlaytime() end";
        // createAssets looks for blocks.lua under this folder, which is where the test for it
        // packs the file.
        config.scriptPath = "scripts";
    }
};

TEST_F(GameLuaFilesTest, LoadLuaFileFillsTheTableOrAFreshMember)
{
    // Two files that both set limit, and only the first has starTable. That makes it visible
    // whether a second load adds to a member or replaces it.
    pack("scripts/stars.lua", "starTable = { 10, 20, 30 }\nlimit = 5\n");
    pack("scripts/other.lua", "limit = 7\n");
    makeHost();

    // An empty name puts the file's globals straight into the host's table, so they can be read
    // with or without "this".
    ASSERT_EQ("", run("loadLuaFile('scripts/stars.lua', '')"));
    EXPECT_EQ("5", eval("limit"));
    EXPECT_EQ("20", eval("this.starTable[2]"));

    // With a name the globals go into a new member table and the host's own limit and starTable
    // are not touched.
    ASSERT_EQ("", run("loadLuaFile('scripts/stars.lua', 'stars')"));
    EXPECT_EQ("30", eval("this.stars.starTable[3]"));
    ASSERT_EQ("", run("loadLuaFile('scripts/other.lua', 'stars')"));
    EXPECT_EQ("7", eval("this.stars.limit"));
    EXPECT_EQ("nil", eval("this.stars.starTable")) << "a second load under the name gives a fresh table";
}

TEST_F(GameLuaFilesTest, FailedLoadsAreLoggedAndLeaveTheDestination)
{
    pack("scripts/good.lua", "x = 1\n");
    // The bytes of a correctly packed file, the starting point for the damaged one below.
    const std::vector<unsigned char> good = readBytes(bundle.file("scripts/good.lua"));
    // After the first line there are only dashes, which Lua reads as a comment. The text itself is
    // valid, so these rows can fail only because of their packing.
    writeText(plain.file("c.lua"), "y = 2\n" + std::string(3000, '-'));
    ASSERT_EQ(0, runCommand("cd " + plain.path() + " && 7z a -t7z -bd -y c.7z c.lua >/dev/null"));
    const std::vector<unsigned char> archive = readBytes(plain.file("c.7z"));

    // One byte short of whole cipher blocks, so decryption cannot even begin.
    std::vector<unsigned char> notBlocks = good;
    notBlocks.pop_back();
    struct Case
    {
        const char* name;
        std::vector<unsigned char> bytes;
    };
    // The rows fail at successive stages. Bad padding: the last byte is 0x20, a count of 32, more
    // than a block of 16 can hold. Wrong key: a good archive under another key. Cut: the first 60
    // bytes of the archive under the right key, so decryption works and unpacking fails.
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
    // The missing file has a row without bytes and is deliberately not written.
    for (const Case& c : cases)
        if (std::string(c.name) != "missing.lua")
            writeBytes(bundle.file(std::string("scripts/") + c.name), c.bytes);
    // The last stage: this one decrypts and unpacks, and fails only when it is compiled.
    pack("scripts/syntax.lua", "x = = 1\n");
    makeHost();
    // Old values at both destinations, so that a load which clears or creates its table before
    // failing would be noticed.
    ASSERT_EQ("", run("target = { kept = 'old' } this.t = 'old'"));

    std::vector<std::string> names;
    for (const Case& c : cases)
        names.push_back(c.name);
    names.push_back("syntax.lua");
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const std::string path = "scripts/" + name;
        testsupport::LogCapture log;
        // The script sees no Lua error. A failed load is only logged, and the code after it goes
        // on.
        ASSERT_EQ("", run("loadLuaFile('" + path + "', 't')"));
        EXPECT_TRUE(log.contains(1, "Unable to load lua file " + path)) << log.dump();
        EXPECT_EQ("old", eval("this.t"));

        log.clear();
        ASSERT_EQ("", run("loadLuaFileToObject('" + path + "', target, 'k')"));
        EXPECT_TRUE(log.contains(1, "Unable to load lua file " + path)) << log.dump();
        log.clear();
        // The fourth argument, false, silences the message, and the fifth asks for the file-name
        // check. That check would raise an error on a target without a filename, so the empty
        // result shows it was not reached.
        ASSERT_EQ("", run("loadLuaFileToObject('" + path + "', target, 'k', false, true)"))
            << "a failed load skips the file-name check";
        EXPECT_EQ(0u, log.size()) << log.dump();
        // Not even an empty member is left behind under the key.
        EXPECT_EQ("nil", eval("target.k"));
        EXPECT_EQ("old", eval("target.kept"));
    }
}

TEST_F(GameLuaFilesTest, LoadLuaFileToObjectFillsTheTargetAndChecksTheName)
{
    pack("levels/level1.lua", "filename = 'level1.lua'\nblocks = 3\n");
    pack("levels/moved.lua", "filename = 'level1.lua'\nblocks = 4\n");
    makeHost();

    // With an empty key the globals land in the target itself, where the check finds filename
    // equal to the file's own name, level1.lua.
    ASSERT_EQ("", run("target = {} loadLuaFileToObject('levels/level1.lua', target, '', true, true)"));
    EXPECT_EQ("3", eval("target.blocks"));

    ASSERT_EQ("", run("keyed = {} loadLuaFileToObject('levels/level1.lua', keyed, 'level')"));
    EXPECT_EQ("3", eval("keyed.level.blocks"));
    // A keyed member gets three links: gamelua to the host's table, this to itself and _G to the
    // globals. The files that load themselves further down reach the host through gamelua.
    EXPECT_EQ("true", eval("keyed.level.gamelua == this"));
    EXPECT_EQ("true", eval("keyed.level.this == keyed.level"));
    EXPECT_EQ("true", eval("keyed.level._G ~= nil"));

    // The moved file still says level1.lua. The error comes too late to undo anything, so a caller
    // must expect the target to be filled even when the call fails.
    EXPECT_NE("", run("other = {} loadLuaFileToObject('levels/moved.lua', other, '', true, true)"))
        << "a filename that is not the file's own fails the check";
    EXPECT_EQ("4", eval("other.blocks")) << "the check runs after the load";
    // The loaded filename sits in keyed2.level, but the check reads keyed2.filename, which is nil.
    EXPECT_NE("", run("keyed2 = {} loadLuaFileToObject('levels/level1.lua', keyed2, 'level', true, true)"))
        << "with a key the target's own filename is checked";

    // An optional argument is still type-checked when it is given.
    const std::string typeError = run("loadLuaFileToObject('levels/level1.lua', {}, '', 'yes')");
    EXPECT_NE(std::string::npos, typeError.find("Excepted type BOOLEAN at stack position 4")) << typeError;
}

// Loads inside loads: a file that loads itself, twice at every level, ends at the
// depth, where a load raises a Lua error; a script that loads itself into the host
// stops there.
TEST_F(GameLuaFilesTest, LoadsInsideLoadsEnd)
{
    // Each run counts itself and then loads itself twice. The second load is reached only because
    // a failed load inside does not raise an error in the file around it, except at the limit.
    pack("scripts/self.lua", "gamelua.loads = gamelua.loads + 1\n"
                             "gamelua.loadLuaFileToObject('scripts/self.lua', this, 'k')\n"
                             "gamelua.loadLuaFileToObject('scripts/self.lua', this, 'k')\n");
    // Catches the limit's error with pcall and hands it to the host's table, because a keyed
    // file's own globals stay in its member.
    pack("scripts/deep.lua", "gamelua.depth = gamelua.depth + 1\n"
                             "local ok, e = _G.pcall(gamelua.loadLuaFileToObject, 'scripts/deep.lua', this, 'k')\n"
                             "if not ok then gamelua.error = e end\n");
    pack("scripts/again.lua", "count = count + 1 loadLuaFile('scripts/again.lua', '')\n");
    makeHost();

    testsupport::LogCapture log;
    ASSERT_EQ("", run("loads = 0 t = {} loadLuaFileToObject('scripts/self.lua', t, 'k')"));
    // Level 1 runs once, level 2 twice and so on up to 128 runs at level 8: 1 + 2 + 4 + ... + 128
    // = 255.
    EXPECT_EQ("255", eval("loads")) << "two loads at each of the levels above the eighth";

    ASSERT_EQ("", run("depth = 0 error = nil t = {} loadLuaFileToObject('scripts/deep.lua', t, 'k')"));
    // A single chain: eight files are open at once, and the ninth load is the one refused.
    EXPECT_EQ("8", eval("depth"));
    EXPECT_NE(std::string::npos, eval("error").find("loadLuaFileToObject: files loaded inside each other more than 8 deep"))
        << eval("error");

    // The same limit holds for loadLuaFile. Here the file writes into the host's own table, so
    // count needs no gamelua in front.
    ASSERT_EQ("", run("count = 0 loadLuaFile('scripts/again.lua', '')"));
    EXPECT_EQ("8", eval("count"));
    // Loads outside each other are not limited.
    ASSERT_EQ("", run("for i = 1, 20 do depth = 0 loadLuaFileToObject('scripts/deep.lua', {}, 'k') end"));
}

TEST_F(GameLuaFilesTest, CompileRunsTheGameLogicAndFailsLoudly)
{
    // The file resets updated to 0 when it runs, so the 1 found after compile must come from one
    // call of updateValues by the host.
    pack("common/gamelogic.lua", "updated = 0\n"
                                 "function updateValues() updated = updated + 1 end\n"
                                 "function where() _G.error('here') end\n");
    pack("common/broken.lua", "function updateValues( end\n");
    makeHost();

    host->compile("common/gamelogic.lua");
    EXPECT_TRUE(host->isScriptCompiled());
    EXPECT_EQ(1.f, host->getNumber("updated"));
    // The error text carries the chunk's name, which is how a script author finds the file. It
    // must be the bundle path.
    const std::string error = run("where()");
    EXPECT_NE(std::string::npos, error.find("common/gamelogic.lua")) << "chunk named by its path: " << error;

    // A fresh host, so that isScriptCompiled cannot still be true from the good file.
    makeHost();
    testsupport::LogCapture log;
    // Unlike loadLuaFile, which logs and goes on, compile throws: without its game logic the game
    // cannot run. The reason is in the log as well.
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
    // The audio output does not exist until the script makes it in this function. createAssets
    // therefore has to call it before it can set any track limits.
    ASSERT_EQ("", run("function createStartUpAssets() _G.res.createAudioOutput(2, 16, 44100) made = true end"));
    host->createAssets();
    EXPECT_EQ("3", eval("this.blockTable.wood.strength"));
    EXPECT_EQ("true", eval("this.made"));

    // The raw pointer is only borrowed from the resources, which can release the output, as the
    // second half of this test does.
    audio::AudioOutput* output = res->getResources().getAudioOutput();
    ASSERT_NE(nullptr, output);
    ASSERT_TRUE(output->startOutput());
    const std::vector<short> silence(64, 0);
    lang::Ptr<audio::AudioClip> clip =
        new audio::AudioClip(silence.data(), static_cast<int>(silence.size() * sizeof(short)),
                             audio::AudioConfiguration{1, 16, 44100});
    // Pairs of a track and the number of clips it accepts at once.
    const int limits[][2] = {{1, 4}, {2, 6}, {3, 3}, {4, 3}, {5, 3}};
    for (const auto& limit : limits) {
        SCOPED_TRACE(limit[0]);
        int played = 0;
        // A negative result means the track refused the clip. The cap of 20 ends the loop for a
        // track that has no limit, and the comparison then fails with 20.
        while (played < 20 && output->playClip(clip.ptr(), 1.f, true, limit[0]) >= 0)
            ++played;
        EXPECT_EQ(limit[1], played);
    }
    EXPECT_LE(0, output->playClip(clip.ptr(), 1.f, true, 6)) << "other tracks are not limited";
    output->stopClips();

    makeHost();
    // With no output there is nothing to limit. createAssets must notice this and still run the
    // script's function.
    res->getResources().releaseAudioOutput();
    ASSERT_EQ("", run("function createStartUpAssets() made = 'silent' end"));
    host->createAssets();
    EXPECT_EQ("silent", eval("this.made")) << "no audio output, no limits";
}

TEST_F(GameLuaFilesTest, SavedTablesComeBackAndOtherToolsReadThem)
{
    makeHost();
    // The value mixes what a text format easily gets wrong: bytes outside ASCII (195, 169 are the
    // UTF-8 form of an accented e), quotes, a false that must not turn into nil, and nested
    // tables. The number key at the top level and the function cannot be written and are dropped.
    ASSERT_EQ("", run("progress = { name = 'caf\\195\\169 \"1\"', done = true, off = false, score = 1234567,"
                      " nested = { deep = { 1, 2, 3 }, half = 0.5 }, [3] = 'number key', fn = _G.print }"
                      " saveLuaFile('progress.lua', 'progress', true)"));
    ASSERT_TRUE(testsupport::fileExists(appdata.file("progress.lua")));
    // No temporary file may remain beside the saved one.
    EXPECT_FALSE(testsupport::fileExists(appdata.file("progress.lua.tmp")));

    ASSERT_EQ("", run("loadTableFromFile('progress.lua', 'back')"));
    EXPECT_EQ("caf\xc3\xa9 \"1\"", eval("this.back.name"));
    // Both go through tostring, so that a false that was lost and came back as nil would show.
    EXPECT_EQ("true false", eval("_G.tostring(this.back.done) .. ' ' .. _G.tostring(this.back.off)"));
    EXPECT_EQ("1234567", eval("this.back.score"));
    EXPECT_EQ("3 0.5", eval("this.back.nested.deep[3] .. ' ' .. this.back.nested.half"));
    EXPECT_EQ("nil nil", eval("_G.tostring(this.back[3]) .. ' ' .. _G.tostring(this.back.fn)"));

    // An independent reader: the saved file has to be plain AES-256 in CBC mode with a zero
    // initial vector and standard padding, or openssl refuses it.
    const std::string key = hex(getVariableKey());
    ASSERT_EQ(0, runCommand("openssl enc -d -aes-256-cbc -K " + key + " -iv 00000000000000000000000000000000 -in " +
                            appdata.file("progress.lua") + " -out " + plain.file("progress.lua")));
    std::string out;
    // Top-level entries are written as assignments to globals, so a stock Lua interpreter can run
    // the decrypted text and use the names directly.
    ASSERT_EQ(0, runCommand("lua5.1 -e 'dofile(\"" + plain.file("progress.lua") +
                                "\") io.write(name, \"|\", tostring(done), \"|\", score, \"|\", nested.deep[2])'",
                            &out));
    EXPECT_EQ("caf\xc3\xa9 \"1\"|true|1234567|2", out);
}

TEST_F(GameLuaFilesTest, SavedTablesKeepEveryByteAndNumber)
{
    makeHost();
    // The two keys differ only after a zero byte, so code that treats them as C strings would
    // merge them. 2^31 is one past the largest signed 32-bit number, 1700000128 needs all ten
    // digits in the text, and 2^40 shows that number keys inside a nested table are kept, unlike
    // those at the top level.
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
    // The load finds the earlier content: the big number is there and the chain under n is not.
    EXPECT_EQ("true", eval("this.again.big == 2^31 and this.again.n == nil"));
}

// Every saved table reads back whole: shapes that reach what Lua compiles in one
// function, and zeros of both signs side by side.
TEST_F(GameLuaFilesTest, SavedTablesAtTheCompilersLimitsReadBack)
{
    makeHost();
    // Compares two values deeply. Dividing 1 by a zero gives plus or minus infinity, which
    // separates 0 from -0, although == calls them equal. The second loop catches keys that only b
    // has.
    ASSERT_EQ("", run("function same(a, b)"
                      "  if _G.type(a) ~= 'table' or _G.type(b) ~= 'table' then"
                      "    return a == b and (a ~= 0 or 1 / a == 1 / b) end"
                      "  for k, v in _G.pairs(a) do if not same(v, b[k]) then return false end end"
                      "  for k in _G.pairs(b) do if a[k] == nil then return false end end"
                      "  return true end"));
    // Lua 5.1 gives one function at most 250 registers and 2^18 constants. Nested constructors
    // hold their pending items in registers, so 100 levels of six would need about 600, and 270000
    // distinct numbers are more than the 262144 constants. Zeros of both signs are equal as table
    // keys, so constants looked up by value can be mixed up.
    const struct
    {
        const char* what;
        const char* setup;
    } cases[] = {
        {"lists 100 deep, six items a level",
         "t = {a = {}} local c = t.a for d = 1, 99 do for i = 1, 5 do c[i] = d * 10 + i end c[6] = {} c = c[6] end"},
        {"270000 distinct numbers", "t = {l = {}} for i = 1, 270000 do t.l[i] = i + 0.5 end"},
        {"zeros of both signs", "local z = 0 z = -z t = {a = 0, b = z, l = {0, z, z, 0}, m = {x = z, y = 0}}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Clearing back matters: if the load did nothing, the table of the row before would
        // otherwise be compared.
        ASSERT_EQ("", run(c.setup + std::string(" back = nil")));
        EXPECT_EQ("", run("saveLuaFile('t.lua', 't', true) loadTableFromFile('t.lua', 'back')"));
        EXPECT_EQ("true", eval("same(t, back)"));
    }
}

TEST_F(GameLuaFilesTest, PersistentTablesAtStartUp)
{
    makeHost();
    for (const char* name : {"highscores", "settings", "bi_data"}) {
        SCOPED_TRACE(name);
        // Gives "0" only for a table with neither a list part nor any key. A missing table would
        // raise an error here.
        EXPECT_EQ("0", eval(std::string("#this.") + name + " + (_G.next(this." + name + ") and 1 or 0)"))
            << "a fresh folder gives an empty table";
    }
    ASSERT_EQ("", run("settings.volume = 0.25 saveLuaFile('settings.lua', 'settings', true)"));
    // A correctly encrypted file to cut one byte from. It also serves at the end as the content
    // that a failed save must leave.
    const std::vector<unsigned char> saved = readBytes(appdata.file("settings.lua"));

    // Damaged files of each kind: not blocks of the cipher, ciphertext of no Lua, plain text.
    struct Case
    {
        const char* what;
        std::vector<unsigned char> bytes;
    };
    // The kinds fail at different steps. A missing byte and the 13 bytes of plain text are not
    // whole blocks of 16, and the second row decrypts correctly but does not compile.
    const Case cases[] = {
        {"not whole blocks", std::vector<unsigned char>(saved.begin(), saved.end() - 1)},
        {"not Lua", encrypt(bytesOf("volume = = 3"), getVariableKey())},
        {"plain text", bytesOf("volume = 0.5\n")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The old host has to go before the files are planted, so that it is the new one's
        // start-up that reads them.
        host.reset();
        writeBytes(appdata.file("highscores.lua"), c.bytes);
        writeBytes(appdata.file("bi_data.lua"), {});
        testsupport::LogCapture log;
        ASSERT_NO_THROW(makeHost()) << "the host starts";
        EXPECT_TRUE(log.contains(1, "highscores.lua")) << log.dump();
        EXPECT_EQ("nil", eval("_G.next(this.highscores)"));
        EXPECT_EQ("nil", eval("_G.next(this.bi_data)")) << "an empty file is an empty table";
        // One damaged table must not take the others with it: settings come back as saved.
        EXPECT_EQ("0.25", eval("this.settings.volume"));
        // The damaged file is moved away and not copied, so the next save under this name starts
        // clean.
        EXPECT_FALSE(testsupport::fileExists(appdata.file("highscores.lua")));
        EXPECT_EQ(c.bytes, readBytes(appdata.file("highscores.lua.damaged"))) << "kept for the player";
        // Removed so that the next row finds the plain .damaged name free. Otherwise its copy
        // would get a numbered name.
        ASSERT_EQ(0, runCommand("rm " + appdata.file("highscores.lua.damaged")));
    }

    // A save that fails leaves the file it would have replaced (writes that fail half
    // way: SavesLoseNothing).
    EXPECT_NE("", run("settings.volume = 0.75 settings.me = settings saveLuaFile('settings.lua', 'settings', true)"));
    EXPECT_EQ(saved, readBytes(appdata.file("settings.lua")));
}

// Saves keep the old file until the new one is whole, in both forms, and touch no
// other file: not the game's own files whose names end the way temporary files did,
// not a stale temporary file that links out of the folder.
TEST_F(GameLuaFilesTest, SavesLoseNothing)
{
    // Unencrypted saves go to the data folder and encrypted ones to the application's folder. Both
    // are used here, so the loop can test each form in its own place.
    testsupport::TempDir data;
    os.dataPath = data.path();
    makeHost();
    // 2000 entries of well over ten bytes each, far more than the 4096 bytes that the child
    // process may write.
    ASSERT_EQ("", run("big = {} for i = 1, 2000 do big['k' .. i] = 'value ' .. i end old = {kept = true}"));

    // A write that fails half way, at a file-size limit in a child process.
    for (const bool encrypted : {true, false}) {
        SCOPED_TRACE(encrypted ? "encrypted" : "plain");
        const std::string folder = encrypted ? appdata.path() : data.path();
        const std::string flag = encrypted ? "true" : "false";
        ASSERT_EQ("", run("saveLuaFile('level.lua', 'old', " + flag + ")"));
        const std::vector<unsigned char> saved = readBytes(folder + "/level.lua");
        // The size limit is set in a child, because it holds for the whole process and would break
        // every later write of the test program.
        const pid_t pid = fork();
        if (pid == 0) {
            // The default action for this signal ends the process. Ignored, it lets the write fail
            // with an error, which is the path to be tested here.
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit = {4096, 4096};
            setrlimit(RLIMIT_FSIZE, &limit);
            // The exit status carries the result: 0 when the save reported an error, 1 when it
            // claimed success. _exit leaves without running destructors or exit handlers, so the
            // child does not remove the temporary folders that the parent still uses.
            _exit(run("saveLuaFile('level.lua', 'big', " + flag + ")").empty() ? 1 : 0);
        }
        int status = -1;
        ASSERT_EQ(pid, waitpid(pid, &status, 0));
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the save reports its failure";
        EXPECT_EQ(saved, readBytes(folder + "/level.lua")) << "the old file is whole";
        // Counts every name that begins with "level". Only the old file may match, so the
        // abandoned temporary file must be gone too.
        EXPECT_EQ(0, runCommand("test $(ls -A " + folder + " | grep -c '^level') = 1")) << "nothing left beside it";
    }

    // Names that the temporary file once had.
    ASSERT_EQ(0, runCommand("ln -s " + plain.file("outside") + " " + appdata.file("save.lua.tmp")));
    writeText(plain.file("outside"), "outside");
    // Saving 'level' after 'level.tmp' is the point: a temporary file named by adding .tmp would
    // replace the game's own file.
    ASSERT_EQ("", run("saveLuaFile('level.tmp', 'old', true) saveLuaFile('level', 'big', true)"
                      " saveLuaFile('save.lua', 'big', true)"));
    ASSERT_EQ("", run("loadTableFromFile('level.tmp', 'a') loadTableFromFile('save.lua', 'b')"));
    EXPECT_EQ("true", eval("this.a.kept")) << "the game's file level.tmp";
    EXPECT_EQ("value 7", eval("this.b.k7"));
    EXPECT_EQ("outside", readText(plain.file("outside")));
    // The link must still be there as a link, and the saved file must be a regular one. Renaming
    // the link into place would fail the second test.
    EXPECT_EQ(0, runCommand("test -L " + appdata.file("save.lua.tmp") + " && test ! -L " + appdata.file("save.lua")));
    ASSERT_EQ("", run("saveLuaFile('plain.tmp', 'old', false) saveLuaFile('plain', 'big', false)"));
    // The same pair in the data folder, read by a stock interpreter because these files are not
    // encrypted.
    EXPECT_EQ(0, runCommand("lua5.1 -e 'dofile(\"" + data.file("plain.tmp") + "\") assert(kept)'"));
}

// Only a regular file is read: a FIFO in place of a saved table is an error at once.
TEST_F(GameLuaFilesTest, AFifoInPlaceOfASavedTableIsAnError)
{
    makeHost();
    // Opening a FIFO for reading normally waits until someone writes to it. A load that did not
    // check the file type would hang here for good.
    ASSERT_EQ(0, runCommand("mkfifo " + appdata.file("fifo.lua")));
    const std::string error = run("loadTableFromFile('fifo.lua', 't')");
    EXPECT_NE(std::string::npos, error.find("Failed to open " + appdata.file("fifo.lua"))) << error;
}

// A saved file cut short never loads as a smaller whole table: every pad byte is
// checked, and a text that begins with the start marker must end with the end marker.
// Files of earlier versions, without the markers, load as before.
TEST_F(GameLuaFilesTest, ACutFileNeverLoadsAsWhole)
{
    makeHost();
    // Lines of ten bytes: where a cut ends a line on a block's end, the last byte
    // (a line feed) passes for a count of ten pad bytes, which take one whole line.
    ASSERT_EQ("", run("t = {} for i = 10, 49 do t['k' .. i] = 100 + i end saveLuaFile('t.lua', 't', true)"));
    // k10 to k49 with the values 110 to 149 give 40 lines such as "k10 = 110" and a line feed, ten
    // bytes each, about 400 bytes in all.
    const std::vector<unsigned char> whole = readBytes(appdata.file("t.lua"));
    ASSERT_GT(whole.size(), 64u);
    int loaded = 0;
    // Cuts at every block boundary. In CBC mode a whole number of leading blocks decrypts to the
    // true beginning of the text, so only the padding and the markers can give the cut away.
    for (size_t size = 16; size < whole.size(); size += 16) {
        SCOPED_TRACE(size);
        writeBytes(appdata.file("cut.lua"), std::vector<unsigned char>(whole.begin(), whole.begin() + size));
        // Through pcall, because a cut file may either raise an error or come back as an empty
        // table. Both are acceptable, and a filled table is not.
        ASSERT_EQ("", run("back = nil ok = _G.pcall(loadTableFromFile, 'cut.lua', 'back')"));
        if (eval("back and _G.next(back) ~= nil") == "true")
            ++loaded;
        EXPECT_FALSE(testsupport::fileExists(appdata.file("cut.lua")));
        EXPECT_TRUE(testsupport::fileExists(appdata.file("cut.lua.damaged"))) << "kept for the player";
    }
    EXPECT_EQ(0, loaded) << "cut files that loaded as a whole table";

    std::vector<unsigned char> plainText;
    // Decrypted here with the same key, so that the marker lines can be taken from a real file and
    // not spelled out in the test.
    util::AES(getVariableKey(), util::AES::KEY_LENGTH_BITS_AUTO, util::AES::PAD_MODE_PKCS7).decrypt(whole, plainText);
    const std::string text(plainText.begin(), plainText.end());
    const size_t firstLine = text.find('\n') + 1;
    // The text ends with a line feed. Starting the search one character before it finds the end of
    // the line before, so this is where the last line begins.
    const size_t lastLine = text.rfind('\n', text.size() - 2) + 1;
    // Both markers are Lua comments. That is why a text with them still runs in any Lua, and why a
    // text without them means the same.
    ASSERT_EQ(0u, text.rfind("--", 0)) << text;
    ASSERT_EQ(0, text.compare(lastLine, 2, "--")) << text;
    const std::string old = "a = 1\nb = 'x'\n";
    // The result is the text form of a, b and k49. Old text sets a and b only, and the whole text
    // only k49 = 100 + 49. Just the start marker creates an obligation: an end marker on its own
    // is ignored.
    const struct
    {
        const char* what;
        std::string text;
        const char* result; // of the expression below, or "damaged"
    } texts[] = {
        {"an earlier version's text", old, "1 x nil"},
        {"the whole text", text, "nil nil 149"},
        {"the start marker without the end", text.substr(0, firstLine) + old, "damaged"},
        {"the end marker without the start", old + text.substr(lastLine), "1 x nil"},
    };
    for (const auto& c : texts) {
        SCOPED_TRACE(c.what);
        writeBytes(appdata.file("m.lua"), encrypt(bytesOf(c.text), getVariableKey()));
        ASSERT_EQ("", run("loadTableFromFile('m.lua', 'm')"));
        if (testsupport::fileExists(appdata.file("m.lua.damaged"))) {
            // A copy kept aside is right only for the row that expects it. For every other row
            // this comparison fails.
            EXPECT_STREQ(c.result, "damaged");
            EXPECT_EQ("nil", eval("_G.next(this.m)"));
            // Cleared so that the test for the copy is not answered by a file from the row before.
            ASSERT_EQ(0, runCommand("rm " + appdata.file("m.lua.damaged")));
        } else {
            EXPECT_EQ(c.result, eval("_G.tostring(this.m.a) .. ' ' .. _G.tostring(this.m.b) .. ' ' .."
                                     " _G.tostring(this.m.k49)"));
        }
    }

    // Pad bytes that are not all the pad count.
    std::vector<unsigned char> badPad = bytesOf("a = 1\n");
    // "a = 1" and its line feed are 6 bytes, so filling up to 16 with the value 10 gives exactly
    // the ten pad bytes of correct padding.
    badPad.resize(16, 10);
    badPad[15] = 10;
    // One wrong byte in the middle of the padding. The last byte still says 10, so a reader that
    // trusts the count alone would accept the text and set a = 1.
    badPad[8] = 9;
    writeBytes(appdata.file("p.lua"), encrypt(badPad, getVariableKey(), util::AES::PAD_MODE_NOPAD));
    ASSERT_EQ("", run("loadTableFromFile('p.lua', 'p')"));
    EXPECT_EQ("nil", eval("_G.next(this.p)"));
    EXPECT_TRUE(testsupport::fileExists(appdata.file("p.lua.damaged")));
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
    // Content that decrypts but does not compile or run raises an error and leaves the old table.
    // Content that does not decrypt raises none, and the table is replaced by an empty one, so
    // kept reads nil.
    const Case cases[] = {
        {"not Lua", encrypt(bytesOf("volume = = 3"), getVariableKey()), "false 1", "Error while compiling Lua"},
        {"failing Lua", encrypt(bytesOf("volume = nothing.here"), getVariableKey()), "false 1", "attempt to index"},
        {"does not decrypt", bytesOf("volume = 0.5\n"), "true nil", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Renewed for every row, because a row can replace the table.
        ASSERT_EQ("", run("loaded = { kept = 1 }"));
        writeBytes(appdata.file("save.lua"), c.bytes);
        testsupport::LogCapture log;
        ASSERT_EQ("", run("ok, message = _G.pcall(loadTableFromFile, 'save.lua', 'loaded')"));
        EXPECT_EQ(c.result, eval("_G.tostring(ok) .. ' ' .. _G.tostring(loaded.kept)"));
        if (*c.message) {
            // The last argument, true, makes string.find search for plain text, so characters with
            // a meaning in Lua patterns do no harm.
            const std::string found = std::string("_G.string.find(_G.tostring(message), '") + c.message + "', 1, true)";
            EXPECT_EQ("true", eval(found + " ~= nil")) << eval("message");
        }
        EXPECT_TRUE(log.contains(1, "save.lua")) << log.dump();
        EXPECT_FALSE(testsupport::fileExists(appdata.file("save.lua")));
        EXPECT_EQ(c.bytes, readBytes(appdata.file("save.lua.damaged"))) << "kept for the player";
        // Gives the next row the unnumbered .damaged name again.
        ASSERT_EQ(0, runCommand("rm " + appdata.file("save.lua.damaged")));
    }
}

TEST_F(GameLuaFilesTest, PlainFilesGoToTheDataFolder)
{
    // A folder apart from the application's own, so it can be seen which of the two a save went
    // to.
    testsupport::TempDir data;
    os.dataPath = data.path();
    makeHost();
    // The last argument, false, asks for plain text. The third save names something that is not a
    // table; it passes without an error and writes no file.
    ASSERT_EQ("", run("particleTable = { particles = { spark = { rate = 12 } } }"
                      " level = { title = 'one' } saveLuaFile('level.lua', 'level', false)"
                      " saveLuaFile('none.lua', 'nothing', false)"));
    // The test makes the subfolder itself before the particle file is saved into it.
    ASSERT_EQ(0, runCommand("mkdir -p " + data.file("scripts/particles")));
    ASSERT_EQ("", run("saveParticleFile('spark')"));

    EXPECT_FALSE(testsupport::fileExists(appdata.file("level.lua")));
    EXPECT_FALSE(testsupport::fileExists(data.file("none.lua"))) << "a name that is no table saves nothing";
    std::string out;
    ASSERT_EQ(0, runCommand("lua5.1 -e 'dofile(\"" + data.file("level.lua") + "\") io.write(title)'", &out));
    EXPECT_EQ("one", out);
    out.clear();
    // Only the spark entry is saved, and its fields become the globals of the file, so rate can be
    // read directly.
    ASSERT_EQ(0, runCommand("lua5.1 -e 'dofile(\"" + data.file("scripts/particles/spark.lua") + "\") io.write(rate)'",
                            &out));
    EXPECT_EQ("12", out);
}

TEST_F(GameLuaFilesTest, NamesThatLeaveTheirFolderAreRefused)
{
    testsupport::TempDir data;
    // One level below the temporary folder. A name that climbs one step would land in a place the
    // test can look at and that is removed afterwards.
    os.dataPath = data.path() + "/inner";
    makeHost();
    ASSERT_EQ("", run("particleTable = { particles = { ['../../x'] = {} } } t = { a = 1 }"));
    // Covers both saves, the load and the particle save, with a leading "..", an absolute path and
    // a climb hidden behind a subfolder: a/../.. ends one level above. The particle's name is a
    // key of the script's table and needs the same check as a file name.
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
    // The refused load named t as its destination, and its old content is still there.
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
    // Python has to accept the text as JSON. Sorting the keys on output makes the comparison
    // independent of the order in which Lua walks the table.
    ASSERT_EQ(0, runCommand("python3 -c 'import json,sys; print(json.dumps(json.load(open(sys.argv[1])), "
                            "sort_keys=True))' " +
                                plain.file("data.json"),
                            &out));
    EXPECT_EQ("{\"inner\": {\"on\": true}, \"list\": [1, 2.5, \"three\"], \"name\": \"a\\\"b\"}\n", out);

    // Arrays in index order; integer keys that are not 1 to n kept as names.
    const struct
    {
        // A table becomes an array only if its keys are exactly 1 to n, in whatever order they
        // were set. Removing entry 2 leaves 1 and 3, so it turns into an object and no element
        // moves to another index.
        const char* setup;
        const char* json;
    } keyed[] = {
        {"t = {[3] = 'c', [2] = 'b', [1] = 'a'}", "[\"a\",\"b\",\"c\"]"},
        {"t = {'a', 'b', 'c'} t[2] = nil", "{\"1\":\"a\",\"3\":\"c\"}"},
    };
    for (const auto& c : keyed) {
        ASSERT_EQ("", run(std::string(c.setup) + " json = exportLuaTableAsJSON('t')"));
        EXPECT_EQ(c.json, host->getString("json")) << c.setup;
    }

    // The import adds to the table that is there, so kept survives. JSON arrays become lists
    // counted from 1, so stars[2] is the second number, 2.
    ASSERT_EQ("", run("into = { kept = 1 } importJSONToLuaTable('{\"score\": 12, \"stars\": [3, 2]}', 'into')"));
    EXPECT_EQ("12 2 1", eval("this.into.score .. ' ' .. this.into.stars[2] .. ' ' .. this.into.kept"));

    testsupport::LogCapture log;
    // The two directions treat a value that is no table differently: the export logs and returns
    // an empty string, and the import raises a Lua error.
    ASSERT_EQ("", run("number = 3 bad = exportLuaTableAsJSON('number')"));
    EXPECT_EQ("", host->getString("bad"));
    EXPECT_TRUE(log.contains(1, "AN EXCEPTION WAS THROWN")) << log.dump();
    EXPECT_NE("", run("importJSONToLuaTable('{}', 'number')")) << "a non-table is a type error";
}

TEST_F(GameLuaFilesTest, StubsAndTheCloudWithoutItsService)
{
    makeHost();
    // The listing is an empty table and not nil, so a script can walk it without a check.
    EXPECT_EQ("table nil", eval("_G.type(getDirectoryFileList('/')) .. ' ' .. _G.tostring(_G.next(getDirectoryFileList('x')))"));
    ASSERT_EQ("", run("t = {}"));
    // Both cloud calls answer false where there is no service. A name that does not exist is still
    // an error of the script and is raised.
    EXPECT_EQ("false", eval("saveCloudSettings('t')"));
    EXPECT_EQ("false", eval("loadCloudSettings()"));
    EXPECT_NE("", run("saveCloudSettings('absent')"));
}

// No configured secret ever reaches the log, whatever the host does with them.
TEST_F(GameLuaFilesTest, NoSecretInTheLog)
{
    // Capturing starts before the host is made, because its start-up already handles the keys.
    testsupport::LogCapture log;
    // A broken script, a damaged save and a missing bundle file drive the paths that write
    // messages, where a key would be most likely to slip in.
    pack("common/broken.lua", "x = = 1");
    writeBytes(appdata.file("highscores.lua"), bytesOf("garbage"));
    makeHost();
    run("t = { a = 1 } saveLuaFile('t.lua', 't', true) loadTableFromFile('t.lua', 'u') loadLuaFile('none.lua', 'v')");
    EXPECT_THROW(host->compile("common/broken.lua"), lang::Exception);
    // The messages of shutting down belong to the captured log too.
    host.reset();
    // An empty log would contain no secret either, so the search must have something to look
    // through.
    ASSERT_GT(log.size(), 0u);

    char secret[20];
    const std::string secrets[] = {hex(getStaticKey()), hex(getVariableKey()), setCloudKey(secret),
                                   getAndroidFlurryKey(), getAndroidPremiumFlurryKey()};
    for (const auto& line : log.lines())
        for (const std::string& value : secrets) {
            // The binary keys are compared as lower-case hex, and a message might print them in
            // capitals. The line is therefore searched as it stands and again in lower case.
            std::string lowered = line.message;
            for (char& c : lowered)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            EXPECT_EQ(std::string::npos, line.message.find(value)) << line.message;
            EXPECT_EQ(std::string::npos, lowered.find(value)) << line.message;
        }
}

} // namespace

namespace {

// The game's own files run as code: string methods and long loops at their top level.
// Saved tables, which come from outside the bundle, keep the rules of table text.
TEST_F(GameLuaFilesTest, BundleFilesRunAsCode)
{
    // Calls a function of the host and uses string methods at the top level, then runs 20001
    // rounds of a loop. Both would be refused in a saved table.
    pack("scripts/config.lua", "title = upperOf('menu') label = ('level %d'):format(5)\n"
                               "L = {} for i = 0, 20000 do L[i] = _G.tostring(i) end last = L[20000]\n");
    pack("scripts/object.lua", "name = ('level %d'):format(3) local s = 'x' long = s:rep(3)\n");
    makeHost();
    // Defined in the host before the load, so the file finds it as if it were its own global.
    ASSERT_EQ("", run("function upperOf(s) return s:upper() end"));

    testsupport::LogCapture log;
    ASSERT_EQ("", run("loadLuaFile('scripts/config.lua', '')"));
    EXPECT_EQ(0u, log.size()) << log.dump();
    EXPECT_EQ("MENU level 5 20000", eval("title .. ' ' .. label .. ' ' .. last"));
    // The same file once under a key and once straight into the target, because both ways have to
    // run it as code.
    ASSERT_EQ("", run("t = {} loadLuaFileToObject('scripts/object.lua', t, 'k')"
                      " loadLuaFileToObject('scripts/object.lua', t, '')"));
    EXPECT_EQ("level 3 xxx level 3", eval("t.k.name .. ' ' .. t.k.long .. ' ' .. t.name"));
    // Loading must not take the string methods away from the rest of the scripts.
    EXPECT_EQ("AB", eval("('ab'):upper()")) << "strings keep their methods after the loads";

    // In a saved table a string has no methods, so the call fails as an attempt to index it.
    writeBytes(appdata.file("odd.lua"), encrypt(bytesOf("v = ('x'):rep(3)"), getVariableKey()));
    EXPECT_NE(std::string::npos, run("loadTableFromFile('odd.lua', 'odd')").find("attempt to index"));
    // A text without an end is stopped by a budget, so a bad save cannot hang the game.
    writeBytes(appdata.file("loop.lua"), encrypt(bytesOf("while true do end"), getVariableKey()));
    EXPECT_NE(std::string::npos, run("loadTableFromFile('loop.lua', 'odd')").find("Table text ran too long"));
}

// A failed load logs the Part's message with the file and the reason.
TEST_F(GameLuaFilesTest, FailedLoadsSayWhy)
{
    // One file for each reason a load can fail: compiling, running, opening and decrypting. Each
    // must put its own reason in the log.
    pack("scripts/syntax.lua", "x = = 1\n");
    pack("scripts/runtime.lua", "x = nothing.here\n");
    writeBytes(bundle.file("scripts/bad-pad.lua"),
               encrypt(std::vector<unsigned char>(32, 0x20), getStaticKey(), util::AES::PAD_MODE_NOPAD));
    makeHost();
    const struct
    {
        const char* path;
        const char* reason;
    } cases[] = {
        {"scripts/syntax.lua", "unexpected symbol near '='"},
        {"scripts/runtime.lua", "attempt to index global 'nothing'"},
        {"scripts/missing.lua", "Failed to open"},
        {"scripts/bad-pad.lua", "does not decrypt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // Both loading functions are run with every file. "{0}" marks the place of the path.
        for (const std::string call : {"loadLuaFile('{0}', 't')", "loadLuaFileToObject('{0}', {}, 'k')"}) {
            testsupport::LogCapture log;
            // Cuts the call at the mark, puts the path in and goes on after the mark's three
            // characters.
            const std::string code = call.substr(0, call.find("{0}")) + c.path + call.substr(call.find("{0}") + 3);
            ASSERT_EQ("", run(code));
            EXPECT_TRUE(log.contains(1, std::string("Unable to load lua file ") + c.path + ": ")) << log.dump();
            EXPECT_TRUE(log.contains(1, c.reason)) << log.dump();
        }
    }
}

// A save is kept aside only for its own fault: a limit of the text around its read
// fails that text and leaves the save in place, whole.
TEST_F(GameLuaFilesTest, AnOuterLimitNeverSetsASaveAside)
{
    makeHost();
    ASSERT_EQ("", run("s = {} for i = 1, 300 do s['k' .. i] = i end saveLuaFile('s.lua', 's', true)"
                      " outer = {pcall = _G.pcall, load = loadTableFromFile}"));
    // Every round below compares the file with these bytes.
    const std::vector<unsigned char> saved = readBytes(appdata.file("s.lua"));
    // The saved-table reader runs text inside this table with a budget. Its members are all the
    // text can use, so pcall and the load function are handed in.
    lua::LuaTable outer = host->getTable("outer");
    // Texts of many lengths, so that their budgets run out at every step of the reads.
    for (size_t pad = 0; pad < 60000; pad += 997) {
        // The padding grows by 997 from 0 up to 59820, which makes 61 texts.
        SCOPED_TRACE(pad);
        testsupport::LogCapture log;
        try {
            // The loads run under pcall, so the text tries to swallow the error of its own budget.
            // It must be stopped all the same, and the load that was interrupted must not blame
            // its file.
            outer.read(std::string(pad, ' ') + "for i = 1, 1000 do local ok, e = pcall(load, 's.lua', 'got') end");
            FAIL() << "the outer text ran to its end";
        } catch (const lua::LuaException& e) {
            EXPECT_NE(std::string::npos, std::string(e.what()).find("Table text ran too long")) << e.what();
        }
        EXPECT_FALSE(log.contains("Damaged file")) << log.dump();
        // Stops at the first difference, as the later rounds would only repeat it.
        ASSERT_EQ(saved, readBytes(appdata.file("s.lua")));
    }
    EXPECT_FALSE(testsupport::fileExists(appdata.file("s.lua.damaged")));
    // Once the outer text has gone, the same save loads normally.
    ASSERT_EQ("", run("loadTableFromFile('s.lua', 'back')"));
    EXPECT_EQ("300", eval("this.back.k300"));
}

// Each damaged version of a save is kept under a name of its own.
TEST_F(GameLuaFilesTest, EveryDamagedCopyIsKept)
{
    makeHost();
    // Decrypts and then fails to compile. The second version is 20 bytes of plain text, not whole
    // blocks, so it fails earlier.
    const std::vector<unsigned char> first = encrypt(bytesOf("a = = 1"), getVariableKey());
    const std::vector<unsigned char> second = bytesOf("not even cipher text");
    for (const auto* bytes : {&first, &second}) {
        writeBytes(appdata.file("save.lua"), *bytes);
        // The first version raises an error and the second does not. With pcall the loop can treat
        // both alike.
        ASSERT_EQ("", run("_G.pcall(loadTableFromFile, 'save.lua', 'back')"));
        EXPECT_FALSE(testsupport::fileExists(appdata.file("save.lua")));
    }
    EXPECT_EQ(first, readBytes(appdata.file("save.lua.damaged")));
    // The second copy is numbered from 2 and the first keeps the plain name, so neither overwrites
    // the other.
    EXPECT_EQ(second, readBytes(appdata.file("save.lua.damaged.2")));
}

// A start-up table that is no regular file leaves the game to start with that table
// empty; the odd file stays as it was.
TEST_F(GameLuaFilesTest, AStartUpTableThatCannotBeOpenedStartsEmpty)
{
    for (const char* name : {"settings.lua", "highscores.lua"}) {
        // Two things that exist under the name but cannot be read as a file. The FIFO would also
        // make a careless open wait for ever.
        for (const char* make : {"mkdir", "mkfifo"}) {
            SCOPED_TRACE(std::string(make) + " " + name);
            // The host of the round before is gone before the odd entry is made in its folder.
            host.reset();
            ASSERT_EQ(0, runCommand(std::string(make) + " " + appdata.file(name)));
            testsupport::LogCapture log;
            ASSERT_NO_THROW(makeHost());
            EXPECT_TRUE(log.contains(1, name)) << log.dump();
            // The table is named like its file without the ending.
            const std::string table = std::string(name).substr(0, std::string(name).find('.'));
            EXPECT_EQ("table nil", eval("_G.type(this." + table + ") .. ' ' .. _G.tostring(_G.next(this." + table + "))"));
            // The entry must still be of the same kind: a directory or a FIFO, as it was made.
            const std::string test = std::string(make) == "mkdir" ? "-d" : "-p";
            EXPECT_EQ(0, runCommand("test " + test + " " + appdata.file(name)));
            // No .damaged copy either. Setting aside is for regular files with bad content.
            EXPECT_EQ(0, runCommand("test $(ls -A " + appdata.path() + " | grep -c '^" + name + "') = 1"));
            ASSERT_EQ(0, runCommand("rm -r " + appdata.file(name)));
        }
    }
}

// A save whose text would grow past the limit for saved tables (a subtable shared
// along paths that double at each level) is refused while its text is built, and
// the old file stays. Subtables shared along a few paths save and load.
TEST_F(GameLuaFilesTest, SavesOfSharedSubtables)
{
    testsupport::TempDir data;
    os.dataPath = data.path();
    makeHost();
    // The same subtable is reached by two paths. It is written out twice, so after loading the two
    // are equal but separate tables.
    ASSERT_EQ("", run("shared = {n = 2} s = {a = shared, b = {c = shared}} saveLuaFile('s.lua', 's', true)"
                      " saveLuaFile('p.lua', 's', false) loadTableFromFile('s.lua', 'back')"));
    EXPECT_EQ("2 2", eval("this.back.a.n .. ' ' .. this.back.b.c.n"));
    const std::vector<unsigned char> saved = readBytes(appdata.file("s.lua"));
    const std::vector<unsigned char> savedPlain = readBytes(data.file("p.lua"));

    for (const char* flag : {"true", "false"}) {
        SCOPED_TRACE(flag);
        // The time limit is part of the check. Writing the text in full would not end in any
        // reasonable time, so the refusal has to come while it grows.
        const bool refused = hosttest::finishesWithin(60, [&] {
            // Each of the 40 rounds holds the table before it twice. Only 41 tables exist in
            // memory, but as text there would be 2^40 copies of the innermost one, about a million
            // million.
            const std::string error =
                run(std::string("s = {} for i = 1, 40 do s = {s, s} end saveLuaFile('") + (flag[0] == 't' ? "s" : "p") +
                    ".lua', 's', " + flag + ")");
            return error.find("saveLuaFile") != std::string::npos && error.find("too large") != std::string::npos;
        });
        EXPECT_TRUE(refused) << "refused with a Lua error, soon";
    }
    EXPECT_EQ(saved, readBytes(appdata.file("s.lua")));
    EXPECT_EQ(savedPlain, readBytes(data.file("p.lua")));
    // Neither a damaged copy nor a temporary file may remain from the refused save.
    EXPECT_EQ(0, runCommand("test $(ls -A " + appdata.path() + " | grep -c '^s.lua') = 1"));
    EXPECT_EQ(0, runCommand("test $(ls -A " + data.path() + " | grep -c '^p.lua') = 1"));
}

// A save cut short by the death of its process leaves a temporary file; the next start
// removes it, and nothing of another form.
TEST_F(GameLuaFilesTest, TheStartRemovesTemporaryFilesOfKilledSaves)
{
    makeHost();
    ASSERT_EQ("", run("old = {kept = true} saveLuaFile('level.lua', 'old', true)"
                      " big = {} for i = 1, 2000 do big['k' .. i] = 'value ' .. i end"));
    const std::vector<unsigned char> saved = readBytes(appdata.file("level.lua"));
    for (int i = 0; i < 3; ++i) {
        // Three killed saves, each in a child, so that more than one leftover has to be removed.
        const pid_t pid = fork();
        if (pid == 0) {
            // The limit kills the process in the middle of its write.
            std::signal(SIGXFSZ, SIG_DFL);
            // 4096 bytes is less than the text of big needs, so the signal arrives during the
            // write.
            const rlimit limit = {4096, 4096};
            setrlimit(RLIMIT_FSIZE, &limit);
            run("saveLuaFile('level.lua', 'big', true)");
            // Reached only if the save was not killed, and then the check for the signal in the
            // parent fails.
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(pid, waitpid(pid, &status, 0));
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << status;
    }
    // Three files, so the killed saves each used a name of their own.
    EXPECT_EQ(0, runCommand("test $(ls -A " + appdata.path() + " | grep -c '^level.lua.tmp.') = 3"));
    // Near misses of the temporary form, which is a name, then .tmp. and six letters or digits.
    // Here there are seven, three, none at all, nothing in front, and a hyphen among them.
    const char* others[] = {"notes.tmp.ABCDEFG", "notes.tmp.ABC", "level.lua.tmp", ".tmp.ABCDEF", "level.lua.tmp.AB-DEF"};
    for (const char* other : others)
        writeText(appdata.file(other), "the game's own");
    // The name fits the form exactly, but it is a directory and has to stay.
    ASSERT_EQ(0, runCommand("mkdir " + appdata.file("folder.tmp.ABCDEF")));

    // Starting again is what cleans the folder. The first host was made before the leftovers
    // existed.
    makeHost();
    // level.lua itself, level.lua.tmp and level.lua.tmp.AB-DEF.
    EXPECT_EQ(0, runCommand("test $(ls -A " + appdata.path() + " | grep -c '^level.lua') = 3")) << "the target, and two of other forms";
    EXPECT_EQ(saved, readBytes(appdata.file("level.lua")));
    for (const char* other : others)
        EXPECT_EQ("the game's own", readText(appdata.file(other))) << other;
    EXPECT_EQ(0, runCommand("test -d " + appdata.file("folder.tmp.ABCDEF")));
}

} // namespace
