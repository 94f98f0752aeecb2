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

} // namespace

std::vector<StorageObjects> JsonStorageParser::parse(const std::string& json) const
{
    try {
        util::JSON answer;
        answer.parse(json);
        std::vector<StorageObjects> objects;
        for (const util::JSON& element : answer.getArray()) {
            StorageObjects o;
            o.hash = element.getString(hashName());
            o.key = element.getString(keyName());
            if (element.hasString(valueName()))
                o.value = element.getString(valueName());
            objects.push_back(std::move(o));
        }
        return objects;
    } catch (const util::JSON::JSONException&) {
        throw CloudServiceException("JSON parse error when parsing storage", -1);
    }
}

} // namespace cirrel
