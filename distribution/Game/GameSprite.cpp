/*
 * Exposes sprites and sprite providers to Lua scripts. Drawing has several C++ forms under a
 * single script name, so small free functions give each form its own address, constexpr rows
 * describe the arguments, and an overload entry joins them in the method table. The plain getters
 * enter that table as member pointers, each with its row. The class records at the end tie a
 * method table to a destroy function and leave the constructor slot null, so scripts cannot create
 * either kind of object through them.
 */
#include "distribution/Game/Game.h"

namespace distribution::game_module {

namespace {

using G = Game;
using game::Anchor;
using game::Sprite;

// Shared by both draw forms that take no anchor from the script.
const Anchor PIVOT(Anchor::VPIVOT, Anchor::HPIVOT);

// A function pointer carries no default arguments, so the form without an anchor needs a function
// of its own that fills in the pivot.
void drawAtPivot(const Sprite* s, gr::Context* c, float x, float y)
{
    s->draw(c, x, y, PIVOT);
}

void drawAnchored(const Sprite* s, gr::Context* c, float x, float y, Anchor a)
{
    s->draw(c, x, y, a);
}

void drawScaledAtPivot(const Sprite* s, gr::Context* c, float x, float y, float w, float h)
{
    s->draw(c, x, y, w, h, PIVOT);
}

void drawScaled(const Sprite* s, gr::Context* c, float x, float y, float w, float h, Anchor a)
{
    s->draw(c, x, y, w, h, a);
}

// The corners arrive as a bare pointer with no length; the row for this form states how many
// elements must be readable behind it. The shader may be null and is handed on unchanged.
void drawCorners(const Sprite* s, gr::Context* c, const math::Transform& t, const math::float2* corners,
                 gr::Shader* shader)
{
    s->draw(c, t, corners, shader);
}

void drawCornersColoured(const Sprite* s, gr::Context* c, const math::Transform& t, const math::float2* corners,
                         gr::Shader* shader, math::float4* colours)
{
    s->draw(c, t, corners, shader, colours);
}

// Adjacent string literals join, so "getName" yields "game::Sprite::getName" and "Sprite_getName".
// The remaining arguments are designated initialisers, which C++ accepts only in the order in
// which bind::Row declares its fields.
#define CX_ROW(name, method, ...)                                                                                      \
    constexpr bind::Row name                                                                                           \
    {                                                                                                                  \
        .native = "game::Sprite::" method, .luaName = "Sprite_" method, __VA_ARGS__                                    \
    }
// The digit counts the arguments after the sprite: draw3 takes context, x and y, yet lists four
// types because the sprite itself comes first.
CX_ROW(draw3, "draw", .types = {"game::Sprite const *", "gr::Context *", "float", "float"});
CX_ROW(draw4, "draw", .types = {"game::Sprite const *", "gr::Context *", "float", "float", "game::Anchor"});
CX_ROW(draw5, "draw", .types = {"game::Sprite const *", "gr::Context *", "float", "float", "float", "float"});
CX_ROW(draw6, "draw",
       .types = {"game::Sprite const *", "gr::Context *", "float", "float", "float", "float", "game::Anchor"});
// The corner forms read four corners (and four colours) behind their pointers.
CX_ROW(drawT, "draw",
       .types = {"game::Sprite const *", "gr::Context *", "math::Transform const &", "math::float2 const *",
                 "gr::Shader *"},
       .nullable = 0b10000, .reads = {0, 0, 0, 4});
// Positions count from zero with the sprite at 0: bit 4 of nullable is the shader, and reads asks
// for four elements at 3 (corners) and at 5 (colours).
CX_ROW(drawTC, "draw",
       .types = {"game::Sprite const *", "gr::Context *", "math::Transform const &", "math::float2 const *",
                 "gr::Shader *", "math::float4 *"},
       .nullable = 0b10000, .reads = {0, 0, 0, 4, 0, 4});
CX_ROW(getSheet, "getSheet", .types = {"game::Sprite const *"});
CX_ROW(getName, "getName", .types = {"game::Sprite const *"});
CX_ROW(getWidth, "getWidth", .types = {"game::Sprite const *"});
CX_ROW(getHeight, "getHeight", .types = {"game::Sprite const *"});
CX_ROW(getPivotX, "getPivotX", .types = {"game::Sprite const *"});
CX_ROW(getPivotY, "getPivotY", .types = {"game::Sprite const *"});
CX_ROW(getPositionInSheetX, "getPositionInSheetX", .types = {"game::Sprite const *"});
CX_ROW(getPositionInSheetY, "getPositionInSheetY", .types = {"game::Sprite const *"});
#undef CX_ROW

// These signatures leave out the sprite argument and stand in a different order from the
// candidates in the method table, so the two lists must not be paired by position.
constexpr bind::OverloadRow draw{
    .luaName = "Sprite_draw",
    .prototypes = {"game::Sprite::draw(gr::Context *,float,float,game::Anchor) const",
                   "game::Sprite::draw(gr::Context *,float,float) const",
                   "game::Sprite::draw(gr::Context *,float,float,float,float,game::Anchor) const",
                   "game::Sprite::draw(gr::Context *,float,float,float,float) const",
                   "game::Sprite::draw(gr::Context *,math::Transform const &,math::float2 const *,gr::Shader *) const",
                   "game::Sprite::draw(gr::Context *,math::Transform const &,math::float2 const *,gr::Shader "
                   "*,math::float4 *) const"}};

constexpr bind::Row providerGetSprite{.native = "game::SpriteProvider::getSprite",
                                      .luaName = "SpriteProvider_getSprite",
                                      .types = {"game::SpriteProvider *", "std::string const &"}};

// Argument count alone does not settle the draw form: with the sprite included, drawT and draw4
// both take five, drawTC and draw5 both six. The third argument tells them apart, a transform
// against a number. The null pair ends the table, which is handed on without a length.
constexpr bind::BindingMethod spriteMethods[] = {
    {"draw", bind::overload<draw, bind::Fn<G, &drawAtPivot, draw3>, bind::Fn<G, &drawCorners, drawT>,
                            bind::Fn<G, &drawAnchored, draw4>, bind::Fn<G, &drawCornersColoured, drawTC>,
                            bind::Fn<G, &drawScaledAtPivot, draw5>, bind::Fn<G, &drawScaled, draw6>>},
    {"getSheet", bind::fn<G, &Sprite::getSheet, getSheet>},
    {"getName", bind::fn<G, &Sprite::getName, getName>},
    {"getWidth", bind::fn<G, &Sprite::getWidth, getWidth>},
    {"getHeight", bind::fn<G, &Sprite::getHeight, getHeight>},
    {"getPivotX", bind::fn<G, &Sprite::getPivotX, getPivotX>},
    {"getPivotY", bind::fn<G, &Sprite::getPivotY, getPivotY>},
    {"getPositionInSheetX", bind::fn<G, &Sprite::getPositionInSheetX, getPositionInSheetX>},
    {"getPositionInSheetY", bind::fn<G, &Sprite::getPositionInSheetY, getPositionInSheetY>},
    {nullptr, nullptr},
};

constexpr bind::BindingMethod providerMethods[] = {
    {"getSprite", bind::fn<G, &game::SpriteProvider::getSprite, providerGetSprite>},
    {nullptr, nullptr},
};

} // namespace

bind::BindingClass spriteClass
    = {"Sprite", nullptr, nullptr, &bind::destroy<Sprite>, spriteMethods, nullptr, {}, {"lang::Object *"}};

// Unlike the sprite's record, this one names no base type.
bind::BindingClass spriteProviderClass = {
    "SpriteProvider", nullptr, nullptr, &bind::destroy<game::SpriteProvider>, providerMethods, nullptr, {}, {}};

} // namespace distribution::game_module
