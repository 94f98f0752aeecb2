/*
 * Supplies the image tests with two independent decodes of a file, one by ImageMagick and one by
 * img::ImageReader, both as tightly packed R, G, B, A bytes. A comparison function then gives
 * their largest channel difference. Shell failures are recorded as test failures here, so callers
 * need not print the output themselves.
 */
#include "ImageFixtures.h"

#include "img/ImageReader.h"
#include "io/FileInputStream.h"
#include "lang/Exception.h"
#include "support/Files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <exception>

namespace imagefixtures {

std::string python()
{
    return testsupport::fileExists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
}

std::string script()
{
    return testsupport::sourceDir() + "/tests/img/imagefixtures.py";
}

bool run(const std::string& dir, const std::string& command)
{
    std::string out;
    // Folding stderr into stdout puts the tool's own error text into the failure message.
    const int rc = testsupport::runCommand("cd '" + dir + "' && " + command + " 2>&1", &out);
    if (rc != 0)
        ADD_FAILURE() << "command failed (" << rc << "): " << command << "\n" << out;
    return rc == 0;
}

Bytes magickRGBA(const std::string& path)
{
    const std::string raw = path + ".magick.rgba";
    if (testsupport::runCommand("convert '" + path + "' -auto-orient -depth 8 'rgba:" + raw + "'") != 0) {
        ADD_FAILURE() << "ImageMagick could not decode " << path;
        return {};
    }
    return testsupport::readBytes(raw);
}

Image readRGBA(const std::string& path, io::FileFormat fileFormat)
{
    lang::Ptr<img::ImageReader> reader = new img::ImageReader(new io::FileInputStream(path), fileFormat);
    Image image;
    image.width = reader->surfaceWidth();
    image.height = reader->surfaceHeight();
    image.format = reader->format();
    // The 0xCD fill makes pixels that the reader leaves unwritten stand out, where zeros could
    // pass for black.
    image.rgba.assign(size_t(image.width) * size_t(image.height) * 4, 0xCD);
    reader->readSurface(image.rgba.data(), image.width * 4, image.width, image.height,
                        img::SurfaceFormat::A8B8G8R8, nullptr, img::SurfaceFormat::UNKNOWN, 0);
    return image;
}

int maxDifference(const Bytes& a, const Bytes& b, bool withAlpha)
{
    if (a.size() != b.size())
        return -1;
    int most = 0;
    // Alpha is byte 3 of each pixel, so i % 4 == 3 picks it out.
    for (size_t i = 0; i < a.size(); ++i)
        if (withAlpha || i % 4 != 3)
            most = std::max(most, std::abs(int(a[i]) - int(b[i])));
    return most;
}

std::string readError(const std::string& path, io::FileFormat fileFormat)
{
    try {
        readRGBA(path, fileFormat);
    } catch (const lang::Exception& e) {
        return e.what();
    }
    return "";
}

} // namespace imagefixtures
