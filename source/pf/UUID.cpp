/*
 * Gets a random UUID from java.util.UUID through JNI, looking up the class and both methods anew
 * on each call.
 */
#include "pf/UUID.h"

#include "java/ClassRef.h"
#include "java/StringRef.h"

namespace pf {

UUID::UUID() : m_impl(new Impl) {}

UUID::~UUID() = default;

std::string UUID::generateUUID()
{
    java::ClassRef<java::GlobalRef> cls{std::string("java/util/UUID")};
    const jmethodID randomUUID = java::jni::GetStaticMethodID(cls.get(), "randomUUID", "()Ljava/util/UUID;");
    java::LocalRef uuid = java::jni::CallStaticMethod<jobject>(cls.get(), randomUUID);
    const jmethodID toString = java::jni::GetMethodID(cls.get(), "toString", "()Ljava/lang/String;");
    java::StringRef<java::LocalRef> text(java::jni::CallMethod<jstring>(uuid.get(), toString));
    // The result is built before text is destroyed, so the caller gets its own copy.
    return text.c_str();
}

} // namespace pf
