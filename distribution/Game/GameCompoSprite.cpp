/*
 * Binds composite sprites and sets of them to Lua. Most entries lead straight to engine member
 * functions; free functions cover the draw call without an anchor, construction from a stream, and
 * access to the map inside a set. Macros build the repetitive rows, while rows that need an
 * ownership or view mark are written out. Two results point into an object that keeps them, the
 * sprite entry and the set's map, and both are marked as views and not as objects the script owns.
 */
#include "distribution/Game/Game.h"

namespace distribution::game_module {

namespace {

using G = Game;
using game::Anchor;
using game::CompoSprite;
using game::CompoSpriteSet;

// Stands in for the call without an anchor, drawing at the sprite's pivot on both axes. The member
// function's address always expects the anchor, so the shorter form must supply it.
void drawAtPivot(const CompoSprite* s, gr::Context* c, float x, float y)
{
    s->draw(c, x, y, Anchor(Anchor::VPIVOT, Anchor::HPIVOT));
}

// Wraps the constructor that reads a set from a stream, since a constructor has no address to
// bind. The new set belongs to the script's handle.
CompoSpriteSet* makeFromStream(io::InputStream& in, game::SpriteProvider* provider)
{
    return new CompoSpriteSet(in, provider);
}

// The engine returns a const reference to the map inside the set, and the cast gives the binding
// the plain pointer type it works with. Nothing is copied, so the pointer is good only as long as
// the set, which is why its row is a view.
CompoSpriteMap* getCompoSprites(const CompoSpriteSet* s)
{
    return const_cast<CompoSpriteMap*>(&s->getCompoSprites());
}

// The method must be a string literal, because the names are made by joining adjacent literals:
// "getWidth" gives the native name "game::CompoSprite::getWidth" and the Lua name
// "CompoSprite_getWidth". The remaining arguments become the list of types.
#define CX_ROW(name, method, ...)                                                                                      \
    constexpr bind::Row name                                                                                           \
    {                                                                                                                  \
        .native = "game::CompoSprite::" method, .luaName = "CompoSprite_" method, .types = {__VA_ARGS__}              \
    }
CX_ROW(addSprite, "addSprite", "game::CompoSprite *", "std::string const &", "float", "float", "game::Sprite *");
CX_ROW(removeSprite, "removeSprite", "game::CompoSprite *", "int");
// Both draw rows carry the same Lua name and differ by the trailing anchor: four types here, five
// in the next, counting the object itself.
CX_ROW(draw3, "draw", "game::CompoSprite const *", "gr::Context *", "float", "float");
CX_ROW(draw4, "draw", "game::CompoSprite const *", "gr::Context *", "float", "float", "game::Anchor");
CX_ROW(getSpriteCount, "getSpriteCount", "game::CompoSprite const *");
CX_ROW(getWidth, "getWidth", "game::CompoSprite const *");
CX_ROW(getHeight, "getHeight", "game::CompoSprite const *");
CX_ROW(getPivotX, "getPivotX", "game::CompoSprite const *");
CX_ROW(getPivotY, "getPivotY", "game::CompoSprite const *");
#undef CX_ROW
// An entry lives in its composite, which may move it on the next change; no operation
// takes one back, so a handle to it is never read.
constexpr bind::Row getSpriteEntry{.native = "game::CompoSprite::getSpriteEntry",
                                   .luaName = "CompoSprite_getSpriteEntry",
                                   .types = {"game::CompoSprite *", "int"},
                                   .view = true};
// Describes the two forms together under the name that the single rows also use.
constexpr bind::OverloadRow draw{.luaName = "CompoSprite_draw",
                                 .prototypes = {"game::CompoSprite::draw(gr::Context *,float,float,game::Anchor) const",
                                                "game::CompoSprite::draw(gr::Context *,float,float) const"}};
constexpr bind::Row make{.native = "game::CompoSprite::CompoSprite", .luaName = "new_CompoSprite", .owned = true};

// The same pattern with the set's prefixes; the macro was undefined above so that its name can be
// used again.
#define CX_ROW(name, method, ...)                                                                                      \
    constexpr bind::Row name                                                                                           \
    {                                                                                                                  \
        .native = "game::CompoSpriteSet::" method, .luaName = "CompoSpriteSet_" method, .types = {__VA_ARGS__}        \
    }
// The string is the key under which the composite is stored, and the same kind of key serves
// getCompoSprite and removeSprite below.
CX_ROW(add, "add", "game::CompoSpriteSet *", "std::string const &", "game::CompoSprite *");
CX_ROW(getCompoSprite, "getCompoSprite", "game::CompoSpriteSet const *", "std::string const &");
// Exposed as removeSprite, but named removeSet because the other class's row already has that name
// in this namespace. This one takes a string, the other an int.
CX_ROW(removeSet, "removeSprite", "game::CompoSpriteSet *", "std::string const &");
#undef CX_ROW
constexpr bind::Row getCompoSpritesRow{.native = "game::CompoSpriteSet::getCompoSprites",
                                       .luaName = "CompoSpriteSet_getCompoSprites",
                                       .types = {"game::CompoSpriteSet const *"},
                                       .view = true};
constexpr bind::Row makeSet{
    .native = "game::CompoSpriteSet::CompoSpriteSet", .luaName = "new_CompoSpriteSet", .owned = true};
// Without a nullable mask, neither the stream nor the provider may be nil.
constexpr bind::Row makeSetStream{.native = "game::CompoSpriteSet::CompoSpriteSet",
                                  .luaName = "new_CompoSpriteSet",
                                  .types = {"io::InputStream &", "game::SpriteProvider *"},
                                  .owned = true};
constexpr bind::OverloadRow constructSet{
    .luaName = "new_CompoSpriteSet",
    .prototypes = {"game::CompoSpriteSet::CompoSpriteSet(io::InputStream &,game::SpriteProvider *)",
                   "game::CompoSpriteSet::CompoSpriteSet()"}};

// Where a method is bound by its bare address, that address must name a single function; draw goes
// through overload because Lua may call it with or without the anchor.
constexpr bind::BindingMethod methods[] = {
    {"addSprite", bind::fn<G, &CompoSprite::addSprite, addSprite>},
    {"removeSprite", bind::fn<G, &CompoSprite::removeSprite, removeSprite>},
    {"draw", bind::overload<draw, bind::Fn<G, &drawAtPivot, draw3>, bind::Fn<G, &CompoSprite::draw, draw4>>},
    {"getSpriteEntry", bind::fn<G, &CompoSprite::getSpriteEntry, getSpriteEntry>},
    {"getSpriteCount", bind::fn<G, &CompoSprite::getSpriteCount, getSpriteCount>},
    {"getWidth", bind::fn<G, &CompoSprite::getWidth, getWidth>},
    {"getHeight", bind::fn<G, &CompoSprite::getHeight, getHeight>},
    {"getPivotX", bind::fn<G, &CompoSprite::getPivotX, getPivotX>},
    {"getPivotY", bind::fn<G, &CompoSprite::getPivotY, getPivotY>},
    {nullptr, nullptr},
};

// The map getter is the free function above, not the member, because the member returns a const
// reference.
constexpr bind::BindingMethod setMethods[] = {
    {"add", bind::fn<G, &CompoSpriteSet::add, add>},
    {"getCompoSprite", bind::fn<G, &CompoSpriteSet::getCompoSprite, getCompoSprite>},
    {"removeSprite", bind::fn<G, &CompoSpriteSet::removeSprite, removeSet>},
    {"getCompoSprites", bind::fn<G, &getCompoSprites, getCompoSpritesRow>},
    {nullptr, nullptr},
};

} // namespace

// The last list names the base type by its spelling. It is plain text, so the compiler does not
// notice a mistake in it.
bind::BindingClass compoSpriteClass = {"CompoSprite",
                                       nullptr,
                                       bind::fn<G, &bind::make<CompoSprite>, make>,
                                       &bind::destroy<CompoSprite>,
                                       methods,
                                       nullptr,
                                       {},
                                       {"lang::Object *"}};

// The two constructors are told apart by argument count, none against two.
bind::BindingClass compoSpriteSetClass = {"CompoSpriteSet",
                                          nullptr,
                                          bind::overload<constructSet, bind::Fn<G, &bind::make<CompoSpriteSet>, makeSet>,
                                                         bind::Fn<G, &makeFromStream, makeSetStream>>,
                                          &bind::destroy<CompoSpriteSet>,
                                          setMethods,
                                          nullptr,
                                          {},
                                          {"lang::Object *"}};

} // namespace distribution::game_module
