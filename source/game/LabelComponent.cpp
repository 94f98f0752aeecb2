/*
 * Draws a text at its entity's position and reports the box around it. Setting the font, text or
 * anchor runs a hook that measures again through updateBounds(), which stores the rectangle and
 * publishes its size as a property. render() and getOBB2D() are called through the graphics
 * system's ids and use the font and rectangle left by those hooks. Without a font or an entity,
 * both do nothing.
 */
#include "game/LabelComponent.h"

#include "game/Entity.h"
#include "game/GraphicsSystemComponent.h"
#include "game/IFont.h"
#include "game/ResourceScope.h"
#include "game/host.h"
#include "lang/log.h"
#include "math/OBB2D.h"
#include "math/float2x3.h"

#include <exception>

namespace game {

const char* LabelComponent::TYPE;

namespace {

lang::Ptr<Component> create()
{
    return lang::Ptr<Component>(new LabelComponent());
}

const bool s_registered = [] {
    detail::printLoadingComponent(LabelComponent::TYPE);
    host::getComponentFactory().registerCreator("game::LabelComponent", host::ComponentCreator(&create));
    LabelComponent::TYPE = "game::LabelComponent";
    lang::Property<math::float2>::changedId();
    lang::Property<Anchor>::changedId();
    lang::Property<std::string>::changedId();
    return true;
}();

} // namespace

LabelComponent::LabelComponent()
{
    registerProperty("font", m_fontName, std::string(),
                     lang::Property<std::string>::Hook(this, &LabelComponent::fontSet));
    registerProperty("text", m_text, std::string(), lang::Property<std::string>::Hook(this, &LabelComponent::textSet));
    registerProperty("anchor", m_anchor, Anchor(Anchor::BASELINE, Anchor::LEFT),
                     lang::Property<Anchor>::Hook(this, &LabelComponent::anchorSet));
    // (0, 0) until the first measurement.
    registerProperty("size", m_size, math::float2(0.f, 0.f), lang::Property<math::float2>::Hook());
    registerToSystem("game::GraphicsSystemComponent");
    addDelegate(GraphicsSystemComponent::RENDER, lang::FastDelegate1<gr::Context*>(this, &LabelComponent::render));
    addDelegate(GraphicsSystemComponent::GET_VISUAL_OBB2D,
                lang::FastDelegate2<math::OBB2D*, bool*>(this, &LabelComponent::getOBB2D));
}

LabelComponent::~LabelComponent() = default;

Component::PropertyMap& LabelComponent::getProperties() const
{
    // Copied from the base class on the first call and then shared by all labels, so a later
    // change to the base map does not show up here.
    static PropertyMap properties = RenderableComponent::getProperties();
    return properties;
}

util::JSON LabelComponent::getDescription() const
{
    util::JSON description = RenderableComponent::getDescription();
    util::JSON& text = description["text"];
    text["prettyname"] = "Text";
    text["type"] = "String";
    text["datatype"] = "String";
    util::JSON& font = description["font"];
    font["prettyname"] = "Font";
    font["type"] = "Font";
    font["datatype"] = "String";
    return description;
}

const char* LabelComponent::type() const
{
    return TYPE;
}

void LabelComponent::render(gr::Context* context)
{
    if (!m_font || m_text.get().empty() || !getEntity() || m_failed)
        return;
    const math::float2 p = getEntity()->getWorldTransform().getTranslation2D();
    // One label never stops the frame; one that failed waits for a new text or font.
    try {
        m_font->drawString(context, m_text.get(), p.x, p.y, m_anchor.get());
    } catch (const std::exception& e) {
        // Stops the next frames from trying again, so a text that can't be drawn is logged once
        // and not every frame.
        m_failed = true;
        lang::log::log("LabelComponent", __FILE__, "render", __LINE__, 1, "Label of %zu bytes not drawn: %s",
                       m_text.get().size(), e.what());
    }
}

void LabelComponent::getOBB2D(math::OBB2D* box, bool* found)
{
    // Leaving found untouched tells the caller that there is no box.
    if (!m_font || !getEntity())
        return;
    // The anchor can put the text off the entity's position, so the box is centred on the measured
    // rectangle. With left -10, right 30, top -12 and bottom 4, half is (20, 8) and the centre is
    // (10, -4), which the world transform then moves into place.
    const math::float2 half(static_cast<float>(m_bounds.right() - m_bounds.left()) * 0.5f,
                            static_cast<float>(m_bounds.bottom() - m_bounds.top()) * 0.5f);
    const math::float2 centre(static_cast<float>(m_bounds.left()) + half.x, static_cast<float>(m_bounds.top()) + half.y);
    *box = math::OBB2D(detail::world2D(getEntity()) * math::float2x3(math::float2(1.f, 0.f), centre), half);
    *found = true;
}

void LabelComponent::updateBounds()
{
    // The previous rectangle and size stay in place when there is no font.
    if (!m_font)
        return;
    // The count is the largest int, so the whole text is measured whatever its length.
    m_bounds = m_font->getBounds(m_text.get(), m_anchor.get(), 0, 2147483647);
    m_size.set(math::float2(static_cast<float>(m_bounds.right() - m_bounds.left()),
                            static_cast<float>(m_bounds.bottom() - m_bounds.top())));
}

void LabelComponent::fontSet(lang::Property<std::string>& property)
{
    // The scope is looked up only when the font name is set, so a font that was not found then is
    // not searched for again until the name is set anew. Without a scope the label has no font and
    // draws nothing.
    ResourceScope* scope = ResourceScope::find(getEntity());
    m_font = scope ? scope->getFont(property.get()) : nullptr;
    m_failed = false;
    updateBounds();
}

void LabelComponent::textSet(lang::Property<std::string>&)
{
    // A new text may be drawable where the old one failed, so drawing is tried again.
    m_failed = false;
    updateBounds();
}

void LabelComponent::anchorSet(lang::Property<Anchor>&)
{
    // The failure flag is left alone: a label whose drawing threw stays hidden after a change of
    // anchor.
    updateBounds();
}

} // namespace game
