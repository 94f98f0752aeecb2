#pragma once

#include "java/ClassRef.h"
#include "java/GlobalRef.h"
#include "java/Jni.h"

#include <string>

namespace pf::detail {

// One call of a static Java method, looked up anew: the class is found and held
// for the call, the method looked up, the call made; a Java exception it leaves
// throws java::JavaException.
template <class R, class... A>
java::detail::CallResult<R> callStatic(const char* cls, const char* name, const char* signature, A... args)
{
    java::ClassRef<java::GlobalRef> c{std::string(cls)};
    const jmethodID method = java::jni::GetStaticMethodID(c.get(), name, signature);
    return java::jni::CallStaticMethod<R>(c.get(), method, args...);
}

} // namespace pf::detail
