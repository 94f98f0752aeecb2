#pragma once

#include <string>

namespace io {

enum FileFormat
{
    FILEFORMAT_UNKNOWN = 0,
    FILEFORMAT_BMP = 1,
    FILEFORMAT_TGA = 2,
    FILEFORMAT_JPG = 3,
    FILEFORMAT_DDS = 4,
    FILEFORMAT_PSD = 5,
    FILEFORMAT_PNG = 6,
    FILEFORMAT_PCX = 7,
    FILEFORMAT_PNM = 8,
    FILEFORMAT_GIF = 9,
    FILEFORMAT_TIF = 10,
    FILEFORMAT_PVR = 11,
    FILEFORMAT_WAV = 12,
    FILEFORMAT_MP3 = 13,
    FILEFORMAT_HGR = 14,
    FILEFORMAT_RAW = 15,
    FILEFORMAT_WEBP = 16,
};

// The format's first name ("JPG" for FILEFORMAT_JPG).
const char* toString(FileFormat format);
// By the text after the last '.' of the whole name, case-insensitively.
FileFormat guessFileFormat(const std::string& name);

} // namespace io
