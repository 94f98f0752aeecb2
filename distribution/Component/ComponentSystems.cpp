/*
 * Binds the rendering, input, animation, audio and bounds components, along with MoveBy and
 * RotateBy, for Lua. Constexpr rows describe the calls, null-ended tables pair the Lua names with
 * wrappers instantiated from those rows, and CX_CLASS gathers both into one record per class.
 * Sprites and labels name RenderableComponent as their base, and two function templates supply
 * render and getOBB2D for all three. The flags on a row must fit the function it is used with:
 * owned for new values, view for lent memory, lasting for the static property tables.
 */
#include "distribution/Component/ComponentRows.h"

namespace distribution::component_module {

namespace {

using C = ComponentModule;
using namespace rows;
using game::AnimationSystemComponent;
using game::AudioSourceComponent;
using game::CameraComponent;
using game::GraphicsSystemComponent;
using game::InputComponent;
using game::InputSystemComponent;
using game::LabelComponent;
using game::MoveBy;
using game::RenderableComponent;
using game::RotateBy;
using game::SpriteComponent;

// The constructors: each gives the caller one reference.
#define CX_MAKE(cls, ...)                                                                                              \
    constexpr bind::Row make##cls{.native = "game::" #cls "::" #cls, .luaName = "new_" #cls, __VA_ARGS__ .owned = true}
// With no extra arguments this becomes makeGraphicsSystemComponent, with native name
// game::GraphicsSystemComponent::GraphicsSystemComponent and Lua name new_GraphicsSystemComponent.
// RenderableComponent has no line in this list because its record passes no constructor.
CX_MAKE(GraphicsSystemComponent);
CX_MAKE(CameraComponent);
CX_MAKE(SpriteComponent);
CX_MAKE(LabelComponent);
CX_MAKE(InputComponent);
CX_MAKE(InputSystemComponent);
CX_MAKE(AnimationSystemComponent);
CX_MAKE(AudioSourceComponent);
CX_MAKE(MoveBy);
CX_MAKE(RotateBy);
// cls is only pasted and quoted by the macro, so OBB2D can be used here although its using
// declaration comes further down.
CX_MAKE(OBB2D);
// The versions with arguments are written out, because CX_MAKE would derive the name makeMoveBy a
// second time. Their Lua name stays that of the version without arguments, as one Lua function
// chooses between them.
constexpr bind::Row makeMoveByWith{.native = "game::MoveBy::MoveBy",
                                   .luaName = "new_MoveBy",
                                   .types = {"math::float2 const &", "float"},
                                   .owned = true};
constexpr bind::Row makeRotateByWith{
    .native = "game::RotateBy::RotateBy", .luaName = "new_RotateBy", .types = {"float", "float"}, .owned = true};
// The four floats differ only by position, so no type check can notice a script that swaps two of
// them.
constexpr bind::Row makeOBB2DWith{.native = "game::OBB2D::OBB2D",
                                  .luaName = "new_OBB2D",
                                  .types = {"float", "float", "float", "float"},
                                  .owned = true};
#undef CX_MAKE

// There is one overload row per class with two constructors; the prototypes follow the order of
// the bind::Fn alternatives in the class records below.
constexpr bind::OverloadRow newMoveBy{
    .luaName = "new_MoveBy", .prototypes = {"game::MoveBy::MoveBy()", "game::MoveBy::MoveBy(math::float2 const &,float)"}};
constexpr bind::OverloadRow newRotateBy{
    .luaName = "new_RotateBy", .prototypes = {"game::RotateBy::RotateBy()", "game::RotateBy::RotateBy(float,float)"}};
constexpr bind::OverloadRow newOBB2D{
    .luaName = "new_OBB2D", .prototypes = {"game::OBB2D::OBB2D()", "game::OBB2D::OBB2D(float,float,float,float)"}};

// --- GraphicsSystemComponent

#define CX_ROW(name, method, ...) CX_ROW_OF("GraphicsSystemComponent", name, method, __VA_ARGS__)
CX_ROW(gsAdd, "add", .types = {"game::GraphicsSystemComponent *", "game::Component *"});
CX_ROW(gsRemove, "remove", .types = {"game::GraphicsSystemComponent *", "game::Component *"});
// view, because the renderables remain with the graphics system. A script may look at them but
// does not own what it gets.
CX_ROW(gsRenderables, "getRenderables", .types = {"game::GraphicsSystemComponent *"}, .view = true);
CX_ROW(gsRender, "render", .types = {"game::GraphicsSystemComponent *", "gr::Context *"});
#undef CX_ROW

// Settles the argument as a game::Component*, to match the row, and leaves it to the call to find
// the right add. Neither pointer is tested here.
void graphicsAdd(GraphicsSystemComponent* s, game::Component* c)
{
    s->add(c);
}

void graphicsRemove(GraphicsSystemComponent* s, game::Component* c)
{
    s->remove(c);
}

constexpr bind::BindingMethod graphicsMethods[] = {
    {"add", bind::fn<C, &graphicsAdd, gsAdd>},
    {"remove", bind::fn<C, &graphicsRemove, gsRemove>},
    {"getRenderables", bind::fn<C, &GraphicsSystemComponent::getRenderables, gsRenderables>},
    {"render", bind::fn<C, &GraphicsSystemComponent::render, gsRender>},
    {nullptr, nullptr},
};

// --- CameraComponent

#define CX_ROW(name, method, ...) CX_ROW_OF("CameraComponent", name, method, __VA_ARGS__)
// lasting and not view: the map belongs to the class and not to this one camera, so the pointer
// stays good after the camera is gone.
CX_ROW(camProperties, "getProperties", .types = {"game::CameraComponent const *"}, .lasting = true);
CX_ROW(camPropertiesImpl, "getPropertiesImpl", .types = {"game::CameraComponent const *"}, .lasting = true);
CX_ROW(camDescription, "getDescription", .types = {"game::CameraComponent const *"}, .owned = true);
CX_ROW(camAttach, "onAttach", .types = {"game::CameraComponent *"});
// The mask counts arguments from bit 0, the object. 0b10 sets bit 1 alone, so nil is accepted for
// the texture but not for the camera itself.
CX_ROW(camTarget, "setRenderTarget", .types = {"game::CameraComponent *", "gr::Texture *"}, .nullable = 0b10);
CX_ROW(camRender, "render", .types = {"game::CameraComponent *", "gr::Context *"});
CX_ROW(camHierarchy, "hierarchyChanged", .types = {"game::CameraComponent *"});
#undef CX_ROW

void cameraAttach(CameraComponent* c)
{
    c->onAttach();
}

constexpr bind::BindingMethod cameraMethods[] = {
    {"getProperties", bind::fn<C, &properties<CameraComponent>, camProperties>},
    {"getPropertiesImpl", bind::fn<C, &propertiesImpl<CameraComponent>, camPropertiesImpl>},
    {"getDescription", bind::fn<C, &description<CameraComponent>, camDescription>},
    {"onAttach", bind::fn<C, &cameraAttach, camAttach>},
    {"setRenderTarget", bind::fn<C, &CameraComponent::setRenderTarget, camTarget>},
    {"render", bind::fn<C, &CameraComponent::render, camRender>},
    {"hierarchyChanged", bind::fn<C, &CameraComponent::hierarchyChanged, camHierarchy>},
    {nullptr, nullptr},
};

// --- RenderableComponent, SpriteComponent, LabelComponent

template <class T>
void render(T* r, gr::Context* context)
{
    r->render(context);
}

// The adapter returns nothing; the answer is written through box and found, so the caller supplies
// both. It is instantiated for renderables, sprites and labels, which gives each class a wrapper
// for its own pointer type.
template <class T>
void getOBB2D(T* r, math::OBB2D* box, bool* found)
{
    r->getOBB2D(box, found);
}

#define CX_ROW(name, method, ...) CX_ROW_OF("RenderableComponent", name, method, __VA_ARGS__)
CX_ROW(rcProperties, "getProperties", .types = {"game::RenderableComponent const *"}, .lasting = true);
CX_ROW(rcPropertiesImpl, "getPropertiesImpl", .types = {"game::RenderableComponent const *"}, .lasting = true);
CX_ROW(rcDescription, "getDescription", .types = {"game::RenderableComponent const *"}, .owned = true);
CX_ROW(rcShader, "getShader", .types = {"game::RenderableComponent const *"});
CX_ROW(rcRender, "render", .types = {"game::RenderableComponent *", "gr::Context *"});
CX_ROW(rcOBB2D, "getOBB2D", .types = {"game::RenderableComponent const *", "math::OBB2D *", "bool *"});
#undef CX_ROW

// getProperties and getPropertiesImpl differ when the object is of a derived class. For a sprite
// handled as a RenderableComponent, the first asks the object and gets the map of its real class,
// while the second makes the qualified call and gets RenderableComponent's.
constexpr bind::BindingMethod renderableMethods[] = {
    {"getProperties", bind::fn<C, &properties<RenderableComponent>, rcProperties>},
    {"getPropertiesImpl", bind::fn<C, &propertiesImpl<RenderableComponent>, rcPropertiesImpl>},
    {"getDescription", bind::fn<C, &description<RenderableComponent>, rcDescription>},
    {"getShader", bind::fn<C, &RenderableComponent::getShader, rcShader>},
    {"render", bind::fn<C, &render<RenderableComponent>, rcRender>},
    {"getOBB2D", bind::fn<C, &getOBB2D<RenderableComponent>, rcOBB2D>},
    {nullptr, nullptr},
};

#define CX_ROW(name, method, ...) CX_ROW_OF("SpriteComponent", name, method, __VA_ARGS__)
CX_ROW(scProperties, "getProperties", .types = {"game::SpriteComponent const *"}, .lasting = true);
CX_ROW(scPropertiesImpl, "getPropertiesImpl", .types = {"game::SpriteComponent const *"}, .lasting = true);
CX_ROW(scDescription, "getDescription", .types = {"game::SpriteComponent const *"}, .owned = true);
CX_ROW(scRender, "render", .types = {"game::SpriteComponent *", "gr::Context *"});
// As with the camera's render target, bit 1 stands for the second argument, so a script may pass
// nil for the sprite.
CX_ROW(scSetSprite, "setSprite", .types = {"game::SpriteComponent *", "game::Sprite *"}, .nullable = 0b10);
CX_ROW(scSetZOrder, "setZOrder", .types = {"game::SpriteComponent *", "float"});
CX_ROW(scSetAllowReorder, "setAllowReorder", .types = {"game::SpriteComponent *", "bool"});
// The corner arrays hold four entries: a single vector is refused, not read past.
CX_ROW(scSetCorners, "setCorners", .types = {"game::SpriteComponent *", "math::float2 const *"}, .reads = {0, 4});
// reads pairs one number with each argument: 0 for the object, 4 for the colours. setCornerColors
// gets a bare pointer with no length, so the count has to be checked before the call.
CX_ROW(scSetCornerColors, "setCornerColors", .types = {"game::SpriteComponent *", "math::float4 const *"},
       .reads = {0, 4});
CX_ROW(scSetColorsEnabled, "setCornerColorsEnabled", .types = {"game::SpriteComponent *", "bool"});
CX_ROW(scGetSprite, "getSprite", .types = {"game::SpriteComponent const *"});
CX_ROW(scGetZOrder, "getZOrder", .types = {"game::SpriteComponent const *"});
CX_ROW(scGetAllowReorder, "getAllowReorder", .types = {"game::SpriteComponent const *"});
// A pointer to the first corner says nothing of how many follow; extent gives the bound, so
// indices 0 to 3 are valid. The array is lent by the sprite, hence view, and a script must not use
// it after the sprite is gone.
CX_ROW(scGetCorners, "getCorners", .types = {"game::SpriteComponent const *"}, .extent = 4, .view = true);
CX_ROW(scGetCornerColors, "getCornerColors", .types = {"game::SpriteComponent const *"}, .extent = 4, .view = true);
CX_ROW(scOBB2D, "getOBB2D", .types = {"game::SpriteComponent const *", "math::OBB2D *", "bool *"});
#undef CX_ROW

// render and getOBB2D are listed again although the base class has them, with instantiations for
// SpriteComponent to fit rows whose object is a SpriteComponent.
constexpr bind::BindingMethod spriteMethods[] = {
    {"getProperties", bind::fn<C, &properties<SpriteComponent>, scProperties>},
    {"getPropertiesImpl", bind::fn<C, &propertiesImpl<SpriteComponent>, scPropertiesImpl>},
    {"getDescription", bind::fn<C, &description<SpriteComponent>, scDescription>},
    {"render", bind::fn<C, &render<SpriteComponent>, scRender>},
    {"setSprite", bind::fn<C, &SpriteComponent::setSprite, scSetSprite>},
    {"setZOrder", bind::fn<C, &SpriteComponent::setZOrder, scSetZOrder>},
    {"setAllowReorder", bind::fn<C, &SpriteComponent::setAllowReorder, scSetAllowReorder>},
    {"setCorners", bind::fn<C, &SpriteComponent::setCorners, scSetCorners>},
    {"setCornerColors", bind::fn<C, &SpriteComponent::setCornerColors, scSetCornerColors>},
    {"setCornerColorsEnabled", bind::fn<C, &SpriteComponent::setCornerColorsEnabled, scSetColorsEnabled>},
    {"getSprite", bind::fn<C, &SpriteComponent::getSprite, scGetSprite>},
    {"getZOrder", bind::fn<C, &SpriteComponent::getZOrder, scGetZOrder>},
    {"getAllowReorder", bind::fn<C, &SpriteComponent::getAllowReorder, scGetAllowReorder>},
    {"getCorners", bind::fn<C, &SpriteComponent::getCorners, scGetCorners>},
    {"getCornerColors", bind::fn<C, &SpriteComponent::getCornerColors, scGetCornerColors>},
    {"getOBB2D", bind::fn<C, &getOBB2D<SpriteComponent>, scOBB2D>},
    {nullptr, nullptr},
};

#define CX_ROW(name, method, ...) CX_ROW_OF("LabelComponent", name, method, __VA_ARGS__)
CX_ROW(lcProperties, "getProperties", .types = {"game::LabelComponent const *"}, .lasting = true);
CX_ROW(lcPropertiesImpl, "getPropertiesImpl", .types = {"game::LabelComponent const *"}, .lasting = true);
CX_ROW(lcDescription, "getDescription", .types = {"game::LabelComponent const *"}, .owned = true);
CX_ROW(lcRender, "render", .types = {"game::LabelComponent *", "gr::Context *"});
CX_ROW(lcOBB2D, "getOBB2D", .types = {"game::LabelComponent const *", "math::OBB2D *", "bool *"});
#undef CX_ROW

// Labels bring no calls of their own: the table repeats those of RenderableComponent under the
// label's rows, except getShader, which is listed only for the base.
constexpr bind::BindingMethod labelMethods[] = {
    {"getProperties", bind::fn<C, &properties<LabelComponent>, lcProperties>},
    {"getPropertiesImpl", bind::fn<C, &propertiesImpl<LabelComponent>, lcPropertiesImpl>},
    {"getDescription", bind::fn<C, &description<LabelComponent>, lcDescription>},
    {"render", bind::fn<C, &render<LabelComponent>, lcRender>},
    {"getOBB2D", bind::fn<C, &getOBB2D<LabelComponent>, lcOBB2D>},
    {nullptr, nullptr},
};

// --- InputComponent, AnimationSystemComponent, MoveBy, RotateBy

#define CX_ROW(name, method, ...) CX_ROW_OF("InputComponent", name, method, __VA_ARGS__)
CX_ROW(icUpdate, "update",
       .types = {"game::InputComponent *", "float", "game::InputSystemComponent::InputData const &"});
CX_ROW(icMouse, "setGlobalMouseCapture", .types = {"game::InputComponent *", "bool"});
// Touch capture takes an int before the flag, where mouse capture has the flag alone.
CX_ROW(icTouch, "setGlobalTouchCapture", .types = {"game::InputComponent *", "int", "bool"});
#undef CX_ROW

constexpr bind::BindingMethod inputMethods[] = {
    {"update", bind::fn<C, &InputComponent::update, icUpdate>},
    {"setGlobalMouseCapture", bind::fn<C, &InputComponent::setGlobalMouseCapture, icMouse>},
    {"setGlobalTouchCapture", bind::fn<C, &InputComponent::setGlobalTouchCapture, icTouch>},
    {nullptr, nullptr},
};

// With a single method each, these classes use CX_ROW_OF directly and pass the class name first.
// The result has the same form, for example native name game::MoveBy::update and Lua name
// MoveBy_update.
CX_ROW_OF("AnimationSystemComponent", asUpdate, "update", .types = {"game::AnimationSystemComponent *", "float"});
CX_ROW_OF("MoveBy", mbUpdate, "update", .types = {"game::MoveBy *", "float"});
CX_ROW_OF("RotateBy", rbUpdate, "update", .types = {"game::RotateBy *", "float"});

constexpr bind::BindingMethod animationMethods[] = {
    {"update", bind::fn<C, &AnimationSystemComponent::update, asUpdate>},
    {nullptr, nullptr},
};
constexpr bind::BindingMethod moveByMethods[] = {
    {"update", bind::fn<C, &MoveBy::update, mbUpdate>},
    {nullptr, nullptr},
};
constexpr bind::BindingMethod rotateByMethods[] = {
    {"update", bind::fn<C, &RotateBy::update, rbUpdate>},
    {nullptr, nullptr},
};
// For a class without methods: the end marker alone, so a walk over the table stops at once and
// needs no test for a null table.
constexpr bind::BindingMethod noMethods[] = {
    {nullptr, nullptr},
};

// --- OBB2D (the bounds component)

#define CX_ROW(name, method, ...) CX_ROW_OF("OBB2D", name, method, __VA_ARGS__)
// These rows are for the component game::OBB2D. The math::OBB2D that sprites and labels fill in is
// another type, so the texts have to keep the namespace.
CX_ROW(obSerialize, "serialize", .types = {"game::OBB2D const *"}, .owned = true);
CX_ROW(obDeserialize, "deserialize", .types = {"game::OBB2D *", "util::JSON const &"});
CX_ROW(obDescription, "getDescription", .types = {"game::OBB2D const *"}, .owned = true);
// The out parameter is a pointer to a component pointer, the same form as the
// OBB2D_METHOD_GET_OBB2D event in ComponentModule.cpp. It does not follow the box and found
// pattern of the renderables' method of this name.
CX_ROW(obGetOBB2D, "getOBB2D", .types = {"game::OBB2D *", "game::OBB2D **"});
CX_ROW(obGetLeft, "getLeft", .types = {"game::OBB2D const *"});
CX_ROW(obGetRight, "getRight", .types = {"game::OBB2D const *"});
CX_ROW(obGetTop, "getTop", .types = {"game::OBB2D const *"});
CX_ROW(obGetBottom, "getBottom", .types = {"game::OBB2D const *"});
CX_ROW(obSetLeft, "setLeft", .types = {"game::OBB2D *", "float"});
CX_ROW(obSetRight, "setRight", .types = {"game::OBB2D *", "float"});
CX_ROW(obSetTop, "setTop", .types = {"game::OBB2D *", "float"});
CX_ROW(obSetBottom, "setBottom", .types = {"game::OBB2D *", "float"});
#undef CX_ROW

using game::OBB2D;

constexpr bind::BindingMethod obb2dMethods[] = {
    {"serialize", bind::fn<C, &serialized<OBB2D>, obSerialize>},
    {"deserialize", bind::fn<C, &deserialize<OBB2D>, obDeserialize>},
    {"getDescription", bind::fn<C, &description<OBB2D>, obDescription>},
    {"getOBB2D", bind::fn<C, &OBB2D::getOBB2D, obGetOBB2D>},
    {"getLeft", bind::fn<C, &OBB2D::getLeft, obGetLeft>},
    {"getRight", bind::fn<C, &OBB2D::getRight, obGetRight>},
    {"getTop", bind::fn<C, &OBB2D::getTop, obGetTop>},
    {"getBottom", bind::fn<C, &OBB2D::getBottom, obGetBottom>},
    {"setLeft", bind::fn<C, &OBB2D::setLeft, obSetLeft>},
    {"setRight", bind::fn<C, &OBB2D::setRight, obSetRight>},
    {"setTop", bind::fn<C, &OBB2D::setTop, obSetTop>},
    {"setBottom", bind::fn<C, &OBB2D::setBottom, obSetBottom>},
    {nullptr, nullptr},
};

// --- AudioSourceComponent

#define CX_ROW(name, method, ...) CX_ROW_OF("AudioSourceComponent", name, method, __VA_ARGS__)
CX_ROW(auProperties, "getProperties", .types = {"game::AudioSourceComponent const *"}, .lasting = true);
CX_ROW(auPropertiesImpl, "getPropertiesImpl", .types = {"game::AudioSourceComponent const *"}, .lasting = true);
CX_ROW(auDescription, "getDescription", .types = {"game::AudioSourceComponent const *"}, .owned = true);
CX_ROW(auPlay, "play", .types = {"game::AudioSourceComponent *"});
CX_ROW(auStop, "stop", .types = {"game::AudioSourceComponent *"});
#undef CX_ROW

// play and stop need no adapter and are bound as members, while the first three entries use the
// shared templates.
constexpr bind::BindingMethod audioMethods[] = {
    {"getProperties", bind::fn<C, &properties<AudioSourceComponent>, auProperties>},
    {"getPropertiesImpl", bind::fn<C, &propertiesImpl<AudioSourceComponent>, auPropertiesImpl>},
    {"getDescription", bind::fn<C, &description<AudioSourceComponent>, auDescription>},
    {"play", bind::fn<C, &AudioSourceComponent::play, auPlay>},
    {"stop", bind::fn<C, &AudioSourceComponent::stop, auStop>},
    {nullptr, nullptr},
};

} // namespace

// T is quoted for the Lua name and qualified with game:: for destroy. The trailing arguments
// become the list of base types, so a class without any ends in empty braces and SpriteComponent
// ends in {"game::RenderableComponent *"}. The attribute slot is fixed at nullptr, so a class with
// attributes cannot use this macro.
#define CX_CLASS(var, T, ctor, methods, ...)                                                                           \
    bind::BindingClass var = {#T, nullptr, ctor, &bind::destroy<game::T>, methods, nullptr, {}, {__VA_ARGS__}}

// The extra parentheses are needed because the preprocessor does not treat angle brackets as
// grouping: without them the commas in the template arguments would split the constructor into
// several macro arguments.
CX_CLASS(graphicsSystemClass, GraphicsSystemComponent,
         (bind::fn<C, &bind::make<GraphicsSystemComponent>, makeGraphicsSystemComponent>), graphicsMethods);
CX_CLASS(cameraClass, CameraComponent, (bind::fn<C, &bind::make<CameraComponent>, makeCameraComponent>),
         cameraMethods);
// With nullptr for the constructor, this record offers scripts no way to make a bare
// RenderableComponent; it serves as the base for sprites and labels.
CX_CLASS(renderableClass, RenderableComponent, nullptr, renderableMethods);
// The base is given as a type text, spelled as in the rows with the space before the asterisk; a
// different spelling would be another string.
CX_CLASS(spriteComponentClass, SpriteComponent, (bind::fn<C, &bind::make<SpriteComponent>, makeSpriteComponent>),
         spriteMethods, "game::RenderableComponent *");
CX_CLASS(labelClass, LabelComponent, (bind::fn<C, &bind::make<LabelComponent>, makeLabelComponent>), labelMethods,
         "game::RenderableComponent *");
CX_CLASS(inputClass, InputComponent, (bind::fn<C, &bind::make<InputComponent>, makeInputComponent>), inputMethods);
CX_CLASS(inputSystemClass, InputSystemComponent,
         (bind::fn<C, &bind::make<InputSystemComponent>, makeInputSystemComponent>), noMethods);
CX_CLASS(animationSystemClass, AnimationSystemComponent,
         (bind::fn<C, &bind::make<AnimationSystemComponent>, makeAnimationSystemComponent>), animationMethods);
CX_CLASS(audioSourceClass, AudioSourceComponent,
         (bind::fn<C, &bind::make<AudioSourceComponent>, makeAudioSourceComponent>), audioMethods);
// new_MoveBy() goes to the first alternative; new_MoveBy(v, 2.0), with v a math::float2, fits only
// the second. Any other number of arguments matches neither signature.
CX_CLASS(moveByClass, MoveBy,
         (bind::overload<newMoveBy, bind::Fn<C, &bind::make<MoveBy>, makeMoveBy>,
                         bind::Fn<C, &bind::make<MoveBy, const math::float2&, float>, makeMoveByWith>>),
         moveByMethods);
CX_CLASS(rotateByClass, RotateBy,
         (bind::overload<newRotateBy, bind::Fn<C, &bind::make<RotateBy>, makeRotateBy>,
                         bind::Fn<C, &bind::make<RotateBy, float, float>, makeRotateByWith>>),
         rotateByMethods);
// Takes either no arguments or all four floats. There is no version with fewer, so a script cannot
// leave out trailing ones.
CX_CLASS(obb2dClass, OBB2D,
         (bind::overload<newOBB2D, bind::Fn<C, &bind::make<OBB2D>, makeOBB2D>,
                         bind::Fn<C, &bind::make<OBB2D, float, float, float, float>, makeOBB2DWith>>),
         obb2dMethods);
#undef CX_CLASS

} // namespace distribution::component_module
