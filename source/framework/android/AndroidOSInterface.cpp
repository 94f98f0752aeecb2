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

// The application object and its method, looked up afresh on every call.
struct AppMethod
{
    AppMethod(const std::string& name, const std::string& sig) : app(java::s_appObject.local())
    {
        // A null object would take the VM down in GetObjectClass.
        if (!app)
            throw java::JavaException(lang::Format("No Java application object for {0}", name));
        java::LocalRef cls(java::jni::getJNIEnv()->GetObjectClass(app.get()));
        method = java::jni::GetMethodID(static_cast<jclass>(cls.get()), name, sig);
    }

    java::LocalRef app;
    jmethodID method = nullptr;
};

} // namespace

void AndroidOSInterface::allowSleep(bool allow)
{
    const AppMethod m("allowSleep", signature("Z", "V"));
    java::jni::CallMethod<void>(m.app.get(), m.method, allow);
}

bool AndroidOSInterface::isSilentProfile()
{
    const AppMethod m("isSilentProfile", signature("", "Z"));
    return java::jni::CallMethod<bool>(m.app.get(), m.method);
}

} // namespace framework
