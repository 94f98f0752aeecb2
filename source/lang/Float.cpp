/*
 * Scans text at long double precision and narrows to float last; a scan error is either stored in
 * error or thrown.
 */
#include "lang/Float.h"

#include "lang/FormatException.h"
#include "lang/string.h"

namespace lang {

float Float::parse(const char* text, const char** end, int* error)
{
    int code = 0;
    const long double value = string::scanDouble(text, end, &code);
    if (error)
        *error = code;
    else if (code != 0)
        throw FormatException(Format("Double::parse({0}) failed", text));
    return static_cast<float>(value);
}

} // namespace lang
