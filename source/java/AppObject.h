#pragma once

#include "java/GlobalRef.h"
#include "java/LocalRef.h"

namespace java {

// The Java application object, stored by the start-up entry point; the class
// loader lookups go through it. Empty until then.
extern GlobalRef s_appObject;

namespace util {

// A new local reference from App.getInstance().
LocalRef getAppInstance();

} // namespace util

} // namespace java
