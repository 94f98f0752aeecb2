/*
 * Exposes the font classes IFont, SystemFont and BitmapFont to Lua. Function templates,
 * instantiated per class, turn the script's forms of drawing and measuring into calls on IFont and
 * fill in an anchor, start or count that was left out; separate functions serve the UTF-32 text
 * that BitmapFont also takes. Macros stamp out one struct of descriptive rows per class, and the
 * method tables pair each wrapper with the row of its class. A new form therefore needs a wrapper,
 * a row, a prototype text and a table entry. The class objects and fontCommands stand outside the
 * unnamed namespace.
 */
#include "distribution/Game/Game.h"

#include <climits>
#include <stdexcept>

namespace distribution::game_module {

namespace {

using G = Game;
using game::Anchor;
using game::BitmapFont;
using game::IFont;
using game::SystemFont;
using lang::u32string;

// Passed as the count when the script gives none. It is larger than the length of the texts in
// practice, so it asks the font to measure up to the end.
constexpr int ALL = INT_MAX;

// Every form goes through the font's virtual operations, whatever class the script holds.
template <class F>
void draw4(const F* f, gr::Context* c, const std::string& text, float x, float y)
{
    // Anchor() fills in for the anchor the script did not give. The cast also settles the name
    // lookup: BitmapFont has drawString for UTF-32 text as well, and overloads in a derived class
    // can hide those of its base.
    static_cast<const IFont*>(f)->drawString(c, text, x, y, Anchor());
}
// The digit in these names counts the arguments after the font: context, text, x, y and anchor
// make five. The template parameter keeps the script's class in the signature, so
// draw5<SystemFont> takes a SystemFont although the call itself goes to IFont.
template <class F>
void draw5(const F* f, gr::Context* c, const std::string& text, float x, float y, Anchor a)
{
    static_cast<const IFont*>(f)->drawString(c, text, x, y, a);
}
// The third argument is start here but x in draw4 and draw5. Since Lua numbers can stand for
// either, the number of arguments is what tells these forms apart.
template <class F>
void draw6(const F* f, gr::Context* c, const std::string& text, int start, int count, float x, float y)
{
    static_cast<const IFont*>(f)->drawString(c, text, start, count, x, y, Anchor());
}
template <class F>
void draw7(const F* f, gr::Context* c, const std::string& text, int start, int count, float x, float y, Anchor a)
{
    static_cast<const IFont*>(f)->drawString(c, text, start, count, x, y, a);
}
// Without a range the whole text is measured, as 0 and ALL. height1 and bounds1 fill in the same
// pair.
template <class F>
int width1(const F* f, const std::string& text)
{
    return static_cast<const IFont*>(f)->getStringWidth(text, 0, ALL);
}
// Measures from start onwards: a start of 3 goes to the font as the range 3, INT_MAX. ALL is not
// reduced by start, so the font has to find the end of the text itself.
template <class F>
int width2(const F* f, const std::string& text, int start)
{
    return static_cast<const IFont*>(f)->getStringWidth(text, start, ALL);
}
template <class F>
int width3(const F* f, const std::string& text, int start, int count)
{
    return static_cast<const IFont*>(f)->getStringWidth(text, start, count);
}
template <class F>
int height1(const F* f, const std::string& text)
{
    return static_cast<const IFont*>(f)->getStringHeight(text, 0, ALL);
}
template <class F>
int height2(const F* f, const std::string& text, int start)
{
    return static_cast<const IFont*>(f)->getStringHeight(text, start, ALL);
}
template <class F>
int height3(const F* f, const std::string& text, int start, int count)
{
    return static_cast<const IFont*>(f)->getStringHeight(text, start, count);
}
// The rectangle comes back by value, which is why the four getBounds rows are marked owned.
// getBounds takes its anchor before the range, whereas drawString takes it last.
template <class F>
gr::Rect bounds1(const F* f, const std::string& text)
{
    return static_cast<const IFont*>(f)->getBounds(text, Anchor(), 0, ALL);
}
template <class F>
gr::Rect bounds2(const F* f, const std::string& text, Anchor a)
{
    return static_cast<const IFont*>(f)->getBounds(text, a, 0, ALL);
}
// Because the anchor precedes the range, a script that wants to give a start has to give an anchor
// too; there is no form with a start alone.
template <class F>
gr::Rect bounds3(const F* f, const std::string& text, Anchor a, int start)
{
    return static_cast<const IFont*>(f)->getBounds(text, a, start, ALL);
}
template <class F>
gr::Rect bounds4(const F* f, const std::string& text, Anchor a, int start, int count)
{
    return static_cast<const IFont*>(f)->getBounds(text, a, start, count);
}
// The new string is returned by value, yet its row carries no owned mark, unlike the rectangle of
// getBounds.
template <class F>
std::string filter(const F* f, const std::string& text)
{
    return static_cast<const IFont*>(f)->filter(text);
}
template <class F>
bool isCharacterSupported(const F* f, int code)
{
    return static_cast<const IFont*>(f)->isCharacterSupported(code);
}
// One template serves the five measures without arguments; the member pointer selects which. A
// call through a pointer to a virtual member still dispatches on the object's real class. Binding
// &IFont::getHeight directly would make the font parameter an IFont in the tables of the derived
// classes as well.
template <class F, int (IFont::*Metric)() const>
int metric(const F* f)
{
    return (static_cast<const IFont*>(f)->*Metric)();
}

// The UTF-32 operation draws exactly the range it is given: a range beyond the text
// would read past it.
void drawText(const BitmapFont* f, gr::Context* c, const u32string& text, int start, int count, float x, float y,
              Anchor a)
{
    // The negative checks come first because a negative int would turn into a huge size_t. The sum
    // is formed in size_t, where two non-negative ints cannot overflow. With a text of 5
    // characters, start 3 and count 2 give 5 and pass, count 3 gives 6 and throws, and start 5
    // with count 0 passes and draws nothing. ALL as a count would throw too, so the drawing forms
    // always take an explicit count.
    if (start < 0 || count < 0 || static_cast<size_t>(start) + static_cast<size_t>(count) > text.size())
        throw std::invalid_argument("Error in BitmapFont_drawString: the range " + std::to_string(start) + ", "
                                    + std::to_string(count) + " lies beyond the text of "
                                    + std::to_string(text.size()) + " characters");
    // Called on BitmapFont itself and not through IFont, since the UTF-32 form is reached by way
    // of this class.
    f->drawString(c, text, start, count, x, y, a);
}
// Both UTF-32 drawing forms go through drawText, so the range check stands in one place and its
// message names BitmapFont_drawString for either of them.
void drawText6(const BitmapFont* f, gr::Context* c, const u32string& text, int start, int count, float x, float y)
{
    drawText(f, c, text, start, count, x, y, Anchor());
}
void drawText7(const BitmapFont* f, gr::Context* c, const u32string& text, int start, int count, float x, float y,
               Anchor a)
{
    drawText(f, c, text, start, count, x, y, a);
}
// Measuring does not go through the check in drawText, which would refuse ALL; the range is handed
// to the font as it is.
int widthText1(const BitmapFont* f, const u32string& text)
{
    return f->getStringWidth(text, 0, ALL);
}
int widthText2(const BitmapFont* f, const u32string& text, int start)
{
    return f->getStringWidth(text, start, ALL);
}
int widthText3(const BitmapFont* f, const u32string& text, int start, int count)
{
    return f->getStringWidth(text, start, count);
}
// The one UTF-32 form for heights. A script with such a text has to pass both start and count,
// since the shorter height forms take a std::string.
int heightText3(const BitmapFont* f, const u32string& text, int start, int count)
{
    return f->getStringHeight(text, start, count);
}

// Maps the style numbers that makeSystemFont takes to their names for scripts. It answers for any
// int: 3 or -1 gives "Unknown" and no error.
std::string styleName(int style)
{
    switch (style) {
    case 0:
        return "Normal";
    case 1:
        return "Bold";
    case 2:
        return "Italic";
    default:
        return "Unknown";
    }
}

const std::vector<std::string>* availableFontNames()
{
    // Hands out the address of the list that SystemFont returns by reference, so nothing is
    // copied. The list has to outlive this call, which the lasting mark in the fontNames row goes
    // with.
    return &SystemFont::getAvailableFontNames();
}

SystemFont* makeSystemFont(gr::Context* c, const std::string& name, int size, const gr::Color& colour, int style)
{
    return new SystemFont(c, name, size, colour, style);
}
// The form without a style passes 0, the number that styleName calls "Normal".
SystemFont* makeSystemFontNormal(gr::Context* c, const std::string& name, int size, const gr::Color& colour)
{
    return new SystemFont(c, name, size, colour, 0);
}
BitmapFont* makeBitmapFontFile(gr::Context* c, const std::string& file)
{
    return new BitmapFont(c, file);
}
// The font stream comes before the image stream. Both have the same type, so swapping them would
// still compile.
BitmapFont* makeBitmapFontStreams(gr::Context* c, io::InputStream& font, io::InputStream& image)
{
    return new BitmapFont(c, font, image);
}

// PREFIX and LUANAME are looked up where the macro is used, not here, so they must be defined at
// each use. With PREFIX "game::IFont", the row draw4 gets the native name
// "game::IFont::drawString". Braces do not shield commas from the preprocessor, so a type list
// arrives in pieces and __VA_ARGS__ puts it together again.
#define CX_R(rowname, method, ...)                                                                                     \
    static constexpr bind::Row rowname{.native = PREFIX "::" method, .luaName = LUANAME "_" method, __VA_ARGS__}
// Stamps out the rows of one font class as static members of a struct, so that the three classes
// can use the same row names and none clashes with the function templates above. Being static
// constexpr objects, the rows can serve as template arguments. The EXTRA macros add the prototypes
// that a class has beyond the common ones, and Self is the text for its font argument.
#define CX_FONT_ROWS(Tag, Self)                                                                                        \
    struct Tag                                                                                                         \
    {                                                                                                                  \
        CX_R(draw4, "drawString", .types = {Self, "gr::Context *", "std::string const &", "float", "float"});          \
        CX_R(draw5, "drawString",                                                                                      \
             .types = {Self, "gr::Context *", "std::string const &", "float", "float", "game::Anchor"});               \
        CX_R(draw6, "drawString",                                                                                      \
             .types = {Self, "gr::Context *", "std::string const &", "int", "int", "float", "float"});                 \
        CX_R(draw7, "drawString",                                                                                      \
             .types = {Self, "gr::Context *", "std::string const &", "int", "int", "float", "float", "game::Anchor"}); \
        CX_R(width1, "getStringWidth", .types = {Self, "std::string const &"});                                        \
        CX_R(width2, "getStringWidth", .types = {Self, "std::string const &", "int"});                                 \
        CX_R(width3, "getStringWidth", .types = {Self, "std::string const &", "int", "int"});                          \
        CX_R(height1, "getStringHeight", .types = {Self, "std::string const &"});                                      \
        CX_R(height2, "getStringHeight", .types = {Self, "std::string const &", "int"});                               \
        CX_R(height3, "getStringHeight", .types = {Self, "std::string const &", "int", "int"});                        \
        CX_R(bounds1, "getBounds", .types = {Self, "std::string const &"}, .owned = true);                             \
        CX_R(bounds2, "getBounds", .types = {Self, "std::string const &", "game::Anchor"}, .owned = true);             \
        CX_R(bounds3, "getBounds", .types = {Self, "std::string const &", "game::Anchor", "int"}, .owned = true);      \
        CX_R(bounds4, "getBounds", .types = {Self, "std::string const &", "game::Anchor", "int", "int"},               \
             .owned = true);                                                                                           \
        CX_R(filter, "filter", .types = {Self, "std::string const &"});                                                \
        CX_R(isCharacterSupported, "isCharacterSupported", .types = {Self, "int"});                                    \
        CX_R(getHeight, "getHeight", .types = {Self});                                                                 \
        CX_R(getMaxAscending, "getMaxAscending", .types = {Self});                                                     \
        CX_R(getMaxDescending, "getMaxDescending", .types = {Self});                                                   \
        CX_R(getLeading, "getLeading", .types = {Self});                                                               \
        CX_R(getTracking, "getTracking", .types = {Self});                                                             \
        static constexpr bind::OverloadRow drawString{                                                                 \
            .luaName = LUANAME "_drawString",                                                                          \
            .prototypes = {PREFIX "::drawString(gr::Context *,std::string const &,float,float,game::Anchor) const",    \
                           PREFIX "::drawString(gr::Context *,std::string const &,float,float) const",                 \
                           PREFIX "::drawString(gr::Context *,std::string const &,int,int,float,float,game::Anchor) "  \
                                  "const",                                                                             \
                           PREFIX "::drawString(gr::Context *,std::string const &,int,int,float,float) const",         \
                           EXTRA_DRAW}};                                                                               \
        static constexpr bind::OverloadRow getStringWidth{                                                             \
            .luaName = LUANAME "_getStringWidth",                                                                      \
            .prototypes = {PREFIX "::getStringWidth(std::string const &,int,int) const",                               \
                           PREFIX "::getStringWidth(std::string const &,int) const",                                   \
                           PREFIX "::getStringWidth(std::string const &) const", EXTRA_WIDTH}};                        \
        static constexpr bind::OverloadRow getStringHeight{                                                            \
            .luaName = LUANAME "_getStringHeight",                                                                     \
            .prototypes = {PREFIX "::getStringHeight(std::string const &,int,int) const",                              \
                           PREFIX "::getStringHeight(std::string const &,int) const",                                  \
                           PREFIX "::getStringHeight(std::string const &) const", EXTRA_HEIGHT}};                      \
        static constexpr bind::OverloadRow getBounds{                                                                  \
            .luaName = LUANAME "_getBounds",                                                                           \
            .prototypes = {PREFIX "::getBounds(std::string const &,game::Anchor,int,int) const",                       \
                           PREFIX "::getBounds(std::string const &,game::Anchor,int) const",                           \
                           PREFIX "::getBounds(std::string const &,game::Anchor) const",                               \
                           PREFIX "::getBounds(std::string const &) const"}};                                          \
    }

// These five macros are the parameters of CX_FONT_ROWS that are not passed in its argument list.
// They have to be set before each use and removed before they are given another value.
#define PREFIX "game::IFont"
#define LUANAME "IFont"
// IFont has no extra forms, but the prototype list still expects something after its last comma,
// so a null pointer fills the place.
#define EXTRA_DRAW nullptr
#define EXTRA_WIDTH nullptr
#define EXTRA_HEIGHT nullptr
CX_FONT_ROWS(IFontRows, "game::IFont const *");
#undef PREFIX
#undef LUANAME
// Only the two names change for SystemFont. The EXTRA macros stay as they were for IFont, which is
// why they are removed only after this use.
#define PREFIX "game::SystemFont"
#define LUANAME "SystemFont"
CX_FONT_ROWS(SystemFontRows, "game::SystemFont const *");
#undef PREFIX
#undef LUANAME
#undef EXTRA_DRAW
#undef EXTRA_WIDTH
#undef EXTRA_HEIGHT
#define PREFIX "game::BitmapFont"
#define LUANAME "BitmapFont"
// Expands to two list entries joined by a comma, which go in where the other classes have a single
// null. The PREFIX inside is resolved on expansion and so yields the BitmapFont name.
#define EXTRA_DRAW                                                                                                     \
    PREFIX "::drawString(gr::Context *,lang::u32string const &,int,int,float,float,game::Anchor) const",               \
        PREFIX "::drawString(gr::Context *,lang::u32string const &,int,int,float,float) const"
#define EXTRA_WIDTH                                                                                                    \
    PREFIX "::getStringWidth(lang::u32string const &,int,int) const",                                                  \
        PREFIX "::getStringWidth(lang::u32string const &,int) const",                                                  \
        PREFIX "::getStringWidth(lang::u32string const &) const"
// A single entry, in step with heightText3 as the single UTF-32 height function.
#define EXTRA_HEIGHT PREFIX "::getStringHeight(lang::u32string const &,int,int) const"
CX_FONT_ROWS(BitmapFontRows, "game::BitmapFont const *");
// Rows that BitmapFont has on top of the common set. They need a struct of their own because
// draw6, draw7 and the width rows would otherwise collide with those in BitmapFontRows. CX_R still
// uses PREFIX and LUANAME here, so the struct has to stay ahead of their #undef lines.
struct BitmapFontTextRows
{
    CX_R(draw6, "drawString",
         .types = {"game::BitmapFont const *", "gr::Context *", "lang::u32string const &", "int", "int", "float",
                   "float"});
    CX_R(draw7, "drawString",
         .types = {"game::BitmapFont const *", "gr::Context *", "lang::u32string const &", "int", "int", "float",
                   "float", "game::Anchor"});
    CX_R(width1, "getStringWidth", .types = {"game::BitmapFont const *", "lang::u32string const &"});
    CX_R(width2, "getStringWidth", .types = {"game::BitmapFont const *", "lang::u32string const &", "int"});
    CX_R(width3, "getStringWidth", .types = {"game::BitmapFont const *", "lang::u32string const &", "int", "int"});
    CX_R(height3, "getStringHeight", .types = {"game::BitmapFont const *", "lang::u32string const &", "int", "int"});
    // The font is not const in this row, unlike in the drawing and measuring rows, because setting
    // a renderer changes it.
    CX_R(setGlyphRenderer, "setGlyphRenderer",
         .types = {"game::BitmapFont *",
                   "std::function< void (gr::Context *,game::Sprite *,float,float) > const &"});
    CX_R(getGlyph, "getGlyph", .types = {"game::BitmapFont const *", "int"});
    // Written out without CX_R, which would build the Lua name as "BitmapFont_" plus the method
    // and not as "new_BitmapFont". owned goes with the new in makeBitmapFontFile.
    static constexpr bind::Row makeFile{.native = "game::BitmapFont::BitmapFont",
                                        .luaName = "new_BitmapFont",
                                        .types = {"gr::Context *", "std::string const &"},
                                        .owned = true};
    static constexpr bind::Row makeStreams{.native = "game::BitmapFont::BitmapFont",
                                           .luaName = "new_BitmapFont",
                                           .types = {"gr::Context *", "io::InputStream &", "io::InputStream &"},
                                           .owned = true};
    static constexpr bind::OverloadRow construct{
        .luaName = "new_BitmapFont",
        .prototypes = {"game::BitmapFont::BitmapFont(gr::Context *,std::string const &)",
                       "game::BitmapFont::BitmapFont(gr::Context *,io::InputStream &,io::InputStream &)"}};
};
#undef PREFIX
#undef LUANAME
#undef EXTRA_DRAW
#undef EXTRA_WIDTH
#undef EXTRA_HEIGHT
#undef CX_R
#undef CX_FONT_ROWS

// The last type reads as a style, although makeSystemFont takes a plain int there and the
// prototype text below says int as well.
constexpr bind::Row makeSystem5{
    .native = "game::SystemFont::SystemFont",
    .luaName = "new_SystemFont",
    .types = {"gr::Context *", "std::string const &", "int", "gr::Color const &", "game::SystemFont::Style"},
    .owned = true};
constexpr bind::Row makeSystem4{.native = "game::SystemFont::SystemFont",
                                .luaName = "new_SystemFont",
                                .types = {"gr::Context *", "std::string const &", "int", "gr::Color const &"},
                                .owned = true};
// Texts for the two forms, with and without a style. They describe the calls; the functions
// themselves are listed in systemFontClass, so the two places have to change together.
constexpr bind::OverloadRow constructSystem{
    .luaName = "new_SystemFont",
    .prototypes = {"game::SystemFont::SystemFont(gr::Context *,std::string const &,int,gr::Color const &,int)",
                   "game::SystemFont::SystemFont(gr::Context *,std::string const &,int,gr::Color const &)"}};
// The name points to SystemFont::toString, but the answer comes from styleName in this file.
constexpr bind::Row toString{.native = "game::SystemFont::toString",
                             .luaName = "SystemFont_toString",
                             .types = {"game::SystemFont::Style"}};
// The call takes no arguments, so types is left out.
constexpr bind::Row fontNames{.native = "game::SystemFont::getAvailableFontNames",
                              .luaName = "SystemFont_getAvailableFontNames",
                              .lasting = true};

// The methods every font class has, under that class's texts.
#define CX_FONT_METHODS(F, R)                                                                                          \
    {"filter", bind::fn<G, &filter<F>, R::filter>},                                                                    \
        {"isCharacterSupported", bind::fn<G, &isCharacterSupported<F>, R::isCharacterSupported>},                      \
        {"getHeight", bind::fn<G, &metric<F, &IFont::getHeight>, R::getHeight>},                                       \
        {"getMaxAscending", bind::fn<G, &metric<F, &IFont::getMaxAscending>, R::getMaxAscending>},                     \
        {"getMaxDescending", bind::fn<G, &metric<F, &IFont::getMaxDescending>, R::getMaxDescending>},                  \
        {"getLeading", bind::fn<G, &metric<F, &IFont::getLeading>, R::getLeading>},                                    \
        {"getTracking", bind::fn<G, &metric<F, &IFont::getTracking>, R::getTracking>},                                 \
        {"getBounds", bind::overload<R::getBounds, bind::Fn<G, &bounds1<F>, R::bounds1>,                               \
                                     bind::Fn<G, &bounds2<F>, R::bounds2>, bind::Fn<G, &bounds3<F>, R::bounds3>,       \
                                     bind::Fn<G, &bounds4<F>, R::bounds4>>}

// The macro supplies the entries that look alike for the font classes. drawString, getStringWidth
// and getStringHeight are spelled out in each table because BitmapFont needs more candidates
// there. For IFont the candidates of one name differ in argument count, so at most one fits a
// given call. The null pair closes the table.
constexpr bind::BindingMethod iFontMethods[] = {
    CX_FONT_METHODS(IFont, IFontRows),
    {"drawString", bind::overload<IFontRows::drawString, bind::Fn<G, &draw4<IFont>, IFontRows::draw4>,
                                  bind::Fn<G, &draw5<IFont>, IFontRows::draw5>, bind::Fn<G, &draw6<IFont>, IFontRows::draw6>,
                                  bind::Fn<G, &draw7<IFont>, IFontRows::draw7>>},
    {"getStringWidth",
     bind::overload<IFontRows::getStringWidth, bind::Fn<G, &width1<IFont>, IFontRows::width1>,
                    bind::Fn<G, &width2<IFont>, IFontRows::width2>, bind::Fn<G, &width3<IFont>, IFontRows::width3>>},
    {"getStringHeight",
     bind::overload<IFontRows::getStringHeight, bind::Fn<G, &height1<IFont>, IFontRows::height1>,
                    bind::Fn<G, &height2<IFont>, IFontRows::height2>, bind::Fn<G, &height3<IFont>, IFontRows::height3>>},
    {nullptr, nullptr},
};

using SR = SystemFontRows;
// The same set as for IFont, but with wrappers instantiated for SystemFont and rows from SR, so
// names and types in the texts are those of this class. A wrapper and its row must come from the
// same class, or the texts would describe another call than the one made.
constexpr bind::BindingMethod systemFontMethods[] = {
    CX_FONT_METHODS(SystemFont, SR),
    {"drawString",
     bind::overload<SR::drawString, bind::Fn<G, &draw4<SystemFont>, SR::draw4>, bind::Fn<G, &draw5<SystemFont>, SR::draw5>,
                    bind::Fn<G, &draw6<SystemFont>, SR::draw6>, bind::Fn<G, &draw7<SystemFont>, SR::draw7>>},
    {"getStringWidth",
     bind::overload<SR::getStringWidth, bind::Fn<G, &width1<SystemFont>, SR::width1>,
                    bind::Fn<G, &width2<SystemFont>, SR::width2>, bind::Fn<G, &width3<SystemFont>, SR::width3>>},
    {"getStringHeight",
     bind::overload<SR::getStringHeight, bind::Fn<G, &height1<SystemFont>, SR::height1>,
                    bind::Fn<G, &height2<SystemFont>, SR::height2>, bind::Fn<G, &height3<SystemFont>, SR::height3>>},
    {nullptr, nullptr},
};

using BR = BitmapFontRows;
using TR = BitmapFontTextRows;
// At each count the UTF-32 form is tried first: a Lua string never fits it.
constexpr bind::BindingMethod bitmapFontMethods[] = {
    CX_FONT_METHODS(BitmapFont, BR),
    {"drawString",
     bind::overload<BR::drawString, bind::Fn<G, &draw4<BitmapFont>, BR::draw4>, bind::Fn<G, &draw5<BitmapFont>, BR::draw5>,
                    bind::Fn<G, &drawText6, TR::draw6>, bind::Fn<G, &draw6<BitmapFont>, BR::draw6>,
                    bind::Fn<G, &drawText7, TR::draw7>, bind::Fn<G, &draw7<BitmapFont>, BR::draw7>>},
    {"getStringWidth",
     bind::overload<BR::getStringWidth, bind::Fn<G, &widthText1, TR::width1>, bind::Fn<G, &width1<BitmapFont>, BR::width1>,
                    bind::Fn<G, &widthText2, TR::width2>, bind::Fn<G, &width2<BitmapFont>, BR::width2>,
                    bind::Fn<G, &widthText3, TR::width3>, bind::Fn<G, &width3<BitmapFont>, BR::width3>>},
    {"getStringHeight",
     bind::overload<BR::getStringHeight, bind::Fn<G, &height1<BitmapFont>, BR::height1>,
                    bind::Fn<G, &height2<BitmapFont>, BR::height2>, bind::Fn<G, &heightText3, TR::height3>,
                    bind::Fn<G, &height3<BitmapFont>, BR::height3>>},
    {"setGlyphRenderer", bind::fn<G, &BitmapFont::setGlyphRenderer, TR::setGlyphRenderer>},
    {"getGlyph", bind::fn<G, &BitmapFont::getGlyph, TR::getGlyph>},
    {nullptr, nullptr},
};
#undef CX_FONT_METHODS

} // namespace

// Plain functions without a font argument, hence commands and not methods; the full name with its
// class prefix is spelled out. A const array at namespace scope has internal linkage unless an
// earlier declaration makes it extern. The null pair ends the list.
const bind::BindingCommand fontCommands[] = {
    {"SystemFont_getAvailableFontNames", bind::fn<G, &availableFontNames, fontNames>},
    {"SystemFont_toString", bind::fn<G, &styleName, toString>},
    {nullptr, nullptr},
};

// The null in third place is where the other two classes have their constructor: a script cannot
// create a bare IFont, it gets one from elsewhere.
bind::BindingClass iFontClass
    = {"IFont", nullptr, nullptr, &bind::destroy<IFont>, iFontMethods, nullptr, {}, {"lang::Object *"}};

// The two constructors differ in count, five arguments with a style and four without. The base is
// game::IFont *, where IFont itself names lang::Object *.
bind::BindingClass systemFontClass = {"SystemFont",
                                      nullptr,
                                      bind::overload<constructSystem, bind::Fn<G, &makeSystemFont, makeSystem5>,
                                                     bind::Fn<G, &makeSystemFontNormal, makeSystem4>>,
                                      &bind::destroy<SystemFont>,
                                      systemFontMethods,
                                      nullptr,
                                      {},
                                      {"game::IFont *"}};

// Two arguments mean a file name and three mean a pair of streams, so the count alone decides
// between the constructors. As in the other class objects, the fields go by position and the nulls
// must keep their places.
bind::BindingClass bitmapFontClass = {"BitmapFont",
                                      nullptr,
                                      bind::overload<TR::construct, bind::Fn<G, &makeBitmapFontFile, TR::makeFile>,
                                                     bind::Fn<G, &makeBitmapFontStreams, TR::makeStreams>>,
                                      &bind::destroy<BitmapFont>,
                                      bitmapFontMethods,
                                      nullptr,
                                      {},
                                      {"game::IFont *"}};

} // namespace distribution::game_module
