/*
 * Turns values into the text that requests and login pages need: URL query parts, script literals,
 * decimal numbers, a language and a time-zone offset. The functions keep nothing between calls, so
 * their order does not matter; the offset, and the language when none is given, are asked from the
 * platform at each call. Letters and digits are tested by explicit ASCII ranges, so the C locale
 * has no influence on the result.
 */
#include "cloud/Utils.h"

#include "cloud/Clock.h"
#include "lang/Ptr.h"
#include "pf/Locale.h"

#include <charconv>
#include <ctime>

namespace cirrel {

namespace {

bool unreserved(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
           c == '.' || c == '~';
}

template <class T>
std::string decimal(T value)
{
    // The longest results, 18446744073709551615 and -9223372036854775808, take 20 characters, so
    // to_chars has room for each 64-bit value and its error code needs no test.
    char buffer[24];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    return std::string(buffer, end);
}

} // namespace

std::string Utils::URLEncode(const std::string& text)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char ch : text) {
        // Where char is signed, a byte above 127 would be negative and c >> 4 would index before
        // digits. As unsigned, 0xC3 splits into 12 and 3 and gives %C3.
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
    // Called in a chain from an empty text, the pairs (a, 1) and (b, x y) give a=1 and then
    // a=1&b=x%20y.
    if (!text.empty())
        text += '&';
    text += URLEncode(pair.first);
    text += '=';
    text += URLEncode(pair.second);
    return text;
}

std::string Utils::boolean_to_string(bool value)
{
    return value ? "true" : "false";
}

std::string Utils::getPreferredLanguage(const std::string& language)
{
    if (!language.empty())
        return language;
    lang::Ptr<pf::Locale> locale(new pf::Locale);
    const std::vector<std::string> languages = locale->getPreferedLanguages();
    return languages.empty() ? "en_EN" : languages.front();
}

std::string Utils::uint64_to_string(uint64_t value)
{
    return decimal(value);
}

std::string Utils::int64_to_string(int64_t value)
{
    return decimal(value);
}

bool Utils::isIdentifier(const std::string& name)
{
    if (name.empty() || (name[0] >= '0' && name[0] <= '9'))
        return false;
    for (const char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'))
            return false;
    return true;
}

std::string Utils::javaScriptQuoted(const std::string& text)
{
    std::string out;
    out.reserve(text.size() + 2);
    out += '\'';
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\'':
            out += "\\'";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            // U+2028 and U+2029 end a line inside a string literal too.
            if (c == '\xe2' && i + 2 < text.size() && text[i + 1] == '\x80' &&
                (text[i + 2] == '\xa8' || text[i + 2] == '\xa9')) {
                out += text[i + 2] == '\xa8' ? "\\u2028" : "\\u2029";
                // With the loop's own ++i this passes all three bytes of the sequence.
                i += 2;
            } else {
                out += c;
            }
        }
    }
    out += '\'';
    return out;
}

std::string Utils::getOffsetFromUTC()
{
    const time_t now = Clock::seconds();
    // The zone may have changed since the last conversion; localtime_r alone does not look.
    tzset();
    tm local{};
    if (!localtime_r(&now, &local))
        return "0";
    long offset = local.tm_gmtoff;
    // tm_gmtoff already contains the summer hour: 7200 in a Central European July becomes 3600,
    // the same as in January.
    if (local.tm_isdst > 0)
        offset -= 3600;
    return decimal(offset);
}

} // namespace cirrel
