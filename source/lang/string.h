#pragma once

#include <cstdarg>
#include <cstddef>
#include <string>
#include <vector>

namespace lang {

// UTF-16 code units, and code points one per unit.
using u16string = std::u16string;
using u32string = std::u32string;

namespace string {

// Number text exactly as printf's "%d", "%ld", ..., "%f", "%Lf" in the "C" locale,
// however long: floating-point values always have six decimals, never an exponent.
std::string to_string(int value);
std::string to_string(long value);
std::string to_string(long long value);
std::string to_string(unsigned int value);
std::string to_string(unsigned long value);
std::string to_string(unsigned long long value);
std::string to_string(float value);
std::string to_string(double value);
std::string to_string(long double value);

// ASCII letters only; bytes of 0x80 and above stay as they are.
std::string tolower(const std::string& s);
std::string toupper(const std::string& s);

// Strips space, line feed, tab and carriage return from both ends.
std::string trim(const std::string& s);

// Always at least one piece; empty pieces are kept. An empty separator never matches.
std::vector<std::string> split(const std::string& s, const std::string& separator);

// Conversions skip undecodable input and drop unencodable code points; they never throw.
std::string toUTF8string(const u16string& s);
std::string toUTF8string(const u32string& s);
std::string toUTF8string(const std::wstring& s);
u16string toUTF16string(const std::string& s);
u16string toUTF16string(const u32string& s);
u16string toUTF16string(const std::wstring& s);
u32string toUTF32string(const std::string& s);
u32string toUTF32string(const u16string& s);
u32string toUTF32string(const std::wstring& s);
std::wstring towstring(const std::string& s);
std::wstring towstring(const u16string& s);
std::wstring towstring(const u32string& s);

// Decimal number scanner. end (if given) receives where scanning stopped: the last
// character of the number when it runs to the end of the text, else the one after it.
// error (if given) receives 0, 738 for a '.' with no digit on either side, or 763 for
// an exponent letter without digits. Other malformed text gives 0 with error 0.
long double scanDouble(const char* text, const char** end, int* error);

// Copies the next white-space delimited word into buffer, cut to bufferSize - 1 bytes
// and terminated; returns the bytes copied. end receives the position after the word.
int scanString(const char* text, char* buffer, int bufferSize, const char** end);

} // namespace string

// The C library's bounded formatted print, always in the "C" locale.
int vsnprintf(char* buffer, size_t size, const char* format, va_list args) __attribute__((format(printf, 3, 0)));
int snprintf(char* buffer, size_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));

// Formats into out, replacing its contents; a pre-sized out is formatted in one pass.
// Returns the text's length, or a negative value (and an empty out) on failure.
int vstrprintf(std::string& out, const char* format, va_list args) __attribute__((format(printf, 2, 0)));
int strprintf(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
std::string strprintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

} // namespace lang
