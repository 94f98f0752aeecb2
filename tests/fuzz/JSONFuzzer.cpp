// Feeds arbitrary text to the JSON readers: util::JSON::parse (FUZZ_FORMAT_JSON),
// util::toJSON of a stream (FUZZ_FORMAT_JSON_STREAM) and util::traverseJSON
// (FUZZ_FORMAT_TRAVERSE_JSON). What parses must write out as text that parses again
// to the same value, both number slots included, and match the scanner's node tree,
// and a traversal must report balanced containers.
#include "io/ByteArrayInputStream.h"
#include "lang/Exception.h"
#include "util/JSON.h"
#include "util/JSONParser.h"
#include "util/JSONWriter.h"
#include "util/JSONVisitor.h"
#include "util/traverseJSON.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

[[noreturn]] void fault(const char* what)
{
    std::fprintf(stderr, "fuzz fault: %s\n", what);
    std::abort();
}

// Equal, but for NaN, which is written as null; the infinities read back as they were.
bool sameAsWritten(const util::JSON& value, const util::JSON& back)
{
    if (value.isNumber() && std::isnan(value.getDouble()))
        return back.isNull();
    if (value.getType() != back.getType())
        return false;
    if (value.isArray()) {
        const util::JSON::ArrayType& a = value.getArray();
        const util::JSON::ArrayType& b = back.getArray();
        if (a.size() != b.size())
            return false;
        for (size_t i = 0; i < a.size(); ++i) {
            if (!sameAsWritten(a[i], b[i]))
                return false;
        }
        return true;
    }
    if (value.isObject()) {
        const util::JSON::ObjectType& a = value.getObject();
        const util::JSON::ObjectType& b = back.getObject();
        if (a.size() != b.size())
            return false;
        for (auto x = a.begin(), y = b.begin(); x != a.end(); ++x, ++y) {
            if (x->first != y->first || !sameAsWritten(x->second, y->second))
                return false;
        }
        return true;
    }
    // A number compares both slots, and the sign of a zero.
    if (value.isNumber())
        return value == back && std::signbit(value.getDouble()) == std::signbit(back.getDouble());
    return value == back;
}

// Whether every string and name comes back as it was: the writer drops bytes that do
// not decode as UTF-8.
bool textsWriteUnchanged(const util::JSON& value)
{
    const auto same = [](const std::string& s) {
        std::string text = "[";
        util::JSONWriter::appendEscapedString(text, s);
        text += "]";
        util::JSON back;
        back.parse(text);
        return back.getString(0u) == s;
    };
    if (value.isString())
        return same(value.getString());
    if (value.isArray()) {
        for (const util::JSON& e : value.getArray()) {
            if (!textsWriteUnchanged(e))
                return false;
        }
    }
    if (value.isObject()) {
        for (const auto& member : value.getObject()) {
            if (!same(member.first) || !textsWriteUnchanged(member.second))
                return false;
        }
    }
    return true;
}

// The parser takes only a container at the top (an empty text gives Null), so only
// containers are written out again.
[[maybe_unused]] void checkWritten(const util::JSON& value)
{
    const bool exact = textsWriteUnchanged(value);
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
        // With texts the writer changes, only the shape is compared.
        if (exact ? !sameAsWritten(value, back) : back.getType() != value.getType()) {
            std::fprintf(stderr, "%s\n", text.substr(0, 400).c_str());
            fault("written text parses to another value");
        }
    }
}

// The scanner's node tree (json_parse), converted, must give what parse gave, and
// a failure must be reported alike.
[[maybe_unused]] void checkNodes(const std::string& text, const util::JSON::ParseError* failure,
                                 const util::JSON& value)
{
    std::vector<char> copy(text.c_str(), text.c_str() + text.size() + 1);
    util::block_allocator allocator(131072);
    char* errorPos = nullptr;
    const char* errorDesc = nullptr;
    int errorLine = 0;
    const util::json_value* root = util::json_parse(copy.data(), &errorPos, &errorDesc, &errorLine, &allocator);
    if (failure) {
        if (root || !errorDesc || failure->reason() != errorDesc || failure->line() != errorLine ||
            failure->excerpt() != std::string(errorPos, std::min<size_t>(std::strcspn(errorPos, "\n"), 80)))
            fault("node scan fails otherwise");
        return;
    }
    if (errorDesc)
        fault("node scan fails where parse did not");
    util::JSON nodes;
    if (root)
        nodes = root;
    if (!(nodes == value))
        fault("node tree differs from the parsed value");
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
    } catch (const util::JSON::ParseError& e) {
        if (!value.isNumber() || value.getDouble() != 1.0)
            fault("failed parse changed the value");
        checkNodes(text, &e, value);
        return 0;
    }
    checkNodes(text, nullptr, value);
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
