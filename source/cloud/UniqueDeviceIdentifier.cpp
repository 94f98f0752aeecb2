/*
 * Asks the platform layer for the device id's hash at each call and keeps no copy.
 */
#include "cloud/UniqueDeviceIdentifier.h"

#include "lang/Ptr.h"
#include "pf/DeviceID.h"

namespace cirrel {

std::string UniqueDeviceIdentifier::getIdentifier()
{
    lang::Ptr<pf::DeviceID> id(new pf::DeviceID);
    return id->getDeviceIDHash();
}

} // namespace cirrel
