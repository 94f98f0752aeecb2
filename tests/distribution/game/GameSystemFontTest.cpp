// The system font from scripts over the Java text renderer in its fixed-metrics mode.

#include "GameFixture.h"

#include "game/SystemFont.h"
#include "gr/Color.h"
#include "gr/gles2/GL_Context.h"
#include "java/ClassRef.h"
#include "java/Jni.h"
#include "java/LocalRef.h"
#include "support/gl/GlContext.h"
#include "support/jvm/Jvm.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using bindtest::Case;
using gametest_bind::GameScript;

// JNI looks classes up with slashes in place of dots.
const char* const kRenderer = "com/zelvor/morvane/SystemFontRenderer";

// Calls a static void method of the renderer class. The signature string and the arguments must
// agree, since JNI does not check them against each other: six ints for (IIIIII)V, none for ()V.
template <class... A>
void rendererCall(const char* name, const char* signature, A... args)
{
    // The local reference keeps the class usable for both the method lookup and the call.
    java::ClassRef<java::LocalRef> c{std::string(kRenderer)};
    java::jni::CallStaticMethod<void>(c.get(), java::jni::GetStaticMethodID(c.get(), name, signature), args...);
}

// Adds a GL context and a renderer with fixed metrics to the opened modules, so that text sizes
// can be worked out by hand.
class GameSystemFont : public GameScript
{
protected:
    GameSystemFont()
    {
        context = gr::gles2::GL_createContext(testgl::width(), testgl::height(), gr::Context::ORIENTATION_0);
        context->setShaderPath("shaders/gles2");
        testjvm::setBundleFolder(CATAPAX_GAME_BUNDLE);
        // The host is handed a plain pointer; the fixture's Ptr keeps the context alive and must
        // do so until the destructor clears this pointer.
        host::detail::setContext(context.ptr());
        // Every code point advances 5; ascender 4, descender 3, leading 2.
        rendererCall("setFixedMetrics", "(IIIIII)V", 4, 3, 2, 5, -1, -5);
        // Borrowed by the script, so the colour is a member and not a local of this constructor.
        global("colour", &colour);
    }
    // Undoes the setup in reverse. The font is finalised first, while the context and the renderer
    // it used still exist; the base destructor would collect it too late for that.
    ~GameSystemFont() override
    {
        script.run("font = nil");
        script.collect();
        // The host forgets the context before the Ptr releases it, so it is not left with a
        // dangling pointer.
        host::detail::setContext(nullptr);
        context = nullptr;
        // The metrics live in the Java class and would otherwise carry over into later tests.
        rendererCall("reset", "()V");
    }

    lang::Ptr<gr::Context> context;
    gr::Color colour{1.f, 1.f, 1.f, 1.f};
};

TEST_F(GameSystemFont, MetricsAndFormsThroughTheRenderer)
{
    // The font stays in a global for the cases below. Its height is ascender plus descender, 4 + 3
    // = 7, with the leading left out.
    ASSERT_EQ(script.run("font = Game.SystemFont(Game.getContext(), 'Sans_Serif', 20, colour, Game.SystemFont_Bold) "
                         "return font:getHeight()"),
              "7");
    // 4 * 100 + 3 * 10 + 2 = 432 checks three metrics at once. Two characters of width 5 give 10,
    // so three calls on 'ab' join to 101010, and the huge end index is limited to the text. 'abc'
    // from index 1 leaves two characters, and the number 12 becomes a text of two. 128512 lies
    // above 65535, so Java needs two chars for it.
    const Case cases[] = {
        {"return font:getMaxAscending() * 100 + font:getMaxDescending() * 10 + font:getLeading()", "432"},
        {"return font:getTracking()", "0"},
        {"return font:getStringWidth('ab') .. font:getStringWidth('ab', 0) .. font:getStringWidth('ab', 0, 2147483647)",
         "101010"},
        {"return font:getStringWidth('abc', 1)", "10"},
        {"return font:isCharacterSupported(128512)", "true"},
        {"return font:references()", "1"},
        {"return Game.SystemFont(Game.getContext(), 'Serif', 12, colour):getStringWidth(12)", "10"},
        {"font:drawString(Game.getContext(), Lang.toUTF32string('a'), 0, 1, 0, 0)",
         "error: Wrong arguments for overloaded function 'SystemFont_drawString'\n  Possible C/C++ prototypes are:\n"
         "    game::SystemFont::drawString(gr::Context *,std::string const &,float,float,game::Anchor) const\n"
         "    game::SystemFont::drawString(gr::Context *,std::string const &,float,float) const\n"
         "    game::SystemFont::drawString(gr::Context *,std::string const &,int,int,float,float,game::Anchor) "
         "const\n"
         "    game::SystemFont::drawString(gr::Context *,std::string const &,int,int,float,float) const\n"},
        {"Game.SystemFont(Game.getContext(), 'Serif', 12, nil)",
         "error: Wrong arguments for overloaded function 'new_SystemFont'\n  Possible C/C++ prototypes are:\n"
         "    game::SystemFont::SystemFont(gr::Context *,std::string const &,int,gr::Color const &,int)\n"
         "    game::SystemFont::SystemFont(gr::Context *,std::string const &,int,gr::Color const &)\n"},
        {"font:drawString(Game.getContext(), 'ab', 0, 0) return 1", "1"},
    };
    // The final draw case returns 1 merely to show that drawing raised no error.
    for (const Case& c : cases)
        EXPECT_EQ(script.run(c.script), c.expected) << c.script;
}

} // namespace
