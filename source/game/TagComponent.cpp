#include "game/TagComponent.h"

#include "game/TagSystemComponent.h"
#include "game/host.h"

namespace game {

const char* TagComponent::TYPE;
lang::event::Event<void(TagComponent*)> TagComponent::EVENT_PRE_UPDATE{0};
lang::event::Event<void(TagComponent*)> TagComponent::EVENT_POST_UPDATE{0};

namespace {

lang::Ptr<Component> create()
{
    return lang::Ptr<Component>(new TagComponent());
}

const bool s_registered = [] {
    detail::printLoadingComponent(TagComponent::TYPE);
    detail::printLoadingComponent(TagSystemComponent::TYPE);
    host::getComponentFactory().registerCreator("game::TagComponent", host::ComponentCreator(&create));
    TagComponent::TYPE = "game::TagComponent";
    TagComponent::EVENT_PRE_UPDATE = lang::event::Event<void(TagComponent*)>(lang::event::detail::getNextID());
    TagComponent::EVENT_POST_UPDATE = lang::event::Event<void(TagComponent*)>(lang::event::detail::getNextID());
    return true;
}();

} // namespace

TagComponent::TagComponent()
{
    registerToSystem("game::TagSystemComponent");
}

TagComponent::TagComponent(const std::string& tag) : m_tag(tag)
{
    registerToSystem("game::TagSystemComponent");
}

TagComponent::~TagComponent() = default;

void TagComponent::setTag(const std::string& tag)
{
    lang::event::call(EVENT_PRE_UPDATE, this);
    try {
        m_tag = tag;
    } catch (...) {
        lang::event::call(EVENT_POST_UPDATE, this);
        throw;
    }
    lang::event::call(EVENT_POST_UPDATE, this);
}

util::JSON TagComponent::getDescription() const
{
    util::JSON description;
    util::JSON& tag = description["tag"];
    tag["prettyname"] = "Tag";
    tag["type"] = "Tag";
    tag["datatype"] = "String";
    return description;
}

util::JSON TagComponent::serialize() const
{
    util::JSON data;
    data["tag"] = m_tag;
    return data;
}

void TagComponent::deserialize(const util::JSON& data)
{
    if (data.hasString("tag"))
        setTag(data.getString("tag"));
}

const char* TagComponent::type() const
{
    return TYPE;
}

} // namespace game
