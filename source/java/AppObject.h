#pragma once

#include "java/LocalRef.h"
#include "java/SharedGlobalRef.h"

namespace java {

// The Java application object, stored by the start-up entry point; the class
// loader lookups go through it from any thread, each with a local reference of its
// own. Empty until then.
extern SharedGlobalRef s_appObject;

namespace util {

// A new local reference from App.getInstance().
LocalRef getAppInstance();

} // namespace util

} // namespace java
