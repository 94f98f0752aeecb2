/*
 * Reads the screen density from a Java wrapper class, and maker, model and system version from
 * static fields of Android's Build classes. The three texts go through getStaticField, which turns
 * failures into "Unknown"; getPPI has no such guard, so an exception from its call reaches the
 * caller.
 */
#include "pf/DeviceInfo.h"

#include "pf/StaticCall.h"

#include "java/MemberNotFound.h"
#include "java/StringRef.h"

namespace pf {

DeviceInfo::DeviceInfo() : m_impl(new DeviceInfoImpl) {}

DeviceInfo::~DeviceInfo() = default;

int DeviceInfo::getPPI() const
{
    return detail::callStatic<jint>("com/zelvor/morvane/DeviceInfoWrapper", "getPPI", "()I");
}

std::string DeviceInfo::DeviceInfoImpl::getStaticField(const std::string& classPath, const std::string& fieldName)
{
    static const char* const signature = "Ljava/lang/String;";
    try {
        java::ClassRef<java::GlobalRef> cls(classPath);
        JNIEnv* env = java::jni::getJNIEnv();
        const jfieldID field = env->GetStaticFieldID(cls.get(), fieldName.c_str(), signature);
        // A failed lookup leaves a Java exception pending, and most JNI calls are not allowed
        // until it is cleared, so the field must not be read.
        if (!field)
            throw java::MemberNotFound("StaticField", fieldName, signature);
        java::StringRef<java::LocalRef> value(java::LocalRef(env->GetStaticObjectField(cls.get(), field)));
        if (!value)
            return "Unknown";
        // Copied into the returned string before value goes away.
        return value.c_str();
    } catch (...) {
        // The JNI layer's exceptions clear what Java left pending; anything else
        // must not leave it either.
        try {
            // Getting the environment can itself throw, hence the inner catch-all.
            java::jni::getJNIEnv()->ExceptionClear();
        } catch (...) {
        }
        return "Unknown";
    }
}

std::string DeviceInfo::getManufacturer() const
{
    return DeviceInfoImpl::getStaticField("android/os/Build", "MANUFACTURER");
}

std::string DeviceInfo::getModel() const
{
    return DeviceInfoImpl::getStaticField("android/os/Build", "MODEL");
}

std::string DeviceInfo::getOSVersion() const
{
    // The $ is how JNI names the nested class Build.VERSION.
    return DeviceInfoImpl::getStaticField("android/os/Build$VERSION", "RELEASE");
}

} // namespace pf
