/*
 * Passes launch requests to static methods of a Java class and tells an optional delegate how
 * message requests ended. Strings are converted to Java strings first and kept in locals, so their
 * references last until the call returns. Requests this platform lacks are answered without
 * calling Java.
 */
#include "pf/Launcher.h"

#include "pf/StaticCall.h"

#include "java/StringRef.h"

namespace pf {

namespace {

const char* const LAUNCHER_CLASS = "com/zelvor/morvane/Launcher";

using JString = java::StringRef<java::LocalRef>;

} // namespace

Launcher::Launcher() : m_impl(new LauncherImpl) {}

Launcher::~Launcher() = default;

bool Launcher::canOpenEmail()
{
    return detail::callStatic<bool>(LAUNCHER_CLASS, "canOpenEmail", "()Z");
}

bool Launcher::open(const std::string&)
{
    return false;
}

bool Launcher::openURL(const std::string& url)
{
    JString jurl(url);
    detail::callStatic<void>(LAUNCHER_CLASS, "openURL", "(Ljava/lang/String;)V", static_cast<jobject>(jurl.get()));
    // A failure leaves as an exception, not as false.
    return true;
}

bool Launcher::openProgram(const std::string&)
{
    return false;
}

bool Launcher::canOpenProgram(const std::string& program)
{
    JString jprogram(program);
    return detail::callStatic<bool>(LAUNCHER_CLASS, "canOpenProgram", "(Ljava/lang/String;)Z",
                                    static_cast<jobject>(jprogram.get()));
}

bool Launcher::openSMS(const std::string&, const std::string&, const std::string&, const std::string&)
{
    // The delegate is called before openSMS returns, so it must be ready for the result while the
    // caller is still inside this call.
    if (m_impl->delegate)
        m_impl->delegate->onLaunchResult(0);
    return false;
}

bool Launcher::openEmail(const std::string& first, const std::string& second, const std::string& third)
{
    // Assumes success; the catch below is the one place that changes it.
    int result = 3;
    try {
        // The conversions are inside the try as well, so a string that cannot be created is
        // reported as 0 like a failed call.
        JString a(first);
        JString b(second);
        JString c(third);
        detail::callStatic<void>(LAUNCHER_CLASS, "openEmail",
                                 "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)V",
                                 static_cast<jobject>(a.get()), static_cast<jobject>(b.get()),
                                 static_cast<jobject>(c.get()));
    } catch (...) {
        result = 0;
    }
    // Outside the try, so an exception thrown by the delegate cannot cause a second report.
    if (m_impl->delegate)
        m_impl->delegate->onLaunchResult(result);
    return true;
}

void Launcher::setDelegate(LauncherDelegate* delegate)
{
    m_impl->delegate = delegate;
}

} // namespace pf
