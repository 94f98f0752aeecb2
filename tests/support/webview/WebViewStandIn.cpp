#include "support/webview/WebViewStandIn.h"

#include "java/ClassRef.h"
#include "java/Jni.h"
#include "java/StringRef.h"
#include "pf/WebViewImpl.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

namespace testwebview {

namespace {

const char* const kWrapper = "com/zelvor/morvane/WebViewWrapper";

// The signature must match the Java declaration exactly, and R must fit its return type; the
// compiler checks neither. Arguments are passed as they are, so objects go in as raw references
// whose owners must live until the call returns.
template <class R, class... A>
java::detail::CallResult<R> callStatic(const char* cls, const char* name, const char* signature, A... args)
{
    java::ClassRef<java::LocalRef> c{std::string(cls)};
    return java::jni::CallStaticMethod<R>(c.get(), java::jni::GetStaticMethodID(c.get(), name, signature), args...);
}

template <class R, class... A>
java::detail::CallResult<R> callOn(const java::LocalRef& object, const char* name, const char* signature, A... args)
{
    // The method is looked up in the wrapper class and not in the object's own, so object must be
    // an instance of that class.
    java::ClassRef<java::LocalRef> c{std::string(kWrapper)};
    return java::jni::CallMethod<R>(object.get(), java::jni::GetMethodID(c.get(), name, signature), args...);
}

java::LocalRef text(const char* s)
{
    // A null pointer becomes a null reference, which Java receives as null; an empty text becomes
    // an empty Java string.
    return java::LocalRef(s ? java::jni::NewStringUTF(s) : nullptr);
}

std::string takeFrom(const char* cls)
{
    java::StringRef<java::LocalRef> calls(callStatic<jstring>(cls, "takeCalls", "()Ljava/lang/String;"));
    // Copies the characters out before the StringRef that holds them goes away.
    return std::string(calls.c_str(), calls.size());
}

// A final newline adds no empty entry, but an empty line in the middle is kept: "a\n\nb\n" gives
// "a", "" and "b". Empty input gives an empty vector.
std::vector<std::string> lines(const std::string& all)
{
    std::vector<std::string> out;
    size_t start = 0;
    while (start < all.size()) {
        size_t end = all.find('\n', start);
        // The last line may lack its newline; it then runs to the end of the text.
        if (end == std::string::npos)
            end = all.size();
        out.push_back(all.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

// The test binary is no library the VM loads, so the exports are bound by hand;
// a name or signature that does not match the Java declaration fails here.
void bindNatives()
{
    // In the signatures J is a Java long and Z a boolean. The count passed to RegisterNatives must
    // equal the number of entries here.
    JNINativeMethod methods[] = {
        {const_cast<char*>("urlLoadedCallback"), const_cast<char*>("(JZLjava/lang/String;)V"),
         reinterpret_cast<void*>(&Java_com_zelvor_morvane_WebViewWrapper_urlLoadedCallback)},
        {const_cast<char*>("linkClickedCallback"), const_cast<char*>("(JLjava/lang/String;)I"),
         reinterpret_cast<void*>(&Java_com_zelvor_morvane_WebViewWrapper_linkClickedCallback)},
        {const_cast<char*>("callNativeFunction"), const_cast<char*>("(JLjava/lang/String;)V"),
         reinterpret_cast<void*>(&Java_com_zelvor_morvane_WebViewWrapper_callNativeFunction)},
    };
    JNIEnv* env = java::jni::getJNIEnv();
    java::ClassRef<java::LocalRef> cls{std::string(kWrapper)};
    const jint rc = env->RegisterNatives(cls.get(), methods, 3);
    // A failed registration leaves a Java exception pending. Describing it prints the reason and
    // clears it, so later JNI calls are not made with it pending.
    if (env->ExceptionCheck())
        env->ExceptionDescribe();
    // ASSERT_EQ leaves the function with a plain return, so this function has to return void.
    ASSERT_EQ(JNI_OK, rc);
}

} // namespace

std::string takeCalls()
{
    return takeFrom(kWrapper);
}

std::string takeServiceCalls()
{
    // Does not go through takeFrom(), because the method of this class is called take and not
    // takeCalls.
    java::StringRef<java::LocalRef> calls(
        callStatic<jstring>("com/zelvor/morvane/ServiceCalls", "take", "()Ljava/lang/String;"));
    return std::string(calls.c_str(), calls.size());
}

std::vector<std::string> takeCallLines()
{
    return lines(takeCalls());
}

std::vector<std::string> takeServiceCallLines()
{
    return lines(takeServiceCalls());
}

void setFailing(const char* method, bool fail)
{
    // The named reference keeps the Java string alive until the call below has returned.
    java::LocalRef name = text(method);
    callStatic<void>(kWrapper, "setFailing", "(Ljava/lang/String;Z)V", name.get(), fail);
}

void setJavaScriptAnswer(const char* answer)
{
    java::LocalRef value = text(answer);
    callStatic<void>(kWrapper, "setJavaScriptAnswer", "(Ljava/lang/String;)V", value.get());
}

java::LocalRef latestWrapper()
{
    return callStatic<jobject>(kWrapper, "latest", "()Lcom/zelvor/morvane/WebViewWrapper;");
}

void firePageLoaded(const java::LocalRef& wrapper, bool ok, const char* url)
{
    java::LocalRef u = text(url);
    callOn<void>(wrapper, "firePageLoaded", "(ZLjava/lang/String;)V", ok, u.get());
}

int fireLinkClicked(const java::LocalRef& wrapper, const char* url)
{
    java::LocalRef u = text(url);
    return callOn<jint>(wrapper, "fireLinkClicked", "(Ljava/lang/String;)I", u.get());
}

void fireCallNative(const java::LocalRef& wrapper, const char* call)
{
    java::LocalRef t = text(call);
    callOn<void>(wrapper, "fireCallNative", "(Ljava/lang/String;)V", t.get());
}

void reset()
{
    static std::once_flag bound;
    // Registers the natives on the first call only; later calls just clear the Java side.
    std::call_once(bound, bindNatives);
    callStatic<void>(kWrapper, "reset", "()V");
    // The services' journal is kept by another Java class, so it is emptied separately by taking
    // it and dropping the result.
    takeServiceCalls();
}

} // namespace testwebview
