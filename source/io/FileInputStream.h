#pragma once

#include "io/InputStream.h"

#include <cstdio>
#include <string>

namespace io {

// Plain file read through the C library's buffered input.
class FileInputStream : public InputStream
{
public:
    explicit FileInputStream(const std::string& path);
    ~FileInputStream() override;

    int read(void* buffer, int size) override;
    // Moves on by count even past the end; returns count.
    int skip(int count) override;
    bool seek(int offset, SeekMode mode) override;
    int available() const override;
    // The normalised path.
    std::string toString() const override;

    // The current working folder, normalised.
    static std::string path();

private:
    friend class AppDataInputStream;
    // Reads file, already open on path (normalised), and closes it.
    FileInputStream(FILE* file, const std::string& path);

    class Impl;
    lang::Ptr<Impl> m_impl;
};

} // namespace io
