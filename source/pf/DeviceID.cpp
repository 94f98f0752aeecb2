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
    const jstring str = static_cast<jstring>(id.get());
    JNIEnv* env = java::jni::getJNIEnv();
    const jsize bytes = str ? env->GetStringUTFLength(str) : 0;
    if (bytes <= 0) {
        const std::string empty = emptyID();
        return std::vector<char>(empty.begin(), empty.end());
    }
    const jsize length = env->GetStringLength(str);
    std::vector<char> buffer(static_cast<size_t>(bytes) + 1, '\0');
    java::jni::GetStringUTFRegion(str, 0, length, buffer.data());
    buffer.resize(static_cast<size_t>(bytes));
    return buffer;
}

std::string DeviceID::getDeviceIDHash()
{
    return util::SHA1::hash(getDeviceID());
}

} // namespace pf
