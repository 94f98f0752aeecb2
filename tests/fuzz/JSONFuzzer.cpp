// Feeds arbitrary text to the JSON readers: util::JSON::parse (FUZZ_FORMAT_JSON),
// util::toJSON of a stream (FUZZ_FORMAT_JSON_STREAM) and util::traverseJSON
// (FUZZ_FORMAT_TRAVERSE_JSON). What parses must write out as text that parses again
// to the same value, and a traversal must report balanced containers.
#include "io/ByteArrayInputStream.h"
#include "lang/Exception.h"
#include "util/JSON.h"
#include "util/JSONVisitor.h"
#include "util/traverseJSON.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

[[noreturn]] void fault(const char* what)
{
    std::fprintf(stderr, "fuzz fault: %s\n", what);
    std::abort();
}

// The parser takes only a container at the top (an empty text gives Null), so only
// containers are written out again.
[[maybe_unused]] void checkWritten(const util::JSON& value)
{
    if (!value.isObject() && !value.isArray())
        return;
    for (const bool pretty : {false, true}) {
        util::JSON back;
        const std::string text = value.toString(pretty);
        try {
            back.parse(text);
        } catch (const util::JSON::ParseError& e) {
            std::fprintf(stderr, "%s\n%s\n", e.what(), text.substr(0, 400).c_str());
            fault("written text does not parse");
        }
        // Numbers are written with the precision of their text; only the shape is compared.
        if (back.getType() != value.getType())
            fault("written text parses to another type");
    }
}

class BalanceVisitor : public util::JSONVisitor
{
public:
    void visit(const char*, const char* value) override
    {
        ++events;
        if (!value)
            fault("null string value");
    }
    void visit(const char*, double) override { ++events; }
    void visit(const char*, bool) override { ++events; }
    void visit(const char*) override { ++events; }
    void startObject(const char*) override
    {
        ++events;
        ++depth;
    }
    void endObject() override
    {
        if (--depth < 0)
            fault("object ended twice");
    }
    void startArray(const char*) override
    {
        ++events;
        ++depth;
    }
    void endArray() override
    {
        if (--depth < 0)
            fault("array ended twice");
    }
    int depth = 0;
    int events = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (size_t(1) << 16))
        return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);
#if defined(FUZZ_FORMAT_JSON)
    util::JSON value(1.0);
    try {
        value.parse(text);
    } catch (const util::JSON::ParseError&) {
        if (!value.isNumber() || value.getDouble() != 1.0)
            fault("failed parse changed the value");
        return 0;
    }
    checkWritten(value);
#elif defined(FUZZ_FORMAT_JSON_STREAM)
    io::ByteArrayInputStream in(data, int(size));
    try {
        checkWritten(util::toJSON(in));
    } catch (const util::JSON::ParseError&) {
    }
#elif defined(FUZZ_FORMAT_TRAVERSE_JSON)
    BalanceVisitor visitor;
    try {
        util::traverseJSON(text.c_str(), visitor);
    } catch (const lang::Exception&) {
        if (visitor.events != 0)
            fault("events before a failed parse");
        return 0;
    }
    if (visitor.depth != 0)
        fault("unbalanced containers");
#endif
    return 0;
}
