#pragma once

namespace lang {

class Float
{
public:
    // The largest finite and the smallest normal 32-bit float.
    static constexpr float MAX_VALUE = 3.40282347e38f;
    static constexpr float MIN_VALUE = 1.17549435e-38f;

    // Scans text as a decimal number (see lang::string::scanDouble). Without an error
    // out-parameter, a scan error throws lang::FormatException naming the text.
    static float parse(const char* text, const char** end = nullptr, int* error = nullptr);
};

} // namespace lang
