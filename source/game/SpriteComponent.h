#pragma once

#include "game/Anchor.h"
#include "game/RenderableComponent.h"
#include "lang/Property.h"
#include "lang/Ptr.h"
#include "math/float2.h"
#include "math/float4.h"

#include <string>

namespace game {

class Sprite;
class SpriteSheet;

// Draws one sprite of the nearest resource scope on four corners placed by its
// anchor, under its entity's world transform.
class SpriteComponent : public RenderableComponent
{
public:
    static const char* TYPE;

    SpriteComponent();
    ~SpriteComponent() override;

    PropertyMap& getProperties() const override;
    util::JSON getDescription() const override;
    const char* type() const override;

    void render(gr::Context* context) override;
    // Centred as for the pivot anchor, whatever the anchor and corners.
    void getOBB2D(math::OBB2D* box, bool* found) override;

    // Writes the sprite's name into the property and places the corners. The sprite
    // and its sheet are held, so a removed scope leaves nothing freed behind.
    void setSprite(Sprite* sprite);
    Sprite* getSprite() const noexcept { return m_sprite.ptr(); }

    void setZOrder(float z) noexcept { m_zOrder = z; }
    float getZOrder() const noexcept { return m_zOrder; }
    void setAllowReorder(bool allow) noexcept { m_allowReorder = allow; }
    bool getAllowReorder() const noexcept { return m_allowReorder; }

    // Top-left, top-right, bottom-left, bottom-right; kept until the sprite or the
    // anchor changes.
    void setCorners(const math::float2* corners);
    const math::float2* getCorners() const noexcept { return m_corners; }
    void setCornerColors(const math::float4* colours);
    const math::float4* getCornerColors() const noexcept { return m_cornerColours; }
    void setCornerColorsEnabled(bool enabled) noexcept { m_colours = enabled ? m_cornerColours : nullptr; }
    bool getCornerColorsEnabled() const noexcept { return m_colours != nullptr; }

    lang::Property<std::string>& sprite() noexcept { return m_spriteName; }
    lang::Property<Anchor>& anchor() noexcept { return m_anchor; }

    void spriteSet(lang::Property<std::string>& property);
    void anchorSet(lang::Property<Anchor>& property);

private:
    lang::Property<std::string> m_spriteName;
    lang::Property<Anchor> m_anchor;
    lang::Ptr<Sprite> m_sprite;
    lang::Ptr<SpriteSheet> m_sheet;
    math::float2 m_corners[4];
    math::float4 m_cornerColours[4];
    math::float4* m_colours;
    float m_zOrder;
    bool m_allowReorder;
};

} // namespace game
