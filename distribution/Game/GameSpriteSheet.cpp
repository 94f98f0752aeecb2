/*
 * Exposes sprite sheets to Lua scripts, including their construction. Free functions wrap the
 * constructors, since C++ cannot take a constructor's address, and each returns a new sheet whose
 * row marks it as owned by the receiver. Most methods are bound straight from member pointers,
 * each paired with a row of argument types; the sprite map goes through a helper that hands out a
 * view instead. The class record at the end joins the construct overloads, the method table and
 * the destroy function that matches the allocation.
 */
#include "distribution/Game/Game.h"

namespace distribution::game_module {

namespace {

using G = Game;
using game::SpriteSheet;

SpriteSheet* makeFromImage(gr::Image* image)
{
    return new SpriteSheet(image);
}

// Without a flag the image is loaded too: the result equals that of makeFromFileFlag with true.
SpriteSheet* makeFromFile(gr::Context* c, const std::string& file)
{
    return new SpriteSheet(c, file, true);
}

SpriteSheet* makeFromFileFlag(gr::Context* c, const std::string& file, bool loadImage)
{
    return new SpriteSheet(c, file, loadImage);
}

// Both streams are passed by reference, definitions first and image second; the two have the same
// type, so swapping them would still compile.
SpriteSheet* makeFromStreams(gr::Context* c, io::InputStream& definitions, io::InputStream& image)
{
    return new SpriteSheet(c, definitions, image);
}

// Returns the address of the sheet's own map, not a copy, so the pointer must not outlive what
// getSprites refers to. The cast only drops const to give the binding a plain pointer type;
// writing through it would change the map behind the sheet's back.
SpriteMap* getSprites(const SpriteSheet* s)
{
    return const_cast<SpriteMap*>(&s->getSprites());
}

// Every constructor row sets owned, because the functions above return the result of new and keep
// no pointer to it themselves.
#define CX_MAKE(name, ...)                                                                                             \
    constexpr bind::Row name                                                                                           \
    {                                                                                                                  \
        .native = "game::SpriteSheet::SpriteSheet", .luaName = "new_SpriteSheet", .types = {__VA_ARGS__},              \
        .owned = true                                                                                                  \
    }
CX_MAKE(makeImage, "gr::Image *");
CX_MAKE(makeFile, "gr::Context *", "std::string const &");
CX_MAKE(makeStreams, "gr::Context *", "io::InputStream &", "io::InputStream &");
CX_MAKE(makeFileFlag, "gr::Context *", "std::string const &", "bool");
#undef CX_MAKE
// Listed in another order than the candidates in the class record: the flag form is second here
// and last there.
constexpr bind::OverloadRow construct{
    .luaName = "new_SpriteSheet",
    .prototypes = {"game::SpriteSheet::SpriteSheet(gr::Image *)",
                   "game::SpriteSheet::SpriteSheet(gr::Context *,std::string const &,bool)",
                   "game::SpriteSheet::SpriteSheet(gr::Context *,std::string const &)",
                   "game::SpriteSheet::SpriteSheet(gr::Context *,io::InputStream &,io::InputStream &)"}};

// Here the variable arguments are only the type list, so a row that needs a further field, such as
// view, has to be written out by hand.
#define CX_ROW(name, method, ...)                                                                                      \
    constexpr bind::Row name                                                                                           \
    {                                                                                                                  \
        .native = "game::SpriteSheet::" method, .luaName = "SpriteSheet_" method, .types = {__VA_ARGS__}              \
    }
CX_ROW(loadImageStream, "loadImage", "game::SpriteSheet *", "gr::Context *", "io::InputStream &");
CX_ROW(loadImageFile, "loadImage", "game::SpriteSheet *", "gr::Context *", "std::string const &");
CX_ROW(loadSpriteDefinitions, "loadSpriteDefinitions", "game::SpriteSheet *", "gr::Context *", "io::InputStream &",
       "bool", "std::string const &");
CX_ROW(unload, "unload", "game::SpriteSheet *");
// The list must match the member's parameters with the sheet in front: one sheet, one name and six
// integers make eight types.
CX_ROW(createSprite, "createSprite", "game::SpriteSheet *", "std::string const &", "int", "int", "int", "int", "int",
       "int");
CX_ROW(removeSprite, "removeSprite", "game::SpriteSheet *", "std::string const &");
CX_ROW(getSprite, "getSprite", "game::SpriteSheet const *", "std::string const &");
CX_ROW(getImage, "getImage", "game::SpriteSheet const *");
CX_ROW(getWidth, "getWidth", "game::SpriteSheet const *");
CX_ROW(getHeight, "getHeight", "game::SpriteSheet const *");
#undef CX_ROW
// The name getSprites already belongs to the helper function, hence the suffix. Setting view marks
// the result as borrowed, in contrast to the owned results of the constructors.
constexpr bind::Row getSpritesRow{.native = "game::SpriteSheet::getSprites",
                                  .luaName = "SpriteSheet_getSprites",
                                  .types = {"game::SpriteSheet const *"},
                                  .view = true};
constexpr bind::OverloadRow loadImage{
    .luaName = "SpriteSheet_loadImage",
    .prototypes = {"game::SpriteSheet::loadImage(gr::Context *,io::InputStream &)",
                   "game::SpriteSheet::loadImage(gr::Context *,std::string const &)"}};

// The casts on loadImage choose one overload each; the bare member name would be ambiguous as a
// template argument. A changed signature in SpriteSheet must be followed both here and in the
// matching row. The null pair closes the table.
constexpr bind::BindingMethod methods[] = {
    {"loadImage",
     bind::overload<loadImage,
                    bind::Fn<G, static_cast<void (SpriteSheet::*)(gr::Context*, io::InputStream&)>(&SpriteSheet::loadImage),
                             loadImageStream>,
                    bind::Fn<G,
                             static_cast<void (SpriteSheet::*)(gr::Context*, const std::string&)>(
                                 &SpriteSheet::loadImage),
                             loadImageFile>>},
    {"loadSpriteDefinitions", bind::fn<G, &SpriteSheet::loadSpriteDefinitions, loadSpriteDefinitions>},
    {"unload", bind::fn<G, &SpriteSheet::unload, unload>},
    {"createSprite", bind::fn<G, &SpriteSheet::createSprite, createSprite>},
    {"removeSprite", bind::fn<G, &SpriteSheet::removeSprite, removeSprite>},
    {"getSprite", bind::fn<G, &SpriteSheet::getSprite, getSprite>},
    {"getImage", bind::fn<G, &SpriteSheet::getImage, getImage>},
    {"getWidth", bind::fn<G, &SpriteSheet::getWidth, getWidth>},
    {"getHeight", bind::fn<G, &SpriteSheet::getHeight, getHeight>},
    {"getSprites", bind::fn<G, &getSprites, getSpritesRow>},
    {nullptr, nullptr},
};

} // namespace

// The stream and flag constructors both take three arguments, so only the types of the second and
// third separate them: two streams, or a file name and a boolean.
bind::BindingClass spriteSheetClass
    = {"SpriteSheet",
       nullptr,
       bind::overload<construct, bind::Fn<G, &makeFromImage, makeImage>, bind::Fn<G, &makeFromFile, makeFile>,
                      bind::Fn<G, &makeFromStreams, makeStreams>, bind::Fn<G, &makeFromFileFlag, makeFileFlag>>,
       &bind::destroy<SpriteSheet>,
       methods,
       nullptr,
       {},
       {"lang::Object *"}};

} // namespace distribution::game_module
