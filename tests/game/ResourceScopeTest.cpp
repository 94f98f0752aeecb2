// The resource scope: what its create operations record and reuse, what its data
// loads, and the systems it makes for the host.

#include "ComponentScript.h"
#include "SceneProbe.h"
#include "SpriteTestSupport.h"

#include "audio/AudioClip.h"
#include "game/BitmapFont.h"
#include "game/ResourceScope.h"
#include "game/Sprite.h"
#include "game/SpriteSheet.h"
#include "game/SystemFont.h"
#include "game/TagSystemComponent.h"
#include "game/host.h"
#include "io/IOException.h"
#include "lang/Exception.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "support/jvm/Jvm.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

using game::ResourceScope;
using lang::Ptr;

// Exercises a scope by creating resources or feeding it JSON, then comparing its serialized
// description and its getters' answers with expected values; this helper turns the expected text
// into JSON for that. The main fixture installs a fake graphics context in the host before it
// makes a scope, since sheets and fonts are refused without one, and the context's list of image
// names shows how many images were really loaded. Audio tests write their own WAV files and move
// the bundle folder to them. The last fixture works through Lua scripts, which clear the context
// and then read the refusals as error text.
util::JSON parse(const std::string& text)
{
    util::JSON json;
    json.parse(text);
    return json;
}

// The host is given the address of a member of this fixture, so that pointer has to be taken back
// before the fixture dies.
class ScopeTest : public sceneprobe::SceneFixture
{
protected:
    void SetUp() override
    {
        SceneFixture::SetUp();
        testjvm::setBundleFolder(gametest::bundle());
        host::detail::setContext(&context);
        scope = new ResourceScope();
    }

    // Drops the scope first, while the context it loaded with is still installed, and clears the
    // host's pointer before the member behind it is destroyed. The bundle folder is set again
    // because the audio test leaves it pointing at a temporary folder.
    void TearDown() override
    {
        scope = nullptr;
        SceneFixture::TearDown();
        host::detail::setContext(nullptr);
        testjvm::setBundleFolder(gametest::bundle());
    }

    // Compared as a string, this pins key order and compact spacing as well as the values.
    std::string description() const { return scope->serialize().toString(false); }

    // Declared before the scope, so it is destroyed after it.
    gametest::FakeContext context;
    Ptr<ResourceScope> scope;
};

TEST_F(ScopeTest, CreateOperationsRecordAndReuse)
{
    // A scope that has recorded nothing serializes to null, not to an empty object.
    EXPECT_TRUE(scope->serialize().isNull());
    game::SystemComponent* tags = scope->createSystem("game::TagSystemComponent");
    ASSERT_NE(tags, nullptr);
    EXPECT_EQ(tags->type(), game::TagSystemComponent::TYPE);
    EXPECT_EQ(host::getSystem("game::TagSystemComponent"), tags);
    EXPECT_EQ(description(), R"({"systems":[{"type":"game::TagSystemComponent"}]})");
    Ptr<ResourceScope> other(new ResourceScope());
    // The second scope finds the system in the host under its type name and returns that one, so
    // it has created nothing of its own to record.
    EXPECT_EQ(other->createSystem("game::TagSystemComponent"), tags) << "the host's system is shared";
    EXPECT_TRUE(other->serialize().isNull()) << "and not recorded";

    // A name the factory lacks, and a product that is no system, are recorded only.
    EXPECT_EQ(scope->createSystem("game::NoSuchSystem"), nullptr);
    // The factory knows this name but its product is no system, so the result is null just as for
    // an unknown name; both names still show up in the description checked further down.
    EXPECT_EQ(scope->createSystem("game::TagComponent"), nullptr);
    EXPECT_EQ(host::getSystem("game::NoSuchSystem"), nullptr);
    EXPECT_EQ(host::getSystem("game::TagComponent"), nullptr);

    game::SpriteSheet* sheet = scope->createSpriteSheet("res/all.dat");
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(scope->createSpriteSheet("res/all.dat"), sheet);
    // Sheets are keyed by the path text as given, without normalising it. The first create loads
    // one image, the repeat loads none and this spelling loads another, which makes the two
    // counted below.
    game::SpriteSheet* again = scope->createSpriteSheet("res/./all.dat");
    EXPECT_NE(again, sheet) << "another text of the same file loads again";
    EXPECT_EQ(context.imageNames.size(), 2u);

    // The font's id is the base name of its file without the extension: "res/all.dat" becomes
    // "all".
    game::IFont* font = scope->createBitmapFont("res/all.dat");
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(scope->getFont("all"), font);
    EXPECT_EQ(scope->createBitmapFont("elsewhere/all.dat"), font) << "same base name: nothing loaded";
    EXPECT_EQ(scope->getFont("none"), nullptr);

    // Only creates that were not answered from an existing entry appear here: the repeated sheet
    // and the second "all" font left no trace, while the two systems that came back null did.
    EXPECT_EQ(scope->serialize(), parse(R"({"fonts":[{"filename":"res/all.dat","id":"all","type":"bitmap"}],)"
                             R"("sheets":["res/all.dat","res/./all.dat"],)"
                             R"("systems":[{"type":"game::TagSystemComponent"},{"type":"game::NoSuchSystem"},)"
                             R"({"type":"game::TagComponent"}]})"));

    // A member of the wrong kind makes the append fail.
    scope->deserialize(parse(R"({"sheets": "x"})"));
    // Deserializing lets the string under "sheets" through; the failure comes when the create
    // tries to append its path to something that is not an array.
    EXPECT_THROW(scope->createSpriteSheet("res/twofonts.dat"), util::JSON::BadType);
}

TEST_F(ScopeTest, SpritesComeFromTheFirstSheetByFileName)
{
    // Created in reverse name order on purpose, so that a search in creation order would find the
    // sprite of scope_b and fail the width check.
    scope->createSpriteSheet("res/scope_b.dat");
    scope->createSpriteSheet("res/scope_a.dat");
    const game::Sprite* same = scope->getSprite("same");
    ASSERT_NE(same, nullptr);
    EXPECT_EQ(same->getWidth(), 6) << "scope_a sorts first, though created second";
    ASSERT_NE(scope->getSprite("only_b"), nullptr);
    // A name the first sheet lacks is looked up in the next one.
    EXPECT_EQ(scope->getSprite("only_b")->getWidth(), 2);
    EXPECT_EQ(scope->getSprite("missing"), nullptr);
}

TEST_F(ScopeTest, SystemFontColoursAndNames)
{
    struct Row
    {
        const char* font;
        unsigned colour;
        const char* name;
    };
    // Three colour numbers are red, green, blue with full alpha; four put alpha first, so [128,
    // 255, 0, 0] gives 0x80FF0000. A missing colour or another length gives opaque white.
    // Components keep their low byte: 300 is 0x12C and becomes 0x2C, 256 becomes 0. A single name
    // is taken unchecked, while a list yields its first accepted entry, here "Serif" after "Fancy"
    // is passed over, or an empty name when none is accepted.
    const Row rows[] = {
        {R"({"color": [255, 0, 0]})", 0xFFFF0000u, ""},
        {R"({"color": [128, 255, 0, 0]})", 0x80FF0000u, ""},
        {R"({"color": [1, 2]})", 0xFFFFFFFFu, ""},
        {R"({"color": [300, 0, 256]})", 0xFF2C0000u, ""},
        {R"({"name": "Anything"})", 0xFFFFFFFFu, "Anything"},
        {R"({"name": ["Fancy", "Other"]})", 0xFFFFFFFFu, ""},
        {R"({"name": ["Fancy", "Serif", "Monospace"]})", 0xFFFFFFFFu, "Serif"},
        {R"({"name": 3})", 0xFFFFFFFFu, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.font);
        const util::JSON font = parse(row.font);
        EXPECT_EQ(game::detail::fontColour(font), row.colour);
        EXPECT_EQ(game::detail::fontName(font), row.name);
    }
}

TEST_F(ScopeTest, DataLoadsOnceAndWarnsAboutDuplicates)
{
    testsupport::LogCapture log;
    // Holds a repeated sheet, a repeated font id, an unknown font type and an unused "data" key,
    // none of which may make the load throw.
    const util::JSON data = parse(R"({
        "systems": [{"type": "game::TagSystemComponent", "name": "Tags", "data": "ignored"},
                    {"type": "game::TagSystemComponent"}],
        "sheets": ["res/scope_b.dat", "res/scope_b.dat"],
        "fonts": [{"type": "bitmap", "id": "f", "filename": "res/all.dat"},
                  {"type": "bitmap", "id": "f", "filename": "res/twofonts.dat"},
                  {"type": "other", "id": "g"},
                  {"type": "system", "id": "s", "size": 24, "color": [255, 0, 0], "name": ["Fancy", "Serif"]}]})");
    scope->deserialize(data);
    EXPECT_EQ(scope->serialize(), data) << "the data is kept as it came";
    ASSERT_NE(host::getSystem("Tags"), nullptr);
    ASSERT_NE(host::getSystem("game::TagSystemComponent"), nullptr) << "named after its type";
    EXPECT_NE(host::getSystem("Tags"), host::getSystem("game::TagSystemComponent")) << "never reused";
    EXPECT_EQ(log.count(2, "Sheet with a same name already exists, preventing overwrite"), 1u);
    EXPECT_EQ(log.count(2, "Font with same ID already exists, preventing overwrite"), 1u);
    // The second sheet entry and the second "f" are turned away before their images are loaded,
    // otherwise the count would be higher.
    EXPECT_EQ(context.imageNames.size(), 2u) << "one sheet and one font image";
    EXPECT_EQ(static_cast<game::BitmapFont*>(scope->getFont("f"))->getLeading(), 3) << "the first one wins";
    // An unknown font type is passed over without an exception and leaves no font under its id.
    EXPECT_EQ(scope->getFont("g"), nullptr);
    auto* system = dynamic_cast<game::SystemFont*>(scope->getFont("s"));
    ASSERT_NE(system, nullptr);
    EXPECT_GT(system->getHeight(), 0);

    // A second system of a taken name is refused by the host and dropped.
    scope->deserialize(parse(R"({"systems": [{"type": "game::TagSystemComponent", "name": "Tags"}]})"));
    // The refusal is a log entry, not an exception: the call above would otherwise have ended the
    // test.
    EXPECT_EQ(log.count(2, "System with a same name already exists"), 1u);

    struct Row
    {
        const char* data;
        const char* message;
    };
    const Row errors[] = {
        {R"({"systems": [{"type": "game::Nothing"}]})", "Failed to find system: \"game::Nothing\""},
        {R"({"sheets": ["res/none.dat"]})", "Failed to open res/none.dat"},
        {R"({"fonts": [{"type": "bitmap"}]})", "Key \"id\" not found"},
    };
    for (const Row& row : errors) {
        SCOPED_TRACE(row.data);
        // A fresh scope for each row, so the description compared below holds that row's data
        // alone.
        Ptr<ResourceScope> s(new ResourceScope());
        try {
            s->deserialize(parse(row.data));
            ADD_FAILURE() << "no exception";
        } catch (const lang::Exception& e) {
            EXPECT_STREQ(e.what(), row.message);
        }
        // The description is kept even though the load threw.
        EXPECT_EQ(s->serialize(), parse(row.data));
    }
    // A failed load leaves its entry empty: the getters and creators give null.
    Ptr<ResourceScope> s(new ResourceScope());
    EXPECT_THROW(s->deserialize(parse(R"({"sheets": ["res/none.dat"]})")), io::IOException);
    // The path already has an entry, so the create returns its null and does not try the file
    // again, which would throw.
    EXPECT_EQ(s->createSpriteSheet("res/none.dat"), nullptr);
}

// PCM WAV bytes: mono, 16 bits, 8000 Hz.
std::vector<char> wav(const std::vector<int16_t>& samples)
{
    std::vector<char> b;
    // Appends the low n bytes of v, lowest first: put(8000, 4) writes 40 1F 00 00.
    auto put = [&b](uint32_t v, int n) {
        for (int i = 0; i < n; ++i)
            b.push_back(static_cast<char>(v >> (8 * i)));
    };
    const uint32_t size = static_cast<uint32_t>(samples.size() * 2);
    b.insert(b.end(), {'R', 'I', 'F', 'F'});
    // The RIFF size leaves out its own 8-byte header: 36 bytes of remaining headers plus the
    // samples.
    put(36 + size, 4);
    b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put(16, 4);
    put(1, 2);
    put(1, 2);
    put(8000, 4);
    // Bytes per second: 8000 frames of one 2-byte sample.
    put(16000, 4);
    put(2, 2);
    put(16, 2);
    b.insert(b.end(), {'d', 'a', 't', 'a'});
    put(size, 4);
    for (int16_t s : samples)
        put(static_cast<uint16_t>(s), 2);
    return b;
}

void write(const std::string& path, const std::vector<char>& bytes)
{
    // The temporary stream is closed at the end of this statement, so the file is complete when
    // the caller goes on.
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

TEST_F(ScopeTest, AudioClipsDecodedStreamedAndReplaced)
{
    testsupport::TempDir dir;
    std::vector<int16_t> samples(3000);
    // The largest value is 2999 * 7 = 20993, which still fits 16 bits.
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<int16_t>(i * 7);
    write(dir.file("a.wav"), wav(samples));
    write(dir.file("b.wav"), wav({1, 2, 3}));
    // The MP3 decoder tells no size ahead: the clip is read in blocks.
    ASSERT_EQ(std::system(("lame --quiet -b 32 " + dir.file("a.wav") + " " + dir.file("a.mp3")).c_str()), 0);
    // From here on the bare file names given to the scope are found in the temporary folder.
    testjvm::setBundleFolder(dir.path());

    audio::AudioClip* whole = scope->createAudioClip("a.wav", "s", false);
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(whole->dataSize(), 6000);
    EXPECT_EQ(whole->channels(), 1);
    EXPECT_EQ(whole->sampleRate(), 8000);
    // Keeps the first clip alive after it is replaced, so that the new clip cannot get the same
    // address and blur the comparison below.
    const Ptr<audio::AudioClip> first(whole);

    audio::AudioClip* replaced = scope->createAudioClip("b.wav", "s", true);
    EXPECT_NE(replaced, whole);
    EXPECT_EQ(scope->getAudioClip("s"), replaced);

    audio::AudioClip* mp3 = scope->createAudioClip("a.mp3", "m", false);
    ASSERT_NE(mp3, nullptr);
    EXPECT_GT(mp3->dataSize(), 4096) << "more than one block";
    EXPECT_EQ(mp3->dataSize() % 2, 0);
    // Replacing a clip appends to the record and does not rewrite it: both entries for "s" remain.
    EXPECT_EQ(description(), R"({"audioclips":[{"filename":"a.wav","id":"s","stream":false},)"
                             R"({"filename":"b.wav","id":"s","stream":true},)"
                             R"({"filename":"a.mp3","id":"m","stream":false}]})");

    // From data: the first of one id loads, the second is only warned about.
    testsupport::LogCapture log;
    const util::JSON data = parse(R"({"audioclips": [{"id": "x", "filename": "b.wav", "stream": false},
                                                     {"id": "x", "filename": "a.wav", "stream": false}]})");
    Ptr<ResourceScope> s(new ResourceScope());
    s->deserialize(data);
    EXPECT_EQ(log.count(2, "Audio clip with same ID already exists, preventing overwrite"), 1u);
    ASSERT_NE(s->getAudioClip("x"), nullptr);
    // Three samples of 2 bytes, so b.wav was loaded; a.wav would give 6000.
    EXPECT_EQ(s->getAudioClip("x")->dataSize(), 6);
    EXPECT_EQ(s->serialize(), data);
    // The stream flag has to be a JSON boolean; the number 1 is not converted.
    EXPECT_THROW(s->deserialize(parse(R"({"audioclips": [{"id": "y", "filename": "b.wav", "stream": 1}]})")),
                 util::JSON::BadType);
}

// Without the host's context nothing that needs one is made: a script that cleared it
// gets its error from every way a scope loads an image or a font, and the scope
// records nothing of what it refused.
class ScopeWithoutContext : public componenttest::ComponentScript
{
protected:
    void SetUp() override
    {
        ComponentScript::SetUp();
        testjvm::setBundleFolder(gametest::bundle());
        host::detail::setContext(&context);
    }

    void TearDown() override
    {
        host::detail::setContext(nullptr);
        ComponentScript::TearDown();
    }

    gametest::FakeContext context;
};

TEST_F(ScopeWithoutContext, EveryLoadThatNeedsTheContextIsRefused)
{
    // The description is saved while the context still exists, so there is real data to load
    // later; the scope under test is made after the context is cleared.
    run("made = Component.ResourceScope() made:createSpriteSheet('res/all.dat') made:createBitmapFont('res/all.dat') "
        "saved = made:serialize() Game.setContext(nil) scope = Component.ResourceScope()");
    ASSERT_EQ(host::getContext(), nullptr);
    const struct
    {
        const char* script;
        const char* function;
    } cases[] = {
        {"scope:createSpriteSheet('res/scope_a.dat')", "ResourceScope::createSpriteSheet"},
        {"scope:createBitmapFont('res/twofonts.dat')", "ResourceScope::createBitmapFont"},
        {"scope:deserialize(saved)", "ResourceScope::deserialize"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        EXPECT_EQ(error(c.script), std::string(c.function) + ": there is no graphics context");
        // Fetches the native scope behind the Lua global. The pointer stays valid after the pop
        // because the global still refers to the scope.
        lua_getglobal(L(), "scope");
        const auto* scope = static_cast<ResourceScope*>(bind::bindUserdata(L(), -1)->pointer);
        lua_pop(L(), 1);
        EXPECT_TRUE(scope->serialize().isNull()) << "nothing recorded";
    }
    // What needs no context still loads.
    EXPECT_EQ(error("scope:createSystem('game::TagSystemComponent')"), "");
    run("made = nil saved = nil scope = nil");
}

} // namespace
