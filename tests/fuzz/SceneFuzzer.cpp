// Reads arbitrary JSON text as scene data (no GL context, no JVM: the trees are
// built but never made live, so no component is attached). The first byte picks
// the reader: even, game::Entity::deserialize with the component factory into a
// new entity, as game::load reads a scene file; odd, util::fromJSON into a property
// object with one static property of every basic type and the game's types, plus
// the dynamic properties the text names. Whatever was read without error is
// written out, and that text must read back and, from the second trip through
// text on, write out the same (for a scene, when the source survives JSON text).
#include "game/Entity.h"
#include "game/PropertyTypes.h"
#include "game/host.h"
#include "io/RootFolders.h"
#include "lang/Exception.h"
#include "lang/PropertyObject.h"
#include "lang/event.h"
#include "util/JSON.h"
#include "util/PropertyJSON.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

[[noreturn]] void fault(const char* what, const std::string& text)
{
    std::fprintf(stderr, "fuzz fault: %s\n%s\n", what, text.substr(0, 4000).c_str());
    std::abort();
}

class Everything : public lang::PropertyObject
{
public:
    Everything()
    {
        registerProperty("b", b, false, {});
        registerProperty("c", c, 'c', {});
        registerProperty("sc", sc, -1, {});
        registerProperty("uc", uc, 1, {});
        registerProperty("s", s, -2, {});
        registerProperty("us", us, 2, {});
        registerProperty("i", i, -3, {});
        registerProperty("ui", ui, 3, {});
        registerProperty("l", l, -4, {});
        registerProperty("ul", ul, 4, {});
        registerProperty("ll", ll, -5, {});
        registerProperty("ull", ull, 5, {});
        registerProperty("f", f, 0.5f, {});
        registerProperty("d", d, 0.25, {});
        registerProperty("ld", ld, 0.125L, {});
        registerProperty("str", str, "text", {});
        registerProperty("list", list, {"a", "b"}, {});
        registerProperty("point", point, math::float2(1.f, 2.f), {});
        registerProperty("matrix", matrix, math::float4x4(1.f), {});
        registerProperty("anchor", anchor, game::Anchor(), {});
        registerProperty("id", id, lang::Identifier("name"), {});
        registerProperty("ids", ids, {lang::Identifier("x")}, {});
        registerProperty("entity", entity, nullptr, {});
    }
    PropertyMap& getProperties() const override
    {
        static PropertyMap offsets;
        return offsets;
    }

    lang::Property<bool> b;
    lang::Property<char> c;
    lang::Property<signed char> sc;
    lang::Property<unsigned char> uc;
    lang::Property<short> s;
    lang::Property<unsigned short> us;
    lang::Property<int> i;
    lang::Property<unsigned int> ui;
    lang::Property<long> l;
    lang::Property<unsigned long> ul;
    lang::Property<long long> ll;
    lang::Property<unsigned long long> ull;
    lang::Property<float> f;
    lang::Property<double> d;
    lang::Property<long double> ld;
    lang::Property<std::string> str;
    lang::Property<std::vector<std::string>> list;
    lang::Property<math::float2> point;
    lang::Property<math::float4x4> matrix;
    lang::Property<game::Anchor> anchor;
    lang::Property<lang::Identifier> id;
    lang::Property<std::vector<lang::Identifier>> ids;
    lang::Property<game::Entity*> entity;
};

std::string writtenProperties(const lang::PropertyObject& object)
{
    util::JSON json(util::JSON::ObjectType{});
    util::toJSON(object, json);
    return json.toString(false);
}

void properties(const util::JSON& source, const std::string& text)
{
    Everything object;
    try {
        util::fromJSON(object, source);
    } catch (const util::JSON::JSONException&) {
        return; // not an object, or a member that cannot be read: the read stops there
    }
    // Text carries only a number's double, so integers above 2^53 change on the first
    // trip through it; from then on what is written reads back the same.
    std::string written = writtenProperties(object);
    for (int trip = 0; trip < 2; ++trip) {
        Everything again;
        try {
            util::fromJSON(again, util::JSON().parse(written));
        } catch (const std::exception& e) {
            fault("written properties do not read back", std::string(e.what()) + "\n" + written);
        }
        const std::string next = writtenProperties(again);
        if (trip == 1 && next != written)
            fault("written properties read back otherwise", text + "\n" + written + "\n" + next);
        written = next;
    }
}

std::string writtenScene(const game::Entity& entity)
{
    return entity.serialize().toString(false);
}

void scene(const util::JSON& source, const std::string& text)
{
    lang::Ptr<game::Entity> top(new game::Entity());
    try {
        top->deserialize(source);
    } catch (const std::exception&) {
        // What was read before the error stays; a partial tree is not written back.
        lang::event::process(0.f);
        return;
    }
    lang::event::process(0.f);
    // JSON text holds only UTF-8: a source with other bytes in its keys or strings loses
    // them when written, and what is left may read otherwise; only the reading counts.
    // (The text of a top level other than an object or an array is not JSON text here.)
    if ((source.isObject() || source.isArray()) && !(util::JSON().parse(source.toString(false)) == source))
        return;
    // As for properties: the same text from the second trip on.
    std::string written = writtenScene(*top);
    for (int trip = 0; trip < 2; ++trip) {
        lang::Ptr<game::Entity> again(new game::Entity());
        try {
            again->deserialize(util::JSON().parse(written));
        } catch (const std::exception& e) {
            fault("written scene does not read back", std::string(e.what()) + "\n" + written);
        }
        lang::event::process(0.f);
        const std::string next = writtenScene(*again);
        if (trip == 1 && next != written)
            fault("written scene reads back otherwise", text + "\n" + written + "\n" + next);
        written = next;
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    game::initPropertyHandlers();
    // Files a scene names are looked up in an empty bundle.
    char folder[] = "/tmp/fuzz-scene-XXXXXX";
    if (!mkdtemp(folder))
        std::abort();
    io::detail::setBundlePath(folder);
    io::detail::setAppdataPath(folder);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || size > (size_t(1) << 16))
        return 0;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    util::JSON source;
    try {
        source.parse(text);
    } catch (const util::JSON::ParseError&) {
        return 0;
    }
    lang::event::clearEvents();
    if (data[0] & 1)
        properties(source, text);
    else
        scene(source, text);
    lang::event::clearEvents();
    host::reset();
    return 0;
}
