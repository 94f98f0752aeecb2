/*
 * Converts a user profile from the service's JSON and back. The two directions are not mirror
 * images: parse merges two sections into one parameter map and also takes the account id and the
 * facebook section, which create does not write.
 */
#include "cloud/JsonUserProfileParser.h"

#include "cloud/CloudServiceException.h"
#include "cloud/Utils.h"

namespace cirrel {

namespace {

// Scalar members as text; anything that is not a string or a bool as "".
void readParameterObject(const util::JSON& root, const char* key, UserProfile::Parameters& into)
{
    // Every section is optional; a missing one leaves the map as it was.
    if (!root.hasObject(key))
        return;
    for (const auto& [name, value] : root.getObject(key)) {
        if (value.isBool())
            into[name] = Utils::boolean_to_string(value.getBool());
        else if (value.isString())
            into[name] = value.getString();
        else
            into[name] = "";
    }
}

} // namespace

UserProfile JsonUserProfileParser::parse(const std::string& text) const
{
    util::JSON root;
    try {
        root.parse(text);
    } catch (const util::JSON::ParseError&) {
        throw CloudServiceException("JSON parse error when parsing user profile", -1);
    }
    // A missing account id, or one that is no string, gives an empty id instead of an error.
    const std::string accountId = root.hasString("accountId") ? root.getString("accountId") : "";
    UserProfile::Parameters parameters, phone, facebook;
    readParameterObject(root, "cxid", parameters);
    // Read after "cxid" into the same map, so "personal" wins for a name found in both: "1" there
    // and "2" here leave "2".
    readParameterObject(root, "personal", parameters);
    readParameterObject(root, "phoneNumber", phone);
    readParameterObject(root, "facebook", facebook);
    return UserProfile(accountId, parameters, phone, facebook);
}

util::JSON JsonUserProfileParser::create(const UserProfile& profile) const
{
    util::JSON root = util::JSON::ObjectType();
    util::JSON::ObjectType personal;
    for (const auto& [name, value] : profile.getParameters())
        // The server owns these.
        if (name != "email" && name != "isConfirmed")
            personal[name] = value;
    root["personal"] = personal.empty() ? util::JSON() : util::JSON(personal);
    const auto& phone = profile.getPhoneNumberParameters();
    // Without a number that is not empty the whole phone section stays out, even when it holds
    // other parameters.
    const auto number = phone.find("phoneNumber");
    if (number != phone.end() && !number->second.empty())
        root["phoneNumber"] = util::toJSON(phone);
    return root;
}

} // namespace cirrel
