#include "cloud/SecureStorage.h"

#include "util/RegistryAccessor.h"

namespace cirrel {

namespace {

const char* const s_member = "cloud";

} // namespace

void SecureStorage::set(const std::string& key, const std::string& value)
{
    util::RegistryAccessor accessor;
    util::JSON& registry = accessor.registry();
    // A "cloud" that is not an object holds no value of ours; without this every set would fail.
    if (!registry.hasObject(s_member))
        registry[s_member] = util::JSON::ObjectType();
    registry[s_member][key] = value;
}

std::string SecureStorage::get(const std::string& key) const
{
    util::RegistryAccessor accessor;
    const util::JSON& registry = accessor.registry();
    if (!registry.hasObject(s_member))
        return "";
    const util::JSON& cloud = registry.get(s_member);
    return cloud.hasString(key) ? cloud.getString(key) : "";
}

} // namespace cirrel
