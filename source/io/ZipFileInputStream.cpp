/*
 * Presents a 7z or zip archive as a list of file names whose contents are extracted on request.
 * The constructor picks the back end, opens the archive and lists it once; later lookups use that
 * stored list. Nothing extracted is kept, so each request for an entry stream runs the back end
 * again.
 */
#include "io/ZipFileInputStream.h"

#include "io/IOException.h"
#include "io/InputStream.h"
#include "io/ZipFile.h"
#include "io/ZipFile7Zip.h"
#include "io/ZipFileInfoZip.h"
#include "lang/Exception.h"

namespace io {

ZipFileInputStream::ZipFileInputStream(InputStream& stream, int format) : m_stream(stream)
{
    if (format == FILE_FORMAT_7ZIP)
        m_zip = std::make_unique<ZipFile7Zip>();
    else
        m_zip = std::make_unique<ZipFileInfoZip>();
    const int result = m_zip->open(stream);
    if (result != 0)
        lang::throwError(lang::Exception(lang::Format("Error opening 7zip file. Error {0}", result)));
    // A listing that fails part-way keeps the names read so far.
    m_zip->readHeader(m_names);
}

ZipFileInputStream::~ZipFileInputStream() = default;

int ZipFileInputStream::getEntryCount() const
{
    return static_cast<int>(m_names.size());
}

const std::string& ZipFileInputStream::getEntryName(int index) const
{
    if (index < 0 || index >= getEntryCount())
        lang::throwError(lang::Exception(
            lang::Format("Entry index out of bounds! (index: {0}, size: {1})", index, getEntryCount())));
    return m_names[static_cast<size_t>(index)];
}

int ZipFileInputStream::getEntryIndex(const std::string& name) const
{
    // The first match wins, so a later entry with the same name can be reached only by its index.
    for (size_t i = 0; i < m_names.size(); ++i)
        if (m_names[i] == name)
            return static_cast<int>(i);
    return -1;
}

lang::Ptr<ZipEntryInputStream> ZipFileInputStream::getEntryStream(int index)
{
    // This also checks the range, so a bad index throws before the back end is asked.
    const std::string& name = getEntryName(index);
    std::vector<uint8_t> bytes;
    // The index can be passed on as it is, because the back ends number their files in the order
    // they append the names.
    const int result = m_zip->extract(index, bytes);
    // A damaged entry is an error, never an empty or zero-filled stream.
    if (result != 0)
        lang::throwError(IOException(
            lang::Format("Error extracting \"{0}\" from {1}. Error {2}", name, m_stream.toString(), result)));
    return lang::Ptr<ZipEntryInputStream>(new ZipEntryInputStream(name, bytes));
}

lang::Ptr<ZipEntryInputStream> ZipFileInputStream::getEntryStream(const std::string& name)
{
    const int index = getEntryIndex(name);
    if (index < 0)
        lang::throwError(lang::Exception(lang::Format("Entry \"{0}\" not found!", name)));
    return getEntryStream(index);
}

} // namespace io
