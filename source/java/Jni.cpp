/*
 * Connects native threads to the Java VM and carries lookups, strings and errors across. A VM must
 * be stored first, since getJNIEnv throws without one and nearly everything here obtains its
 * environment there. Class lookup tries the VM's own search and then the loader of the shared
 * application object. Failed member lookups and calls throw with the Java exception still pending,
 * because the exception constructors read and clear it. Strings are converted by the detail
 * functions, which replace ill-formed input instead of failing.
 */
#include "java/Jni.h"

#include "java/AppObject.h"
#include "java/ClassNotFound.h"
#include "java/MemberNotFound.h"
#include "java/OutOfMemory.h"

#include "lang/Exception.h"
#include "lang/UTFConverter.h"

#include <pthread.h>

#include <atomic>

namespace java {

namespace {

std::atomic<JavaVM*> s_vm{nullptr};

// Set on the threads this layer attached: the VM to detach them from.
pthread_key_t s_attachedKey;
pthread_once_t s_attachedKeyOnce = PTHREAD_ONCE_INIT;
// Written inside pthread_once and read after it returns, so each thread sees the result without a
// lock.
int s_attachedKeyError = 0;

// Runs at thread end with the key's value, and pthreads skips it where that value is null, so a
// thread that never set the key is not detached.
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
    // Four slots fit the four add calls in classLoader_findClass; add does not check the count, so
    // a further call needs a larger array.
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
    // Read once, so that the query, the attachment and the later detachment all concern the same
    // VM even if another is stored meanwhile.
    JavaVM* vm = s_vm;
    if (!vm)
        throw lang::Exception();
    void* env = nullptr;
    const jint res = vm->GetEnv(&env, JNI_VERSION_1_6);
    if (res == JNI_OK)
        return static_cast<JNIEnv*>(env);
    // Only a detached thread is worth attaching; any other result, such as an unsupported JNI
    // version, throws.
    if (res != JNI_EDETACHED || vm->AttachCurrentThread(&env, nullptr) != JNI_OK)
        throw lang::Exception();
    pthread_once(&s_attachedKeyOnce, createAttachedKey);
    if (s_attachedKeyError != 0)
        throw lang::Exception();
    // Reached only after attaching here, as an already attached thread has returned above. The
    // stored VM is what detachThread receives.
    if (!pthread_getspecific(s_attachedKey) && pthread_setspecific(s_attachedKey, vm) != 0)
        throw lang::Exception();
    return static_cast<JNIEnv*>(env);
}

jclass FindClass(const std::string& path)
{
    JNIEnv* env = getJNIEnv();
    jclass cls = env->FindClass(path.c_str());
    // A failed lookup leaves an exception pending, which would bar the JNI calls of the fallback
    // and replace the path in ClassNotFound's message.
    if (env->ExceptionCheck())
        env->ExceptionClear();
    if (cls)
        return cls;
    // On a thread attached from native code the plain lookup uses the system loader, which may not
    // see the application's classes.
    cls = classLoader_findClass(path);
    if (cls)
        return cls;
    throw ClassNotFound(path);
}

jclass classLoader_findClass(const std::string& path)
{
    // Before start-up stores the application object there is no loader to ask. A
    // reference of this call's own: a new start-up may replace the object meanwhile.
    const LocalRef app = s_appObject.local();
    if (!app)
        return nullptr;
    JNIEnv* env = getJNIEnv();
    LocalRefs refs(env);
    // Each step goes on only while nothing failed; a Java exception on the way is cleared.
    auto ok = [env](const void* result) { return !env->ExceptionCheck() && result; };
    jclass cls = nullptr;
    jclass appClass = refs.add(env->GetObjectClass(app.get()));
    jmethodID getClassLoader = nullptr;
    jobject loader = nullptr;
    jstring name = nullptr;
    jclass loaderClass = nullptr;
    jmethodID findClass = nullptr;
    // Each link stores its result before ok tests it, and && stops at the first failure. If loader
    // is null, for instance, no string is made and findClass is never called.
    if (ok(appClass) && ok(getClassLoader = env->GetMethodID(appClass, "getClassLoader", "()Ljava/lang/ClassLoader;")) &&
        ok(loader = refs.add(env->CallObjectMethod(app.get(), getClassLoader))) &&
        ok(name = refs.add(env->NewStringUTF(path.c_str()))) &&
        ok(loaderClass = refs.add(env->FindClass("java/lang/ClassLoader"))) &&
        ok(findClass = env->GetMethodID(loaderClass, "findClass", "(Ljava/lang/String;)Ljava/lang/Class;"))) {
        // Not added to refs, because this reference is handed to the caller, who must delete it.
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
    // The class was wanted only as a yes or no; deleting its reference keeps repeated checks from
    // filling the local reference table.
    getJNIEnv()->DeleteLocalRef(cls);
    return true;
}

jmethodID GetMethodID(jclass cls, const std::string& name, const std::string& signature)
{
    JNIEnv* env = getJNIEnv();
    jmethodID id = env->GetMethodID(cls, name.c_str(), signature.c_str());
    // The Java exception is not cleared here: MemberNotFound's base constructor does that and
    // prefers its text to the name and signature.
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

// Java's own UTF-8 calls speak modified UTF-8 (surrogates as two 3-byte forms), so
// text crosses as UTF-16 units.
jstring NewStringUTF(const std::string& text)
{
    const std::u16string units = detail::toUTF16(text);
    JNIEnv* env = getJNIEnv();
    jstring str = env->NewString(reinterpret_cast<const jchar*>(units.data()), static_cast<jsize>(units.size()));
    if (env->ExceptionCheck() || !str)
        throw OutOfMemory("NewStringUTF");
    return str;
}

std::string GetStringUTF8(jstring str)
{
    if (!str)
        return std::string();
    JNIEnv* env = getJNIEnv();
    const jsize length = env->GetStringLength(str);
    std::u16string units(static_cast<size_t>(length), u'\0');
    // Copies into our own buffer, so there are no pinned characters to release if the check below
    // throws.
    env->GetStringRegion(str, 0, length, reinterpret_cast<jchar*>(units.data()));
    if (env->ExceptionCheck())
        throw IndexOutOfBounds("GetStringRegion", 0, length);
    return detail::toUTF8(units);
}

template void CallStaticMethod<void, unsigned char>(jclass, jmethodID, unsigned char);

} // namespace jni

namespace detail {

namespace {

using Byte = unsigned char;

constexpr int32_t REPLACEMENT = 0xFFFD;

// The length of the well-formed UTF-8 sequence at p, or 0 with skip set to the bytes
// of its longest ill-formed start (each such start is replaced once).
size_t wellFormed(const Byte* p, const Byte* end, size_t& skip)
{
    const Byte lead = p[0];
    size_t length;
    Byte low = 0x80, high = 0xBF;
    if (lead < 0x80)
        return 1;
    // C0 and C1 could only begin overlong forms and F5 upwards would exceed U+10FFFF, so they are
    // refused along with stray continuation bytes.
    if (lead >= 0xC2 && lead <= 0xDF)
        length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF)
        length = 3;
    else if (lead >= 0xF0 && lead <= 0xF4)
        length = 4;
    else {
        skip = 1;
        return 0;
    }
    // No overlong forms, no surrogates, nothing above U+10FFFF.
    if (lead == 0xE0)
        low = 0xA0;
    else if (lead == 0xED)
        high = 0x9F;
    else if (lead == 0xF0)
        low = 0x90;
    else if (lead == 0xF4)
        high = 0x8F;
    for (size_t i = 1; i < length; ++i) {
        // The end test comes first, so a cut-off sequence is not read past its end. For E2 82 41
        // the third byte fails, skip becomes 2, and the 41 is then read afresh as "A".
        if (p + i >= end || p[i] < (i == 1 ? low : 0x80) || p[i] > (i == 1 ? high : 0xBF)) {
            skip = i;
            return 0;
        }
    }
    return length;
}

} // namespace

std::u16string toUTF16(std::string_view utf8)
{
    static const lang::UTFConverter in(lang::UTFConverter::ENCODING_UTF8);
    static const lang::UTFConverter out(lang::UTFConverter::ENCODING_UTF16);
    std::u16string units;
    // Enough for any input: one to three bytes give one unit, and four bytes give two.
    units.reserve(utf8.size());
    const Byte* p = reinterpret_cast<const Byte*>(utf8.data());
    const Byte* const end = p + utf8.size();
    while (p < end) {
        int32_t codePoint = REPLACEMENT;
        size_t skip = 0;
        const size_t length = wellFormed(p, end, skip);
        int used = 0;
        if (length > 0 && in.decode(p, p + length, used, codePoint))
            p += length;
        else
            p += skip > 0 ? skip : 1;
        char16_t pair[2];
        int written = 0;
        out.encode(pair, pair + 2, written, codePoint);
        // The count is in bytes, hence the halving: a surrogate pair counts 4 and appends two
        // units.
        units.append(pair, static_cast<size_t>(written) / 2);
    }
    return units;
}

std::string toUTF8(std::u16string_view utf16)
{
    static const lang::UTFConverter in(lang::UTFConverter::ENCODING_UTF16);
    static const lang::UTFConverter out(lang::UTFConverter::ENCODING_UTF8);
    std::string text;
    text.reserve(utf16.size());
    for (size_t i = 0; i < utf16.size();) {
        const char16_t unit = utf16[i];
        int32_t codePoint = unit;
        size_t units = 1;
        // D83D DE00 is decoded as one code point, U+1F600, and both units are consumed. D83D
        // followed by 0041 becomes U+FFFD and consumes one unit, so the "A" survives.
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
            utf16[i + 1] <= 0xDFFF) {
            int used = 0;
            in.decode(utf16.data() + i, utf16.data() + i + 2, used, codePoint);
            units = 2;
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            codePoint = REPLACEMENT;
        }
        i += units;
        char bytes[4];
        int written = 0;
        out.encode(bytes, bytes + 4, written, codePoint);
        text.append(bytes, static_cast<size_t>(written));
    }
    return text;
}

void throwIfJavaException()
{
    // The text given is a fallback, used when the pending exception's toString yields nothing.
    if (jni::getJNIEnv()->ExceptionCheck())
        throw JavaException(lang::Format("Java method threw an exception"));
}

} // namespace detail

} // namespace java
