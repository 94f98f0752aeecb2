/*
 * Turns a JSON description into systems, sprite sheets, fonts and audio clips, and answers lookups
 * for them by name. deserialize builds everything listed, in that order, while the create methods
 * add single items at run time. Both fill the same maps, and the create methods also append to
 * m_description through record, so that serialize includes their items. Map entries can be null
 * after a failed load, so lookups can return null even for a known key. Sheets and fonts need the
 * host's graphics context, which is checked before anything is recorded or loaded.
 */
#include "game/ResourceScope.h"

#include "audio/AudioClip.h"
#include "audio/AudioConfiguration.h"
#include "audio/AudioOutput.h"
#include "audio/AudioReader.h"
#include "game/AudioSystemComponent.h"
#include "game/BitmapFont.h"
#include "game/Entity.h"
#include "game/Sprite.h"
#include "game/SpriteSheet.h"
#include "game/SystemFont.h"
#include "game/SystemComponent.h"
#include "game/host.h"
#include "gr/Color.h"
#include "io/BundleInputStream.h"
#include "io/FileFormat.h"
#include "io/PathName.h"
#include "lang/Exception.h"
#include "lang/log.h"


#include <algorithm>
#include <cstring>
#include <vector>

namespace game {

// Null until the initialiser of s_registered below assigns it during static initialisation.
const char* ResourceScope::TYPE;

namespace {

const char* const AUDIO_SYSTEM = "game::AudioSystemComponent";
const int WARNING = 2;
// Bytes requested per read when a reader cannot tell its size; a shorter read counts as the end.
const int BLOCK = 4096;

lang::Ptr<Component> create()
{
    return lang::Ptr<Component>(new ResourceScope());
}

// The flag exists for its initialiser, which registers the creator with the factory so that scene
// data can name this type.
const bool s_registered = [] {
    detail::printLoadingComponent(ResourceScope::TYPE);
    host::getComponentFactory().registerCreator("game::ResourceScope", host::ComponentCreator(&create));
    ResourceScope::TYPE = "game::ResourceScope";
    return true;
}();

void warn(const char* text)
{
    // The text goes through "%s", so a percent sign in it is not taken as a format. The function
    // name is fixed because deserialize is the one caller.
    lang::log::log("", __FILE__, "deserialize", __LINE__, WARNING, "%s", text);
}

// The host's context, which sheets and fonts are made in.
gr::Context* hostContext(const char* function)
{
    gr::Context* context = host::getContext();
    if (!context)
        throw lang::Exception(lang::Format("{0}: there is no graphics context", function));
    return context;
}

bool needsContext(const util::JSON& data)
{
    if (data.hasArray("sheets") && !data.getArray("sheets").empty())
        return true;
    // Fonts of other types make no object in deserialize, so they do not require a context.
    if (data.hasArray("fonts")) {
        for (const util::JSON& font : data.getArray("fonts")) {
            if (font.hasString("type") && (font.getString("type") == "bitmap" || font.getString("type") == "system"))
                return true;
        }
    }
    return false;
}

void describe(util::JSON& target, const char* prettyName, const char* type, const char* dataType)
{
    target["prettyname"] = prettyName;
    target["type"] = type;
    target["datatype"] = dataType;
}

// Only a system is taken: the phases call every entry as one.
lang::Ptr<SystemComponent> makeSystem(const std::string& type)
{
    // A null from the factory and a component that is no system both end as null, so callers need
    // a single check.
    const lang::Ptr<Component> made = host::getComponentFactory().create(type);
    return lang::Ptr<SystemComponent>(dynamic_cast<SystemComponent*>(made.ptr()));
}

} // namespace

ResourceScope::ResourceScope() = default;

ResourceScope::~ResourceScope()
{
    // Description first, then clips, fonts and sheets: the members' reverse order.
}

util::JSON ResourceScope::getDescription() const
{
    util::JSON description;
    describe(description["systems"], "Systems", "ObjectArray", "ObjectArray");
    describe(description["sheets"], "Sprite Sheets", "StringArray", "StringArray");
    util::JSON& fonts = description["fonts"];
    describe(fonts, "Fonts", "ObjectArray", "ObjectArray");
    // Describes one element of the list: its fields are nested under "items".
    util::JSON& font = fonts["array"];
    describe(font, "Font", "Object", "Object");
    describe(font["items"]["type"], "Type", "String", "String");
    describe(font["items"]["id"], "ID", "String", "String");
    describe(description["audioclips"], "Audio Clips", "StringArray", "ObjectArray");
    return description;
}

util::JSON ResourceScope::serialize() const
{
    return m_description;
}

void ResourceScope::deserialize(const util::JSON& data)
{
    // Refused before anything is kept or made: images and fonts need the host's context.
    gr::Context* context = needsContext(data) ? hostContext("ResourceScope::deserialize") : host::getContext();
    // Stored before the loading starts, so after an exception serialize still returns the full
    // data and not just the part that was loaded.
    m_description = data;

    if (data.hasArray("systems")) {
        for (const util::JSON& element : data.getArray("systems")) {
            const std::string& type = element.getString("type");
            const lang::Ptr<SystemComponent> system = makeSystem(type);
            if (!system)
                throw lang::Exception(lang::Format("Failed to find system: \"{0}\"", type));
            // The system reads its data before the host receives it, so one whose deserialize
            // throws is never added.
            if (element.hasObject("data"))
                system->deserialize(element.get("data"));
            host::addSystem(element.hasString("name") ? element.getString("name") : std::string(system->type()),
                            system.ptr());
        }
    }

    if (data.hasArray("sheets")) {
        for (const util::JSON& element : data.getArray("sheets")) {
            const std::string& file = element.getString();
            // The lookup creates a null entry before the load. If the constructor throws, that
            // entry remains: createSpriteSheet then returns null for the file, while another
            // deserialize sees the null and tries again.
            lang::Ptr<SpriteSheet>& entry = m_sheets[file];
            if (entry) {
                warn("Sheet with a same name already exists, preventing overwrite");
                continue;
            }
            entry = new SpriteSheet(context, file, true);
        }
    }

    if (data.hasArray("fonts")) {
        for (const util::JSON& element : data.getArray("fonts")) {
            const std::string& type = element.getString("type");
            const std::string& id = element.getString("id");
            // A type other than the two below leaves this entry null, so getFont returns null for
            // the id, and a later element with the same id can still fill it.
            lang::Ptr<IFont>& entry = m_fonts[id];
            if (entry) {
                warn("Font with same ID already exists, preventing overwrite");
                continue;
            }
            if (type == "bitmap") {
                entry = new BitmapFont(context, element.getString("filename"));
            } else if (type == "system") {
                const int size = element.getInt("size");
                const unsigned int colour = detail::fontColour(element);
                const std::string name = detail::fontName(element);
                entry = new SystemFont(context, name, size, gr::Color(colour), 0);
            }
        }
    }

    if (data.hasArray("audioclips")) {
        for (const util::JSON& element : data.getArray("audioclips")) {
            const std::string& id = element.getString("id");
            auto it = m_audioClips.find(id);
            if (it != m_audioClips.end() && it->second) {
                warn("Audio clip with same ID already exists, preventing overwrite");
                continue;
            }
            const bool stream = element.getBool("stream");
            const std::string& file = element.getString("filename");
            // Puts a null entry under the id before loading. storeClip then takes its replacing
            // branch, where a null old clip means there is nothing to stop.
            m_audioClips[id];
            storeClip(id, loadClip(file, stream));
        }
    }
}

const char* ResourceScope::type() const
{
    return TYPE;
}

SystemComponent* ResourceScope::createSystem(const std::string& type)
{
    if (SystemComponent* existing = host::getSystem(type))
        return existing;
    util::JSON element;
    element["type"] = type;
    record("systems", element);
    const lang::Ptr<SystemComponent> system = makeSystem(type);
    if (!system)
        return nullptr;
    host::addSystem(type, system.ptr());
    // Asks the host again, so the caller gets the pointer the host holds; the local reference ends
    // with this method.
    return host::getSystem(type);
}

SpriteSheet* ResourceScope::createSpriteSheet(const std::string& file)
{
    auto it = m_sheets.find(file);
    if (it != m_sheets.end())
        return it->second.ptr();
    // Throws before the description or the map is touched, so a call made without a context leaves
    // no null entry and can be repeated later.
    gr::Context* context = hostContext("ResourceScope::createSpriteSheet");
    record("sheets", util::JSON(file));
    lang::Ptr<SpriteSheet>& entry = m_sheets[file];
    entry = new SpriteSheet(context, file, true);
    return entry.ptr();
}

IFont* ResourceScope::createBitmapFont(const std::string& file)
{
    // Files with the same base name in different folders share one key: after "a/title", a request
    // for "b/title" returns the first font.
    const std::string id = io::PathName(file).basename();
    auto it = m_fonts.find(id);
    if (it != m_fonts.end())
        return it->second.ptr();
    gr::Context* context = hostContext("ResourceScope::createBitmapFont");
    util::JSON element;
    element["id"] = id;
    element["type"] = "bitmap";
    element["filename"] = file;
    record("fonts", element);
    lang::Ptr<IFont>& entry = m_fonts[id];
    entry = new BitmapFont(context, file);
    return entry.ptr();
}

audio::AudioClip* ResourceScope::createAudioClip(const std::string& file, const std::string& id, bool stream)
{
    // Loaded before anything changes: if this throws, the old clip under the id and the
    // description stay as they were.
    const lang::Ptr<audio::AudioClip> clip = loadClip(file, stream);
    storeClip(id, clip);
    util::JSON element;
    element["id"] = id;
    element["stream"] = stream;
    element["filename"] = file;
    record("audioclips", element);
    return clip.ptr();
}

lang::Ptr<audio::AudioClip> ResourceScope::loadClip(const std::string& file, bool stream) const
{
    const lang::Ptr<io::InputStream> in(new io::BundleInputStream(file, io::BundleInputStream::READ_MODE_WHOLE));
    const io::FileFormat format = io::guessFileFormat(file);
    if (stream)
        return lang::Ptr<audio::AudioClip>(new audio::AudioClip(in, format));
    const lang::Ptr<audio::AudioReader> reader(new audio::AudioReader(in, format));
    std::vector<char> data;
    // A negative size means the length is unknown and selects the block loop below; zero skips the
    // read and gives an empty clip.
    int size = reader->dataSize();
    if (size >= 0) {
        data.resize(static_cast<size_t>(size));
        size = size > 0 ? reader->readData(data.data(), 0, size) : 0;
    } else {
        size = 0;
        for (;;) {
            // Doubling keeps the number of reallocations low. For 10000 bytes the buffer grows to
            // 4096, 8192 and 16384, and the reads return 4096, 4096 and 1808, the last of which
            // ends the loop.
            if (data.size() < static_cast<size_t>(size + BLOCK))
                data.resize(std::max(data.size() * 2, data.size() + BLOCK));
            const int got = reader->readData(data.data() + size, size, BLOCK);
            // A negative result adds nothing, and being below BLOCK it also ends the loop.
            size += std::max(got, 0);
            if (got < BLOCK)
                break;
        }
    }
    // Cuts the buffer to the bytes actually read, 10000 of 16384 in the case above.
    data.resize(static_cast<size_t>(size));
    const audio::AudioConfiguration configuration{reader->channels(), reader->bitsPerSample(), reader->sampleRate()};
    return lang::Ptr<audio::AudioClip>(new audio::AudioClip(data.data(), size, configuration));
}

// An old clip is stopped on the audio output before the assignment drops this scope's reference to
// it; in the other order the output could be left playing a clip that is already gone.
void ResourceScope::storeClip(const std::string& id, const lang::Ptr<audio::AudioClip>& clip)
{
    auto it = m_audioClips.find(id);
    if (it != m_audioClips.end()) {
        // Without an audio system nothing can be playing the old clip.
        if (auto* system = dynamic_cast<AudioSystemComponent*>(host::getSystem(AUDIO_SYSTEM)); system && it->second)
            if (audio::AudioOutput* output = system->getAudioOutput())
                output->stopClip(it->second.ptr());
        it->second = clip;
        return;
    }
    m_audioClips.emplace(id, clip);
}

Sprite* ResourceScope::getSprite(const std::string& name) const
{
    // Null sheets, left by failed loads, are skipped. The map is sorted by file name, so when two
    // sheets have a sprite of this name the result does not depend on loading order.
    for (const auto& [file, sheet] : m_sheets)
        if (sheet)
            if (Sprite* sprite = sheet->getSprite(name))
                return sprite;
    return nullptr;
}

IFont* ResourceScope::getFont(const std::string& id) const
{
    auto it = m_fonts.find(id);
    return it == m_fonts.end() ? nullptr : it->second.ptr();
}

audio::AudioClip* ResourceScope::getAudioClip(const std::string& id) const
{
    auto it = m_audioClips.find(id);
    return it == m_audioClips.end() ? nullptr : it->second.ptr();
}

ResourceScope* ResourceScope::find(const Entity* entity)
{
    // The search ends at the nearest scope, whatever it contains: a name missing there is not
    // looked up in scopes further out.
    for (const Entity* e = entity; e; e = e->parent())
        if (auto* scope = e->getComponent<ResourceScope>())
            return scope;
    return nullptr;
}

void ResourceScope::record(const std::string& key, const util::JSON& element)
{
    // Indexing with a new key gives a null value, which writing element 0 turns into a list.
    // Otherwise the element goes one past the end: index 2 in a list of two.
    util::JSON& list = m_description[key];
    if (list.isNull())
        list[0u] = element;
    else
        list[static_cast<unsigned>(list.getArray().size())] = element;
}

namespace detail {

unsigned int fontColour(const util::JSON& font)
{
    if (!font.hasArray("color"))
        return 0xFFFFFFFFu;
    const util::JSON::ArrayType& c = font.getArray("color");
    // Keeps the low eight bits, so 300 becomes 44 and -1 becomes 255, and no component spills into
    // its neighbour.
    auto byte = [&c](size_t i) { return static_cast<unsigned int>(c[i].getInt()) & 0xFFu; };
    // [255, 128, 0] gives 0xFFFF8000; with four numbers alpha comes first, so [128, 255, 0, 0]
    // gives 0x80FF0000.
    if (c.size() == 3)
        return 0xFF000000u | byte(0) << 16 | byte(1) << 8 | byte(2);
    if (c.size() == 4)
        return byte(0) << 24 | byte(1) << 16 | byte(2) << 8 | byte(3);
    return 0xFFFFFFFFu;
}

std::string fontName(const util::JSON& font)
{
    // A single name is returned without checking that the font is available; only the array form
    // below compares with the available fonts, skipping candidates that are not strings.
    if (font.hasString("name"))
        return font.getString("name");
    if (font.hasArray("name")) {
        const std::vector<std::string>& available = SystemFont::getAvailableFontNames();
        for (const util::JSON& candidate : font.getArray("name"))
            if (candidate.isString() &&
                std::find(available.begin(), available.end(), candidate.getString()) != available.end())
                return candidate.getString();
    }
    return std::string();
}

} // namespace detail

} // namespace game
