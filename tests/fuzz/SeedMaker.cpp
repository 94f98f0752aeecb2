// Writes the seed inputs of the fuzz targets whose inputs the engine itself can
// produce (JSON, big-endian data, names, the registry file, table text, effects,
// compressed cloud values, the event log) or that the tests and the fake cloud use
// (cloud and ad replies, page events, scene and level texts) into OUT/<target>/.
// Archives and audio files come from make_seeds.sh.
#include "io/ByteArrayOutputStream.h"
#include "io/RootFolders.h"
#include "lua/LuaState.h"
#include "lua/LuaTable.h"
#include "util/JSON.h"
#include "util/RegistryAccessor.h"
#ifdef SEEDS_CLOUD
#include "cloud/Compression.h"
#include "cloud/analytics/Gzip.h"
#include "cloud/analytics/analyticsevents.pb.h"
#include "util/Base64.h"
#endif

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// The OUT folder. main sets it before the first seeder runs, and put builds every path from it.
std::filesystem::path s_out;

// Writes one seed, creating the target's folder when needed and replacing a file of the same name.
// A failure ends the whole process with 1, so a partial set of seeds does not end in success.
void put(const std::string& target, const std::string& name, const std::string& bytes)
{
    const std::filesystem::path dir = s_out / target;
    std::filesystem::create_directories(dir);
    std::ofstream f(dir / name, std::ios::binary);
    f.write(bytes.data(), std::streamsize(bytes.size()));
    if (!f) {
        std::fprintf(stderr, "cannot write %s\n", (dir / name).c_str());
        std::exit(1);
    }
}

// One document with a value of each JSON type and the awkward cases of strings and numbers. The
// JSON, registry and compression seeds share it, so a change here changes all of them.
util::JSON sampleJSON()
{
    util::JSON v;
    // Holds a two-byte UTF-8 character next to the quote, the backslash and control characters,
    // which a writer has to escape.
    v["name"] = "caf\xc3\xa9 \"quoted\" \\ / \t\n";
    // This is 2^53 + 1, the first whole number a double cannot hold; passing through a double
    // would turn it into 9007199254740992.
    v["count"] = util::JSON::fromInt64(9007199254740993LL);
    v["negative"] = -0.5;
    v["tiny"] = 1e-300;
    v["flag"] = true;
    v["none"] = util::JSON();
    v["list"][0u] = 1.0;
    v["list"][1u] = "two";
    v["list"][2u]["deep"][0u] = false;
    // This is 2^64 - 1, beyond the signed 64-bit range, so it needs the unsigned path.
    v["big"] = util::JSON::fromUInt64(18446744073709551615ULL);
    return v;
}

void jsonSeeds()
{
    const util::JSON v = sampleJSON();
    // Besides the engine's own output there are texts it need not write itself: a surrogate pair
    // in escapes, empty containers, a zero character inside a name, and numbers at the edges.
    // 5e-324 is the smallest positive double, 1.7976931348623157e308 the largest, and 1e400 lies
    // beyond it.
    const std::string texts[] = {
        v.toString(false),
        v.toString(true),
        util::JSON(util::JSON::ArrayType{util::JSON(1.0), util::JSON("\xe2\x82\xac"), util::JSON()}).toString(false),
        "\"\\u00e9\\ud83d\\ude00\\n\"",
        "[1e5, -0, 0.25E-2, 12345678901234567890]",
        "{\"a\": {\"b\": [[], {}]}}",
        "[9223372036854775807, -9223372036854775808, 18446744073709551615, 9007199254740993, 9.223372036854776e18,"
        " 0.30000000000000004, -0.0, 5e-324, 1.7976931348623157e308, 1e400, -1e400]",
        "{\"a\\u0000b\": 1, \"a\": 2}",
        // Earlier findings: names and strings with bytes that are no UTF-8, which the writer drops.
        "{\"a\xe6\xe6\xe6" "b\": 1, \"a \": 2, \"l\": [1, \"\xa1two\"]}",
    };
    // The names count up in the order of the list, so a text added in the middle renames the seeds
    // after it. Each text goes to three targets, which get the same bytes under the same name.
    int i = 0;
    for (const std::string& t : texts) {
        const std::string name = "doc" + std::to_string(i++) + ".json";
        put("json", name, t);
        put("json_stream", name, t);
        put("traverse_json", name, t);
    }
}

// Big-endian writer matching the reader's layout: each op byte, then its operand.
struct Ops
{
    std::string bytes;
    // The code takes the low four bits and the argument the high four: op(8, 15) gives 0xF8 and
    // op(2, 3) gives 0x32. Both must stay within 0 to 15.
    void op(int code, int arg = 0) { bytes.push_back(char(code | (arg << 4))); }
    void be(uint64_t v, int n)
    {
        // Starts with the highest of the n bytes, so be(0xFFFE, 2) appends FF, then FE.
        for (int i = n - 1; i >= 0; --i)
            bytes.push_back(char((v >> (8 * i)) & 0xFF));
    }
    void utf(const std::string& s)
    {
        // The length counts bytes, not characters, and has two bytes, so a text may have at most
        // 65535 of them.
        be(s.size(), 2);
        bytes += s;
    }
};

void dataInputSeeds()
{
    Ops a;
    a.op(0);
    a.bytes.push_back(1);
    a.op(1);
    a.bytes.push_back('x');
    a.op(3);
    a.be(0x400921FB54442D18ULL, 8); // pi
    a.op(4);
    // The bits of 1.0 as a 32-bit float.
    a.be(0x3F800000, 4);
    a.op(5);
    // Just the top bit, which a signed 32-bit read turns into the lowest int.
    a.be(0x80000000, 4);
    a.op(6);
    // As a signed 16-bit number this is -2, as an unsigned one 65534, so the two readings can be
    // told apart.
    a.be(0xFFFE, 2);
    a.op(7);
    // The accented letter takes two bytes, so the length written is 6 for five characters.
    a.utf("h\xc3\xa9llo");
    put("data_input", "numbers-and-text.bin", a.bytes);

    Ops b;
    b.op(8, 15); // into a small buffer
    // Twenty bytes, more than the 15 given as the argument of the op before.
    b.utf("0123456789abcdefghij");
    b.op(9);
    // A length of 300 is written as 01 2C, so both length bytes matter.
    b.utf(std::string(300, 'z'));
    // The argument 3 matches the three raw bytes that follow; they have no length prefix.
    b.op(2, 3);
    b.bytes += "abc";
    b.op(10, 6);
    b.bytes += "xx";
    b.op(11, 7);
    b.op(12, 4);
    b.be(7, 4);
    // Nothing follows this op, so it meets the end of the data.
    b.op(13, 15);
    put("data_input", "buffers-and-skips.bin", b.bytes);
}

void nameSeeds()
{
    // Covers a full authority with user and port, schemes with and without one, an IPv6 host, and
    // references without a scheme. Two entries hold a newline: a relative reference, then an
    // absolute one on the second line.
    const char* const uris[] = {
        "http://user:pw@example.com:8080/a/./b/../c?x=1&y=2#frag",
        "file:///sdcard/data/levels/level1.json",
        "mailto:someone@example.com",
        "../../up/and/over?q",
        "//host.only/path",
        "https://[::1]:443/v6",
        "relative/path\nhttp://base.example/x/y/z",
        "g;x?y#s\nhttp://a/b/c/d;p?q",
    };
    int i = 0;
    for (const char* u : uris)
        put("uri", "u" + std::to_string(i++) + ".txt", u);

    // Mixes both kinds of slash, a drive letter, dot segments, a trailing slash and several
    // extensions. The entries with a newline hold two paths, the second of them relative.
    const char* const paths[] = {
        "/data/app/files/morvane.registry",
        "C:\\games\\levels\\one.lvl",
        "assets/fx/../shaders/./sprite.glsl",
        "a/b/c/",
        "../outside.txt",
        "name.with.dots.tar.gz",
        "levels\nsub/level.json",
        "/base\n../../etc/passwd",
    };
    // The count starts again, so the path seeds are numbered from p0 whatever the number of URI
    // seeds.
    i = 0;
    for (const char* p : paths)
        put("pathname", "p" + std::to_string(i++) + ".txt", p);
}

// Lets the engine write a registry file itself, so that the seed has the real layout on disk, then
// adds plain texts beside it.
void registrySeeds()
{
    std::vector<uint8_t> key(32);
    for (size_t i = 0; i < key.size(); ++i)
        key[i] = uint8_t(i);
    // The work folder lies inside OUT and is removed once the file is read, so it does not stay
    // behind looking like a target's folder.
    const std::filesystem::path tmp = s_out / "registry-work";
    std::filesystem::create_directories(tmp);
    // The folder and the key are set before the accessor is made, so that it works with both from
    // its start.
    io::detail::setAppdataPath(tmp.string());
    util::RegistryAccessor::setRegistryKey(key);
    {
        // The inner block ends the accessor's life before the file is read below. Nothing here
        // saves explicitly, so reading inside the block could come before the write.
        util::RegistryAccessor accessor;
        accessor.registry() = sampleJSON();
    }
    std::ifstream f(tmp / "morvane.registry", std::ios::binary);
    const std::string file((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    std::filesystem::remove_all(tmp);
    // Even first byte: the file as written; odd: plain text to be encrypted.
    put("registry", "written.bin", std::string(1, '\0') + file);
    // The same document as in written.bin, here as text, so both ways in start from equal content.
    put("registry", "plain.bin", std::string(1, '\1') + sampleJSON().toString(false));
    put("registry", "plain-empty.bin", std::string(1, '\1') + "{}");
    // Earlier findings: an array at the top loaded as the registry.
    put("registry", "crash-top-array.bin", std::string(1, '\1') + "[]");
}

void luaSeeds()
{
    lua::LuaState state;
    lua::LuaTable t(&state);
    // The text is run by Lua and then written out again by the engine, so written.lua has the
    // writer's own form. It covers a gap in a list (index 5 after 3), NaN and both infinities, a
    // key with a space, a boolean key and an empty table.
    t.read(std::string("score = 1234567\nname = 'caf\\195\\169\\1\\0012'\nlevels = {1, 2, 3, [5] = 5, x = {y = 0/0,"
                       " z = 1/0, w = -1/0}, ['with space'] = true, [true] = false}\nempty = {}\nfraction = 0.1\n"));
    io::ByteArrayOutputStream out;
    t.write(out, 0, false);
    put("lua_table", "written.lua", std::string(out.data().begin(), out.data().end()));
    // Statements, not just a table: a local, a loop that sums to 55 and a method call on a string.
    put("lua_table", "statements.lua", "local n = 0\nfor i = 1, 10 do n = n + i end\nt = {n = n, s = ('x'):rep(3)}\n");
    // Calls a function while the text loads: f(21) gives 42, which is above 40, so ok is set.
    put("lua_table", "functions.lua", "f = function(a) return a * 2 end\nv = f(21)\nif v > 40 then ok = true end\n");
    // The keys 'a\0x', 'a\0y' and a differ only from the zero byte on, so code that stops at a
    // zero would merge them. The '7' is joined on separately, because '\07' would be read as one
    // escape. The numbers include 2^31, just past the signed 32-bit range, and 2^53 + 2.
    put("lua_table", "bytes-and-numbers.lua",
        "s = 'a\\0b'\nk = {['a\\0x'] = 1, ['a\\0y'] = 2, a = 3, ['\\0'] = '\\0' .. '7'}\n"
        "n = {2^31, 1700000128, 0.1 + 0.2, 2^53 + 2, 5e-324, -0, [2^40] = 1}\n");
    // One hundred tables nested directly in the text, the outermost being t itself.
    put("lua_table", "deep.lua", "t = " + std::string(100, '{') + std::string(100, '}') + "\n");
    // The loop hangs 150 further tables below t, so the depth arises when the text runs and its
    // syntax stays flat.
    put("lua_table", "too-deep.lua", "t = {} local c = t for i = 1, 150 do c.n = {} c = c.n end\n");
}

void effectSeeds()
{
    // Parts separated by zero bytes: fx/main.fx, fx/a.fxh, fx/b.glsl.
    const std::string glsl = "attribute vec4 DT_POSITION;\n#include \"a.fxh\"\nvoid main() { gl_Position = DT_POSITION; }\n";
    // USE_FOG is defined before its test, so the #ifdef branch with FOG = 1 is the one taken. Both
    // shaders name b.glsl, which includes a.fxh in turn, so all three parts are used.
    const std::string main1 = "SORT = NONE;\nPRIORITY = 1;\n#define USE_FOG\ntechnique T {\n  pass P {\n"
                              "    #ifdef USE_FOG\n    FOG = 1;\n    #else\n    FOG = 0;\n    #endif\n"
                              "    VertexShader = b.glsl;\n    PixelShader = b.glsl;\n    ZENABLE = FALSE;\n  }\n}\n";
    // The zero is added as a char. Inside a string literal it would end the text there, and the
    // later parts would be lost.
    put("effect", "technique.bin", main1 + '\0' + "// nothing\n" + '\0' + glsl);
    // The includes form a chain, from the main part to a.fxh and from there to b.glsl.
    const std::string main2 = "#include \"a.fxh\"\n#pragma ENABLE_MOVEUV\ntechnique Other { pass One { A = B; } }\n";
    put("effect", "include.bin", main2 + '\0' + "BLEND = ADD;\n#include \"b.glsl\"\n" + '\0' + "C = D;\n");
    // A technique without a name, an #ifdef that is never closed and a stray brace. There is no
    // zero byte, so the text has a main part and nothing for the two included files.
    put("effect", "bad.bin", "technique { pass P { } }\n#ifdef X\n#else\n}\n");
}

// The first byte picks the target's reader (see each fuzzer); the rest is what the
// cloud, the page or the file gives, in the forms the fake cloud and the tests use.
void selected(const std::string& target, const std::string& name, int selector, const std::string& bytes)
{
    // Builds the first byte by count and character, so that selector 0 becomes a real zero byte
    // and not an empty string.
    put(target, name, std::string(1, char(selector)) + bytes);
}

void pageSeeds()
{
    // The two commands shared by the account seeds. They carry different accounts and tokens, u1
    // here and u2 in merge, so a mix-up of the two shows.
    const std::string close = R"({"command":"close","data":{"token":{"accessToken":"a1","refreshToken":"r1",)"
                              R"("expiresIn":"3600"},"profile":{"accountId":"u1","personal":{"firstName":"Ann"}},)"
                              R"("isLoggedOut":false}})";
    const std::string merge = R"({"command":"merge","data":{"token":{"accessToken":"a2","refreshToken":"r2",)"
                              R"("expiresIn":"60"},"profile":{"accountId":"u2"}}})";
    // One event a line: a letter, then its text. A message that is no JSON comes first, before the
    // page and its ready command, and close comes last.
    selected("page_bridge", "account-close.txt", 0,
             "Mnot json\nPhttps://front.fuzz.invalid/login?x=1\nM{\"command\":\"ready\"}\n"
             "Lhttps://front.fuzz.invalid/help\nLhttps://elsewhere.example/newWindow\nM" + close);
    // merge arrives before close, so one session sees both accounts.
    selected("page_bridge", "account-merge.txt", 0, "M{\"command\":\"ready\"}\nM" + merge + "\nM" + close);
    // The close command follows an address on another site, though the ready command came before
    // it.
    selected("page_bridge", "account-foreign.txt", 0,
             "M{\"command\":\"ready\"}\nPhttps://evil.example/\nM" + close + "\nFhttps://front.fuzz.invalid/x");
    // Earlier findings: links to other sites, one cut by a zero byte before its new-window request.
    selected("page_bridge", "crash-foreign-link.txt", 0,
             "Phttps://front.fuzz.invalid/login?x=1\nM{\"command\":\"ready\"}\nLhttps://elsewhere.example/login\n"
             "Lhttps://elsewhere.example/x" + std::string(1, '\0') + "newWindow\nM" + close);
    // The page loaded again from a page of another site: it trusts the front only once it has loaded.
    selected("page_bridge", "account-load-again.txt", 0,
             "Phttps://front.fuzz.invalid/login\nM{\"command\":\"ready\"}\nLhttps://evil.example/oauth\n"
             "Phttps://evil.example/oauth\nR\nM{\"command\":\"ready\"}\nM" + close +
             "\nPhttps://front.fuzz.invalid/login\nM" + close);
    // Links of every scheme; handlers that reload or load a page of their own; events
    // that arrive before the script has handled the one before.
    selected("page_bridge", "script-schemes.txt", 1,
             "Phttps://allowed.fuzz.invalid/page\nLintent://scan/#Intent;end\nLmarket://details?id=x\n"
             "Lfile:///sdcard/a.html\nLjavascript:alert(1)\nLtel:+15550100\nLcontent://c/p/1\nLhttps://x.example/ab\n"
             "LHTTP://X.example/abcdef");
    // The first address lacks the last letter of the one used later, so the two differ by a single
    // character. Lines with a plus in front alternate with plain ones.
    selected("page_bridge", "script-reloads.txt", 1,
             "+Phttps://allowed.fuzz.invalid/pag\n+Mcall('before reload')\nLhttps://allowed.fuzz.invalid/x\n"
             "Phttps://allowed.fuzz.invalid/page\nMcall(1)\n+Lhttps://allowed.fuzz.invalid/chose\n"
             "+Lhttps://allowed.fuzz.invalid/next\nMcall(2)");
    // The calls pass a number and strings in both kinds of quotes, and the last one names a
    // function other than the call used above.
    selected("page_bridge", "script.txt", 1,
             "Phttps://allowed.fuzz.invalid/page\nMcall(1, 'two', \"three\")\nLhttps://allowed.fuzz.invalid/next\n"
             "Phttps://evil.example/\nMcall(4)\nFhttps://allowed.fuzz.invalid/x\nMmissing()");

    // Put before each command name; the channel seeds spell out just the part that differs.
    const std::string command = "Zelvor.Platform.Channel.";
    selected("channel", "config.json", 0,
             R"({"services":[{"name":"channel","url":"https://fuzz.invalid/channel/","parameters":)"
             R"({"front":"https://fuzz.invalid/channelfront/1.0/cinemaPanel","videoAdsRatio":2}},)"
             R"({"name":"ads","url":"https://fuzz.invalid/ads/"}]})");
    // Goes through the commands in one session and ends with a command sent after close. The video
    // id v2 in the link is the one setViewData announced, while v1 arrives through openVideo.
    selected("channel", "page.txt", 1,
             "M" + command + R"(setViewData({"lastOpenedTimestamp":"1700000000","contentVideos":{"v2":{"name":"Two"}}}))" +
                 "\nM" + command + "playSound(\"channel_swipe\")\nM" + command +
                 R"(logEvent({"name":"tap","params":{"x":"1","n":2}}))" +
                 "\nLhttps://fuzz.invalid/channelfront/1.0/video?id=v2&name=Two\nM" + command +
                 "openVideo(\"https://videos.example/v1.mp4?id=v1&name=One&noAds=1\")\nM" + command +
                 "getAccessToken()\nLhttps://elsewhere.example/\nPhttps://elsewhere.example/\nM" + command +
                 "close()\nM" + command + "allVideosWatched()");
    // Earlier findings: a link to another site on the channel page.
    selected("channel", "crash-foreign-video-link.txt", 1,
             "M" + command + R"(setViewData({"lastOpenedTimestamp":"1700000000","contentVideos":{"v2":{"name":"Two"}}}))" +
                 "\nLhttps://elsewhere.example/video?id=v3&name=Three\nM" + command + "close()");
    // The smallest useful reply for this reader, a bare count.
    selected("channel", "content.json", 2, R"({"newItems":4})");
    // Earlier findings: a stored time at the end of the number range.
    selected("channel", "crash-oldest-time.json", 3,
             R"({"newVideos":{"num":1,"lastUpdatedTimestamp":"-9223372036854775808"}})");
    // The times are strings, and the last update (1600000000) lies before the last opening
    // (1650000000). The video v1 is listed both as watched and as content.
    selected("channel", "data.json", 3,
             R"({"watchedVideos":{"v1":{"ts":"1700000000"}},"lastWatchedVideo":{"ts":"1700000000"},)"
             R"("newVideos":{"num":3,"lastUpdatedTimestamp":"1600000000","lastOpenedTimestamp":"1650000000"},)"
             R"("contentVideos":{"v1":{"name":"One"}}})");
}

// An ad for the web ad view: flags, the lengths of "content" and "link", both, then the
// page's events (AdPageFuzzer.cpp).
void adPage(const std::string& name, int flags, const std::string& content, const std::string& link,
            const std::string& events)
{
    // Three header bytes, then the texts without separators. For bridge.txt these are 0, 24 and 0,
    // as the page address has 24 bytes and there is no link. Each length must fit one byte; a
    // content of 256 would be written as 0 and shift everything after it.
    put("ad_page", name, std::string(1, char(flags)) + char(content.size()) + char(link.size()) + content + link + events);
}

void adPageSeeds()
{
    // Single bits, so they can be combined: image | hasLink is 9. The display limit is shifted in
    // above them.
    const int image = 1, track = 2, takes = 4, hasLink = 8;
    const std::string page = "https://ads.example/page";
    // Tracking messages with an id, without one, with extra words and with two spaces, and one
    // whose capital letter makes it a different word.
    adPage("bridge.txt", 0, page, "",
           "P" + page + "\nMtrackImpression A1\nMtrackImpression\nMtrackImpression A2 more\nMtrackClick L1\n"
           "MtrackClick  L2\nMtrackClick\nMTrackClick L3\nMother x\nS\nS\nH\nH\nP" + page + "\nR\nS\nF" + page);
    // Variants of the program's own link form: with nothing after it, with an empty second part,
    // with a second semicolon inside the target, in capitals, and with file and script targets.
    const std::string links = "P" + page + "\nL\nLhttps://shop.example/x\nLzelvor://buy\nLzelvor://buy;\n"
                              "Lzelvor://buy;https://u.example/a;b\nLzelvor://;https://u.example/\n"
                              "LZELVOR://buy;https://u.example/\nLzelvor://;file:///data/x\n"
                              "Lzelvor://;javascript:alert(1)";
    // This seed and the next have equal events and differ in a single flag, 2 against 6, so they
    // part just where that flag is read.
    adPage("links.txt", track, page, "", links);
    adPage("links-taken.txt", track | takes, page, "", links);
    // Earlier findings: links of other schemes, which the outside browser hands to whatever
    // program claims them.
    adPage("crash-other-scheme.txt", track, page, "",
           "P" + page + "\nLZELVOR://buy;https://u.example/\nLmarket://details?id=x\nLintent://x#Intent;end");
    // A target that holds the launcher's own call text is still one call.
    adPage("crash-call-in-url.txt", track, page, "",
           "P" + page + "\nLzelvor://buy;https://u.n/Launcher.openURL(https://x.example/)\n"
           "Lzelvor://;https://u.n/a)\nLauncher.openURL(b)");
    // Quotes of both kinds, a backslash and a closing tag, which would break out of markup or
    // script if copied there unescaped.
    adPage("image-quotes.txt", image | hasLink, "https://ads.example/a'b\\c\".png",
           "https://l.example/?a='x'&b=\"y\"</a>\\", "Phttps://ads.example/a.png\nS\nH\nR\nPhttps://ads.example/a.png");
    // The link is given but its flag is not set, so the text is present and should count for
    // nothing in the flags. Its length byte is still needed to find the events.
    adPage("image-no-link.txt", image | track, "http://ads.example/b.png", "https://ignored.example/",
           "Fhttp://ads.example/b.png\nPhttp://ads.example/b.png\nS\nLhttps://ads.example/\nMtrackImpression i");
    // The limit 2 sits from bit 4 up, so the flags are 2 + 32 = 34. Three pairs of S and H go one
    // past that number, and N is followed by one more pair.
    adPage("display-limit.txt", track | (2 << 4), page, "",
           "P" + page + "\nS\nH\nS\nH\nS\nH\nN\nP" + page + "\nS\nH");
    // The same kinds of events come on both sides of X, so what follows it can be compared with
    // what came before.
    adPage("destroyed.txt", track, page, "",
           "P" + page + "\nMtrackClick L1\nX\nLhttps://x.example/\nP" + page + "\nMtrackClick L2\nS");
    // The content itself is a local file address, and the later page event repeats it.
    adPage("refused-content.txt", image | track, "file:///data/secret.html", "", "Pfile:///data/secret.html\nS\nN");
    // A shown ad, then content the view refuses: nothing of the page that stays counts.
    adPage("refused-after-shown.txt", image | track | hasLink, page, "https://l.example/",
           "P" + page + "\nS\nH\nCjavascript:alert(1)\nP" + page + "\nMtrackImpression OLD\nLzelvor://buy\nS\nC\n"
           "Cdata:text/html,x\nChttps://ads.example/new\nPhttps://ads.example/new\nS");
    adPage("failing-platform.txt", track, page, "", "P" + page + "\nT\nS\nU\nS\nH\nU\nT");
    // A natively drawn ad renewed while its image downloads: the old image is dropped.
    const int renderer = 64;
    // Uses bit 6, clear of the flags and the limit below it. Two N lines stand together before the
    // next D, and the last D comes after X.
    adPage("renderer-renewal.txt", renderer, "", "", "Nold\nD\nS\nH\nNnew\nNnewer\nD\nS\nD\nS\nR\nS\nNlast\nX\nD");
    // There are five D lines for four N lines, so the last one finds nothing left to finish.
    adPage("renderer-shown-renewal.txt", renderer, "", "", "Na\nD\nS\nNb\nD\nH\nS\nNc\nNd\nD\nD\nD");
}

void sceneSeeds()
{
    // Three levels: top holds a and b, and a holds a1. The entries b and a1 have a name and
    // nothing else, so the optional parts are missing as well as present.
    selected("scene", "tree.json", 0,
             R"({"name":"top","tm":[1.5,-2],"comps":[{"type":"game::TagComponent","data":{"tag":"top"}},)"
             R"({"type":"game::EntityEventComponent"}],"children":[{"name":"a","tm":[3,4],"comps":)"
             R"([{"type":"game::TagComponent","data":{"tag":"a"}}],"children":[{"name":"a1"}]},{"name":"b"}]})");
    // Components with filled data, with empty data and with none at all.
    selected("scene", "components.json", 0,
             R"({"name":"ui","comps":[{"type":"game::LuaComponent","data":{"luaParams":{"speed":2},)"
             R"("handlers":{"LuaComponent_ATTACH":"a.b"}}},{"type":"game::StateComponent"},)"
             R"({"type":"game::MoveBy","data":{}},{"type":"game::OBB2D"}]})");
    // Earlier findings: a coordinate beyond the float range.
    selected("scene", "crash-huge-coordinate.json", 0, R"({"name":"top","tm":[2e99,-2],"children":[{"name":"a"}]})");
    // Holds one property for each kind of value. "str" appears both as a plain property and under
    // DynamicProperties, with different values, so the two compete for one name.
    selected("scene", "properties.json", 1,
             R"({"b":true,"c":65,"i":-7,"ull":18446744073709551615,"f":null,"d":0.1,"ld":1e300,"str":"x",)"
             R"("list":["a","b"],"point":[1,2],"anchor":{"VAnchor":1,"HAnchor":2},"id":"n","ids":["p","q"],)"
             R"("entity":"/a/b","DynamicProperties":{"extra":{"type":"int","data":5},)"
             R"("str":{"type":"std::string","data":"hidden"},"pt":{"type":"math::float2","data":[3,4]}}})");

    // The rope's two ends name entries of world. The key 'a-1' needs brackets and quotes because
    // of its dash, and it must match the name inside the entry.
    const std::string level = "filename = 'level1.lua'\ntheme = 'desert'\nwaterLevel = 12.5\n"
                              "joints = { rope = { type = 2, end1 = 'a-1', end2 = 'b' } }\n"
                              "world = { ['a-1'] = { name = 'a-1', definition = 'crate', x = 1, y = 2, angle = 0 },\n"
                              "  b = { name = 'b', definition = 'crate', x = 3, y = 2, angle = 0.5 } }\n";
    selected("level", "level1.lua", 0, level);
    // Just a file name, and a different one from the level above, with no world or joints.
    selected("level", "other-name.lua", 0, "filename = 'level2.lua'\n");
}

#ifdef SEEDS_CLOUD
// The selector tells which reply the bytes stand for, from 0 to 5 for the cloud replies. Values
// that need the engine's own packing are compressed or serialised here, so they follow the current
// format.
void replySeeds()
{
    selected("cloud_replies", "access.json", 0,
             R"({"accessToken":"device-access-1","refreshToken":"device-refresh-1","expiresIn":3600})");
    // Selector 0 again, but with an error in place of the tokens.
    selected("cloud_replies", "access-error.json", 0, R"({"error":"bad signature"})");
    selected("cloud_replies", "config.json", 1,
             R"({"services":[{"name":"identityLevel2","url":"https://fuzz.invalid/identityLevel2/","parameters":)"
             R"({"authenticateFront":"https://fuzz.invalid/front/authenticate","videoAdsRatio":30,"flag":true}},)"
             R"({"name":"collector","url":"https://fuzz.invalid/collector/"}]})");
    // Tokens and profile in one object. The personal data is nested at differing depths, and its
    // values mix strings with booleans.
    selected("cloud_replies", "refresh-profile.json", 2,
             R"({"accessToken":"user-access-2","refreshToken":"user-refresh-2","expiresIn":3600,"accountId":)"
             R"("test-user","personal":{"firstName":"Test","newsletter":true},"cxid":{"email":)"
             R"("test.user@example.com","isConfirmed":true},"phoneNumber":{"phoneNumber":"+100"},)"
             R"("facebook":{"id":"f"}})");
    // Three cases of a stored value: compressed and then Base64, plain text that was never
    // compressed, and no value at all.
    selected("cloud_replies", "storage-load.json", 3,
             R"([{"hash":"h2","key":"a","value":")" + util::Base64::encode(cirrel::Compression::compress("x")) +
                 R"("},{"hash":"h3","key":"b","value":"plain"},{"hash":"h4","key":"c"}])");
    // The answer to a save names the new hashes without any values, for two keys of the load seed.
    selected("cloud_replies", "storage-save.json", 4, R"([{"hash":"h5","key":"a"},{"hash":"h6","key":"c"}])");
    selected("cloud_replies", "time.json", 5, R"({"time":1700000000})");
    // Earlier findings: a byte that is not UTF-8 before a quote, so the cached text no longer parses.
    selected("cloud_replies", "crash-profile-cache.json", 2,
             "{\"accessToken\":\"a\",\"refreshToken\":\"r\",\"accountI\xe6\":\"test-user\",\"personal\":{}}");

    const std::string cookie = "Set-Cookie: nimbara-session=s1; Path=/; HttpOnly";
    // Puts a zero selector, the cookie line's length and the line itself before the reply. The
    // line has 48 bytes; it must stay below 256 for the length to fit its byte.
    const auto ad = [&](const std::string& name, const std::string& body) {
        put("ad_replies", name, std::string(1, '\0') + char(cookie.size()) + cookie + body);
    };
    // The priority is a number while the seconds and the track flag are strings, so both spellings
    // are read.
    ad("image.json", R"({"type":"ad","adType":"banner","contentType":"image","content":"https://ads.example/a.png",)"
                     R"("link":"https://ads.example/","adId":"a1","linkId":"l1","priority":5,"adDisplaySeconds":"10",)"
                     R"("adDisplayIntervalSeconds":"5","track":"true"})");
    ad("page.json", R"({"type":"ad","adType":"interstitial","contentType":"rich-media","content":)"
                    R"("https://ads.example/page.html","width":"300","height":"250","adDisplayTimes":"2"})");
    // The interval is a number here and a string in image.json.
    ad("other.json", R"({"type":"otherSDK","adType":"banner","pubId":"p","zoneId":"z","adDisplayIntervalSeconds":30})");
    // No ad at all, just the time until the next one.
    ad("failed.json", R"({"nextAvailableSeconds":600})");
    // The count must agree with the numbered keys, game_0 and game_1 for 2. Selector 1 has no
    // cookie part, so the text follows directly.
    selected("ad_replies", "games.json", 1,
             R"({"gameCount":2,"game_0":{"name":"One","package":"com.example.one"},)"
             R"("game_1":{"name":"Two","package":"com.example.other"},"ttl":24})");

    // Two batches of three events with different tokens. The values are 0, 1, 2 in the first and
    // 10, 11, 12 in the second, so an event found in the wrong batch can be recognised.
    cirrel::analytics::StoredLogs logs;
    for (int b = 0; b < 2; ++b) {
        cirrel::analytics::EventLog* batch = logs.add_eventlogs();
        batch->set_identitytoken(b == 0 ? "fuzz-access" : "old-token");
        for (int e = 0; e < 3; ++e) {
            cirrel::analytics::Event* event = batch->add_events();
            event->set_type("event" + std::to_string(e));
            event->set_timestamp("2023-11-14T22:13:20.000+0000");
            cirrel::analytics::Parameter* p = event->add_parameters();
            p->set_key("k");
            p->set_value(std::to_string(b * 10 + e));
        }
    }
    const std::string serialised = logs.SerializeAsString();
    // The same serialised log goes out three times: compressed under selector 0 and as it is under
    // 1 and 2.
    selected("event_log", "old-plain.pb", 0, cirrel::analytics::Gzip::compress(serialised));
    selected("event_log", "batches.pb", 1, serialised);
    selected("event_log", "batches-plain.pb", 2, serialised);
    // Earlier findings: a batch opened and cut off, without its required token.
    selected("event_log", "crash-open-batch.pb", 2, std::string("\x0a", 1));
}

void cloudSeeds()
{
    // An empty value, a single byte, ordinary text, and 5004 bytes that are nearly all one letter
    // and so shrink to very little.
    const std::string values[] = {"", "x", sampleJSON().toString(false), std::string(5000, 'a') + "tail"};
    int i = 0;
    for (const std::string& v : values)
        put("lzma", "value" + std::to_string(i++) + ".bin", cirrel::Compression::compress(v));
}
#endif

} // namespace

int main(int argc, char** argv)
{
    // Exactly one argument is taken; anything else prints the usage and returns 2 before a file is
    // written.
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUT\n", argv[0]);
        return 2;
    }
    // Must come before the seeders, since put reads it for every path.
    s_out = argv[1];
    jsonSeeds();
    dataInputSeeds();
    nameSeeds();
    registrySeeds();
    luaSeeds();
    effectSeeds();
    pageSeeds();
    adPageSeeds();
    sceneSeeds();
#ifdef SEEDS_CLOUD
    // Built only with SEEDS_CLOUD, like the two functions and the headers they need; without it
    // the other seeds are still written.
    cloudSeeds();
    replySeeds();
#endif
    return 0;
}
