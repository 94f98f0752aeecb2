#pragma once

#include "io/ZipEntryInputStream.h"
#include "lang/Object.h"
#include "lang/Ptr.h"

#include <memory>
#include <string>
#include <vector>

namespace io {

class InputStream;
class ZipFile;

// A 7z or zip archive held in a stream: its file names, and each file extracted
// whole into memory. The archive stream is borrowed and must outlive this object.
class ZipFileInputStream : public lang::Object
{
public:
    enum FileFormat
    {
        FILE_FORMAT_7ZIP = 0,
        FILE_FORMAT_ZIP = 1, // any value but 0 means zip
    };

    // The stream must stand at the archive's first byte.
    // Throws lang::Exception when the archive cannot be opened.
    ZipFileInputStream(InputStream& stream, int format);
    ~ZipFileInputStream() override;

    int getEntryCount() const;
    const std::string& getEntryName(int index) const;
    // -1 when no name matches byte for byte.
    int getEntryIndex(const std::string& name) const;

    // Throws io::IOException naming the entry when it cannot be extracted intact.
    lang::Ptr<ZipEntryInputStream> getEntryStream(int index);
    lang::Ptr<ZipEntryInputStream> getEntryStream(const std::string& name);

private:
    InputStream& m_stream;
    std::unique_ptr<ZipFile> m_zip;
    std::vector<std::string> m_names;
};

} // namespace io
