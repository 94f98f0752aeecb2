/*
 * Holds an entity's tag and wraps each setTag in two events, one sent while the old tag is still
 * readable and one after the new tag is stored. deserialize goes through setTag, so a loaded tag
 * is announced as well, whereas the constructor taking a tag stores it silently. A static
 * initialiser registers the creator and gives both events ids of their own, which has to be done
 * before a listener is attached to them.
 */
#include "game/TagComponent.h"

#include "game/TagSystemComponent.h"
#include "game/host.h"
#include "lang/Exception.h"
#include "lang/log.h"

namespace game {

const char* TagComponent::TYPE;
lang::event::Event<void(TagComponent*)> TagComponent::EVENT_PRE_UPDATE{0};
lang::event::Event<void(TagComponent*)> TagComponent::EVENT_POST_UPDATE{0};

namespace {

lang::Ptr<Component> create()
{
    return lang::Ptr<Component>(new TagComponent());
}

// Has to stay below the definitions of TYPE and the events: dynamic initialisers of one source
// file run in order, so a later one could overwrite what is set here.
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
    if (m_announcingChange)
        throw lang::Exception(lang::Format("TagComponent::setTag: the tag \"{0}\" is already being changed; \"{1}\" "
                                           "is refused",
                                           m_tag, tag));
    // Its listeners may let go of it.
    const lang::Ptr<Component> self = lang::holdIfCounted<Component>(this);
    m_announcingChange = true;
    try {
        lang::event::call(EVENT_PRE_UPDATE, this);
    } catch (...) {
        // Those told before the failure have let go of the old tag: they take it back.
        m_announcingChange = false;
        // A std::exception from this second announcement is logged and dropped, so that the
        // rethrow below passes on the failure that stopped the change.
        try {
            lang::event::call(EVENT_POST_UPDATE, this);
        } catch (const std::exception& e) {
            lang::log::log("TagComponent", __FILE__, "setTag", __LINE__, 1, "Announcing the kept tag \"%s\" failed: %s",
                           m_tag.c_str(), e.what());
        }
        throw;
    }
    // Lowered before the second announcement, so a listener of that one may call setTag again. The
    // nested change then runs to its end first, and listeners the outer call has yet to reach read
    // the newer tag.
    m_announcingChange = false;
    try {
        m_tag = tag;
    } catch (...) {
        // A failed string assignment leaves m_tag as it was, so this tells the listeners to take
        // the old tag back.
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
