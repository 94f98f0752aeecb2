/*
 * Turns the text of a configuration reply into a map from service name to configuration. Parsing
 * and the reading of every element share one try block, so an error in one element discards the
 * services already read, and the caller gets either a whole map or a CloudServiceException.
 */
#include "cloud/JsonConfigParser.h"

#include "cloud/CloudServiceException.h"
#include "cloud/Utils.h"
#include "util/JSON.h"

namespace cirrel {

namespace {

std::string parameterText(const util::JSON& value)
{
    switch (value.getType()) {
    case util::JSON::TYPE_NUMBER:
        return Utils::uint64_to_string(value.getUInt64());
    case util::JSON::TYPE_STRING:
        return value.getString();
    case util::JSON::TYPE_BOOL:
        return Utils::boolean_to_string(value.getBool());
    // A null, an array or an object as a value fails the whole reply, not just its own parameter.
    default:
        throw CloudServiceException(
            "JSON parse error when parsing service configuration: unsupported property value type", -1);
    }
}

} // namespace

std::map<std::string, ServiceConfiguration> JsonConfigParser::parse(const std::string& text) const
{
    std::map<std::string, ServiceConfiguration> services;
    try {
        util::JSON reply;
        reply.parse(text);
        for (const util::JSON& element : reply.getArray("services")) {
            if (!element.hasString("name") || !element.hasString("url"))
                continue;
            std::map<std::string, std::string> parameters;
            // The parameters are optional: without that object the service is still stored, with
            // an empty map.
            if (element.hasObject("parameters"))
                for (const auto& [name, value] : element.getObject("parameters"))
                    parameters[name] = parameterText(value);
            const std::string& name = element.getString("name");
            services[name] = ServiceConfiguration(name, element.getString("url"), parameters);
        }
    } catch (const util::JSON::JSONException&) {
        throw CloudServiceException("JSON parse error when parsing service configuration", -1);
    }
    return services;
}

} // namespace cirrel
