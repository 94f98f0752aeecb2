// The resource registry over the game bundle: sheets, composite sets, fonts and text
// sets from the writer's files (data/resources.json, data/texts.json) and the images
// of data/make_images.py, drawn on Mesa where pixels tell.
#include "ResourceFixture.h"
#include "SpriteTestSupport.h"

#include "game/CompoSprite.h"
#include "game/CompoSpriteSet.h"
#include "game/IFont.h"
#include "game/Resources.h"
#include "game/Sprite.h"
#include "game/SpriteSheet.h"
#include "game/TextGroupSet.h"
#include "lang/Exception.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using game::Anchor;
using game::Resources;
using testgl::Rgba;

// Drives the registry through creating, reloading, releasing and looking up resources, and
// compares the objects it hands out by address. Resources are kept under a key made from the
// file's base name, while sprites and composites are also found by their own names, so most checks
// ask which entry owns a key or name after a change. The table test runs its cases on separate
// registries; the later tests use the fixture's registry and read pixels back from the context to
// see what was really captured or drawn.
const Rgba kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255}, kBlue{0, 0, 255, 255}, kBlack{0, 0, 0, 255};

class ResourcesTest : public restest::ResourceTest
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
        // The registry goes before the base fixture is torn down, because it was built on that
        // fixture's context.
        res = nullptr;
        restest::ResourceTest::TearDown();
    }

    void black() { context->clear(0xff000000u, true, false, false); }

    // Gives the message of a lang::Exception thrown by f, or the text "no exception" when f
    // returns, so one string comparison covers both outcomes. Exceptions of other types pass
    // through.
    static std::string error(const std::function<void()>& f)
    {
        try {
            f();
        } catch (const lang::Exception& e) {
            return e.what();
        }
        return "no exception";
    }

    lang::Ptr<Resources> res;
};

TEST_F(ResourcesTest, RegistryEdgeCases)
{
    // The loop below hands each case a new registry, so keys and names left by one case cannot
    // reach the next.
    struct Case
    {
        const char* what;
        std::function<void(Resources&)> run;
    } cases[] = {
        {"files of one base name share a key",
         [&](Resources& r) {
             game::SpriteSheet* a = r.createSpriteSheet("a/ui.dat", false, true);
             // Folder and extension are not part of the key: both files map to "ui". With false as
             // the second argument the sheet already there is returned, and the names of b/ui.dat
             // never appear.
             EXPECT_EQ(a, r.createSpriteSheet("b/ui.dat", false, true));
             EXPECT_EQ(a, r.getSpriteSheet("ui"));
             EXPECT_EQ(nullptr, r.getSprite("ui_b"));
             // Holding the old sheet keeps its address occupied, so the comparison with the
             // reloaded one cannot be upset by reused memory.
             lang::Ptr<game::SpriteSheet> old = a;
             game::SpriteSheet* b = r.createSpriteSheet("b/ui.dat", true, true);
             EXPECT_NE(old.ptr(), b);
             EXPECT_EQ(b, r.getSpriteSheet("ui"));
             EXPECT_EQ(nullptr, r.getSprite("ui_a"));
             EXPECT_EQ(b->getSprite("ui_b"), r.getSprite("ui_b"));
             EXPECT_EQ(b, r.findSpriteSheet("ui_b"));
         }},
        {"a failed reload keeps the old sheet and its names",
         [&](Resources& r) {
             game::SpriteSheet* a = r.createSpriteSheet("a/ui.dat", false, true);
             // The path differs but its key is "ui" again, so this is a reload of the existing
             // sheet. The file fails to open before anything in the registry is replaced.
             EXPECT_EQ("Failed to open gone/ui.dat", error([&] { r.createSpriteSheet("gone/ui.dat", true, true); }));
             EXPECT_EQ(a, r.getSpriteSheet("ui"));
             EXPECT_EQ(a->getSprite("ui_a"), r.getSprite("ui_a"));
             EXPECT_EQ(a->getSprite("star"), r.getSprite("star"));
         }},
        {"the sheet registered last owns a shared name, and releasing the other erases it",
         [&](Resources& r) {
             r.createSpriteSheet("a/ui.dat", false, true);
             // Both sheets contain a sprite named "star". Registering this one second points the
             // shared name at its sprite.
             game::SpriteSheet* other = r.createSpriteSheet("stars/other.dat", false, true);
             EXPECT_EQ(other->getSprite("star"), r.getSprite("star"));
             EXPECT_EQ(other, r.findSpriteSheet("star"));
             // Only the base name "ui" counts here, so the sheet from a/ui.dat is released. Its
             // names are erased by name, "star" included, although the other sheet still holds a
             // sprite of that name.
             r.releaseSpriteSheet("elsewhere/ui.dat", false);
             EXPECT_EQ(nullptr, r.getSpriteSheet("ui"));
             EXPECT_EQ(nullptr, r.getSprite("star"));
             EXPECT_NE(nullptr, other->getSprite("star"));
             EXPECT_EQ(other->getSprite("moon"), r.getSprite("moon"));
         }},
        {"unloadOnly keeps the sheet without image and names",
         [&](Resources& r) {
             game::SpriteSheet* a = r.createSpriteSheet("a/ui.dat", false, true);
             // With true the entry stays under its key, but the image goes and the sprite names
             // leave the registry. The sheet itself still answers for its sprites.
             r.releaseSpriteSheet("a/ui.dat", true);
             EXPECT_EQ(a, r.getSpriteSheet("ui"));
             EXPECT_EQ(nullptr, a->getImage());
             EXPECT_NE(nullptr, a->getSprite("ui_a"));
             EXPECT_EQ(nullptr, r.getSprite("ui_a"));
             EXPECT_EQ(nullptr, r.findSpriteSheet("ui_a"));
             // A create without reload finds the emptied entry and returns it as it is; only the
             // reload below brings back image and names.
             EXPECT_EQ(a, r.createSpriteSheet("a/ui.dat", false, true));
             EXPECT_EQ(nullptr, a->getImage());
             game::SpriteSheet* again = r.createSpriteSheet("a/ui.dat", true, true);
             EXPECT_NE(nullptr, again->getImage());
             EXPECT_EQ(again->getSprite("ui_a"), r.getSprite("ui_a"));
         }},
        {"sprite and composite names answer only their own lookups",
         [&](Resources& r) {
             r.createSpriteSheet("a/ui.dat", false, true);
             r.createSpriteSheet("stars/other.dat", false, true);
             // The set refers to sprites of both sheets, so they have to be created first.
             game::CompoSpriteSet* set = r.createCompoSpriteSet("comp/pair.dat", false);
             ASSERT_NE(nullptr, set);
             EXPECT_EQ(set, r.getCompoSpriteSet("pair"));
             EXPECT_EQ(set->getCompoSprite("duo"), r.getCompoSprite("duo"));
             EXPECT_EQ(set, r.findCompoSpriteSet("duo"));
             EXPECT_EQ(nullptr, r.getSprite("duo"));
             EXPECT_EQ(nullptr, r.findSpriteSheet("duo"));
             EXPECT_EQ(nullptr, r.getCompoSprite("moon"));
             EXPECT_EQ(nullptr, r.findCompoSpriteSet("moon"));
             r.releaseCompoSpriteSet("comp/pair.dat");
             EXPECT_EQ(nullptr, r.getCompoSprite("duo"));
             EXPECT_NE(nullptr, r.getSprite("moon"));
         }},
        {"an added composite set keeps its names out of the registry",
         [&](Resources& r) {
             r.createSpriteSheet("a/ui.dat", false, true);
             r.createSpriteSheet("stars/other.dat", false, true);
             lang::Ptr<game::CompoSpriteSet> set = new game::CompoSpriteSet;
             lang::Ptr<game::CompoSprite> duo = new game::CompoSprite;
             duo->addSprite("moon", 0, 0, r.getSprite("moon"));
             set->add("duo", duo.ptr());
             // The set is stored under the given key only. Unlike createCompoSpriteSet, this does
             // not register the composites inside it, so "duo" is reachable through the set alone.
             r.addCompoSpriteSet("extra", set.ptr());
             EXPECT_EQ(set.ptr(), r.getCompoSpriteSet("extra"));
             EXPECT_EQ(nullptr, r.getCompoSprite("duo"));
             EXPECT_EQ(nullptr, r.findCompoSpriteSet("duo"));
         }},
        {"a composite set over a sheet not created changes nothing",
         [&](Resources& r) {
             r.createSpriteSheet("stars/other.dat", false, true);
             // "ui_a" comes from a/ui.dat, which was not created here. The exception leaves
             // neither the set nor its composites registered.
             EXPECT_EQ("Sprite \"ui_a\" not loaded while loading comp/pair.dat", error([&] { r.createCompoSpriteSet("comp/pair.dat", false); }));
             EXPECT_EQ(nullptr, r.getCompoSpriteSet("pair"));
             EXPECT_EQ(nullptr, r.getCompoSprite("duo"));
             EXPECT_NE(nullptr, r.getSprite("moon"));
         }},
        {"fonts are released by the base name of the argument",
         [&](Resources& r) {
             // The test keeps its own reference, so the released font's address stays taken and
             // the inequality below proves that a new font was made.
             lang::Ptr<game::IFont> big = r.createBitmapFont("fonts/big.fnt", false);
             EXPECT_EQ(big.ptr(), r.createBitmapFont("other/big.dat", false));
             r.releaseFont("fonts/big.fnt");
             EXPECT_NE(big.ptr(), r.createBitmapFont("fonts/big.fnt", false));

             lang::Ptr<game::IFont> title = r.createBitmapFont("fonts/title.fnt", false);
             lang::Ptr<game::IFont> large =
                 r.createSystemFont("title.large", "Serif", 12, gr::Color(1.f, 1.f, 1.f, 1.f), 0, false);
             // An id already in use returns the existing font; the different face, size, colour
             // and style are ignored.
             EXPECT_EQ(large.ptr(),
                       r.createSystemFont("title.large", "Monospace", 30, gr::Color(0.f, 0.f, 0.f, 1.f), 1, false));
             // The argument is cut to its base name: "title.large" becomes "title". That releases
             // the bitmap font, while the system font, kept under its full id, is still found
             // afterwards.
             r.releaseFont("title.large");
             EXPECT_EQ(large.ptr(),
                       r.createSystemFont("title.large", "Serif", 12, gr::Color(1.f, 1.f, 1.f, 1.f), 0, false));
             EXPECT_NE(title.ptr(), r.createBitmapFont("fonts/title.fnt", false));
             // True as the last argument replaces the font under an existing id.
             EXPECT_NE(large.ptr(),
                       r.createSystemFont("title.large", "Serif", 12, gr::Color(1.f, 1.f, 1.f, 1.f), 0, true));
         }},
        {"text sets are read from the folder joined with the file",
         [&](Resources& r) {
             // The path is put before the file name, giving text/sub/../menu.dat, while the key is
             // still the plain "menu".
             r.setPath("text");
             game::TextGroupSet* menu = r.createTextGroupSet("sub/../menu.dat", false);
             EXPECT_EQ((std::vector<std::string>{"en_EN", "de_DE", "fr_FR"}), menu->getLocales());
             EXPECT_EQ(menu, r.getTextGroupSet("menu"));
             // The key alone is enough to get a set that is already registered, so no file called
             // "menu" has to exist.
             EXPECT_EQ(menu, r.createTextGroupSet("menu", false));
             // A set whose file cannot be read is registered all the same.
             EXPECT_EQ("Failed to open text/none.dat", error([&] { r.createTextGroupSet("none.dat", false); }));
             EXPECT_NE(nullptr, r.getTextGroupSet("none"));
             r.releaseTextGroupSet("x/menu.txt");
             EXPECT_EQ(nullptr, r.getTextGroupSet("menu"));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        lang::Ptr<Resources> fresh = new Resources(context.ptr());
        c.run(*fresh);
    }
}

TEST_F(ResourcesTest, CaptureMakesOneSheetOfTheFrame)
{
    // The two captures use different clear colours, so the pixels at the end tell which frame the
    // image holds.
    context->clear(0xff0000ffu, true, false, false);
    res->captureSprite("shot");
    game::SpriteSheet* sheet = res->getSpriteSheet("shot");
    ASSERT_NE(nullptr, sheet);
    gr::Image* image = sheet->getImage();
    ASSERT_NE(nullptr, image);
    game::Sprite* shot = res->getSprite("shot");
    ASSERT_NE(nullptr, shot);
    EXPECT_EQ(1u, sheet->getSprites().size());
    EXPECT_EQ(restest::kSize, shot->getWidth());
    EXPECT_EQ(restest::kSize, shot->getHeight());

    context->clear(0xff00ff00u, true, false, false);
    // Capturing again under the same name refreshes the image in place: sheet, image and sprite
    // keep their addresses, and pointers taken after the first capture stay usable.
    res->captureSprite("shot");
    EXPECT_EQ(sheet, res->getSpriteSheet("shot"));
    EXPECT_EQ(image, sheet->getImage());
    EXPECT_EQ(shot, res->getSprite("shot"));

    // Drawn back over black, the capture is the green frame.
    black();
    shot->draw(context.ptr(), 0.f, 0.f, Anchor());
    // Three corners and one inner point show that the capture covers the frame and not just a part
    // of it.
    for (const auto& [x, y] : std::vector<std::pair<int, int>>{{0, 0}, {63, 0}, {0, 63}, {40, 20}})
        EXPECT_EQ(kGreen, pixel(x, y)) << x << "," << y;
}

TEST_F(ResourcesTest, ACompositeOutlivesTheSheetsUnderIt)
{
    res->createSpriteSheet("a/ui.dat", false, true);
    res->createSpriteSheet("stars/other.dat", false, true);
    res->createCompoSpriteSet("comp/pair.dat", false);
    game::CompoSprite* duo = res->getCompoSprite("duo");
    ASSERT_NE(nullptr, duo);
    // ui_a is green 5 x 7 at the origin, moon red 6 x 2 ten pixels to the right.
    auto drawn = [&] {
        black();
        // At 10,10 the green part covers x 10 to 14 and y 10 to 16, the red one x 20 to 25 and y
        // 10 to 11. The probes at 12,12 and 22,10 each fall inside one of them.
        duo->draw(context.ptr(), 10.f, 10.f, Anchor(Anchor::VPIVOT, Anchor::HPIVOT));
        return std::make_pair(pixel(12, 12), pixel(22, 10));
    };
    EXPECT_EQ(std::make_pair(kGreen, kRed), drawn());
    // One sheet is replaced by a reload and the other is released. The composite was built from
    // the earlier sprites and has to draw the same without asking the registry.
    res->createSpriteSheet("a/ui.dat", true, true);
    res->releaseSpriteSheet("stars/other.dat", false);
    EXPECT_EQ(nullptr, res->getSpriteSheet("other"));
    EXPECT_EQ(std::make_pair(kGreen, kRed), drawn());
    // This unloads the reloaded sheet, not the one the composite was built over, so the drawing is
    // unchanged again.
    res->releaseSpriteSheet("a/ui.dat", true);
    EXPECT_EQ(std::make_pair(kGreen, kRed), drawn());
}

} // namespace
