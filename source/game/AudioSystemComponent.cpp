/*
 * Owns the audio output of the scene and keeps track of its sources and its listener. The output
 * is built from m_format, either on attaching or on the first request, and an application event
 * starts and stops it. Components arrive through add and leave through remove. Since the format is
 * read only when an output is made, settings have to be loaded before that to take effect.
 */
#include "game/AudioSystemComponent.h"

#include "audio/AudioOutput.h"
#include "framework/App.h"
#include "game/AudioSourceComponent.h"
#include "game/host.h"

#include <algorithm>

namespace game {

const char* AudioSystemComponent::TYPE;

namespace {

lang::Ptr<Component> create()
{
    return lang::Ptr<Component>(new AudioSystemComponent());
}

const bool s_registered = [] {
    detail::printLoadingComponent(AudioSystemComponent::TYPE);
    detail::printLoadingComponent(AudioListenerComponent::TYPE);
    detail::printLoadingComponent(AudioSourceComponent::TYPE);
    host::getComponentFactory().registerCreator("game::AudioSystemComponent", host::ComponentCreator(&create));
    AudioSystemComponent::TYPE = "game::AudioSystemComponent";
    return true;
}();

void describe(util::JSON& target, const char* prettyName)
{
    target["prettyname"] = prettyName;
    target["type"] = "Int";
    target["datatype"] = "Int";
}

} // namespace

// Starts with one channel, 16 bits per sample and 16000 samples per second. The callback holds a
// bare this, so its link is kept in m_subscriptions and must not outlive the system.
AudioSystemComponent::AudioSystemComponent() : m_format{1, 16, 16000}
{
    m_subscriptions.push_back(
        lang::event::listen(framework::App::EVENT_ACTIVATE_AUDIO, [this](bool active) { activateAudio(active); }));
}

AudioSystemComponent::~AudioSystemComponent()
{
    forgetAdded();
    // Dropped before the sources and the output, so that no activation event reaches a system that
    // is half taken down.
    m_subscriptions.clear();
    m_sources.clear();
    m_listener = nullptr;
    m_output = nullptr;
}

void AudioSystemComponent::createAudioOutput()
{
    // Lets go of the old output before the new one is built, so the system never holds two. If the
    // constructor throws, m_output stays null and the next getAudioOutput tries again.
    m_output = nullptr;
    m_output = new audio::AudioOutput(m_format);
}

audio::AudioOutput* AudioSystemComponent::getAudioOutput()
{
    if (!m_output)
        createAudioOutput();
    return m_output.ptr();
}

void AudioSystemComponent::startAudioOutput()
{
    getAudioOutput()->startOutput();
}

void AudioSystemComponent::stopAudioOutput()
{
    // Goes to m_output directly because getAudioOutput would create an output just to stop it.
    if (m_output)
        m_output->stopOutput();
}

void AudioSystemComponent::activateAudio(bool active)
{
    if (active)
        startAudioOutput();
    else
        stopAudioOutput();
}

void AudioSystemComponent::setMasterVolume(float volume)
{
    if (m_output)
        m_output->setMasterVolume(volume);
}

float AudioSystemComponent::getMasterVolume() const
{
    return m_output ? m_output->getMasterVolume() : 0.f;
}

void AudioSystemComponent::add(Component* component)
{
    // Compares the TYPE pointers, not the text, so a class that returns a type of its own is
    // ignored. A second listener replaces the first; sources pile up in the order they were added.
    if (component->type() == AudioListenerComponent::TYPE)
        m_listener = static_cast<AudioListenerComponent*>(component);
    else if (component->type() == AudioSourceComponent::TYPE)
        m_sources.emplace_back(static_cast<AudioSourceComponent*>(component));
    else
        return;
    noteAdded(component);
}

// A detached source or listener is let go, so the system keeps no component alive.
void AudioSystemComponent::remove(Component* component)
{
    // The system may own the last reference, and the component must stay alive until both the
    // listener and the list have been checked.
    const lang::Ptr<Component> hold(component);
    noteRemoved(component);
    if (m_listener.ptr() == component)
        m_listener = nullptr;
    m_sources.erase(std::remove_if(m_sources.begin(), m_sources.end(),
                                   [component](const lang::Ptr<AudioSourceComponent>& s) { return s.ptr() == component; }),
                    m_sources.end());
}

void AudioSystemComponent::onAttach()
{
    // Builds a new output even if one exists, so attaching again picks up the current format.
    createAudioOutput();
}

void AudioSystemComponent::onDetach()
{
    SystemComponent::onDetach();
}

util::JSON AudioSystemComponent::getDescription() const
{
    util::JSON description;
    describe(description["channels"], "Channels");
    describe(description["bitsPerSample"], "Bits Per Sample");
    describe(description["samplesPerSecond"], "Samples Per Second");
    return description;
}

util::JSON AudioSystemComponent::serialize() const
{
    util::JSON data;
    data["channels"] = util::JSON::fromInt64(m_format.channels);
    data["bitsPerSample"] = util::JSON::fromInt64(m_format.bitsPerSample);
    data["samplesPerSecond"] = util::JSON::fromInt64(m_format.samplesPerSecond);
    return data;
}

void AudioSystemComponent::deserialize(const util::JSON& data)
{
    // Each field is taken on its own: {"channels": 2} on a new system gives 2 channels and leaves
    // 16 bits and 16000 samples. Values are not checked here; a format the output refuses shows up
    // in createAudioOutput.
    if (data.hasNumber("channels"))
        m_format.channels = data.getInt("channels");
    if (data.hasNumber("bitsPerSample"))
        m_format.bitsPerSample = data.getInt("bitsPerSample");
    if (data.hasNumber("samplesPerSecond"))
        m_format.samplesPerSecond = data.getInt("samplesPerSecond");
}

const char* AudioSystemComponent::type() const
{
    return TYPE;
}

} // namespace game
