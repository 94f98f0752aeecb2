/*
 * Returns the id stored in the registry, first generating and storing one when the entry is not a
 * string.
 */
#include "pf/getInstallationID.h"

#include "pf/UUID.h"

#include "util/RegistryAccessor.h"

namespace pf {

std::string getInstallationID()
{
    util::RegistryAccessor accessor;
    util::JSON& entry = accessor.registry()["morvane"]["installationID"];
    if (!entry.isString()) {
        lang::Ptr<UUID> uuid(new UUID);
        entry = uuid->generateUUID();
    }
    return entry.getString();
}

} // namespace pf
