/*
 * Asks Java for the device's identifier on each call and returns it as bytes or as a digest of
 * those bytes.
 */
#include "pf/DeviceID.h"

#include "pf/StaticCall.h"

#include "util/SHA1.h"

namespace pf {

DeviceID::DeviceID() : m_impl(new Impl) {}

DeviceID::~DeviceID() = default;

std::vector<char> DeviceID::getDeviceID()
{
    java::LocalRef id = detail::callStatic<jstring>("com/zelvor/morvane/DeviceIDCreator", "getUniqueId",
                                                    "()Ljava/lang/String;");
    std::string text = java::jni::GetStringUTF8(static_cast<jstring>(id.get()));
    // Devices without an id share the 11 bytes of "unavailable", and therefore one hash too.
    if (text.empty())
        text = emptyID();
    return std::vector<char>(text.begin(), text.end());
}

std::string DeviceID::getDeviceIDHash()
{
    return util::SHA1::hash(getDeviceID());
}

} // namespace pf
