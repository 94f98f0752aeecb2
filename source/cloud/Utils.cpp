#include "cloud/Utils.h"

namespace cirrel {

namespace {

bool unreserved(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
           c == '.' || c == '~';
}

} // namespace

std::string Utils::URLEncode(const std::string& text)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char ch : text) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (unreserved(c)) {
            out += ch;
        } else {
            out += '%';
            out += digits[c >> 4];
            out += digits[c & 15];
        }
    }
    return out;
}

std::string Utils::urlEncodePairs(std::string text, std::pair<std::string, std::string> pair)
{
    if (!text.empty())
        text += '&';
    text += URLEncode(pair.first);
    text += '=';
    text += URLEncode(pair.second);
    return text;
}

} // namespace cirrel
