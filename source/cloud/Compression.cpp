/*
 * Packs a string into an LZMA stream behind a 13-byte header and unpacks it again. compress writes
 * the properties and the size into that header; uncompress sizes its buffer from it and refuses a
 * stream that decodes to any other length. Failures on either side leave as CloudServiceException
 * with code -1.
 */
#include "cloud/Compression.h"

#include "cloud/CloudServiceException.h"

#include <lzma/LzmaDec.h>
#include <lzma/LzmaEnc.h>

#include <cstdint>
#include <cstdlib>
#include <limits>

namespace cirrel {

namespace {

void* allocate(void*, size_t size)
{
    return std::malloc(size);
}

void release(void*, void* address)
{
    std::free(address);
}

ISzAlloc s_alloc = {&allocate, &release};

constexpr UInt32 DICTIONARY_SIZE = 16384;

[[noreturn]] void corrupted()
{
    throw CloudServiceException("Compressed cloud value is corrupted", -1);
}

} // namespace

std::string Compression::compress(const std::string& data)
{
    if (data.size() > std::numeric_limits<uint32_t>::max())
        throw CloudServiceException("Cloud value too large to compress", -1);
    CLzmaEncProps props;
    LzmaEncProps_Init(&props);
    props.dictSize = DICTIONARY_SIZE;
    props.writeEndMark = 1;

    // The LZMA SDK's bound for any input; the end marker fits in it.
    SizeT streamLength = data.size() + data.size() / 3 + 128;
    // For 300 input bytes the bound is 300 + 100 + 128 = 528, so the buffer starts at 541.
    // LzmaEncode lowers streamLength to what it wrote, and the resize below cuts off the rest.
    std::string out(HEADER_SIZE + streamLength, '\0');
    Byte* header = reinterpret_cast<Byte*>(out.data());
    SizeT propsSize = LZMA_PROPS_SIZE;
    const SRes result = LzmaEncode(header + HEADER_SIZE, &streamLength, reinterpret_cast<const Byte*>(data.data()),
                                   data.size(), &props, header, &propsSize, 1, nullptr, &s_alloc, &s_alloc);
    if (result != SZ_OK || propsSize != LZMA_PROPS_SIZE)
        throw CloudServiceException("Compressing a cloud value failed", -1);
    const uint32_t size = static_cast<uint32_t>(data.size());
    for (int i = 0; i < 4; ++i) {
        // Low byte first: a size of 300 (0x12C) gives 0x2C, 0x01, 0, 0 in bytes 5 to 8. Bytes 9 to
        // 12 stay 0 because the size was checked to fit 32 bits.
        header[5 + i] = static_cast<Byte>(size >> (8 * i));
        header[9 + i] = 0;
    }
    out.resize(HEADER_SIZE + streamLength);
    return out;
}

std::string Compression::uncompress(const std::string& compressed)
{
    if (compressed.size() < HEADER_SIZE)
        corrupted();
    const Byte* in = reinterpret_cast<const Byte*>(compressed.data());
    uint32_t size = 0;
    for (int i = 0; i < 4; ++i)
        size |= static_cast<uint32_t>(in[5 + i]) << (8 * i);
    // Checked before the buffer is allocated, so a damaged size field cannot ask for up to 4 GiB.
    if (size > MAX_UNCOMPRESSED_SIZE)
        corrupted();

    std::string out(size, '\0');
    SizeT outLength = size;
    SizeT inLength = compressed.size() - HEADER_SIZE;
    ELzmaStatus status = LZMA_STATUS_NOT_SPECIFIED;
    const SRes result = LzmaDecode(reinterpret_cast<Byte*>(out.data()), &outLength, in + HEADER_SIZE, &inLength, in,
                                   LZMA_PROPS_SIZE, LZMA_FINISH_END, &status, &s_alloc);
    // The stream may end with its end marker, or without one once the output is exactly full.
    const bool finished = status == LZMA_STATUS_FINISHED_WITH_MARK ||
                          (status == LZMA_STATUS_MAYBE_FINISHED_WITHOUT_MARK && outLength == size);
    if (result != SZ_OK || !finished || outLength != size)
        corrupted();
    return out;
}

} // namespace cirrel
