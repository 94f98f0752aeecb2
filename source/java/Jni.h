#pragma once

#include "java/IndexOutOfBounds.h"
#include "java/JavaException.h"
#include "java/LocalRef.h"

#include <jni.h>

#include <array>
#include <string>
#include <string_view>
#include <type_traits>

namespace java {

namespace jni {

// Stores the VM that every later call goes through.
void setJavaVirtualMachine(JavaVM* vm);
JavaVM* getJavaVirtualMachine();

// The calling thread's environment. A thread not attached yet is attached and
// detached again when it ends; threads attached by someone else stay as they are.
// Throws lang::Exception when no environment can be had.
JNIEnv* getJNIEnv();

// A new local reference to the class named in slash form, from the plain lookup
// or else the application's class loader; ClassNotFound when neither has it.
jclass FindClass(const std::string& path);
// The class from the application object's class loader, or null (no exception).
jclass classLoader_findClass(const std::string& path);
bool classLoader_isClassAvailable(const std::string& path);

jmethodID GetMethodID(jclass cls, const std::string& name, const std::string& signature);
jmethodID GetStaticMethodID(jclass cls, const std::string& name, const std::string& signature);

// A new Java string of the engine's UTF-8 text; each ill-formed sequence becomes
// U+FFFD. OutOfMemory when none is made.
jstring NewStringUTF(const std::string& text);
// The UTF-8 text of a Java string; an unpaired surrogate becomes U+FFFD. "" for null.
std::string GetStringUTF8(jstring str);

} // namespace jni

namespace detail {

// The conversions under NewStringUTF and GetStringUTF8.
std::u16string toUTF16(std::string_view utf8);
std::string toUTF8(std::u16string_view utf16);

template <class T>
struct ArrayRegion;

#define CX_JAVA_ARRAY_REGION(T, ARRAY, NAME)                                                  \
    template <>                                                                               \
    struct ArrayRegion<T>                                                                     \
    {                                                                                         \
        static void get(JNIEnv* env, jarray array, jsize start, jsize length, T* buffer)     \
        {                                                                                     \
            env->Get##NAME##ArrayRegion(static_cast<ARRAY>(array), start, length, buffer);   \
        }                                                                                     \
    };

CX_JAVA_ARRAY_REGION(jboolean, jbooleanArray, Boolean)
CX_JAVA_ARRAY_REGION(jbyte, jbyteArray, Byte)
CX_JAVA_ARRAY_REGION(jchar, jcharArray, Char)
CX_JAVA_ARRAY_REGION(jshort, jshortArray, Short)
CX_JAVA_ARRAY_REGION(jint, jintArray, Int)
CX_JAVA_ARRAY_REGION(jlong, jlongArray, Long)
CX_JAVA_ARRAY_REGION(jfloat, jfloatArray, Float)
CX_JAVA_ARRAY_REGION(jdouble, jdoubleArray, Double)
#undef CX_JAVA_ARRAY_REGION

// Arguments travel as jvalue; a bool becomes a Java boolean.
inline jvalue toValue(bool v) { jvalue j; j.z = v ? JNI_TRUE : JNI_FALSE; return j; }
inline jvalue toValue(jboolean v) { jvalue j; j.z = v; return j; }
inline jvalue toValue(jbyte v) { jvalue j; j.b = v; return j; }
inline jvalue toValue(jchar v) { jvalue j; j.c = v; return j; }
inline jvalue toValue(jshort v) { jvalue j; j.s = v; return j; }
inline jvalue toValue(jint v) { jvalue j; j.i = v; return j; }
inline jvalue toValue(jlong v) { jvalue j; j.j = v; return j; }
inline jvalue toValue(jfloat v) { jvalue j; j.f = v; return j; }
inline jvalue toValue(jdouble v) { jvalue j; j.d = v; return j; }
inline jvalue toValue(jobject v) { jvalue j; j.l = v; return j; }

template <class R>
inline constexpr bool isObject = std::is_pointer_v<R> && std::is_convertible_v<R, jobject>;

// The JNI call that fits R, with no exception check; object results are raw
// local references of type R.
template <class R, class... A>
R CallMethod(jobject obj, jmethodID method, A... args)
{
    JNIEnv* env = jni::getJNIEnv();
    const std::array<jvalue, sizeof...(A) + 1> v{toValue(args)..., jvalue{}};
    if constexpr (std::is_void_v<R>)
        env->CallVoidMethodA(obj, method, v.data());
    else if constexpr (std::is_same_v<R, bool>)
        return env->CallBooleanMethodA(obj, method, v.data()) != JNI_FALSE;
    else if constexpr (std::is_same_v<R, jboolean>)
        return env->CallBooleanMethodA(obj, method, v.data());
    else if constexpr (std::is_same_v<R, jint>)
        return env->CallIntMethodA(obj, method, v.data());
    else if constexpr (std::is_same_v<R, jlong>)
        return env->CallLongMethodA(obj, method, v.data());
    else if constexpr (std::is_same_v<R, jfloat>)
        return env->CallFloatMethodA(obj, method, v.data());
    else if constexpr (isObject<R>)
        return static_cast<R>(env->CallObjectMethodA(obj, method, v.data()));
    else
        static_assert(isObject<R>, "no JNI call returns this type");
}

template <class R, class... A>
R CallStaticMethod(jclass cls, jmethodID method, A... args)
{
    JNIEnv* env = jni::getJNIEnv();
    const std::array<jvalue, sizeof...(A) + 1> v{toValue(args)..., jvalue{}};
    if constexpr (std::is_void_v<R>)
        env->CallStaticVoidMethodA(cls, method, v.data());
    else if constexpr (std::is_same_v<R, bool>)
        return env->CallStaticBooleanMethodA(cls, method, v.data()) != JNI_FALSE;
    else if constexpr (std::is_same_v<R, jboolean>)
        return env->CallStaticBooleanMethodA(cls, method, v.data());
    else if constexpr (std::is_same_v<R, jint>)
        return env->CallStaticIntMethodA(cls, method, v.data());
    else if constexpr (std::is_same_v<R, jlong>)
        return env->CallStaticLongMethodA(cls, method, v.data());
    else if constexpr (std::is_same_v<R, jfloat>)
        return env->CallStaticFloatMethodA(cls, method, v.data());
    else if constexpr (isObject<R>)
        return static_cast<R>(env->CallStaticObjectMethodA(cls, method, v.data()));
    else
        static_assert(isObject<R>, "no JNI call returns this type");
}

// Object results are handed over as LocalRef.
template <class R>
using CallResult = std::conditional_t<isObject<R>, LocalRef, R>;

void throwIfJavaException();

} // namespace detail

namespace jni {

// Copies elements [start, start + length) of a Java array of T.
template <class T>
void GetArrayRegion(jarray array, int start, int length, T* buffer)
{
    JNIEnv* env = getJNIEnv();
    detail::ArrayRegion<T>::get(env, array, start, length, buffer);
    if (env->ExceptionCheck())
        throw IndexOutOfBounds("GetArrayRegion", start, static_cast<long long>(start) + length);
}

// The call family: a Java exception left by the call throws JavaException.
template <class R, class... A>
detail::CallResult<R> CallMethod(jobject obj, jmethodID method, A... args)
{
    if constexpr (std::is_void_v<R>) {
        detail::CallMethod<R>(obj, method, args...);
        detail::throwIfJavaException();
    } else if constexpr (detail::isObject<R>) {
        LocalRef result(detail::CallMethod<R>(obj, method, args...));
        detail::throwIfJavaException();
        return result;
    } else {
        R result = detail::CallMethod<R>(obj, method, args...);
        detail::throwIfJavaException();
        return result;
    }
}

template <class R, class... A>
detail::CallResult<R> CallStaticMethod(jclass cls, jmethodID method, A... args)
{
    if constexpr (std::is_void_v<R>) {
        detail::CallStaticMethod<R>(cls, method, args...);
        detail::throwIfJavaException();
    } else if constexpr (detail::isObject<R>) {
        LocalRef result(detail::CallStaticMethod<R>(cls, method, args...));
        detail::throwIfJavaException();
        return result;
    } else {
        R result = detail::CallStaticMethod<R>(cls, method, args...);
        detail::throwIfJavaException();
        return result;
    }
}

extern template void CallStaticMethod<void, unsigned char>(jclass, jmethodID, unsigned char);

} // namespace jni

} // namespace java
