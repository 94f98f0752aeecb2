/*
 * Checks how a sprite turns its rectangle in a sheet into a quad, and how a sheet keeps, replaces
 * and loads sprites, all without a GL device. A sheet is built over a FakeImage and creates
 * sprites from pixel rectangles; the quads they draw land in the image's draws list, where
 * positions, corners and texture coordinates are read back. The image has to be in the sheet
 * before createSprite, because texture coordinates are computed once, at construction. The last
 * test fills its sheets from a container file in the bundle folder.
 */
#include "SpriteTestSupport.h"

#include "game/Sprite.h"
#include "game/SpriteSheet.h"
#include "math/Transform.h"
#include "support/Files.h"

#include <gtest/gtest.h>

namespace {

using game::Anchor;
using gametest::FakeImage;

TEST(SpriteTest, AnchorsMoveThePositionByTheUnscaledSize)
{
    // A sprite of width 7, height 5 and pivot (2, 3), drawn at (20, 10).
    struct Case
    {
        Anchor anchor;
        float x, y;
    };
    // The expected position is the draw position less the anchor's offset. Centres halve with
    // integers: 5 / 2 = 2 gives y 10 - 2 = 8, and 7 / 2 = 3 gives x 20 - 3 = 17. BASELINE and
    // VPIVOT both take off the pivot's 3, so y is 7.
    const Case cases[] = {
        {Anchor(Anchor::TOP, Anchor::LEFT), 20, 10},     {Anchor(Anchor::VCENTER, Anchor::LEFT), 20, 8},
        {Anchor(Anchor::BOTTOM, Anchor::LEFT), 20, 5},   {Anchor(Anchor::BASELINE, Anchor::LEFT), 20, 7},
        {Anchor(Anchor::VPIVOT, Anchor::LEFT), 20, 7},   {Anchor(Anchor::TOP, Anchor::HCENTER), 17, 10},
        {Anchor(Anchor::TOP, Anchor::RIGHT), 13, 10},    {Anchor(Anchor::TOP, Anchor::HPIVOT), 18, 10},
        {Anchor(Anchor::VPIVOT, Anchor::HPIVOT), 18, 7},
    };
    lang::Ptr<FakeImage> image = new FakeImage(50, 20, 64, 32);
    lang::Ptr<game::SpriteSheet> sheet = new game::SpriteSheet(image.ptr());
    const game::Sprite* s = sheet->createSprite("s", 16, 8, 7, 5, 2, 3);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.anchor.v << "," << c.anchor.h);
        // Emptied for each case so that index 0 is the plain draw and index 1 the stretched one.
        image->draws.clear();
        s->draw(nullptr, 20.f, 10.f, c.anchor);
        // Stretched to twice the size: the offset stays that of the sprite's own size.
        s->draw(nullptr, 20.f, 10.f, 14.f, 10.f, c.anchor);
        ASSERT_EQ(image->draws.size(), 2u);
        for (int i = 0; i < 2; ++i) {
            EXPECT_FLOAT_EQ(image->draws[i].x, c.x);
            EXPECT_FLOAT_EQ(image->draws[i].y, c.y);
            EXPECT_FLOAT_EQ(image->draws[i].w, i ? 14.f : 7.f);
            EXPECT_FLOAT_EQ(image->draws[i].h, i ? 10.f : 5.f);
        }
    }
    // Texture coordinates over the texture, which is larger than the image.
    const float uv[4][2] = {{0.25f, 0.25f}, {23.f / 64, 0.25f}, {0.25f, 13.f / 32}, {23.f / 64, 13.f / 32}};
    // Corners run top left, top right, bottom left, bottom right. The right edge is (16 + 7) / 64
    // and the bottom (8 + 5) / 32; dividing by the 50 x 20 image would give 23 / 50 and 13 / 20.
    // The draw looked at is left over from the last anchor case.
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(image->draws[0].uv[i].x, uv[i][0]);
        EXPECT_FLOAT_EQ(image->draws[0].uv[i].y, uv[i][1]);
    }
}

TEST(SpriteTest, SpritesWithoutImageOrTexture)
{
    // This image has a size but a null texture, so there is nothing to divide by. Its sprites get
    // zero coordinates as if there were no image, yet the sheet still reports the image's width of
    // 8.
    lang::Ptr<FakeImage> untextured = new FakeImage(8, 8, 0, 0, false);
    lang::Ptr<game::SpriteSheet> sheets[] = {new game::SpriteSheet(nullptr),
                                             new game::SpriteSheet(untextured.ptr())};
    for (auto& sheet : sheets) {
        const game::Sprite* s = sheet->createSprite("s", 1, 2, 3, 4, 0, 0);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(s->getTextureCoordinates()[i].x, 0.f);
            EXPECT_EQ(s->getTextureCoordinates()[i].y, 0.f);
        }
    }
    EXPECT_EQ(sheets[0]->getWidth(), 0);
    EXPECT_EQ(sheets[0]->getHeight(), 0);
    EXPECT_EQ(sheets[1]->getWidth(), 8);

    // Once the sheet's image is gone, its sprites draw nothing; loading one later keeps
    // the coordinates computed at construction.
    lang::Ptr<FakeImage> image = new FakeImage(8, 8, 16, 16);
    // The test keeps its own reference to the image, so the draws list can still be read after the
    // sheet lets go of it.
    lang::Ptr<game::SpriteSheet> sheet = new game::SpriteSheet(image.ptr());
    const game::Sprite* s = sheet->createSprite("s", 4, 4, 4, 4, 0, 0);
    sheet->unload();
    EXPECT_EQ(sheet->getImage(), nullptr);
    const math::float2 corners[4] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    s->draw(nullptr, 0.f, 0.f, Anchor());
    s->draw(nullptr, 0.f, 0.f, 2.f, 2.f, Anchor());
    s->draw(nullptr, math::Transform(), corners, nullptr);
    EXPECT_TRUE(image->draws.empty());
    // (4 + 4) / 16 = 0.5, from the 16 wide texture that was in place when the sprite was made.
    EXPECT_FLOAT_EQ(s->getTextureCoordinates()[3].x, 0.5f);
}

TEST(SpriteTest, CornerDrawsTransformTheCorners)
{
    lang::Ptr<FakeImage> image = new FakeImage(8, 8, 8, 8);
    lang::Ptr<game::SpriteSheet> sheet = new game::SpriteSheet(image.ptr());
    const game::Sprite* s = sheet->createSprite("s", 0, 0, 8, 8, 0, 0);
    const math::float2 corners[4] = {{0, 0}, {2, 0}, {0, 3}, {2, 3}};
    math::float4 colours[4] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 1, 1}};

    // 2D: the 2x2 part and the translation; z stays 0 even with a z translation in 3D form.
    math::Transform flat(math::float2(10, 20), 0.f, math::float2(2, 3));
    s->draw(nullptr, flat, corners, nullptr, colours);
    math::Transform deep(10.f, 20.f, 5.f, math::Transform::MODE_3D);
    s->draw(nullptr, deep, corners, nullptr);
    ASSERT_EQ(image->draws.size(), 2u);
    // Corner (2, 3) scaled by (2, 3) and moved by (10, 20) becomes (10 + 4, 20 + 9) = (14, 29).
    // The 3D transform only translates, so the same corner becomes (12, 23) with z 5.
    const float expected2D[4][3] = {{10, 20, 0}, {14, 20, 0}, {10, 29, 0}, {14, 29, 0}};
    const float expected3D[4][3] = {{10, 20, 5}, {12, 20, 5}, {10, 23, 5}, {12, 23, 5}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(image->draws[0].corner[i].x, expected2D[i][0]);
        EXPECT_FLOAT_EQ(image->draws[0].corner[i].y, expected2D[i][1]);
        EXPECT_FLOAT_EQ(image->draws[0].corner[i].z, expected2D[i][2]);
        EXPECT_FLOAT_EQ(image->draws[1].corner[i].x, expected3D[i][0]);
        EXPECT_FLOAT_EQ(image->draws[1].corner[i].y, expected3D[i][1]);
        EXPECT_FLOAT_EQ(image->draws[1].corner[i].z, expected3D[i][2]);
    }
    // Compares addresses, not values: the caller's colour array is handed on uncopied, so it has
    // to live until the draw is done.
    EXPECT_EQ(image->draws[0].colours, colours);
    EXPECT_EQ(image->draws[1].colours, nullptr);
    EXPECT_FLOAT_EQ(image->draws[0].uv[3].x, 1.f);
}

TEST(SpriteTest, SheetOwnsItsSpritesByName)
{
    lang::Ptr<game::SpriteSheet> sheet = new game::SpriteSheet(nullptr);
    // Held by a Ptr because the sheet drops its reference when the name is reused. Without it the
    // first sprite could be freed, the reads below would touch dead memory, and the new sprite
    // might even get the same address.
    lang::Ptr<game::Sprite> old = sheet->createSprite("s", 1, 1, 1, 1, 0, 0);
    game::Sprite* replaced = sheet->createSprite("s", 2, 2, 2, 2, 0, 0);
    EXPECT_NE(replaced, old.ptr());
    EXPECT_EQ(sheet->getSprite("s"), replaced);
    EXPECT_EQ(old->getWidth(), 1);
    EXPECT_EQ(old->references(), 1); // only the caller's
    sheet->removeSprite("absent");
    sheet->removeSprite("s");
    EXPECT_EQ(sheet->getSprite("s"), nullptr);
    EXPECT_TRUE(sheet->getSprites().empty());

    // The fields are 16-bit, whatever the constructor is given.
    const game::Sprite* wide = sheet->createSprite("w", 70000, -32769, 65535, 32768, 65536, -1);
    // Values wrap modulo 65536 into signed 16 bits: 70000 - 65536 = 4464, -32769 + 65536 = 32767,
    // 65535 becomes -1, 32768 becomes -32768 and 65536 becomes 0.
    EXPECT_EQ(wide->getPositionInSheetX(), 4464);
    EXPECT_EQ(wide->getPositionInSheetY(), 32767);
    EXPECT_EQ(wide->getWidth(), -1);
    EXPECT_EQ(wide->getHeight(), -32768);
    EXPECT_EQ(wide->getPivotX(), 0);
    EXPECT_EQ(wide->getPivotY(), -1);
}

TEST(SpriteTest, WriterSheetsReadBack)
{
    gametest::NamedStream in(testsupport::readBytes(gametest::bundle() + "/kinds/sheets.dat"), "sheets.dat");
    lang::Ptr<game::SpriteSheet> sheet = new game::SpriteSheet(nullptr);
    // The path given last supplies the folder, not the stream's name: the stream calls itself
    // sheets.dat, yet the image file comes out under data/kinds.
    sheet->loadSpriteDefinitions(nullptr, in, false, "data/kinds/sheets.dat");
    // The image of the last chunk, resolved against the file's folder; no image loaded.
    EXPECT_EQ(sheet->getImageFile(), "data/kinds/b.png");
    EXPECT_EQ(sheet->getImage(), nullptr);
    struct Expected
    {
        const char* name;
        int x, y, w, h, pivotX, pivotY;
    };
    // Of the two records named s the second stays; the chunk of version 2 is read on
    // from its version field, so the chunk in its payload gives "inner".
    const Expected expected[] = {{"inner", 1, 1, 1, 1, 0, 0},
                                 {"s", 1, 2, 3, 4, 5, 6},
                                 {"t", 32767, -32768, 0, 1, 2, 3},
                                 {"u", 9, 8, 7, 6, 5, 4}};
    // Has to end the test on a mismatch, as the loop below steps the iterator once per expected
    // record and would run past the end of a shorter collection. The expected list follows the
    // order in which the sheet yields its sprites, by name.
    ASSERT_EQ(sheet->getSprites().size(), 4u);
    auto it = sheet->getSprites().begin();
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.name);
        const game::Sprite& s = *(it++)->second;
        EXPECT_EQ(s.getName(), e.name);
        EXPECT_EQ(s.getSheet(), sheet.ptr());
        EXPECT_EQ(s.getPositionInSheetX(), e.x);
        EXPECT_EQ(s.getPositionInSheetY(), e.y);
        EXPECT_EQ(s.getWidth(), e.w);
        EXPECT_EQ(s.getHeight(), e.h);
        EXPECT_EQ(s.getPivotX(), e.pivotX);
        EXPECT_EQ(s.getPivotY(), e.pivotY);
    }

    gametest::NamedStream first(testsupport::readBytes(gametest::bundle() + "/kinds/sheets.dat"), "sheets.dat");
    gametest::FakeContext context;
    // Empty on purpose of the fake: FakeContext looks only at the name and returns a 32 x 16 image
    // whatever the content.
    gametest::NamedStream image({}, "picture.png");
    lang::Ptr<game::SpriteSheet> fromStreams = new game::SpriteSheet(&context, first, image);
    // The image is asked for once, under the name of the stream passed in. The file name from the
    // definitions is kept all the same, without a folder because this stream's name has none.
    EXPECT_EQ(context.imageNames, std::vector<std::string>{"picture.png"});
    EXPECT_EQ(fromStreams->getImage(), context.lastImage.ptr());
    EXPECT_EQ(fromStreams->getImageFile(), "b.png");
    // Made with the image in place: the coordinates come from its 32 x 16 texture.
    EXPECT_FLOAT_EQ(fromStreams->getSprite("u")->getTextureCoordinates()[3].x, 16.f / 32);
    // u lies at (9, 8) and measures 7 x 6, so its far corner is (9 + 7) / 32 and (8 + 6) / 16.
    EXPECT_FLOAT_EQ(fromStreams->getSprite("u")->getTextureCoordinates()[3].y, 14.f / 16);
}

} // namespace
