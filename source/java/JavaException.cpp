#include "java/JavaException.h"

#include "java/Jni.h"
#include "java/LocalRef.h"
#include "java/MemberNotFound.h"

#include <string>

namespace java {

namespace {

// The toString text of the pending Java exception, which is cleared; "" when
// none is pending.
std::string takePendingException()
{
    if (!jni::getJavaVirtualMachine())
        return std::string();
    JNIEnv* env = jni::getJNIEnv();
    LocalRef thrown(env->ExceptionOccurred());
    if (!thrown)
        return std::string();
    env->ExceptionClear();

    LocalRef cls(env->GetObjectClass(thrown.get()));
    const jmethodID toString = env->GetMethodID(static_cast<jclass>(cls.get()), "toString", "()Ljava/lang/String;");
    if (env->ExceptionCheck() || !toString) {
        env->ExceptionClear();
        throw MemberNotFound("Method", "toString", "()Ljava/lang/String;");
    }
    LocalRef text(env->CallObjectMethod(thrown.get(), toString));
    if (env->ExceptionCheck()) {
        // Not described: its own toString might throw again, and so on without end.
        env->ExceptionClear();
        throw JavaException(lang::Format("Java method threw an exception"));
    }
    if (!text)
        return std::string();
    return jni::GetStringUTF8(static_cast<jstring>(text.get()));
}

lang::Format message(const lang::Format& msg)
{
    std::string text = takePendingException();
    if (text.empty())
        text = msg.format();
    if (text.empty())
        text = "Unknown Java exception";
    // Held as an argument so that braces and backslashes in Java text stay as they are.
    return lang::Format("{0}", text);
}

} // namespace

JavaException::JavaException() : lang::Exception(message(lang::Format())) {}

JavaException::JavaException(const lang::Format& msg) : lang::Exception(message(msg)) {}

} // namespace java
