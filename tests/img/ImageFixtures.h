#pragma once

#include "img/SurfaceFormat.h"
#include "io/FileFormat.h"

#include <cstdint>
#include <string>
#include <vector>

// Shared by the image file tests: fixture tools, reading whole images, comparing pixels.
namespace imagefixtures {

using Bytes = std::vector<uint8_t>;

// The Python that has PIL (Debian's), and the fixture script of this folder.
std::string python();
std::string script();

// Runs a shell command in folder dir; false (with the command in the test log) when it fails.
bool run(const std::string& dir, const std::string& command);

// ImageMagick's decode of a file as bytes R, G, B, A, top row first (TGA origins applied).
Bytes magickRGBA(const std::string& path);

struct Image
{
    int width = 0;
    int height = 0;
    img::SurfaceFormat format;
    Bytes rgba;
};

// Reads the first surface through img::ImageReader, converted to A8B8G8R8.
Image readRGBA(const std::string& path, io::FileFormat fileFormat);

// Largest difference of a channel; alpha only when withAlpha. -1 for different sizes.
int maxDifference(const Bytes& a, const Bytes& b, bool withAlpha = true);

// Message of the exception reading path throws; "" when it reads.
std::string readError(const std::string& path, io::FileFormat fileFormat);

} // namespace imagefixtures
