// Sprites, composites, anchors and bitmap fonts from scripts, drawn by the GL ES 2
// context on Mesa and compared with the same engine calls.

#include "GameFixture.h"

#include "distribution/Lang/Lang.h"
#include "game/BitmapFont.h"
#include "game/SpriteSheet.h"
#include "gr/gles2/GL_Context.h"
#include "gr/gles2/GL_Shader_Platform.h"
#include "gr/gles2/GL_State.h"
#include "support/gl/GlContext.h"
#include "support/jvm/Jvm.h"
#include "util/PropertyJSON.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using bindtest::Case;
using game::Anchor;
using gametest_bind::GameScript;

// Side of the square surface in pixels. `frame` reads back the same square, so a comparison covers
// the whole surface.
constexpr int kSize = 64;

// Fixture with a real GL context for comparing draws. A test draws from a script, takes `frame`,
// clears, repeats the draw through C++ or through another script form and compares the bytes. Both
// draws go to the same context, so the same arguments must give the same pixels.
class GameDraw : public GameScript
{
protected:
    GameDraw()
    {
        // These settings and the static shader pointer outlive a single test, so they are put back
        // before a new context is made. A leftover shader pointer would belong to the context of
        // an earlier test.
        testgl::restoreDefaults();
        gr::gles2::GL_State::reset();
        gr::gles2::GL_Shader_Platform::sm_currentPlatformShader = nullptr;
        // Set before anything is loaded, because the shader path below and the res/all.dat of the
        // tests are relative paths.
        testjvm::setBundleFolder(CATAPAX_GAME_BUNDLE);
        context = gr::gles2::GL_createContext(kSize, kSize, gr::Context::ORIENTATION_0);
        context->setShaderPath("shaders/gles2");
        // Scripts reach the context through Game.getContext(), so the host must have it before a
        // test runs its first line.
        host::detail::setContext(context.ptr());
        clear();
    }
    // The Lua state belongs to the base class and is destroyed after this body and after
    // `context`. Script objects that draw with the context are therefore dropped and collected
    // here, while it still exists. A test that keeps such an object under another global name has
    // to clear it by itself, as SpritesAndGlyphsPastTheirSheet does in its last line.
    ~GameDraw() override
    {
        script.run("sheet = nil font = nil box = nil cs = nil set = nil n = nil");
        script.collect();
        // The host gives up its pointer before the fixture releases the context, so it isn't left
        // pointing at one that is gone.
        host::detail::setContext(nullptr);
        context = nullptr;
        gr::gles2::GL_Shader_Platform::sm_currentPlatformShader = nullptr;
    }

    // Gives both draws of a comparison the same background; without it the second would land on
    // top of the first.
    void clear() { context->clear(0xff000000u, true, false, false); }

    std::vector<uint8_t> frame()
    {
        // Draws still pending in the context have to reach GL before the pixels are read.
        context->flush();
        return testgl::readPixels(0, 0, kSize, kSize);
    }

    // Gives C++ the object behind a script global, or null when the global is no bound object. The
    // cast isn't checked, so T must be the type the binding stored. The result is borrowed: it
    // holds no reference and is good only while something else, such as the global itself, keeps
    // the object alive. Popping the stack is harmless to the userdata, since the global still
    // refers to it.
    template <class T>
    T* pointer(const char* name)
    {
        lua_getglobal(script.L(), name);
        bind::BindingUserdata* ud = bind::bindUserdata(script.L(), -1);
        lua_pop(script.L(), 1);
        return ud ? static_cast<T*>(ud->pointer) : nullptr;
    }

    lang::Ptr<gr::Context> context;
};

TEST_F(GameDraw, SpritesAndCompositesDrawAsTheEngineDoes)
{
    // The three sizes are packed into one number: width 5, height 7 and pivot 1 give 5 * 100 + 7 *
    // 10 + 1 = 571. It is an ASSERT because the rest of the test draws `box` through a raw
    // pointer.
    ASSERT_EQ(script.run("sheet = Game.SpriteSheet(Game.getContext(), 'res/all.dat') box = sheet:getSprite('box') "
                         "return box:getWidth() * 100 + box:getHeight() * 10 + box:getPivotX()"),
              "571");
    EXPECT_EQ(script.run("return sheet:getSprite('none')"), "nil");
    EXPECT_EQ(script.run("return box:getName() .. sheet:getWidth()"), "box16");
    EXPECT_EQ(script.run("return bind_equals(box:getSheet(), sheet)"), "true");

    // At its pivot: the same pixels as the engine's draw anchored at the pivot.
    script.run("box:draw(Game.getContext(), 20, 30)");
    const std::vector<uint8_t> fromScript = frame();
    clear();
    pointer<game::Sprite>("box")->draw(context.ptr(), 20.f, 30.f, Anchor(Anchor::VPIVOT, Anchor::HPIVOT));
    const std::vector<uint8_t> fromEngine = frame();
    EXPECT_EQ(fromScript, fromEngine);
    clear();
    // The counter-check: with the default anchor the sprite must land elsewhere. If it didn't, the
    // equality above would also hold for two blank frames or for an anchor that is ignored.
    pointer<game::Sprite>("box")->draw(context.ptr(), 20.f, 30.f, Anchor());
    EXPECT_NE(frame(), fromEngine);

    // A composite of the box at an offset, drawn from its top-left corner.
    clear();
    script.run("cs = Game.CompoSprite() cs:addSprite('b', 4, 5, box) cs:draw(Game.getContext(), 3, 4, Game.Anchor())");
    const std::vector<uint8_t> composite = frame();
    clear();
    // The same composite is built in C++ around the very sprite the script used, so a difference
    // can come only from the binding of addSprite or draw.
    lang::Ptr<game::CompoSprite> same = new game::CompoSprite();
    same->addSprite("b", 4.f, 5.f, pointer<game::Sprite>("box"));
    same->draw(context.ptr(), 3.f, 4.f, Anchor());
    EXPECT_EQ(composite, frame());
    // One sprite of width 5 gives 1 * 10 + 5 = 15; the offset of 4 isn't part of the width.
    EXPECT_EQ(script.run("return cs:getSpriteCount() * 10 + cs:getWidth()"), "15");
    // An index past the end is ignored: the composite still has its one sprite.
    EXPECT_EQ(script.run("cs:removeSprite(5) return cs:getSpriteCount()"), "1");

    // The cases build on each other. `n` sits at 1, 2 in the sheet, which packs to 12. The set
    // holds a reference of its own, so the composite is still there after `cs` is dropped and
    // collected. The unload case comes after those that need the image, and the text compared
    // there is the nil of getImage.
    const Case cases[] = {
        {"n = sheet:createSprite('new', 1, 2, 3, 4, 0, 1) return n:getPositionInSheetX() * 10 + n:getPositionInSheetY()",
         "12"},
        {"return bind_equals(sheet:getSprite('new'), n)", "true"},
        {"sheet:removeSprite('new') return sheet:getSprite('new')", "nil"},
        {"return bind_type(sheet:getSprites())", "std::map< std::string,lang::Ptr< game::Sprite > > *"},
        {"set = Game.CompoSpriteSet() set:add('c', cs) return bind_equals(set:getCompoSprite('c'), cs)", "true"},
        {"cs = nil collectgarbage() return set:getCompoSprite('c'):getSpriteCount()", "1"},
        {"set:removeSprite('c') return set:getCompoSprite('c')", "nil"},
        {"return sheet:getImage() ~= nil", "true"},
        {"sheet:unload() return sheet:getImage(), box:getWidth()", "nil"},
        {"Game.SpriteSheet(nil)", "error: Error in new_SpriteSheet (arg 1), expected 'gr::Image *' got 'nil'"},
        {"Game.SpriteSheet(Game.getContext(), 'res/none.dat')", "error: Failed to open res/none.dat"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(script.run(c.script), c.expected) << c.script;
}

// Sprites and glyphs that their sheet or font let go: each use is a Lua error, and a
// sprite a script holds keeps what it draws from.
TEST_F(GameDraw, SpritesAndGlyphsPastTheirSheet)
{
    script.run("ctx = Game.getContext() sheet = Game.SpriteSheet(ctx, 'res/all.dat')");
    // A sprite belongs to its sheet, and a plain script variable doesn't keep it alive. It goes
    // when it is removed, when another sprite is created under the same name, or when the sheet or
    // font is collected; the script's variable then reports an error on use. The second 'twice' is
    // the one of width 5 that the sheet finds afterwards. `g` is left global on purpose: the last
    // case uses it again.
    const Case freed[] = {
        {"s = sheet:createSprite('new', 1, 2, 3, 4, 0, 1) sheet:removeSprite('new') return s:getName()",
         "error: Error in Sprite_getName (arg 1), Sprite has been freed"},
        {"first = sheet:createSprite('twice', 1, 2, 3, 4, 0, 1) sheet:createSprite('twice', 1, 2, 5, 4, 0, 1) "
         "return first:getWidth()",
         "error: Error in Sprite_getWidth (arg 1), Sprite has been freed"},
        {"return sheet:getSprite('twice'):getWidth()", "5"},
        {"local other = Game.SpriteSheet(ctx, 'res/all.dat') s = other:getSprite('box') other = nil collectgarbage() "
         "return s:getName()",
         "error: Error in Sprite_getName (arg 1), Sprite has been freed"},
        {"local font = Game.BitmapFont(ctx, 'res/all.dat') g = font:getGlyph(65) font = nil collectgarbage() "
         "return g:getName()",
         "error: Error in Sprite_getName (arg 1), Sprite has been freed"},
        {"return g:draw(ctx, 1, 2)", "error: Error in Sprite_draw (arg 1), Sprite has been freed"},
    };
    for (const Case& c : freed)
        EXPECT_EQ(script.run(c.script), c.expected) << c.script;

    // A sprite held with addReference draws as before once its sheet is collected.
    script.run("sheet:getSprite('box'):draw(ctx, 20, 30)");
    // The picture to match has to be taken now, because the sheet is collected in the next script.
    const std::vector<uint8_t> whileSheetLives = frame();
    clear();
    // addReference is what lets `k` outlive the sheet. Its link to the sheet reads as nil from
    // then on, while name and width remain, so the joined text is nil, box and 5.
    EXPECT_EQ(script.run("k = sheet:getSprite('box') k:addReference() sheet = nil collectgarbage() "
                         "return tostring(k:getSheet()) .. k:getName() .. k:getWidth()"),
              "nilbox5");
    script.run("k:draw(ctx, 20, 30)");
    EXPECT_EQ(frame(), whileSheetLives);
    // Lua puts its own position text around this message, so the test looks for the part that
    // stays the same.
    EXPECT_NE(script.run("return k:getSheet():getWidth()").find("attempt to index a nil value"), std::string::npos);
    // With the sheet gone, the reference taken by the script was the last one. Giving it back
    // frees the sprite, and `k` fails like the ones above.
    EXPECT_EQ(script.run("k:release() return k:getName()"),
              "error: Error in Sprite_getName (arg 1), Sprite has been freed");
    // Lua fills the missing values with nil, so all five names are cleared. The fixture's
    // destructor doesn't list them.
    script.run("s, first, g, k, ctx = nil collectgarbage()");
}

TEST_F(GameDraw, BitmapFontFormsAgree)
{
    ASSERT_EQ(script.run("font = Game.BitmapFont(Game.getContext(), 'res/all.dat') return font:getStringWidth('AB')"),
              "24");
    // Each glyph is 12 wide, so 'AB' gives 24 and the UTF-32 text from index 1 gives 12. A count
    // of 2147483647 is accepted for a string and stops at its end. For drawString with UTF-32 text
    // the range must fit: 0, 2 passes, but 1, 2 would end at 3 in a text of 2 characters. 65.9 is
    // cut to 65, the letter A. The font has no C, so filter turns 'ACB' into 'AB'. getStringHeight
    // takes UTF-32 text only with a full range.
    const Case cases[] = {
        {"return font:getStringWidth('AB', 0) .. font:getStringWidth('AB', 0, 2147483647)", "2424"},
        {"return font:getStringHeight('AB') == font:getStringHeight('AB', 0, 2147483647)", "true"},
        {"return font:getStringWidth(12) == font:getStringWidth('12')", "true"},
        {"t = Lang.toUTF32string('AB') return font:getStringWidth(t) .. font:getStringWidth(t, 1)", "2412"},
        {"return font:getStringHeight(t, 0, 2) == font:getStringHeight('AB')", "true"},
        {"return font:isCharacterSupported(65.9), font:isCharacterSupported(67)", "true"},
        {"return font:getGlyph(66):getWidth()", "12"},
        {"return font:getGlyph(-0.5)", "nil"},
        {"return font:filter('ACB')", "AB"},
        {"return font:getLeading() * 10 + font:getTracking()", "32"},
        {"return bind_type(font:getBounds('AB'))", "gr::Rect *"},
        {"font:drawString(Game.getContext(), t, 0, 2, 0, 0) return 1", "1"},
        {"font:drawString(Game.getContext(), t, 1, 2, 0, 0)",
         "error: Error in BitmapFont_drawString: the range 1, 2 lies beyond the text of 2 characters"},
        {"font:drawString(nil, 'AB', 0, 0)",
         "error: Error in BitmapFont_drawString (arg 2), expected 'gr::Context *' got 'nil'"},
        {"font:getStringHeight(t)",
         "error: Wrong arguments for overloaded function 'BitmapFont_getStringHeight'\n  Possible C/C++ prototypes "
         "are:\n    game::BitmapFont::getStringHeight(std::string const &,int,int) const\n"
         "    game::BitmapFont::getStringHeight(std::string const &,int) const\n"
         "    game::BitmapFont::getStringHeight(std::string const &) const\n"
         "    game::BitmapFont::getStringHeight(lang::u32string const &,int,int) const\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(script.run(c.script), c.expected) << c.script;

    // getBounds without an anchor is the top-left one; offsetRect moves an owned rectangle.
    script.run("r1 = font:getBounds('AB') r2 = font:getBounds('AB', Game.Anchor(Game.Anchor_TOP, Game.Anchor_LEFT)) "
               "r3 = Game.Anchor(2, 1):offsetRect(r1) r4 = Game.Anchor(4, 3):offsetRect(r1, 3, 5)");
    auto* font = pointer<game::BitmapFont>("font");
    const gr::Rect bounds = font->getBounds("AB", Anchor(), 0, 2);
    // Compares the four edges one by one.
    const auto same = [](const gr::Rect& a, const gr::Rect& b) {
        return a.left() == b.left() && a.top() == b.top() && a.right() == b.right() && a.bottom() == b.bottom();
    };
    // `r1` was the input for `r3` and `r4` before this check, so it also shows that offsetRect
    // returns a new rectangle and leaves its argument as it was.
    EXPECT_TRUE(same(*pointer<gr::Rect>("r1"), bounds));
    EXPECT_TRUE(same(*pointer<gr::Rect>("r2"), bounds));
    EXPECT_TRUE(same(*pointer<gr::Rect>("r3"), Anchor(Anchor::BOTTOM, Anchor::HCENTER).offsetRect(bounds, 0, 0)));
    EXPECT_TRUE(same(*pointer<gr::Rect>("r4"), Anchor(Anchor::VPIVOT, Anchor::HPIVOT).offsetRect(bounds, 3, 5)));

    // The UTF-32 text draws the pixels of the same text as UTF-8.
    clear();
    // The UTF-32 form names the range 0, 2, which is the whole text, while the string form below
    // needs none.
    script.run("font:drawString(Game.getContext(), t, 0, 2, 5, 20)");
    const std::vector<uint8_t> fromText = frame();
    clear();
    script.run("font:drawString(Game.getContext(), 'AB', 5, 20)");
    EXPECT_EQ(fromText, frame());
}

TEST_F(GameDraw, AnchorValues)
{
    // Both parts are packed into one number, v * 10 + h, or v * 1000 + h for wide values: 99 and
    // -7 give 99000 - 7 = 98993. Doubles beyond the int range stop at its ends, so 1e30 and -1e30
    // add up to 2147483647 - 2147483648 = -1. fromString sets just the part its name belongs to:
    // BOTTOM turns 0, 1 into 2, 1. Nil and empty text change nothing. `==` compares values, while
    // bind_equals is false for two separate anchors of equal value.
    const Case cases[] = {
        {"local a = Game.Anchor() return a.v * 10 + a.h", "0"},
        {"local a = Game.Anchor(2) return a.v * 10 + a.h", "20"},
        {"local a = Game.Anchor(1, 3) return a.v * 10 + a.h", "13"},
        {"local a = Game.__add(4, 2) return a.v * 10 + a.h", "42"},
        {"local a = Game.Anchor() a.v = 2.9 a.h = -0.5 return a.v * 10 + a.h", "20"},
        // Any int is stored as it is, truncated toward zero.
        {"local a = Game.Anchor() a.v = 7 return a.v", "7"},
        {"local a = Game.Anchor() a.h = -1.5 return a.h", "-1"},
        {"local a = Game.Anchor(99, -7) return a.v * 1000 + a.h", "98993"},
        {"local a = Game.__add(-2147483648, 2147483647) return a.v, a.h", "-2147483648"},
        {"local a = Game.Anchor() a.v = 1e30 a.h = -1e30 return a.v + a.h", "-1"},
        {"local a = Game.Anchor(0, 1) a:fromString('BOTTOM') return a.v * 10 + a.h", "21"},
        {"local a = Game.Anchor(1, 0) a:fromString('HPIVOT') a:fromString(nil) a:fromString('') return a.v * 10 + a.h",
         "13"},
        {"Game.Anchor():fromString('bottom')", "error: Invalid anchor: bottom"},
        {"return Game.Anchor(1, 2) == Game.Anchor(1, 2), bind_equals(Game.Anchor(1, 2), Game.Anchor(1, 2))", "true"},
        {"return bind_equals(Game.Anchor(1, 2), Game.Anchor(1, 2))", "false"},
        {"return Game.Anchor(1, 2) == Game.Anchor(1, 3)", "false"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(script.run(c.script), c.expected) << c.script;
}

// The messages scripts see for wrong calls.
TEST_F(GameDraw, ErrorTexts)
{
    // Held as the interface type, so the script sees `ifont` with the methods of IFont and not
    // those of BitmapFont.
    lang::Ptr<game::IFont> font = new game::BitmapFont(context.ptr(), "res/all.dat");
    global("ifont", font.ptr());
    script.run("sheet = Game.SpriteSheet(Game.getContext(), 'res/all.dat') box = sheet:getSprite('box')");
    // The texts are compared in full, including the order of the listed prototypes, so adding or
    // reordering an overload changes them. IFont lists no UTF-32 form of drawString, which is why
    // that call fails here though it works on a BitmapFont. In the getHeight case the object
    // itself counts as an argument, so one extra value is reported as 2.
    const Case cases[] = {
        {"Game.pushGameState(box)",
         "error: Error in pushGameState (arg 1), expected 'game::Entity *' got 'game::Sprite *'"},
        {"Game.pushGameState(5)",
         "error: Error in host::pushGameState (arg 1), expected 'game::Entity *' got 'number'"},
        {"box:draw(Game.getContext(), 1)",
         "error: Wrong arguments for overloaded function 'Sprite_draw'\n  Possible C/C++ prototypes are:\n"
         "    game::Sprite::draw(gr::Context *,float,float,game::Anchor) const\n"
         "    game::Sprite::draw(gr::Context *,float,float) const\n"
         "    game::Sprite::draw(gr::Context *,float,float,float,float,game::Anchor) const\n"
         "    game::Sprite::draw(gr::Context *,float,float,float,float) const\n"
         "    game::Sprite::draw(gr::Context *,math::Transform const &,math::float2 const *,gr::Shader *) const\n"
         "    game::Sprite::draw(gr::Context *,math::Transform const &,math::float2 const *,gr::Shader "
         "*,math::float4 *) const\n"},
        {"box:draw(Game.getContext(), Math.Transform(), Math.float2(0, 0), nil)",
         "error: Error in Sprite_draw (arg 4), expected 'math::float2 *' got 'math::float2 *'"},
        {"box:draw(nil, 1, 2)", "error: Error in Sprite_draw (arg 2), expected 'gr::Context *' got 'nil'"},
        {"Game.SpriteSheet()",
         "error: Wrong arguments for overloaded function 'new_SpriteSheet'\n  Possible C/C++ prototypes are:\n"
         "    game::SpriteSheet::SpriteSheet(gr::Image *)\n"
         "    game::SpriteSheet::SpriteSheet(gr::Context *,std::string const &,bool)\n"
         "    game::SpriteSheet::SpriteSheet(gr::Context *,std::string const &)\n"
         "    game::SpriteSheet::SpriteSheet(gr::Context *,io::InputStream &,io::InputStream &)\n"},
        {"Game.Anchor('x')",
         "error: Wrong arguments for overloaded function 'new_Anchor'\n  Possible C/C++ prototypes are:\n"
         "    game::Anchor::Anchor()\n    game::Anchor::Anchor(game::Anchor::VAnchor)\n"
         "    game::Anchor::Anchor(game::Anchor::HAnchor)\n"
         "    game::Anchor::Anchor(game::Anchor::VAnchor,game::Anchor::HAnchor)\n"
         "    game::Anchor::Anchor(game::Anchor::HAnchor,game::Anchor::VAnchor)\n"},
        {"Game.Anchor(1, 2, 3)",
         "error: Wrong arguments for overloaded function 'new_Anchor'\n  Possible C/C++ prototypes are:\n"
         "    game::Anchor::Anchor()\n    game::Anchor::Anchor(game::Anchor::VAnchor)\n"
         "    game::Anchor::Anchor(game::Anchor::HAnchor)\n"
         "    game::Anchor::Anchor(game::Anchor::VAnchor,game::Anchor::HAnchor)\n"
         "    game::Anchor::Anchor(game::Anchor::HAnchor,game::Anchor::VAnchor)\n"},
        {"Game.__add(1)",
         "error: Wrong arguments for overloaded function '__add'\n  Possible C/C++ prototypes are:\n"
         "    game::operator +(game::Anchor::VAnchor,game::Anchor::HAnchor)\n"
         "    game::operator +(game::Anchor::HAnchor,game::Anchor::VAnchor)\n"},
        {"ifont:drawString(Game.getContext(), Lang.toUTF32string('A'), 0, 1, 0, 0)",
         "error: Wrong arguments for overloaded function 'IFont_drawString'\n  Possible C/C++ prototypes are:\n"
         "    game::IFont::drawString(gr::Context *,std::string const &,float,float,game::Anchor) const\n"
         "    game::IFont::drawString(gr::Context *,std::string const &,float,float) const\n"
         "    game::IFont::drawString(gr::Context *,std::string const &,int,int,float,float,game::Anchor) const\n"
         "    game::IFont::drawString(gr::Context *,std::string const &,int,int,float,float) const\n"},
        {"return ifont:getStringWidth('AB')", "24"},
        {"return ifont:getHeight(1)", "error: Error in game::IFont::getHeight expected 1..1 args, got 2"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(script.run(c.script), c.expected) << c.script;
}

// Anchor parts outside the lists, as a scene file may hold them: a script reads them,
// writes them into another anchor, and every draw with them lands where the default
// part would put it.
TEST_F(GameDraw, AnchorsOutsideTheListsReadWriteAndDraw)
{
    lang::Ptr<gametest_bind::ProbeComponent> probe = new gametest_bind::ProbeComponent();
    // The handlers are set up before fromJSON and toJSON go through the component's properties.
    game::initPropertyHandlers();
    util::JSON data;
    data.parse(R"({"anchor": {"VAnchor": 99, "HAnchor": -7}})");
    util::fromJSON(*probe, data);
    probeGlobal("c", probe.ptr());
    script.run("sheet = Game.SpriteSheet(Game.getContext(), 'res/all.dat') box = sheet:getSprite('box') "
               "font = Game.BitmapFont(Game.getContext(), 'res/all.dat')");
    // `b` copies the parts 99 and -7 and stays a global for the draws further down. The third case
    // writes to the component's own property: -3 * 100 + 12 = -288. The offset 3, 5 passed with
    // `b` must have no effect, since neither part is a pivot.
    const Case cases[] = {
        {"a = c.anchor return a.v * 1000 + a.h", "98993"},
        {"b = Game.Anchor() b.v = a.v b.h = a.h return b == a", "true"},
        {"c.anchor = Game.Anchor(-3, 12) return c.anchor.v * 100 + c.anchor.h", "-288"},
        {"r1 = b:offsetRect(font:getBounds('AB'), 3, 5) r2 = Game.Anchor():offsetRect(font:getBounds('AB')) "
         "return 1",
         "1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(script.run(c.script), c.expected) << c.script;
    const gr::Rect* r1 = pointer<gr::Rect>("r1");
    const gr::Rect* r2 = pointer<gr::Rect>("r2");
    // The pointers are null if a script failed to set its global, so the test ends here before
    // reading through them.
    ASSERT_TRUE(r1 && r2);
    EXPECT_EQ(r1->left(), r2->left());
    EXPECT_EQ(r1->top(), r2->top());
    EXPECT_EQ(r1->right(), r2->right());
    EXPECT_EQ(r1->bottom(), r2->bottom());
    // The script's assignment reached the C++ property with its numbers unchanged, and the JSON
    // below carries them on as they are.
    EXPECT_EQ(probe->anchor.get().v, -3);
    EXPECT_EQ(probe->anchor.get().h, 12);
    util::JSON written;
    util::toJSON(*probe, written);
    EXPECT_EQ(written.get("anchor").toString(false), R"({"HAnchor":12,"VAnchor":-3})");

    // Draw calls to try, with a %s where the anchor expression goes. For drawString the flag is
    // off, so its frame isn't compared with the one of Game.Anchor(0, 0); the two outside anchors
    // just have to agree with each other.
    const struct
    {
        const char* draw;
        bool topLeft; // the default parts are the top and the left ones
    } draws[] = {
        {"box:draw(Game.getContext(), 20, 20, %s)", true},
        {"box:draw(Game.getContext(), 20, 20, 8, 8, %s)", true},
        {"font:drawString(Game.getContext(), 'AB', 20, 20, %s)", false},
    };
    for (const auto& [draw, topLeft] : draws) {
        SCOPED_TRACE(draw);
        // Draws one frame from a cleared surface with the given anchor expression. The longest
        // line here is well below the buffer's 160 characters; snprintf would cut off a longer
        // one.
        auto with = [&](const char* anchor) {
            char line[160];
            std::snprintf(line, sizeof line, draw, anchor);
            clear();
            // The added return gives a known result, so a Lua error in the draw shows up as a
            // mismatch and not as an empty frame.
            EXPECT_EQ(script.run(std::string(line) + " return 1"), "1");
            return frame();
        };
        // `b` still holds 99 and -7, and the next line uses -3 and 12: one pair too high and too
        // low, the other the reverse, so both parts are tried beyond both ends.
        const std::vector<uint8_t> outside = with("b");
        EXPECT_EQ(with("Game.Anchor(-3, 12)"), outside);
        if (topLeft) {
            EXPECT_EQ(with("Game.Anchor(0, 0)"), outside);
        }
    }
}

} // namespace
