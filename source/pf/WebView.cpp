/*
 * Passes web view calls on to the implementation object that talks to Java. Loading and reloading
 * first advance an atomic serial, so an event that comes in while Java is starting the new load
 * already reads the new number. A listener is held as a raw pointer and gets its link back to the
 * view here.
 */
#include "pf/WebView.h"

#include "pf/WebViewImpl.h"
#include "pf/WebViewListener.h"

#include <utility>

namespace pf {

WebView::WebView(int x, int y, int width, int height, bool flag)
    : m_impl(new WebViewImpl(x, y, width, height, flag))
{
}

WebView::~WebView() = default;

void WebView::loadUrl(const std::string& url)
{
    m_loadSerial.fetch_add(1, std::memory_order_acq_rel);
    m_impl->loadUrl(url);
}

void WebView::loadLocalUrl(const std::string&) {}

void WebView::reload()
{
    m_loadSerial.fetch_add(1, std::memory_order_acq_rel);
    m_impl->reload();
}

void WebView::show()
{
    m_impl->show();
}

void WebView::hide()
{
    m_impl->hide();
}

void WebView::setPosition(int x, int y)
{
    m_impl->setPosition(x, y);
}

void WebView::setSize(int width, int height)
{
    m_impl->setSize(width, height);
}

std::unique_ptr<std::string> WebView::executeJavaScript(std::string script)
{
    return m_impl->executeJavaScript(script);
}

void WebView::asyncExecuteJavaScript(std::string script)
{
    m_impl->asyncExecuteJavaScript(script);
}

void WebView::setListener(WebViewListener* listener)
{
    if (!listener)
        return;
    // Set before the listener is handed on, because the Java callbacks skip a listener whose view
    // is still null.
    listener->m_webView = this;
    m_impl->setListener(listener);
}

WebViewListener* WebView::getListener() const
{
    return m_impl->getListener();
}

} // namespace pf
