#pragma once

#include <cstdio>
#include <string>

#include <unistd.h>

// Sends everything written to a standard stream (through stdio or its file
// descriptor) to a temporary file while it lives.
class StreamCapture
{
public:
    explicit StreamCapture(FILE* stream) : m_stream(stream), m_fd(fileno(stream)), m_file(std::tmpfile())
    {
        std::fflush(m_stream);
        m_saved = dup(m_fd);
        dup2(fileno(m_file), m_fd);
    }
    ~StreamCapture()
    {
        std::fflush(m_stream);
        dup2(m_saved, m_fd);
        close(m_saved);
        std::fclose(m_file);
    }
    StreamCapture(const StreamCapture&) = delete;
    StreamCapture& operator=(const StreamCapture&) = delete;

    // All captured so far.
    std::string text()
    {
        std::fflush(m_stream);
        std::string out;
        char buf[4096];
        off_t at = 0;
        for (ssize_t n; (n = pread(fileno(m_file), buf, sizeof buf, at)) > 0; at += n)
            out.append(buf, static_cast<size_t>(n));
        return out;
    }

private:
    FILE* m_stream;
    int m_fd;
    FILE* m_file;
    int m_saved;
};
