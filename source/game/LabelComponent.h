#pragma once

#include "game/Anchor.h"
#include "game/RenderableComponent.h"
#include "gr/Rect.h"
#include "lang/Property.h"
#include "lang/Ptr.h"
#include "math/float2.h"

#include <string>

namespace game {

class IFont;

// A line of text in a font of the nearest resource scope, drawn upright at its
// entity's position; its box follows the entity's rotation and scale.
class LabelComponent : public RenderableComponent
{
public:
    static const char* TYPE;

    LabelComponent();
    ~LabelComponent() override;

    PropertyMap& getProperties() const override;
    util::JSON getDescription() const override;
    const char* type() const override;

    void render(gr::Context* context) override;
    void getOBB2D(math::OBB2D* box, bool* found) override;

    // Measures the text; nothing without a font.
    void updateBounds();
    const gr::Rect& getBounds() const noexcept { return m_bounds; }
    // Held, so a removed scope leaves nothing freed behind.
    IFont* getFont() const noexcept { return m_font.ptr(); }

    lang::Property<std::string>& font() noexcept { return m_fontName; }
    lang::Property<std::string>& text() noexcept { return m_text; }
    lang::Property<Anchor>& anchor() noexcept { return m_anchor; }
    lang::Property<math::float2>& size() noexcept { return m_size; }

    void fontSet(lang::Property<std::string>& property);
    void textSet(lang::Property<std::string>& property);
    void anchorSet(lang::Property<Anchor>& property);

private:
    lang::Property<std::string> m_fontName;
    lang::Property<std::string> m_text;
    lang::Property<Anchor> m_anchor;
    lang::Property<math::float2> m_size;
    lang::Ptr<IFont> m_font;
    gr::Rect m_bounds;
    // Set when drawing threw; cleared by a new text or font.
    bool m_failed = false;
};

} // namespace game
