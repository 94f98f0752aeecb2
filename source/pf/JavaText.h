#pragma once

#include "java/LocalRef.h"
#include "java/StringRef.h"

#include <jni.h>

#include <string>

namespace pf::detail {

// The modified UTF-8 text of a Java string the caller keeps.
inline std::string javaText(JNIEnv* env, jstring str)
{
    java::StringRef<java::LocalRef> text(java::LocalRef(env->NewLocalRef(str)));
    return std::string(text.c_str(), text.size());
}

} // namespace pf::detail
