#pragma once

#include "io/InputStream.h"

#include <string>

namespace io {

// A regular file under the app-data folder, read as a plain file; anything else
// there (a FIFO, a device, a folder) fails to open. Never looks at the temporary
// file of a replacement in progress.
class AppDataInputStream : public InputStream
{
public:
    explicit AppDataInputStream(const std::string& name);
    ~AppDataInputStream() override;

    int read(void* buffer, int size) override;
    int skip(int count) override;
    bool seek(int offset, SeekMode mode) override;
    int available() const override;
    // The full joined path.
    std::string toString() const override;

    // The app-data folder.
    static std::string path();
    // name, one leading '/' removed, joined below the app-data folder and normalised.
    static std::string appDataFilePath(const std::string& name);

private:
    class Impl;
    lang::Ptr<Impl> m_impl;
};

} // namespace io
