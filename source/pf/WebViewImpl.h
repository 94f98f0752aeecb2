#pragma once

#include "java/GlobalRef.h"
#include "lang/Object.h"

#include <jni.h>

#include <atomic>
#include <memory>
#include <string>

namespace pf {

class WebViewListener;

// The engine's side of one Java WebViewWrapper. Java keeps this object's address as
// the view's native handle and passes it back in every callback.
class WebViewImpl : public lang::Object
{
public:
    // Throws java::ClassNotFound, java::MemberNotFound or java::JavaException.
    WebViewImpl(int x, int y, int width, int height, bool flag);
    // Destroys the Java view; Java makes no callback with this handle afterwards.
    ~WebViewImpl() override;

    WebViewImpl(const WebViewImpl&) = delete;
    WebViewImpl& operator=(const WebViewImpl&) = delete;

    void loadUrl(const std::string& url);
    void reload();
    void show();
    void hide();
    void setPosition(int x, int y);
    void setSize(int width, int height);
    std::unique_ptr<std::string> executeJavaScript(const std::string& script);
    void asyncExecuteJavaScript(const std::string& script);

    // Written on the engine's side, read by the callbacks on Java threads.
    void setListener(WebViewListener* listener) noexcept { m_listener.store(listener); }
    WebViewListener* getListener() const noexcept { return m_listener.load(); }

private:
    void callWithText(jmethodID method, const std::string& text);

    java::GlobalRef m_object;
    std::atomic<WebViewListener*> m_listener{nullptr};
    java::GlobalRef m_classRef;
    jclass m_class = nullptr;
    jmethodID m_constructor = nullptr;
    jmethodID m_destroy = nullptr;
    jmethodID m_loadUrl = nullptr;
    jmethodID m_reload = nullptr;
    jmethodID m_show = nullptr;
    jmethodID m_hide = nullptr;
    jmethodID m_setPosition = nullptr;
    jmethodID m_setSize = nullptr;
    jmethodID m_executeJavaScript = nullptr;
    jmethodID m_asyncExecuteJavaScript = nullptr;
};

} // namespace pf

// The page events; each runs on the Java thread that delivers it and never lets an
// exception reach Java.
extern "C" JNIEXPORT void JNICALL Java_com_zelvor_morvane_WebViewWrapper_urlLoadedCallback(JNIEnv* env, jobject obj,
                                                                                         jlong handle, jboolean ok,
                                                                                         jstring url);
extern "C" JNIEXPORT jint JNICALL Java_com_zelvor_morvane_WebViewWrapper_linkClickedCallback(JNIEnv* env, jobject obj,
                                                                                           jlong handle, jstring url);
extern "C" JNIEXPORT void JNICALL Java_com_zelvor_morvane_WebViewWrapper_callNativeFunction(JNIEnv* env, jobject obj,
                                                                                          jlong handle, jstring text);
