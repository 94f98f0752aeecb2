/*
 * Asks java.util.Locale for the default locale through JNI and returns its text as a one-element
 * list.
 */
#include "pf/Locale.h"

#include "java/ClassRef.h"
#include "java/StringRef.h"

namespace pf {

Locale::Locale() : m_impl(new LocaleImpl) {}

Locale::~Locale() = default;

std::vector<std::string> Locale::getPreferedLanguages()
{
    java::ClassRef<java::GlobalRef> cls{std::string("java/util/Locale")};
    const jmethodID getDefault = java::jni::GetStaticMethodID(cls.get(), "getDefault", "()Ljava/util/Locale;");
    const jmethodID toString = java::jni::GetMethodID(cls.get(), "toString", "()Ljava/lang/String;");
    java::LocalRef locale = java::jni::CallStaticMethod<jobject>(cls.get(), getDefault);
    // Java joins language and country with an underscore here, so the text is not a hyphenated
    // language tag.
    java::StringRef<java::LocalRef> text(java::jni::CallMethod<jstring>(locale.get(), toString));
    return std::vector<std::string>{text.c_str()};
}

} // namespace pf
