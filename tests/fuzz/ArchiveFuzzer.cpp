// Opens arbitrary bytes as a zip (FUZZ_FORMAT_ZIP) or 7z (FUZZ_FORMAT_7Z) archive
// over a byte-array stream, lists every entry and extracts each.
#include "io/ByteArrayInputStream.h"
#include "io/ZipFileInputStream.h"
#include "lang/Exception.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

#if defined(FUZZ_FORMAT_ZIP)
constexpr int FORMAT = io::ZipFileInputStream::FILE_FORMAT_ZIP;
#else
constexpr int FORMAT = io::ZipFileInputStream::FILE_FORMAT_7ZIP;
#endif

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Inputs above 1 MiB (1 << 20 is 1048576 bytes) are skipped, which also keeps size within the
    // int that the stream takes.
    if (size > (size_t(1) << 20))
        return 0;
    io::ByteArrayInputStream in(data, int(size));
    try {
        io::ZipFileInputStream zip(in, FORMAT);
        const int count = zip.getEntryCount();
        // The cap of 256 bounds the work when an archive states a huge entry count.
        for (int i = 0; i < count && i < 256; ++i) {
            const std::string name = zip.getEntryName(i);
            // Duplicate names are allowed: if entries 0 and 1 are both "x", looking up entry 1 may
            // give 0, but looking up entry 0 must not give 1.
            if (zip.getEntryIndex(name) > i) {
                std::fprintf(stderr, "fuzz fault: entry %d found later\n", i);
                std::abort();
            }
            // A damaged entry ends only its own extraction; an exception from the count, a name or
            // the lookup ends the whole run.
            try {
                lang::Ptr<io::ZipEntryInputStream> entry = zip.getEntryStream(i);
                uint8_t buffer[4096];
                while (entry->read(buffer, int(sizeof(buffer))) > 0) {
                }
            } catch (const lang::Exception&) {
            }
        }
    } catch (const lang::Exception&) {
    }
    return 0;
}
