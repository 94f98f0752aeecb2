#include "java/Jni.h"

#include "java/AppObject.h"
#include "java/ClassNotFound.h"
#include "java/MemberNotFound.h"
#include "java/OutOfMemory.h"

#include "lang/Exception.h"

#include <pthread.h>

#include <atomic>

namespace java {

namespace {

std::atomic<JavaVM*> s_vm{nullptr};

// Set on the threads this layer attached: the VM to detach them from.
pthread_key_t s_attachedKey;
pthread_once_t s_attachedKeyOnce = PTHREAD_ONCE_INIT;
int s_attachedKeyError = 0;

void detachThread(void* vm)
{
    static_cast<JavaVM*>(vm)->DetachCurrentThread();
    pthread_setspecific(s_attachedKey, nullptr);
}

void createAttachedKey()
{
    s_attachedKeyError = pthread_key_create(&s_attachedKey, detachThread);
}

// Deletes the local references it was given when it goes.
class LocalRefs
{
public:
    explicit LocalRefs(JNIEnv* env) : m_env(env) {}
    ~LocalRefs()
    {
        for (jobject ref : m_refs)
            if (ref)
                m_env->DeleteLocalRef(ref);
    }
    template <class T>
    T add(T ref)
    {
        m_refs[m_count++] = ref;
        return ref;
    }

private:
    JNIEnv* m_env;
    jobject m_refs[4] = {};
    int m_count = 0;
};

} // namespace

namespace jni {

void setJavaVirtualMachine(JavaVM* vm)
{
    s_vm = vm;
}

JavaVM* getJavaVirtualMachine()
{
    return s_vm;
}

JNIEnv* getJNIEnv()
{
    JavaVM* vm = s_vm;
    if (!vm)
        throw lang::Exception();
    void* env = nullptr;
    const jint res = vm->GetEnv(&env, JNI_VERSION_1_6);
    if (res == JNI_OK)
        return static_cast<JNIEnv*>(env);
    if (res != JNI_EDETACHED || vm->AttachCurrentThread(&env, nullptr) != JNI_OK)
        throw lang::Exception();
    pthread_once(&s_attachedKeyOnce, createAttachedKey);
    if (s_attachedKeyError != 0)
        throw lang::Exception();
    if (!pthread_getspecific(s_attachedKey) && pthread_setspecific(s_attachedKey, vm) != 0)
        throw lang::Exception();
    return static_cast<JNIEnv*>(env);
}

jclass FindClass(const std::string& path)
{
    JNIEnv* env = getJNIEnv();
    jclass cls = env->FindClass(path.c_str());
    if (env->ExceptionCheck())
        env->ExceptionClear();
    if (cls)
        return cls;
    cls = classLoader_findClass(path);
    if (cls)
        return cls;
    throw ClassNotFound(path);
}

jclass classLoader_findClass(const std::string& path)
{
    // Before start-up stores the application object there is no loader to ask.
    if (!s_appObject)
        return nullptr;
    JNIEnv* env = getJNIEnv();
    LocalRefs refs(env);
    // Each step goes on only while nothing failed; a Java exception on the way is cleared.
    auto ok = [env](const void* result) { return !env->ExceptionCheck() && result; };
    jclass cls = nullptr;
    jclass appClass = refs.add(env->GetObjectClass(s_appObject.get()));
    jmethodID getClassLoader = nullptr;
    jobject loader = nullptr;
    jstring name = nullptr;
    jclass loaderClass = nullptr;
    jmethodID findClass = nullptr;
    if (ok(appClass) && ok(getClassLoader = env->GetMethodID(appClass, "getClassLoader", "()Ljava/lang/ClassLoader;")) &&
        ok(loader = refs.add(env->CallObjectMethod(s_appObject.get(), getClassLoader))) &&
        ok(name = refs.add(env->NewStringUTF(path.c_str()))) &&
        ok(loaderClass = refs.add(env->FindClass("java/lang/ClassLoader"))) &&
        ok(findClass = env->GetMethodID(loaderClass, "findClass", "(Ljava/lang/String;)Ljava/lang/Class;"))) {
        cls = static_cast<jclass>(env->CallObjectMethod(loader, findClass, name));
        if (!ok(cls) && cls) {
            env->DeleteLocalRef(cls);
            cls = nullptr;
        }
    }
    if (env->ExceptionCheck())
        env->ExceptionClear();
    return cls;
}

bool classLoader_isClassAvailable(const std::string& path)
{
    jclass cls = classLoader_findClass(path);
    if (!cls)
        return false;
    getJNIEnv()->DeleteLocalRef(cls);
    return true;
}

jmethodID GetMethodID(jclass cls, const std::string& name, const std::string& signature)
{
    JNIEnv* env = getJNIEnv();
    jmethodID id = env->GetMethodID(cls, name.c_str(), signature.c_str());
    if (env->ExceptionCheck() || !id)
        throw MemberNotFound("Method", name, signature);
    return id;
}

jmethodID GetStaticMethodID(jclass cls, const std::string& name, const std::string& signature)
{
    JNIEnv* env = getJNIEnv();
    jmethodID id = env->GetStaticMethodID(cls, name.c_str(), signature.c_str());
    if (env->ExceptionCheck() || !id)
        throw MemberNotFound("StaticMethod", name, signature);
    return id;
}

jstring NewStringUTF(const std::string& text)
{
    JNIEnv* env = getJNIEnv();
    jstring str = env->NewStringUTF(text.c_str());
    if (env->ExceptionCheck() || !str)
        throw OutOfMemory("NewStringUTF");
    return str;
}

void GetStringUTFRegion(jstring str, int start, int length, char* buffer)
{
    JNIEnv* env = getJNIEnv();
    env->GetStringUTFRegion(str, start, length, buffer);
    if (env->ExceptionCheck())
        throw IndexOutOfBounds("GetStringUTFRegion", start, static_cast<long long>(start) + length);
}

template void CallStaticMethod<void, unsigned char>(jclass, jmethodID, unsigned char);

} // namespace jni

namespace detail {

void throwIfJavaException()
{
    if (jni::getJNIEnv()->ExceptionCheck())
        throw JavaException(lang::Format("Java method threw an exception"));
}

} // namespace detail

} // namespace java
