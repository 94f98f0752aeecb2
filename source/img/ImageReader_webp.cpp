/*
 * Decodes a whole WebP picture into the single entry of m_surfaces. The bitstream features are
 * read first, because they decide the surface format and the buffer size; the pixels are then
 * decoded straight into that buffer.
 */
#include "img/ImageReader.h"

#include "io/ByteArrayInputStream.h"
#include "lang/Exception.h"
#include "lang/Format.h"

#include <climits>

#include <webp/decode.h>

namespace img {

void ImageReader::readHeader_webp()
{
    io::ByteArrayInputStream bytes(*m_stream);
    const uint8_t* data = bytes.data();
    const size_t size = size_t(bytes.available());
    WebPBitstreamFeatures features;
    if (!data || WebPGetFeatures(data, size, &features) != VP8_STATUS_OK)
        throw lang::Exception(lang::Format("Loading WebP image failed"));

    m_format = features.has_alpha ? SurfaceFormat::A8B8G8R8 : SurfaceFormat::B8G8R8;
    m_paletteFormat = SurfaceFormat::UNKNOWN;
    // Kept in 64 bits until the product with the height is known to fit an int. A row of 1000
    // pixels takes 4000 bytes with alpha and 3000 without.
    const long long rowBytes = (long long)features.width * (m_format.bitsPerPixel() / 8);
    if (features.width <= 0 || features.height <= 0 || rowBytes * features.height > INT_MAX)
        throw lang::Exception(lang::Format("Loading WebP image failed"));
    checkLimits(features.width, features.height);
    m_surfaceWidth = features.width;
    m_surfaceHeight = features.height;
    m_bitsPerPixel = m_format.bitsPerPixel();
    m_bytesPerScanline = int(rowBytes);
    m_mipLevels = 1;
    m_surfaceCount = 1;

    m_surfaces.resize(1);
    Surface& s = m_surfaces[0];
    s.width = m_surfaceWidth;
    s.height = m_surfaceHeight;
    s.data.assign(size_t(rowBytes) * size_t(m_surfaceHeight), 0);
    // The call must match the format chosen above: RGBA writes four bytes per pixel and RGB three,
    // with rows m_bytesPerScanline apart. A null result means that decoding failed.
    const uint8_t* decoded =
        features.has_alpha
            ? WebPDecodeRGBAInto(data, size, s.data.data(), s.data.size(), m_bytesPerScanline)
            : WebPDecodeRGBInto(data, size, s.data.data(), s.data.size(), m_bytesPerScanline);
    if (!decoded) {
        m_surfaces.clear();
        throw lang::Exception(lang::Format("Loading WebP image failed"));
    }
}

} // namespace img
