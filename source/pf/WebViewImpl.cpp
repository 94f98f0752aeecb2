/*
 * Connects one native object with one Java view in both directions. Outgoing calls use method IDs
 * looked up once in the constructor and a global reference to the Java object. Incoming events
 * arrive at the exported functions at the end, which turn the handle back into the native object,
 * fetch its listener and pass the event on with a copy of the text. The handle is the object's
 * plain address, so the object must stay alive until its destructor has told Java to destroy the
 * view.
 */
#include "pf/WebViewImpl.h"

#include "java/JavaException.h"
#include "java/Jni.h"
#include "java/LocalRef.h"
#include "java/StringRef.h"
#include "lang/log.h"
#include "pf/WebView.h"
#include "pf/WebViewListener.h"

#include <cstdint>
#include <exception>

namespace pf {

namespace {

const char* const kClassPath = "com/zelvor/morvane/WebViewWrapper";

void logFailure(const char* function, const char* what)
{
    lang::log::log("WebView", __FILE__, function, __LINE__, 1, "%s: %s", function, what);
}

} // namespace

WebViewImpl::WebViewImpl(int x, int y, int width, int height, bool flag)
{
    // The global reference keeps the class loaded, and method IDs are valid only while it is.
    // m_class is the same reference in typed form, not a second one, so it must not be used after
    // m_classRef is gone.
    m_classRef = java::GlobalRef(java::LocalRef(java::jni::FindClass(kClassPath)));
    m_class = static_cast<jclass>(m_classRef.get());
    // The signature must match the arguments of NewObject below in order and type: four ints, a
    // boolean, then the long that carries the handle.
    m_constructor = java::jni::GetMethodID(m_class, "<init>", "(IIIIZJ)V");
    m_destroy = java::jni::GetMethodID(m_class, "destroy", "()V");
    m_loadUrl = java::jni::GetMethodID(m_class, "loadUrl", "(Ljava/lang/String;)V");
    m_reload = java::jni::GetMethodID(m_class, "reload", "()V");
    m_show = java::jni::GetMethodID(m_class, "show", "()V");
    m_hide = java::jni::GetMethodID(m_class, "hide", "()V");
    m_setPosition = java::jni::GetMethodID(m_class, "setPosition", "(II)V");
    m_setSize = java::jni::GetMethodID(m_class, "setSize", "(II)V");
    m_executeJavaScript = java::jni::GetMethodID(m_class, "executeJavaScript", "(Ljava/lang/String;)Ljava/lang/String;");
    m_asyncExecuteJavaScript = java::jni::GetMethodID(m_class, "asyncExecuteJavaScript", "(Ljava/lang/String;)V");

    JNIEnv* env = java::jni::getJNIEnv();
    // Going through intptr_t lets a pointer of 32 or 64 bits fit the 64-bit jlong; toImpl reverses
    // the same steps. Java holds this handle before the constructor has finished, but m_listener
    // is still null then, so an event that early reaches no listener.
    const jlong handle = static_cast<jlong>(reinterpret_cast<intptr_t>(this));
    java::LocalRef object(env->NewObject(m_class, m_constructor, static_cast<jint>(x), static_cast<jint>(y),
                                         static_cast<jint>(width), static_cast<jint>(height),
                                         flag ? JNI_TRUE : JNI_FALSE, handle));
    // NewObject gives null when the Java constructor threw or the object could not be made.
    // Throwing here means the destructor does not run, so destroy is not called for a view that
    // never existed.
    if (!object)
        throw java::JavaException(lang::Format("NewObject failed"));
    // A local reference is good only on this thread and until the native frame ends; the later
    // calls need one that lasts.
    m_object = java::GlobalRef(object);
}

WebViewImpl::~WebViewImpl()
{
    if (!m_object)
        return;
    // A destructor cannot report: a Java failure here is logged and cleared.
    try {
        java::jni::CallMethod<void>(m_object.get(), m_destroy);
    } catch (const std::exception& e) {
        logFailure("destroy", e.what());
    }
}

void WebViewImpl::loadUrl(const std::string& url)
{
    callWithText(m_loadUrl, url);
}

void WebViewImpl::reload()
{
    java::jni::CallMethod<void>(m_object.get(), m_reload);
}

void WebViewImpl::show()
{
    java::jni::CallMethod<void>(m_object.get(), m_show);
}

void WebViewImpl::hide()
{
    java::jni::CallMethod<void>(m_object.get(), m_hide);
}

void WebViewImpl::setPosition(int x, int y)
{
    java::jni::CallMethod<void>(m_object.get(), m_setPosition, static_cast<jint>(x), static_cast<jint>(y));
}

void WebViewImpl::setSize(int width, int height)
{
    java::jni::CallMethod<void>(m_object.get(), m_setSize, static_cast<jint>(width), static_cast<jint>(height));
}

std::unique_ptr<std::string> WebViewImpl::executeJavaScript(const std::string& script)
{
    java::StringRef<java::GlobalRef> text(script);
    java::LocalRef answer = java::jni::CallMethod<jstring>(m_object.get(), m_executeJavaScript, text.get());
    // Null tells the caller that the page gave no answer, which stays distinct from an answer that
    // is an empty string.
    if (!answer)
        return nullptr;
    java::StringRef<java::GlobalRef> result(answer);
    return std::make_unique<std::string>(result.c_str(), result.size());
}

void WebViewImpl::asyncExecuteJavaScript(const std::string& script)
{
    callWithText(m_asyncExecuteJavaScript, script);
}

// Serves the Java methods that take one string and return nothing. The Java string is held in a
// local variable, so it stays referenced until the call has returned.
void WebViewImpl::callWithText(jmethodID method, const std::string& text)
{
    java::StringRef<java::GlobalRef> str(text);
    java::jni::CallMethod<void>(m_object.get(), method, static_cast<jobject>(str.get()));
}

} // namespace pf

namespace {

// The UTF-8 text of a string that Java passed in; null reads as empty.
std::string copyText(jstring str)
{
    if (!str)
        return std::string();
    // StringRef is built from a LocalRef, so the argument is lent to one just for that
    // construction.
    java::LocalRef local(str);
    java::StringRef<java::GlobalRef> ref(local);
    // The argument's reference belongs to the VM's frame.
    local.release();
    return std::string(ref.c_str(), ref.size());
}

// Valid only for a handle made by the constructor whose object still exists; the callbacks test
// for zero before they come here.
pf::WebViewImpl* toImpl(jlong handle)
{
    return reinterpret_cast<pf::WebViewImpl*>(static_cast<intptr_t>(handle));
}

// No C++ exception may unwind into the VM.
template <class F>
void guardCallback(const char* name, F&& body)
{
    try {
        body();
    } catch (const std::exception& e) {
        lang::log::log("WebView", __FILE__, name, __LINE__, 1, "%s: %s", name, e.what());
    } catch (...) {
        lang::log::log("WebView", __FILE__, name, __LINE__, 1, "%s: unknown exception", name);
    }
}

} // namespace

// The exported name spells the Java package, class and method in the JNI naming scheme, so a
// rename on one side has to be made on the other too.
extern "C" JNIEXPORT void JNICALL Java_com_zelvor_morvane_WebViewWrapper_urlLoadedCallback(JNIEnv*, jobject,
                                                                                         jlong handle, jboolean ok,
                                                                                         jstring url)
{
    if (handle == 0)
        return;
    guardCallback("urlLoadedCallback", [&] {
        const std::string text = copyText(url);
        // The pointer is read once, so the test and the call use the same listener even if
        // setListener replaces it in between.
        pf::WebViewListener* listener = toImpl(handle)->getListener();
        if (listener && listener->getWebView())
            listener->onWebViewPageLoaded(ok != JNI_FALSE, text, *listener->getWebView());
    });
}

extern "C" JNIEXPORT jint JNICALL Java_com_zelvor_morvane_WebViewWrapper_linkClickedCallback(JNIEnv*, jobject,
                                                                                           jlong handle, jstring url)
{
    // -1 lies outside the verdicts 0 to 2, so a missing handle differs from the default answer
    // below.
    if (handle == 0)
        return -1;
    // Stays 1, load into this view, when there is no attached listener or when the body throws
    // before the assignment. A listener that answers 2 makes the result 2.
    jint verdict = 1;
    guardCallback("linkClickedCallback", [&] {
        const std::string text = copyText(url);
        pf::WebViewListener* listener = toImpl(handle)->getListener();
        if (listener && listener->getWebView())
            verdict = listener->onWebViewLinkClicked(text, *listener->getWebView());
    });
    return verdict;
}

extern "C" JNIEXPORT void JNICALL Java_com_zelvor_morvane_WebViewWrapper_callNativeFunction(JNIEnv*, jobject,
                                                                                          jlong handle, jstring text)
{
    if (handle == 0)
        return;
    guardCallback("callNativeFunction", [&] {
        // The text is passed on as it came; judging what it asks for is left to the listener.
        const std::string call = copyText(text);
        pf::WebViewListener* listener = toImpl(handle)->getListener();
        if (listener && listener->getWebView())
            listener->onWebViewCallFromJavaScript(call, *listener->getWebView());
    });
}
