/*
 * Holds the shared application reference and fetches the Java instance through IDs looked up once.
 */
#include "java/AppObject.h"

#include "java/ClassRef.h"
#include "java/Jni.h"

namespace java {

constinit SharedGlobalRef s_appObject;

namespace util {

namespace {

struct AppClass
{
    AppClass() : method(jni::GetStaticMethodID(cls.get(), "getInstance", "()Lcom/zelvor/morvane/App;")) {}

    // Declared before method, whose initialiser already needs the class.
    ClassRef<GlobalRef> cls{"com/zelvor/morvane/App"};
    jmethodID method;
};

} // namespace

LocalRef getAppInstance()
{
    static const AppClass app;
    return jni::CallStaticMethod<jobject>(app.cls.get(), app.method);
}

} // namespace util

} // namespace java
