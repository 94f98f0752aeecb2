/*
 * Lets an entity play and stop one audio clip, and marks the place the scene listens from. Setting
 * the clip name looks the clip up in the entity's resource scope and keeps it; play and stop then
 * hand that clip to the output owned by the audio system. Both component types sign up with that
 * system by name and are registered with the component factory at load time.
 */
#include "game/AudioSourceComponent.h"

#include "audio/AudioClip.h"
#include "audio/AudioOutput.h"
#include "game/AudioSystemComponent.h"
#include "game/EntityEventComponent.h"
#include "game/ResourceScope.h"
#include "game/host.h"
#include "lang/Exception.h"

namespace game {

const char* AudioSourceComponent::TYPE;
const char* AudioListenerComponent::TYPE;

namespace {

lang::Ptr<Component> createSource()
{
    return lang::Ptr<Component>(new AudioSourceComponent());
}

lang::Ptr<Component> createListener()
{
    return lang::Ptr<Component>(new AudioListenerComponent());
}

const bool s_registered = [] {
    detail::printLoadingComponent(AudioSourceComponent::TYPE);
    detail::printLoadingComponent(AudioSystemComponent::TYPE);
    detail::printLoadingComponent(EntityEventComponent::TYPE);
    detail::printLoadingComponent(ResourceScope::TYPE);
    host::getComponentFactory().registerCreator("game::AudioSourceComponent", host::ComponentCreator(&createSource));
    AudioSourceComponent::TYPE = "game::AudioSourceComponent";
    lang::Property<std::string>::changedId();
    lang::Property<float>::changedId();
    lang::Property<bool>::changedId();
    lang::Property<int>::changedId();
    detail::printLoadingComponent(AudioListenerComponent::TYPE);
    host::getComponentFactory().registerCreator("game::AudioListenerComponent",
                                                host::ComponentCreator(&createListener));
    AudioListenerComponent::TYPE = "game::AudioListenerComponent";
    return true;
}();

void describe(util::JSON& target, const char* prettyName, const char* type)
{
    target["prettyname"] = prettyName;
    target["type"] = type;
    target["datatype"] = type;
}

// The output of the system registered under the audio system's name.
audio::AudioOutput* findOutput(const char* what)
{
    // The cast gives null when no system has that name or when it is of another class. A system
    // that is found makes its output on demand, so the exception below in practice means that the
    // audio system is absent.
    auto* system = dynamic_cast<AudioSystemComponent*>(host::getSystem("game::AudioSystemComponent"));
    audio::AudioOutput* output = system ? system->getAudioOutput() : nullptr;
    if (!output)
        throw lang::Exception(lang::Format("Trying to {0} audio but no audio output has been created", what));
    return output;
}

} // namespace

AudioSourceComponent::AudioSourceComponent()
{
    // The audioClipName hook does real work, since it fetches the clip. The hooks of volume, loop
    // and track are empty because play reads those values when it is called.
    registerProperty("audioClipName", m_audioClipName, std::string(),
                     lang::Property<std::string>::Hook(this, &AudioSourceComponent::audioClipNameSet));
    registerProperty("volume", m_volume, 1.f, lang::Property<float>::Hook(this, &AudioSourceComponent::volumeSet));
    registerProperty("loop", m_loop, false, lang::Property<bool>::Hook(this, &AudioSourceComponent::loopSet));
    registerProperty("track", m_track, 0, lang::Property<int>::Hook(this, &AudioSourceComponent::trackSet));
    registerToSystem("game::AudioSystemComponent");
}

AudioSourceComponent::~AudioSourceComponent() = default;

Component::PropertyMap& AudioSourceComponent::getProperties() const
{
    // One map for all audio sources, copied from the base class's map on the first call. Entries
    // that reach the base map later do not show up here.
    static PropertyMap properties = Component::getProperties();
    return properties;
}

util::JSON AudioSourceComponent::getDescription() const
{
    util::JSON description;
    describe(description["audioClipName"], "Audio Clip Name", "String");
    describe(description["volume"], "Volume", "Float");
    describe(description["loop"], "Loop", "Float");
    describe(description["track"], "Track", "Float");
    return description;
}

const char* AudioSourceComponent::type() const
{
    return TYPE;
}

int AudioSourceComponent::play()
{
    // A null clip would reach the mixer thread.
    if (!m_clip)
        return -1;
    // Volume, loop and track are passed as they stand now; setting them afterwards touches no clip
    // already queued, only the next call.
    return findOutput("play")->playClip(m_clip.ptr(), m_volume.get(), m_loop.get(), m_track.get());
}

void AudioSourceComponent::stop()
{
    if (!m_clip)
        return;
    // Names the clip, not the instance id that play returned.
    findOutput("stop")->stopClip(m_clip.ptr());
}

void AudioSourceComponent::audioClipNameSet(lang::Property<std::string>& property)
{
    // The clip is looked up only when the name is set, so the entity's scope at that moment
    // decides. Without a scope the previous clip is let go and play returns -1.
    ResourceScope* scope = ResourceScope::find(getEntity());
    m_clip = scope ? scope->getAudioClip(property.get()) : nullptr;
}

AudioListenerComponent::AudioListenerComponent()
{
    registerToSystem("game::AudioSystemComponent");
}

util::JSON AudioListenerComponent::serialize() const
{
    // A listener has no settings of its own, so it writes an empty value and deserialize ignores
    // what it is given.
    return util::JSON();
}

void AudioListenerComponent::deserialize(const util::JSON&) {}

const char* AudioListenerComponent::type() const
{
    return TYPE;
}

} // namespace game
