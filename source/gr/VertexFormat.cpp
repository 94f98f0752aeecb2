/*
 * Describes a vertex as one small format code per data type, derives sizes from those codes and
 * converts vertex data between storage formats. The codes sit two to a byte, and every query about
 * a layout reads them back through getDataFormat. Conversion goes through a float4: getData widens
 * one element, setData narrows it, and both copyData overloads chain the two, except where the
 * plain one can take a shortcut. Numbers are neither normalised nor clamped to the target's range
 * on the way.
 */
#include "gr/VertexFormat.h"

#include "img/HalfFloat.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace gr {

namespace {

// Both tables are indexed by DataFormat. The extra last entry lets DF_SIZE, which toDataFormat
// returns for an unknown name, count as 0 bytes and 0 components.
const int kSize[VertexFormat::DF_SIZE + 1] = {0, 4, 2, 1, 8, 4, 2, 12, 6, 3, 16, 8, 4, 2, 4, 6, 8, 0};
const int kDim[VertexFormat::DF_SIZE + 1] = {0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 4, 2, 3, 4, 0};

const char* const kFormatNames[VertexFormat::DF_SIZE] = {
    "NONE",  "S_32",  "S_16",  "S_8",  "V2_32", "V2_16",  "V2_8",   "V3_32",  "V3_16",
    "V3_8",  "V4_32", "V4_16", "V4_8", "V4_5",  "V2_16F", "V3_16F", "V4_16F",
};

const char* const kTypeNames[VertexFormat::DT_SIZE] = {
    "DT_POSITION", "DT_POSITIONT", "DT_BONEWEIGHTS", "DT_BONEINDICES", "DT_NORMAL", "DT_DIFFUSE",
    "DT_SPECULAR", "DT_TEX0",      "DT_TEX1",        "DT_TEX2",        "DT_TEX3",   "DT_TANGENT",
};

// How the components of a format are encoded, whatever their number; kDim supplies the number.
enum class Storage
{
    None,
    Float32,
    Int16,
    Int8,
    // Three 5-bit fields and a single top bit in 16 bits.
    Packed5,
    Half
};

Storage storage(VertexFormat::DataFormat f)
{
    switch (f) {
    case VertexFormat::DF_S_32:
    case VertexFormat::DF_V2_32:
    case VertexFormat::DF_V3_32:
    case VertexFormat::DF_V4_32:
        return Storage::Float32;
    case VertexFormat::DF_S_16:
    case VertexFormat::DF_V2_16:
    case VertexFormat::DF_V3_16:
    case VertexFormat::DF_V4_16:
        return Storage::Int16;
    case VertexFormat::DF_S_8:
    case VertexFormat::DF_V2_8:
    case VertexFormat::DF_V3_8:
    case VertexFormat::DF_V4_8:
        return Storage::Int8;
    case VertexFormat::DF_V4_5:
        return Storage::Packed5;
    case VertexFormat::DF_V2_16F:
    case VertexFormat::DF_V3_16F:
    case VertexFormat::DF_V4_16F:
        return Storage::Half;
    // DF_NONE and values outside the enum end here, which turns getData and setData into no-ops
    // for them.
    default:
        return Storage::None;
    }
}

// Truncation toward zero; values no integer holds saturate (NaN gives 0), so the
// low bits that are kept are always defined.
int64_t truncate(float v)
{
    if (std::isnan(v))
        return 0;
    // The limit is the largest float below 2^63. Testing before the cast matters because
    // converting an out-of-range float to an integer is undefined. Saturation is to 64 bits, not
    // to the width stored later: 1e19 becomes INT64_MAX, whose low byte 0xFF reads back as -1.
    if (v >= 9.2233715e18f)
        return INT64_MAX;
    if (v <= -9.2233715e18f)
        return INT64_MIN;
    return int64_t(v);
}

} // namespace

// Alignments of 1 mean no padding, neither between elements nor at the end of the vertex.
VertexFormat::VertexFormat() : m_formats{}, m_align(1), m_alignEach(1) {}

VertexFormat& VertexFormat::setDataFormat(DataType type, DataFormat format)
{
    // The unsigned cast turns negative values into large ones, so one comparison rejects both
    // ends. An invalid type, such as the DT_SIZE of a failed toDataType, changes nothing.
    if (unsigned(type) >= DT_SIZE)
        return *this;
    // An even type uses the low half of its byte and an odd one the high half, so the neighbour's
    // half has to be preserved. DT_NORMAL (4) and DT_DIFFUSE (5), for example, share byte 2.
    uint8_t& b = m_formats[type / 2];
    if (type & 1)
        b = uint8_t((b & 0x0F) | ((format & 15) << 4));
    else
        b = uint8_t((b & 0xF0) | (format & 15));
    return *this;
}

VertexFormat::DataFormat VertexFormat::getDataFormat(DataType type) const
{
    if (unsigned(type) >= DT_SIZE)
        return DF_NONE;
    const uint8_t b = m_formats[type / 2];
    return DataFormat((type & 1) ? b >> 4 : b & 15);
}

VertexFormat& VertexFormat::addPosition(DataFormat f) { return setDataFormat(DT_POSITION, f); }
VertexFormat& VertexFormat::addTransformedPosition(DataFormat f) { return setDataFormat(DT_POSITIONT, f); }
VertexFormat& VertexFormat::addNormal(DataFormat f) { return setDataFormat(DT_NORMAL, f); }
VertexFormat& VertexFormat::addDiffuse(DataFormat f) { return setDataFormat(DT_DIFFUSE, f); }
VertexFormat& VertexFormat::addSpecular(DataFormat f) { return setDataFormat(DT_SPECULAR, f); }
VertexFormat& VertexFormat::addTangent(DataFormat f) { return setDataFormat(DT_TANGENT, f); }

VertexFormat& VertexFormat::addWeights(DataFormat weights, DataFormat indices)
{
    setDataFormat(DT_BONEWEIGHTS, weights);
    return setDataFormat(DT_BONEINDICES, indices);
}

// Uses the first free set. Once all sets are taken, the call is silently ignored.
VertexFormat& VertexFormat::addTextureCoordinate(DataFormat f)
{
    const int n = textureCoordinates();
    if (n < MAX_TEXCOORDS)
        setDataFormat(DataType(DT_TEX0 + n), f);
    return *this;
}

// Counts up to the first gap, not the sets in use: with only DT_TEX0 and DT_TEX2 set the result is
// 1. addTextureCoordinate would then fill DT_TEX1, and the count would jump to 3.
int VertexFormat::textureCoordinates() const
{
    int n = 0;
    while (n < MAX_TEXCOORDS && getDataFormat(DataType(DT_TEX0 + n)) != DF_NONE)
        ++n;
    return n;
}

VertexFormat::DataFormat VertexFormat::getTextureCoordinateFormat(int set) const
{
    return set >= 0 && set < MAX_TEXCOORDS ? getDataFormat(DataType(DT_TEX0 + set)) : DF_NONE;
}

// Pads the whole vertex, whereas setAlignEach pads the single elements. Both must be powers of
// two, because the rounding works with a bit mask.
VertexFormat& VertexFormat::setAlign(int align)
{
    m_align = uint8_t(align);
    return *this;
}

VertexFormat& VertexFormat::setAlignEach(int align)
{
    m_alignEach = uint8_t(align);
    return *this;
}

int VertexFormat::getDataSize(DataFormat f) { return unsigned(f) <= DF_SIZE ? kSize[f] : 0; }

int VertexFormat::getDataDim(DataFormat f) { return unsigned(f) <= DF_SIZE ? kDim[f] : 0; }

// An alignment of 0 (as 256 stored in 8 bits becomes) would size every element at 0
// bytes while its data still takes space: it counts as 1.
int VertexFormat::getDataSizeAligned(DataFormat f, int align)
{
    if (align < 1)
        align = 1;
    // For a power of two, -align has just the low bits clear, so this rounds up: 6 bytes at
    // alignment 4 give (6 + 3) & -4 = 8.
    return (getDataSize(f) + align - 1) & -align;
}

// Bytes for count elements packed without gaps, with only the total rounded up to a multiple of 4.
// Four DF_V3_8 take 12 bytes, and three take 9 rounded up to 12. The formats in the first groups
// are multiples of 4 already and need no rounding.
int VertexFormat::getDataSize(DataFormat f, int count)
{
    switch (f) {
    case DF_S_32:
    case DF_V2_16:
    case DF_V4_8:
    case DF_V2_16F:
        return 4 * count;
    case DF_V2_32:
    case DF_V4_16:
    case DF_V4_16F:
        return 8 * count;
    case DF_V3_32:
        return 12 * count;
    case DF_V4_32:
        return 16 * count;
    case DF_S_16:
    case DF_S_8:
    case DF_V2_8:
    case DF_V3_16:
    case DF_V3_8:
    case DF_V4_5:
    case DF_V3_16F:
        return (kSize[f] * count + 3) & ~3;
    default:
        return 0;
    }
}

// Pads each element first, then the sum. A DF_V3_32 position and a DF_V3_8 normal with an element
// alignment of 4 give 12 + 4 = 16, which a vertex alignment of 32 raises to 32.
int VertexFormat::vertexSize() const
{
    int size = 0;
    for (int t = 0; t < DT_SIZE; ++t) {
        const DataFormat f = getDataFormat(DataType(t));
        if (f != DF_NONE)
            size += getDataSizeAligned(f, m_alignEach);
    }
    const int align = m_align ? m_align : 1;
    return (size + align - 1) & -align;
}

// Alignments take no part, so two equal formats can still differ in vertexSize.
bool VertexFormat::operator==(const VertexFormat& o) const
{
    return std::memcmp(m_formats, o.m_formats, sizeof m_formats) == 0;
}

const char* VertexFormat::toString(DataFormat f) { return unsigned(f) < DF_SIZE ? kFormatNames[f] : ""; }

const char* VertexFormat::toString(DataType t) { return unsigned(t) < DT_SIZE ? kTypeNames[t] : ""; }

// Needs a non-null name and matches it exactly, including case. DF_SIZE reports an unknown name.
VertexFormat::DataFormat VertexFormat::toDataFormat(const char* name)
{
    for (int i = 0; i < DF_SIZE; ++i)
        if (std::strcmp(name, kFormatNames[i]) == 0)
            return DataFormat(i);
    return DF_SIZE;
}

VertexFormat::DataType VertexFormat::toDataType(const char* name)
{
    for (int i = 0; i < DT_SIZE; ++i)
        if (std::strcmp(name, kTypeNames[i]) == 0)
            return DataType(i);
    return DT_SIZE;
}

// Lists elements in the order of DataType, not the order they were added, as in
// "(DT_POSITION=V3_32, DT_TEX0=V2_32)". A format without elements gives "()".
std::string VertexFormat::toString() const
{
    std::string s = "(";
    bool first = true;
    for (int t = 0; t < DT_SIZE; ++t) {
        const DataFormat f = getDataFormat(DataType(t));
        if (f == DF_NONE)
            continue;
        if (!first)
            s += ", ";
        first = false;
        s += kTypeNames[t];
        s += '=';
        s += kFormatNames[f];
    }
    return s + ")";
}

// Components the format lacks come out as 0, w included, so a DF_S_32 holding 5 reads as (5, 0, 0,
// 0). For a format without storage *out stays untouched, which is why copyData zeroes its value
// before calling.
void VertexFormat::getData(DataFormat f, const void* data, math::float4* out)
{
    const Storage st = storage(f);
    if (st == Storage::None)
        return;
    const uint8_t* p = static_cast<const uint8_t*>(data);
    float v[4] = {0.f, 0.f, 0.f, 0.f};
    // Direct indexing stays inside the table because storage has already sorted out values beyond
    // the enum.
    const int dim = kDim[f];
    switch (st) {
    case Storage::Float32:
        std::memcpy(v, p, size_t(dim) * 4);
        break;
    case Storage::Int16:
        for (int i = 0; i < dim; ++i) {
            int16_t s;
            // Copied bytewise because an element may lie at an odd address inside a packed vertex.
            std::memcpy(&s, p + 2 * i, 2);
            v[i] = float(s);
        }
        break;
    case Storage::Int8:
        // Bytes are signed: 255 reads as -1.
        for (int i = 0; i < dim; ++i)
            v[i] = float(int8_t(p[i]));
        break;
    case Storage::Packed5: {
        // Built from single bytes, so the layout is little-endian on any machine: x in the low
        // five bits, then y, z, and w in bit 15. The word 0x8421 reads as (1, 1, 1, 1).
        const unsigned w = unsigned(p[0]) | (unsigned(p[1]) << 8);
        v[0] = float(w & 31);
        v[1] = float((w >> 5) & 31);
        v[2] = float((w >> 10) & 31);
        v[3] = float(w >> 15);
        break;
    }
    case Storage::Half:
        for (int i = 0; i < dim; ++i) {
            uint16_t h;
            std::memcpy(&h, p + 2 * i, 2);
            v[i] = img::halfToFloat(h);
        }
        break;
    case Storage::None:
        break;
    }
    *out = math::float4(v[0], v[1], v[2], v[3]);
}

// The reverse of getData: components beyond the format's dimension are dropped. Integer formats
// lose the fraction and keep the low bits, so 300 stored in 8 bits becomes 44, and 200 reads back
// as -56.
void VertexFormat::setData(DataFormat f, void* data, const math::float4& in)
{
    uint8_t* p = static_cast<uint8_t*>(data);
    const float v[4] = {in.x, in.y, in.z, in.w};
    const int dim = getDataDim(f);
    switch (storage(f)) {
    case Storage::Float32:
        std::memcpy(p, v, size_t(dim) * 4);
        break;
    case Storage::Int16:
        for (int i = 0; i < dim; ++i) {
            const uint16_t s = uint16_t(truncate(v[i]));
            std::memcpy(p + 2 * i, &s, 2);
        }
        break;
    case Storage::Int8:
        for (int i = 0; i < dim; ++i)
            p[i] = uint8_t(truncate(v[i]));
        break;
    case Storage::Packed5: {
        const int64_t x = truncate(v[0]), y = truncate(v[1]), z = truncate(v[2]), w = truncate(v[3]);
        // Each mask cuts a field to its five bits so it cannot spill into the next: y = 33 shifts
        // to 0x420, is cut to 0x20 and reads back as 1. Any w that truncates to non-zero sets the
        // top bit; 0.5 does not.
        const unsigned word = unsigned((x & 31) | ((y << 5) & 0x3FF) | ((z << 10) & 0x7FFF) | (w != 0 ? 0x8000 : 0));
        p[0] = uint8_t(word);
        p[1] = uint8_t(word >> 8);
        break;
    }
    case Storage::Half:
        for (int i = 0; i < dim; ++i) {
            const uint16_t h = img::floatToHalf(v[i]);
            std::memcpy(p + 2 * i, &h, 2);
        }
        break;
    case Storage::None:
        break;
    }
}

void VertexFormat::copyData(void* dst, int dstStride, DataFormat dstFormat, const void* src, int srcStride,
                            DataFormat srcFormat, int count)
{
    uint8_t* d = static_cast<uint8_t*>(dst);
    const uint8_t* s = static_cast<const uint8_t*>(src);
    // Equal formats are copied as raw bytes, so values survive bit for bit. One block copy is
    // possible only if neither side has gaps between elements; otherwise the bytes in the gaps
    // must be left alone. The ranges must not overlap, as memcpy requires.
    if (dstFormat == srcFormat) {
        const int size = getDataSize(dstFormat);
        if (dstStride == size && srcStride == size) {
            std::memcpy(d, s, size_t(count) * size_t(size));
        } else {
            for (int i = 0; i < count; ++i, d += dstStride, s += srcStride)
                std::memcpy(d, s, size_t(size));
        }
        return;
    }
    if (srcFormat == DF_V4_32 && dstFormat == DF_V4_8) {
        // Colours on their way to the batcher: the same conversion without the dispatch.
        for (int i = 0; i < count; ++i, d += dstStride, s += srcStride) {
            float v[4];
            std::memcpy(v, s, 16);
            // Inside the 32-bit range the cheaper cast yields the same low byte as truncate. NaN
            // fails both comparisons and so reaches truncate, which gives 0.
            for (int c = 0; c < 4; ++c)
                d[c] = uint8_t(v[c] > -2147483648.f && v[c] < 2147483648.f ? int64_t(int32_t(v[c])) : truncate(v[c]));
        }
        return;
    }
    for (int i = 0; i < count; ++i, d += dstStride, s += srcStride) {
        math::float4 v(0.f, 0.f, 0.f, 0.f);
        getData(srcFormat, s, &v);
        setData(dstFormat, d, v);
    }
}

// Converts even between equal formats, since the values change. The bias also reaches components
// the source lacks: a three-component position written to DF_V4_32 with a bias w of 1 gets w = 1.
void VertexFormat::copyData(void* dst, int dstStride, DataFormat dstFormat, const void* src, int srcStride,
                            DataFormat srcFormat, const math::float4& scale, const math::float4& bias, int count)
{
    uint8_t* d = static_cast<uint8_t*>(dst);
    const uint8_t* s = static_cast<const uint8_t*>(src);
    for (int i = 0; i < count; ++i, d += dstStride, s += srcStride) {
        math::float4 v(0.f, 0.f, 0.f, 0.f);
        getData(srcFormat, s, &v);
        setData(dstFormat, d, v * scale + bias);
    }
}

void VertexFormat::getBound(const void* positions, DataFormat format, int count, const math::float4& scaleBias,
                            math::float4* boundMin, math::float4* boundMax, float* radius)
{
    // Other formats leave all three outputs as they were, so the caller must not rely on them
    // being set.
    if (format != DF_V3_32 && format != DF_V3_16 && format != DF_V3_16F)
        return;
    if (count <= 0) {
        *boundMin = math::float4(0.f, 0.f, 0.f, 0.f);
        *boundMax = math::float4(0.f, 0.f, 0.f, 0.f);
        *radius = 0.f;
        return;
    }
    const uint8_t* p = static_cast<const uint8_t*>(positions);
    // No stride is taken: positions must lie directly behind one another.
    const int size = kSize[format];
    math::float4 lo(0.f, 0.f, 0.f, 0.f), hi(0.f, 0.f, 0.f, 0.f);
    for (int i = 0; i < count; ++i) {
        math::float4 v(0.f, 0.f, 0.f, 0.f);
        getData(format, p + i * size, &v);
        // The first position seeds both corners; starting from zero would wrongly pull the origin
        // into the box.
        if (i == 0) {
            lo = hi = v;
            continue;
        }
        lo = math::float4(std::min(lo.x, v.x), std::min(lo.y, v.y), std::min(lo.z, v.z), 0.f);
        hi = math::float4(std::max(hi.x, v.x), std::max(hi.y, v.y), std::max(hi.z, v.z), 0.f);
    }
    // x scales all three axes, and y, z, w hold the offset. Transforming just the two corners
    // keeps them minimum and maximum provided the scale is not negative.
    const float scale = scaleBias.x;
    const math::float4 bias(scaleBias.y, scaleBias.z, scaleBias.w, 0.f);
    const auto transform = [&](const math::float4& v) {
        return math::float4(v.x * scale + bias.x, v.y * scale + bias.y, v.z * scale + bias.z, 0.f);
    };
    *boundMin = transform(lo);
    *boundMax = transform(hi);
    // The radius is measured from the middle of the box, known only after the first pass, hence
    // the second one. Positions (0, 0, 0) and (2, 0, 0) with scale 2 and offset (1, 0, 0) give
    // corners x = 1 and 5, centre 3 and radius 2.
    const math::float4 centre = (*boundMin + *boundMax) * 0.5f;
    float best = 0.f;
    for (int i = 0; i < count; ++i) {
        math::float4 v(0.f, 0.f, 0.f, 0.f);
        getData(format, p + i * size, &v);
        const math::float4 d = transform(v) - centre;
        // Comparing squared distances leaves a single square root for the end.
        best = std::max(best, d.x * d.x + d.y * d.y + d.z * d.z);
    }
    *radius = std::sqrt(best);
}

} // namespace gr
