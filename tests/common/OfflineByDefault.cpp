// The script hosts of this binary play offline: without a cloud server URL they build
// no cloud objects. The online tests give them the fake cloud's URL and take it back.
#include "cloud/Cloud.h"

namespace {

const bool offline = [] {
    cirrel::Cloud::setServerUrl("");
    return true;
}();

} // namespace
