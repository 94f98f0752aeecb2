#pragma once

#include "java/ClassRef.h"
#include "java/GlobalRef.h"
#include "java/JavaException.h"
#include "java/Jni.h"
#include "java/LocalRef.h"

#include <jni.h>

#include <array>
#include <string>

namespace java {

// One constructor of a Java class, looked up once; the class is held globally
// so the constructor can be called from any thread.
template <class... A>
class Constructor
{
public:
    // signature: the constructor's JNI signature, "(...)V".
    Constructor(const std::string& classPath, const std::string& signature)
        : m_class(classPath), m_method(jni::GetMethodID(m_class.get(), "<init>", signature))
    {
    }

    LocalRef operator()(A... args) const
    {
        const std::array<jvalue, sizeof...(A) + 1> v{detail::toValue(args)..., jvalue{}};
        LocalRef obj(jni::getJNIEnv()->NewObjectA(m_class.get(), m_method, v.data()));
        if (!obj)
            throw JavaException(lang::Format("NewObject failed"));
        return obj;
    }

    jclass getClass() const noexcept { return m_class.get(); }

private:
    ClassRef<GlobalRef> m_class;
    jmethodID m_method;
};

} // namespace java
