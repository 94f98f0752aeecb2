/*
 * Writes Android-style log lines to stderr: the print call formats its text and hands it to the
 * write call, which adds the priority and tag.
 */
#include "android/log.h"

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

namespace {

std::string prefix(int prio)
{
    static const char letters[] = "??VDIWEF";
    if (prio >= ANDROID_LOG_VERBOSE && prio <= ANDROID_LOG_FATAL)
        return std::string(1, letters[prio]) + "/";
    return std::to_string(prio) + "/";
}

} // namespace

extern "C" int __android_log_write(int prio, const char* tag, const char* text)
{
    std::string line = prefix(prio);
    line += tag ? tag : "";
    line += ": ";
    line += text ? text : "(null)";
    line += '\n';
    const size_t n = std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
    return n == line.size() ? static_cast<int>(n) : -1;
}

extern "C" int __android_log_print(int prio, const char* tag, const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    va_list copy;
    va_copy(copy, args);
    // This pass only measures; it uses up copy, so args is still unread for the second pass.
    const int n = std::vsnprintf(nullptr, 0, fmt, copy);
    va_end(copy);
    if (n < 0) {
        va_end(args);
        return -1;
    }
    std::vector<char> text(static_cast<size_t>(n) + 1);
    std::vsnprintf(text.data(), text.size(), fmt, args);
    va_end(args);
    return __android_log_write(prio, tag, text.data());
}
