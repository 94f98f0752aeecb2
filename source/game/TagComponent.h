#pragma once

#include "game/Component.h"
#include "lang/event.h"

#include <string>

namespace game {

// Gives its entity a tag. Every change is announced before and after, synchronously.
class TagComponent : public Component
{
public:
    static const char* TYPE;
    // The component, still with its old tag.
    static lang::event::Event<void(TagComponent*)> EVENT_PRE_UPDATE;
    // The component, with its new tag.
    static lang::event::Event<void(TagComponent*)> EVENT_POST_UPDATE;

    TagComponent();
    // Taken without announcement.
    explicit TagComponent(const std::string& tag);
    ~TagComponent() override;

    const std::string& getTag() const noexcept { return m_tag; }
    // Announces both events, also for the same tag. Called again for this component
    // while the first announcement runs, it throws lang::Exception: the listeners that
    // heard it would hear of a change that is not the one made. When a listener of the
    // first announcement throws, the tag stays and the second announcement still tells
    // the listeners so.
    void setTag(const std::string& tag);

    util::JSON getDescription() const override;
    // {"tag": tag}
    util::JSON serialize() const override;
    // A string "tag" goes through setTag; anything else is ignored.
    void deserialize(const util::JSON& data) override;
    const char* type() const override;

private:
    std::string m_tag;
    bool m_announcingChange = false;
};

} // namespace game
