// The registry's load queue over the game bundle.
#include "ResourceFixture.h"
#include "SpriteTestSupport.h"

#include "game/CompoSprite.h"
#include "game/Resources.h"
#include "lang/Exception.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using game::Resources;

// Fills the registry's queue with requests and checks its size and the named resources after each
// load step. Requests are only recorded until a load call takes them, one entry for loadQueued and
// the whole queue for loadAllQueued, in the order they were made. A later entry can therefore rely
// on names that an earlier one registered. Each test gets its own registry from SetUp, built over
// the game bundle.
class ResourcesQueueTest : public restest::ResourceTest
{
protected:
    void SetUp() override
    {
        restest::ResourceTest::SetUp();
        testjvm::setBundleFolder(gametest::bundle());
        res = new Resources(context.ptr());
    }

    void TearDown() override
    {
        // The registry was built on the base fixture's context, so it is let go before the base
        // TearDown.
        res = nullptr;
        restest::ResourceTest::TearDown();
    }

    lang::Ptr<Resources> res;
};

TEST_F(ResourcesQueueTest, DuplicatesAreFoundByTheWholeFileOrId)
{
    res->loadQueued();
    EXPECT_EQ(0, res->queueSize());
    res->queueCreateSpriteSheet("a/ui.dat");
    res->queueCreateSpriteSheet("a/ui.dat");
    res->queueCreateCompoSpriteSet("a/ui.dat");
    EXPECT_EQ(1, res->queueSize()) << "one file is queued once, whatever its kind";
    res->queueCreateSpriteSheet("b/ui.dat");
    EXPECT_EQ(2, res->queueSize()) << "another file of the same base name";
    res->queueCreateAudio("sound.wav", "a");
    res->queueCreateAudio("sound.wav", "b");
    res->queueCreateAudio("other.wav", "a");
    EXPECT_EQ(4, res->queueSize());

    // The first sheet wins the key; the second finds it and keeps it.
    res->loadQueued();
    // Each call takes one entry, so two calls bring the four down to two and leave the audio
    // requests waiting.
    res->loadQueued();
    EXPECT_NE(nullptr, res->getSprite("ui_a"));
    EXPECT_EQ(nullptr, res->getSprite("ui_b"));
    EXPECT_EQ(2, res->queueSize());
}

TEST_F(ResourcesQueueTest, ASetAfterItsSheetResolves)
{
    res->queueCreateSpriteSheet("a/ui.dat");
    res->queueCreateSpriteSheet("stars/other.dat");
    res->queueCreateCompoSpriteSet("comp/pair.dat");
    res->queueCreateBitmapFont("fonts/big.fnt");
    res->queueCreateTextGroupSet("text/menu.dat");
    res->loadAllQueued();
    EXPECT_EQ(0, res->queueSize());
    game::CompoSprite* duo = res->getCompoSprite("duo");
    ASSERT_NE(nullptr, duo);
    EXPECT_EQ(res->getSprite("ui_a"), duo->getSpriteEntry(0)->sprite);
    EXPECT_NE(nullptr, res->getTextGroupSet("menu"));
    res->useFont("big");
    EXPECT_NE(nullptr, res->getFont());
}

TEST_F(ResourcesQueueTest, AFailingEntryIsGoneAndTheRestStay)
{
    // The set needs sprites of both sheets but stands before them, so it fails first. Its entry is
    // dropped, the two sheets stay queued, and the second loadAllQueued loads them.
    res->queueCreateCompoSpriteSet("comp/pair.dat");
    res->queueCreateSpriteSheet("a/ui.dat");
    res->queueCreateSpriteSheet("stars/other.dat");
    try {
        res->loadAllQueued();
        ADD_FAILURE() << "a set before its sheets loaded";
    } catch (const lang::Exception& e) {
        EXPECT_NE(std::string::npos, std::string(e.what()).find("not loaded while loading")) << e.what();
    }
    EXPECT_EQ(2, res->queueSize());
    EXPECT_EQ(nullptr, res->getCompoSpriteSet("pair"));
    res->loadAllQueued();
    EXPECT_NE(nullptr, res->getSprite("moon"));
}

} // namespace
