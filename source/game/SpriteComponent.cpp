/*
 * Shows a sprite chosen by name or set directly, and answers the graphics system's render and
 * bounding box calls. A change of the sprite property looks the name up in the entity's resource
 * scope and ends in setSprite, which takes hold of the sprite and its sheet. anchorSet then turns
 * the sprite's size and pivot into four local corners, and render draws on those under the world
 * transform. Corners are therefore computed on a change, not per frame.
 */
#include "game/SpriteComponent.h"

#include "game/Entity.h"
#include "game/GraphicsSystemComponent.h"
#include "game/ResourceScope.h"
#include "game/Sprite.h"
#include "game/SpriteSheet.h"
#include "game/host.h"
#include "math/OBB2D.h"
#include "math/float2x3.h"

namespace game {

const char* SpriteComponent::TYPE;

namespace {

lang::Ptr<Component> create()
{
    return lang::Ptr<Component>(new SpriteComponent());
}

const bool s_registered = [] {
    detail::printLoadingComponent(SpriteComponent::TYPE);
    host::getComponentFactory().registerCreator("game::SpriteComponent", host::ComponentCreator(&create));
    SpriteComponent::TYPE = "game::SpriteComponent";
    lang::Property<Anchor>::changedId();
    lang::Property<std::string>::changedId();
    return true;
}();

} // namespace

SpriteComponent::SpriteComponent() : m_corners{}, m_colours(nullptr), m_zOrder(0.f), m_allowReorder(false)
{
    // The hooks tie the properties to the cached state: a new name replaces the held sprite, and a
    // new anchor places the corners again.
    registerProperty("sprite", m_spriteName, std::string(),
                     lang::Property<std::string>::Hook(this, &SpriteComponent::spriteSet));
    registerProperty("anchor", m_anchor, Anchor(Anchor::VPIVOT, Anchor::HPIVOT),
                     lang::Property<Anchor>::Hook(this, &SpriteComponent::anchorSet));
    // These values are unused at first: m_colours starts null, so render passes no colours until
    // setCornerColorsEnabled points it at this array.
    for (math::float4& c : m_cornerColours)
        c = math::float4(255.f, 255.f, 255.f, 255.f);
    registerToSystem("game::GraphicsSystemComponent");
    addDelegate(GraphicsSystemComponent::RENDER, lang::FastDelegate1<gr::Context*>(this, &SpriteComponent::render));
    addDelegate(GraphicsSystemComponent::GET_VISUAL_OBB2D,
                lang::FastDelegate2<math::OBB2D*, bool*>(this, &SpriteComponent::getOBB2D));
}

SpriteComponent::~SpriteComponent() = default;

Component::PropertyMap& SpriteComponent::getProperties() const
{
    // Built from the base class's map on the first call, then shared by every SpriteComponent.
    static PropertyMap properties = RenderableComponent::getProperties();
    return properties;
}

util::JSON SpriteComponent::getDescription() const
{
    util::JSON description = RenderableComponent::getDescription();
    util::JSON& sprite = description["sprite"];
    sprite["prettyname"] = "Sprite";
    sprite["type"] = "Sprite";
    sprite["datatype"] = "String";
    return description;
}

const char* SpriteComponent::type() const
{
    return TYPE;
}

void SpriteComponent::render(gr::Context* context)
{
    if (!m_sprite || !getEntity())
        return;
    m_sprite->draw(context, getEntity()->getWorldTransform(), m_corners, getShader(), m_colours);
}

void SpriteComponent::getOBB2D(math::OBB2D* box, bool* found)
{
    // Without a sprite or an entity, box and found stay as the caller set them, so the caller has
    // to initialise found.
    if (!m_sprite || !getEntity())
        return;
    const float w = static_cast<float>(m_sprite->getWidth()), h = static_cast<float>(m_sprite->getHeight());
    const math::float2 half(w * 0.5f, h * 0.5f);
    // The middle of the sprite relative to its pivot: a 64 x 32 sprite with pivot (16, 8) gives
    // centre (16, 8) and half size (32, 16), which spans x from -16 to 48.
    const math::float2 centre(w * 0.5f - static_cast<float>(m_sprite->getPivotX()),
                              h * 0.5f - static_cast<float>(m_sprite->getPivotY()));
    *box = math::OBB2D(detail::world2D(getEntity()) * math::float2x3(math::float2(1.f, 0.f), centre), half);
    *found = true;
}

void SpriteComponent::setSprite(Sprite* sprite)
{
    // The sheet owns its sprites: holding it keeps the sprite's image and data.
    m_sheet = sprite ? sprite->getSheet() : nullptr;
    // Taken after the sheet but before the name and the corners, because anchorSet measures
    // m_sprite.
    m_sprite = sprite;
    m_spriteName.set(sprite ? sprite->getName() : std::string());
    // The corners depend on the size and pivot of the new sprite, so they are placed again even
    // though the anchor is the same. With a null sprite the old corners stay, but render does not
    // use them.
    anchorSet(m_anchor);
}

void SpriteComponent::setCorners(const math::float2* corners)
{
    for (int i = 0; i < 4; ++i)
        m_corners[i] = corners[i];
}

void SpriteComponent::setCornerColors(const math::float4* colours)
{
    // Copied into the array that m_colours points at when enabled, so new colours show at the next
    // render without enabling them again.
    for (int i = 0; i < 4; ++i)
        m_cornerColours[i] = colours[i];
}

void SpriteComponent::spriteSet(lang::Property<std::string>& property)
{
    if (property.get().empty()) {
        setSprite(nullptr);
        return;
    }
    ResourceScope* scope = ResourceScope::find(getEntity());
    // With no scope, or a name the scope does not know, the sprite becomes null and setSprite sets
    // the property to an empty string, so the name asked for is not kept for a later try.
    setSprite(scope ? scope->getSprite(property.get()) : nullptr);
    anchorSet(m_anchor);
}

void SpriteComponent::anchorSet(lang::Property<Anchor>& property)
{
    if (!m_sprite)
        return;
    const float w = static_cast<float>(m_sprite->getWidth()), h = static_cast<float>(m_sprite->getHeight());
    const float px = static_cast<float>(m_sprite->getPivotX()), py = static_cast<float>(m_sprite->getPivotY());
    // Corners 0 and 1 are the top edge, 2 and 3 the bottom one; y grows downwards.
    auto setY = [this](float top, float bottom) {
        m_corners[0].y = m_corners[1].y = top;
        m_corners[2].y = m_corners[3].y = bottom;
    };
    auto setX = [this](float left, float right) {
        m_corners[0].x = m_corners[2].x = left;
        m_corners[1].x = m_corners[3].x = right;
    };
    // A value outside the enumeration (a scene file may hold any number) places as the
    // default does.
    switch (property.get().v) {
    case Anchor::TOP: setY(0.f, h); break;
    // Half sizes stay fractional here: a height of 5 runs from -2.5 to 2.5, while
    // Sprite::DrawData::draw shifts by whole pixels.
    case Anchor::VCENTER: setY(-h * 0.5f, h * 0.5f); break;
    case Anchor::BOTTOM: setY(-h, 0.f); break;
    case Anchor::BASELINE:
    case Anchor::VPIVOT:
    // Puts the pivot on the entity's origin: height 32 with pivotY 8 runs from -8 to 24.
    default: setY(-py, h - py); break;
    }
    switch (property.get().h) {
    case Anchor::LEFT: setX(0.f, w); break;
    case Anchor::HCENTER: setX(-w * 0.5f, w * 0.5f); break;
    case Anchor::RIGHT: setX(-w, 0.f); break;
    case Anchor::HPIVOT:
    default: setX(-px, w - px); break;
    }
}

} // namespace game
