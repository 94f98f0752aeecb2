#pragma once

#include "java/Jni.h"

#include <jni.h>

#include <string>

namespace pf::detail {

// The UTF-8 text of a Java string the caller keeps.
inline std::string javaText(JNIEnv*, jstring str)
{
    return java::jni::GetStringUTF8(str);
}

} // namespace pf::detail
