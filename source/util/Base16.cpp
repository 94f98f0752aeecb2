/*
 * Defines the shared hexadecimal codec: one byte becomes two characters.
 */
#include "util/Base16.h"

namespace util {

constinit const BaseN<1, 2> Base16::sm_impl("0123456789ABCDEF");

} // namespace util
