/*
 * Defines the shared codec that turns three bytes into four characters.
 */
#include "util/Base64.h"

namespace util {

constinit const BaseN<3, 4> Base64::sm_impl("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_");

} // namespace util
