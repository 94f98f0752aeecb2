/*
 * Maps file formats to short names and file name extensions back to formats, both through one
 * table indexed by the enum value.
 */
#include "io/FileFormat.h"

#include "lang/string.h"

namespace io {

namespace {

// Counts on FILEFORMAT_WEBP being the last value; rows must follow the enum's order.
constexpr int FILEFORMAT_COUNT = FILEFORMAT_WEBP + 1;

struct Names
{
    const char* first;
    const char* second;
};

const Names NAMES[FILEFORMAT_COUNT] = {
    {"UNKNOWN", nullptr}, {"BMP", nullptr}, {"TGA", nullptr}, {"JPG", "JPEG"}, {"DDS", nullptr}, {"PSD", nullptr},
    {"PNG", nullptr},     {"PCX", nullptr}, {"PNM", nullptr}, {"GIF", nullptr}, {"TIF", "TIFF"}, {"PVR", nullptr},
    {"WAV", nullptr},     {"MP3", nullptr}, {"HGR", nullptr}, {"RAW", nullptr}, {"WEBP", nullptr},
};

} // namespace

const char* toString(FileFormat format)
{
    if (format < 0 || format >= FILEFORMAT_COUNT)
        return NAMES[FILEFORMAT_UNKNOWN].first;
    return NAMES[format].first;
}

FileFormat guessFileFormat(const std::string& name)
{
    // The last dot decides: "a.b.jpeg" gives "JPEG", the second name of the JPG row. A name ending
    // in a dot matches nothing.
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos)
        return FILEFORMAT_UNKNOWN;
    const std::string ext = lang::string::toupper(name.substr(dot + 1));
    for (int i = 0; i < FILEFORMAT_COUNT; ++i) {
        if (ext == NAMES[i].first || (NAMES[i].second && ext == NAMES[i].second))
            return static_cast<FileFormat>(i);
    }
    return FILEFORMAT_UNKNOWN;
}

} // namespace io
