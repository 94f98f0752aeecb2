#include "framework/android/AndroidOSInterface.h"

#include "java/AppObject.h"
#include "java/Jni.h"
#include "java/LocalRef.h"

#include <string>

namespace framework {

namespace {

// "(" + arguments + ")" + result, in JNI type letters.
std::string signature(const std::string& arguments, const std::string& result)
{
    return "(" + arguments + ")" + result;
}

// The application object's method, looked up afresh on every call.
jmethodID appMethod(const std::string& name, const std::string& sig)
{
    // A null object would take the VM down in GetObjectClass.
    if (!java::s_appObject)
        throw java::JavaException(lang::Format("No Java application object for {0}", name));
    java::LocalRef cls(java::jni::getJNIEnv()->GetObjectClass(java::s_appObject.get()));
    return java::jni::GetMethodID(static_cast<jclass>(cls.get()), name, sig);
}

} // namespace

void AndroidOSInterface::allowSleep(bool allow)
{
    const jmethodID method = appMethod("allowSleep", signature("Z", "V"));
    java::jni::CallMethod<void>(java::s_appObject.get(), method, allow);
}

bool AndroidOSInterface::isSilentProfile()
{
    const jmethodID method = appMethod("isSilentProfile", signature("", "Z"));
    return java::jni::CallMethod<bool>(java::s_appObject.get(), method);
}

} // namespace framework
