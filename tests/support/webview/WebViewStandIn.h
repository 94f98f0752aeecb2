#pragma once

#include "java/LocalRef.h"

#include <string>
#include <vector>

// The Java stand-in of the platform web view (com/zelvor/morvane/WebViewWrapper).
namespace testwebview {

// Binds the engine's natives to the stand-in (once per binary) and empties its
// journals and settings; tests call it before and after they run.
void reset();

// The stand-in's journal since the last take ("method(args)" per line) and the
// other services' journal (the launcher's calls among it).
std::string takeCalls();
std::string takeServiceCalls();
// The same, one entry a line.
std::vector<std::string> takeCallLines();
std::vector<std::string> takeServiceCallLines();
// From now on the stand-in's method throws, or stops throwing.
void setFailing(const char* method, bool fail);
// What executeJavaScript answers from now on; null answers nothing.
void setJavaScriptAnswer(const char* answer);

// The Java view constructed last (null when none was), and its page events, each
// fired from a Java thread of its own; they return once the engine's native has
// returned. fireLinkClicked gives -2 when the view was destroyed.
java::LocalRef latestWrapper();
void firePageLoaded(const java::LocalRef& wrapper, bool ok, const char* url);
int fireLinkClicked(const java::LocalRef& wrapper, const char* url);
void fireCallNative(const java::LocalRef& wrapper, const char* text);

} // namespace testwebview
