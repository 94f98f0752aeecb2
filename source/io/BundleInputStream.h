#pragma once

#include "io/InputStream.h"

#include <string>

namespace io {

// An asset of the application package, read whole through the app's Java side
// (FileReader.readFile) and served from memory.
class BundleInputStream : public InputStream
{
public:
    // Only one way of reading exists; the hint is not looked at.
    enum ReadModeHint
    {
        READ_MODE_WHOLE = 0,
    };

    // Throws io::IOException "Failed to open {0}" for a missing asset, and the
    // java:: exceptions when the Java side fails.
    explicit BundleInputStream(const std::string& path, ReadModeHint hint = READ_MODE_WHOLE);
    ~BundleInputStream() override;

    int read(void* buffer, int size) override;
    int skip(int count) override;
    bool seek(int offset, SeekMode mode) override;
    int available() const override;
    // The normalised asset path, without a leading '/'.
    std::string toString() const override;

    // The bundle root folder. Assets are not looked up under it.
    static std::string path();

private:
    class Impl;
    lang::Ptr<Impl> m_impl;
};

} // namespace io
