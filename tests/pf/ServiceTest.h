#pragma once

#include "support/jvm/Jvm.h"

#include "java/ClassRef.h"
#include "java/Jni.h"
#include "java/StringRef.h"

#include <jni.h>

#include <string>
#include <thread>

namespace pftest {

// A static method of a stand-in class, called from the test.
template <class R, class... A>
java::detail::CallResult<R> callJava(const char* cls, const char* name, const char* signature, A... args)
{
    java::ClassRef<java::LocalRef> c{std::string(cls)};
    return java::jni::CallStaticMethod<R>(c.get(), java::jni::GetStaticMethodID(c.get(), name, signature), args...);
}

// A Java string for the duration of a call; a null one for nullptr.
class JText
{
public:
    explicit JText(const char* text) : m_ref(text ? java::jni::NewStringUTF(text) : nullptr) {}
    jobject get() const { return m_ref.get(); }

private:
    java::LocalRef m_ref;
};

// Each test starts with an empty call journal, no failing Java method and an
// empty frame queue; the service natives are bound to the stand-ins' classes.
class ServiceTest : public testjvm::JvmTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    // The stand-ins' calls since the last take, one per line.
    static std::string takeCalls();
    // From now on the stand-in method ("Class.method") throws.
    static void setFailing(const char* method);

    const std::thread::id frameThread = std::this_thread::get_id();
};

} // namespace pftest
