#include "cloud/storage/JsonStorageParser.h"

#include "cloud/CloudServiceException.h"
#include "util/JSON.h"

namespace cirrel {

namespace {

const std::string& hashName()
{
    static const std::string name = "hash";
    return name;
}

const std::string& keyName()
{
    static const std::string name = "key";
    return name;
}

const std::string& valueName()
{
    static const std::string name = "value";
    return name;
}

// The JSON reader ends a string at an escaped zero, while keys and values are any
// bytes. Zeros therefore pass through it as SHIELD '0', and SHIELD itself as SHIELD
// '1': inside a string that byte can only come from its escape, which is shielded too.
constexpr char SHIELD = '\x01';

std::string shieldZeros(const std::string& json)
{
    std::string out;
    out.reserve(json.size());
    bool inString = false;
    for (size_t i = 0; i < json.size(); ++i) {
        const char c = json[i];
        if (inString && c == '\\' && i + 1 < json.size()) {
            if (json.compare(i + 1, 4, "u000") == 0 && i + 5 < json.size() && (json[i + 5] == '0' || json[i + 5] == '1')) {
                out += "\\u0001";
                out += json[i + 5];
                i += 5;
            } else {
                // Any other escape whole, an escaped quote among them.
                out += c;
                out += json[++i];
            }
            continue;
        }
        if (c == '"')
            inString = !inString;
        out += c;
    }
    return out;
}

std::string unshield(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == SHIELD && i + 1 < text.size()) {
            out += text[++i] == '0' ? '\0' : SHIELD;
            continue;
        }
        out += text[i];
    }
    return out;
}

} // namespace

std::vector<StorageObjects> JsonStorageParser::parse(const std::string& json) const
{
    try {
        util::JSON answer;
        answer.parse(shieldZeros(json));
        std::vector<StorageObjects> objects;
        for (const util::JSON& element : answer.getArray()) {
            StorageObjects o;
            o.hash = unshield(element.getString(hashName()));
            o.key = unshield(element.getString(keyName()));
            if (element.hasString(valueName()))
                o.value = unshield(element.getString(valueName()));
            objects.push_back(std::move(o));
        }
        return objects;
    } catch (const util::JSON::JSONException&) {
        throw CloudServiceException("JSON parse error when parsing storage", -1);
    }
}

} // namespace cirrel
