/*
 * Keeps a mesh's vertices and 16-bit indices in one block of memory, led by a table of pointers
 * through which stream finds each kind of data. setFormat sizes the block and has to run first;
 * until then vertex and index writes do nothing and reads give zeros. On top of this storage sit
 * bone renumbering, triangle sorting, which measures a distance per triangle and rewrites the
 * index data in that order, and findSplit, which picks triangles that fit a limited set of bones.
 */
#include "gr/DIPrimitive.h"

#include <algorithm>
#include <cfloat>
#include <cstring>

namespace gr {

namespace {

// One pointer for each vertex data type and a last one, at slot DT_SIZE, for the indices.
constexpr int kTableBytes = (VertexFormat::DT_SIZE + 1) * int(sizeof(void*));

// Bone numbers index tables of MAX_BONES entries; anything else names no bone.
int boneNumber(float v)
{
    // Written as a negated range test so that NaN, which fails every comparison, is rejected too.
    if (!(v >= 0.f && v < float(Primitive::MAX_BONES)))
        return -1;
    return int(v);
}

// Weight of one corner when three are averaged into a triangle's centre.
const float kThird = 0.33333334f;

// p.w is not read: the translation is added in full whatever it holds.
math::float3 applyBone(const math::float4x4& m, const math::float4& p)
{
    return math::float3(m.get(0, 0) * p.x + m.get(0, 1) * p.y + m.get(0, 2) * p.z + m.get(3, 0),
                        m.get(1, 0) * p.x + m.get(1, 1) * p.y + m.get(1, 2) * p.z + m.get(3, 1),
                        m.get(2, 0) * p.x + m.get(2, 1) * p.y + m.get(2, 2) * p.z + m.get(3, 2));
}

} // namespace

DIPrimitive::DIPrimitive()
    : m_interleaved(false), m_positionScaleBias(1.f, 0.f, 0.f, 0.f), m_texCoordScaleBias(1.f, 0.f, 0.f, 0.f),
      m_texCoordScaleBiasIdentity(true), m_boundMin(0.f, 0.f, 0.f), m_boundMax(0.f, 0.f, 0.f), m_boundRadius(0.f),
      m_vertices(0), m_indices(0), m_vertexRangeBegin(0), m_vertexRangeEnd(0), m_indexRangeBegin(0),
      m_indexRangeEnd(0), m_usedBoneCount(0)
{
}

DIPrimitive::~DIPrimitive() { reset(); }

// The index count is kept in 16 bits, so 65542 would keep 6. allocate applies the same mask, which
// keeps m_indices and the size of the index area in step.
void DIPrimitive::setFormat(const VertexFormat& format, int vertices, int indices)
{
    reset();
    m_format = format;
    m_vertices = std::max(vertices, 0);
    m_vertexRangeBegin = 0;
    m_vertexRangeEnd = m_vertices;
    m_indices = indices & 0xFFFF;
    m_indexRangeBegin = 0;
    m_indexRangeEnd = uint16_t(m_indices);
    allocate(format, m_vertices, indices);
}

// Bounds, scale-bias values and the used-bone table survive; only the bone count goes to 0, so a
// pointer to that table stays valid.
void DIPrimitive::reset()
{
    m_usedBoneCount = 0;
    m_format = VertexFormat();
    m_vertices = 0;
    m_indices = 0;
    m_vertexRangeBegin = m_vertexRangeEnd = 0;
    m_indexRangeBegin = m_indexRangeEnd = 0;
    deallocate();
}

// Builds the block only; m_vertices and m_indices, which the accessors check against, are set by
// setFormat.
void DIPrimitive::allocate(const VertexFormat& format, int vertices, int indices)
{
    vertices = std::max(vertices, 0);
    const int storedIndices = indices & 0xFFFF;
    const size_t vertexBytes = size_t(format.vertexSize()) * size_t(vertices);
    // One spare byte keeps the 16-bit indices aligned after an odd-sized vertex area.
    const size_t bytes = size_t(kTableBytes) + vertexBytes + 1 + size_t(storedIndices) * 2;
    // The trailing parentheses zero the block, so vertices and indices that were never written
    // read as 0.
    m_data.reset(new uint8_t[bytes]());

    uint8_t** table = reinterpret_cast<uint8_t**>(m_data.get());
    uint8_t* const vertexStart = m_data.get() + kTableBytes;
    uint8_t* pos = vertexStart;
    for (int t = 0; t < VertexFormat::DT_SIZE; ++t) {
        const VertexFormat::DataFormat f = format.getDataFormat(VertexFormat::DataType(t));
        if (f == VertexFormat::DF_NONE) {
            // A null entry marks a type the format lacks; the readers and writers test for it.
            table[t] = nullptr;
            continue;
        }
        table[t] = pos;
        const size_t element = size_t(VertexFormat::getDataSizeAligned(f, format.alignEach()));
        // Interleaved streams start one element apart, separate ones a whole array apart. With
        // 12-byte positions followed by a 4-byte type and 10 vertices, the second stream starts at
        // byte 12 or at byte 120 of the vertex area.
        pos += m_interleaved ? element : element * size_t(vertices);
    }
    uint8_t* indexStart = vertexStart + vertexBytes;
    // The table size is even, so the offset is odd just when the vertex area is: 3 vertices of 5
    // bytes take 15, and the indices start at 16.
    indexStart += (indexStart - m_data.get()) & 1;
    table[VertexFormat::DT_SIZE] = storedIndices ? indexStart : nullptr;
}

void DIPrimitive::deallocate() { m_data.reset(); }

// Performs no range check: slot must lie in 0..DT_SIZE. Without a block the result is null.
uint8_t* DIPrimitive::stream(int slot) const
{
    return m_data ? reinterpret_cast<uint8_t* const*>(m_data.get())[slot] : nullptr;
}

// Adds up unpadded element sizes, so it is no substitute for streamStride when stepping through
// the data.
int DIPrimitive::vertexSize() const
{
    int size = 0;
    for (int t = 0; t < VertexFormat::DT_SIZE; ++t)
        size += VertexFormat::getDataSize(m_format.getDataFormat(VertexFormat::DataType(t)));
    return size;
}

// Two bytes per index plus the pointer table; the spare alignment byte is not counted.
int DIPrimitive::memoryUsed() const { return vertexDataSize() + 2 * m_indices + kTableBytes; }

int DIPrimitive::streamStride(VertexFormat::DataType type) const
{
    // In interleaved data the next element of a type lies one whole vertex further on.
    if (m_interleaved)
        return m_format.vertexSize();
    return VertexFormat::getDataSizeAligned(m_format.getDataFormat(type), m_format.alignEach());
}

// A type out of range gives null and stride 0. A type the format lacks gives null as well, so the
// pointer, not the stride, tells whether the stream exists.
void DIPrimitive::getVertexDataPtr(VertexFormat::DataType type, unsigned char** data, int* stride)
{
    *data = unsigned(type) < VertexFormat::DT_SIZE ? stream(type) : nullptr;
    *stride = unsigned(type) < VertexFormat::DT_SIZE ? streamStride(type) : 0;
}

// The pointer is null when the primitive has no indices, although the stride is still 2.
void DIPrimitive::getIndexDataPtr(unsigned short** data, int* stride)
{
    *data = reinterpret_cast<unsigned short*>(stream(VertexFormat::DT_SIZE));
    *stride = 2;
}

// Converts tightly packed source elements to the stored format and returns how many were written,
// 0 if the request is refused. With 10 vertices, start 8 and count 5, it writes 2.
int DIPrimitive::setVertexData(VertexFormat::DataType type, int start, const void* data,
                               VertexFormat::DataFormat format, int count)
{
    if (unsigned(type) >= VertexFormat::DT_SIZE)
        return 0;
    uint8_t* s = stream(type);
    if (!s || start < 0 || start >= m_vertices)
        return 0;
    // Subtracting start from the total, rather than adding count to it, cannot overflow since
    // start is already in range.
    count = std::min(count, m_vertices - start);
    if (count <= 0)
        return 0;
    const int stride = streamStride(type);
    VertexFormat::copyData(s + size_t(start) * size_t(stride), stride, m_format.getDataFormat(type), data,
                           VertexFormat::getDataSize(format), format, count);
    return count;
}

int DIPrimitive::setVertexData(VertexFormat::DataType type, int start, const math::float4* values, int count)
{
    return setVertexData(type, start, values, VertexFormat::DF_V4_32, count);
}

// values needs room for count entries: all are zeroed first, so entries past the last vertex, or
// of an absent type, come back as zero.
void DIPrimitive::getVertexData(VertexFormat::DataType type, int start, math::float4* values, int count) const
{
    for (int i = 0; i < count; ++i)
        values[i] = math::float4(0.f, 0.f, 0.f, 0.f);
    if (unsigned(type) >= VertexFormat::DT_SIZE)
        return;
    const uint8_t* s = stream(type);
    if (!s || start < 0 || start >= m_vertices)
        return;
    count = std::min(count, m_vertices - start);
    const int stride = streamStride(type);
    VertexFormat::copyData(values, 16, VertexFormat::DF_V4_32, s + size_t(start) * size_t(stride), stride,
                           m_format.getDataFormat(type), count);
}

int DIPrimitive::setVertexTextureCoordinates(int start, int set, const math::float4* v, int n)
{
    if (set < 0 || set >= VertexFormat::MAX_TEXCOORDS)
        return 0;
    return setVertexData(VertexFormat::DataType(VertexFormat::DT_TEX0 + set), start, v, n);
}

void DIPrimitive::getVertexTextureCoordinates(int start, int set, math::float4* v, int n) const
{
    const bool valid = set >= 0 && set < VertexFormat::MAX_TEXCOORDS;
    // DT_SIZE is no vertex type, so getVertexData zeroes the output for a bad set and returns
    // without reading.
    getVertexData(valid ? VertexFormat::DataType(VertexFormat::DT_TEX0 + set) : VertexFormat::DT_SIZE, start, v, n);
}

void DIPrimitive::setVertexTextureCoordinateScaleBias(const math::float4& scaleBias)
{
    m_texCoordScaleBias = scaleBias;
    // Exact comparison: the flag is set just for these four values, with no tolerance.
    m_texCoordScaleBiasIdentity = scaleBias == math::float4(1.f, 0.f, 0.f, 0.f);
}

// Accepts indices of 1, 2 or 4 bytes; another size is ignored. Entries that would run past the
// last index are dropped.
void DIPrimitive::setIndexData(int start, const void* data, int bytesPerValue, int count)
{
    unsigned short* out = reinterpret_cast<unsigned short*>(stream(VertexFormat::DT_SIZE));
    if (!out || start < 0 || start >= m_indices || (bytesPerValue != 1 && bytesPerValue != 2 && bytesPerValue != 4))
        return;
    count = std::min(count, m_indices - start);
    const uint8_t* src = static_cast<const uint8_t*>(data);
    for (int i = 0; i < count; ++i) {
        uint32_t v = 0;
        if (bytesPerValue == 1) {
            v = src[i];
        } else if (bytesPerValue == 2) {
            uint16_t h;
            // memcpy lets the source start at any address, where a direct 16-bit read would need
            // alignment.
            std::memcpy(&h, src + 2 * i, 2);
            v = h;
        } else {
            std::memcpy(&v, src + 4 * i, 4);
        }
        // Keeps the low 16 bits: 65537 is stored as 1.
        out[start + i] = uint16_t(v);
    }
}

void DIPrimitive::setIndices(int start, const int* values, int count) { setIndexData(start, values, 4, count); }

void DIPrimitive::getIndices(int start, int* values, int count) const
{
    const unsigned short* in = reinterpret_cast<const unsigned short*>(stream(VertexFormat::DT_SIZE));
    for (int i = 0; i < count; ++i) {
        const int at = start + i;
        // A position outside the index data reads as 0, which the caller cannot tell from a real
        // index 0.
        values[i] = in && at >= 0 && at < m_indices ? in[at] : 0;
    }
}

// The range setters store what they are given without comparing it with the vertex or index count,
// and return the primitive for chaining.
Primitive& DIPrimitive::setVertexRangeBegin(int v)
{
    m_vertexRangeBegin = v;
    return *this;
}

Primitive& DIPrimitive::setVertexRangeEnd(int v)
{
    m_vertexRangeEnd = v;
    return *this;
}

Primitive& DIPrimitive::setIndexRangeBegin(int v)
{
    // Index ranges are 16 bits wide, unlike the vertex ranges, so larger values wrap.
    m_indexRangeBegin = uint16_t(v);
    return *this;
}

Primitive& DIPrimitive::setIndexRangeEnd(int v)
{
    m_indexRangeEnd = uint16_t(v);
    return *this;
}

// Takes the caller's figures as they are; nothing here recomputes them when vertices change.
void DIPrimitive::setBound(const math::float3& boundMin, const math::float3& boundMax, float radius)
{
    m_boundMin = boundMin;
    m_boundMax = boundMax;
    m_boundRadius = radius;
}

// A count of zero or less empties the list without reading bones, which may then be null.
void DIPrimitive::setUsedBones(const unsigned char* bones, int count)
{
    m_usedBoneCount = 0;
    if (count <= 0)
        return;
    // The count is 8 bits wide: keep no more than it can tell.
    count = std::min(count, 255);
    // One table for the primitive's life: what usedBoneArray handed out stays valid,
    // and bones may point into the table itself.
    if (!m_usedBones)
        m_usedBones.reset(new unsigned char[MAX_BONES]());
    std::memmove(m_usedBones.get(), bones, size_t(count));
    m_usedBoneCount = uint8_t(count);
}

// Renumbers the vertices' bones to positions in a compact table of the bones in use. If the
// vertices use bones 3, 7 and 12, the table becomes {3, 7, 12} and a vertex index of 7 becomes 1.
// A second run would see 0, 1, 2 and replace the table with those, losing the original numbers.
void DIPrimitive::packBones()
{
    if (m_format.getDataFormat(VertexFormat::DT_BONEINDICES) == VertexFormat::DF_NONE)
        return;
    bool used[MAX_BONES] = {};
    for (int v = 0; v < m_vertices; ++v) {
        math::float4 index, weight;
        getVertexBoneIndices(v, &index, 1);
        getVertexBoneWeights(v, &weight, 1);
        for (int k = 0; k < 4; ++k) {
            const int b = boneNumber(index.begin()[k]);
            // A bone with no weight moves nothing, so it takes no place in the table.
            if (b >= 0 && weight.begin()[k] > 0.f)
                used[b] = true;
        }
    }
    unsigned char table[MAX_BONES];
    unsigned char map[MAX_BONES] = {};
    int count = 0;
    // Walking the bones in ascending order makes the table ascending, whatever the order of the
    // vertices.
    for (int b = 0; b < MAX_BONES; ++b) {
        if (used[b]) {
            map[b] = uint8_t(count);
            table[count++] = uint8_t(b);
        }
    }
    // Both passes use local arrays, so the stored list changes only after the scan is complete.
    setUsedBones(table, count);
    for (int v = 0; v < m_vertices; ++v) {
        math::float4 index;
        getVertexBoneIndices(v, &index, 1);
        for (float& c : index) {
            const int b = boneNumber(c);
            // A bone that is unweighted everywhere has no map entry and becomes 0, as does an
            // invalid number.
            c = b >= 0 ? float(map[b]) : 0.f;
        }
        setVertexBoneIndices(v, &index, 1);
    }
}

math::float4 DIPrimitive::position(int v) const
{
    const uint8_t* s = stream(VertexFormat::DT_POSITION);
    math::float4 p(0.f, 0.f, 0.f, 0.f);
    // An index outside the vertices, including the -1 that getTriangleDistances uses, leaves the
    // zero vector.
    if (s && v >= 0 && v < m_vertices)
        VertexFormat::getData(m_format.getDataFormat(VertexFormat::DT_POSITION),
                              s + size_t(v) * size_t(streamStride(VertexFormat::DT_POSITION)), &p);
    return p;
}

// Midpoint of the bounding box, not the mean of the vertices: x values 0, 1 and 10 give 5.
math::float3 DIPrimitive::center() const
{
    math::float3 lo(FLT_MAX, FLT_MAX, FLT_MAX);
    math::float3 hi(-FLT_MAX, -FLT_MAX, -FLT_MAX);
    for (int v = 0; v < m_vertices; ++v) {
        const math::float4 p = position(v);
        lo = math::float3(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z));
        hi = math::float3(std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z));
    }
    // With no vertices the two extremes cancel and the result is the origin.
    return (lo + hi) * 0.5f;
}

// Fills order with 0, 1, 2 and so on, and distances with the squared distance from eye to each
// triangle's centre. Both arrays need room for triangles entries. For skinned vertices the bone
// matrices replace transform, so eye must be in the space they lead to.
void DIPrimitive::getTriangleDistances(const math::float3& eye, const math::float4x4& transform,
                                       const math::float4x4* bones, int boneCount, unsigned short* order,
                                       float* distances, int triangles) const
{
    const unsigned short* idx = reinterpret_cast<const unsigned short*>(stream(VertexFormat::DT_SIZE));
    const bool skinned = bones && m_format.getDataFormat(VertexFormat::DT_BONEWEIGHTS) != VertexFormat::DF_NONE;
    const math::float4 eye4(eye, 1.f);
    for (int t = 0; t < triangles; ++t) {
        int v[3];
        for (int k = 0; k < 3; ++k) {
            const int i = 3 * t + k;
            // Without index data every three consecutive vertices form a triangle; a position past
            // the last index becomes -1.
            v[k] = idx ? (i < m_indices ? idx[i] : -1) : i;
        }
        math::float4 P;
        if (skinned) {
            math::float3 s(0.f, 0.f, 0.f);
            for (int k = 0; k < 3; ++k) {
                math::float4 bi(0.f, 0.f, 0.f, 0.f), bw(0.f, 0.f, 0.f, 0.f);
                if (v[k] >= 0 && v[k] < m_vertices) {
                    getVertexBoneIndices(v[k], &bi, 1);
                    getVertexBoneWeights(v[k], &bw, 1);
                }
                const math::float4 p = position(v[k]);
                const float slotIndex[2] = {bi.x, bi.y};
                // Just two bones per vertex are used here, the second taking the rest of the
                // weight: a first weight of 0.75 gives 0.25, whatever bw.y holds.
                const float slotWeight[2] = {bw.x, 1.f - bw.x};
                for (int slot = 0; slot < 2; ++slot) {
                    // Bone numbers outside the given matrices contribute nothing.
                    const int b = boneNumber(slotIndex[slot]);
                    // A boneCount of 0 or less sets no limit beyond MAX_BONES, so bones must then
                    // cover each number the vertices use.
                    if (b < 0 || (boneCount > 0 && b >= boneCount))
                        continue;
                    // Summing a third of each corner's weighted position yields the centre of the
                    // skinned triangle.
                    s = s + applyBone(bones[b], p) * (slotWeight[slot] * kThird);
                }
            }
            P = math::float4(s, 1.f);
        } else {
            // Averaging before transforming costs one matrix product per triangle instead of
            // three.
            const math::float4 c = (position(v[0]) + position(v[1]) + position(v[2])) * kThird;
            P = transform.transform(math::float4(c.xyz(), 1.f));
        }
        const math::float4 d = P - eye4;
        order[t] = uint16_t(t);
        // The root is left out because squares sort the same way: an offset of (3, 4, 0) gives 25.
        distances[t] = d.x * d.x + d.y * d.y + d.z * d.z + d.w * d.w;
    }
}

// order[i] is the old number of the triangle that moves to place i, so {2, 0, 1} puts old indices
// 6, 7 and 8 first. scratch must hold three entries per triangle.
void DIPrimitive::reorderTriangles(const unsigned short* order, unsigned short* scratch)
{
    unsigned short* idx = reinterpret_cast<unsigned short*>(stream(VertexFormat::DT_SIZE));
    if (!idx || m_indices < 1)
        return;
    const int triangles = m_indices / 3;
    for (int i = 0; i < triangles; ++i) {
        const int t = order[i];
        // Writing straight into idx would overwrite triangles that are still to be read.
        scratch[3 * i] = idx[3 * t];
        scratch[3 * i + 1] = idx[3 * t + 1];
        scratch[3 * i + 2] = idx[3 * t + 2];
    }
    // Only whole triangles are copied back; with 7 indices the last one stays where it is.
    std::memcpy(idx, scratch, size_t(triangles) * 3 * 2);
}

void DIPrimitive::sortTriangles(const math::float3& eye, const math::float4x4& transform,
                                const math::float4x4* bones, int boneCount, SortBuffer& buffer, SortOrder sortOrder)
{
    const int triangles = m_indices / 3;
    if (triangles < 1 || !stream(VertexFormat::DT_SIZE))
        return;
    // The index part of the buffer holds the order and, after it, the scratch copy. For 12 indices
    // that is 4 + 12 = 16 entries, beside 4 distances.
    buffer.reset(m_indices + triangles, triangles);
    float* dist = buffer.distances();
    unsigned short* order = buffer.indices();
    getTriangleDistances(eye, transform, bones, boneCount, order, dist, triangles);
    // The sort moves triangle numbers, not distances, so dist[a] stays the distance of triangle a.
    // Triangles at equal distance may end up in either order.
    if (sortOrder == SORT_ASCENDING)
        std::sort(order, order + triangles, [dist](unsigned short a, unsigned short b) { return dist[a] < dist[b]; });
    else
        std::sort(order, order + triangles, [dist](unsigned short a, unsigned short b) { return dist[a] > dist[b]; });
    reorderTriangles(order, order + triangles);
}

void DIPrimitive::sortBackToFront(const math::float3& eye, const math::float4x4& transform,
                                  const math::float4x4* bones, int boneCount, SortBuffer& buffer)
{
    // Farthest first, the order that alpha blending needs.
    sortTriangles(eye, transform, bones, boneCount, buffer, SORT_DESCENDING);
}

void DIPrimitive::sortFrontToBack(const math::float3& eye, const math::float4x4& transform,
                                  const math::float4x4* bones, int boneCount, SortBuffer& buffer)
{
    // Nearest first, so that the depth test can reject more of what lies behind.
    sortTriangles(eye, transform, bones, boneCount, buffer, SORT_ASCENDING);
}

// Measures from the mesh's own centre and passes no bones, so the order depends on the stored
// positions and not on a camera or a pose.
void DIPrimitive::sortInsideOut(SortBuffer& buffer)
{
    sortTriangles(center(), math::float4x4(1.f), nullptr, 0, buffer, SORT_ASCENDING);
}

void DIPrimitive::sortOutsideIn(SortBuffer& buffer)
{
    sortTriangles(center(), math::float4x4(1.f), nullptr, 0, buffer, SORT_DESCENDING);
}

// Greedy choice: each round takes the triangle that adds the fewest new bones, until the next
// would exceed maxBones. selected lists triangle numbers in the order chosen; remaining keeps the
// others in ascending order.
void DIPrimitive::findSplit(unsigned int maxBones, std::vector<int>& selected, std::vector<int>& remaining) const
{
    // lock is not const, hence the cast; the scope unlocks on each way out.
    Lock lock(const_cast<DIPrimitive*>(this), LOCK_READ);
    selected.clear();
    remaining.clear();
    for (int t = 0; t < m_indices / 3; ++t)
        remaining.push_back(t);
    bool taken[MAX_BONES] = {};
    unsigned takenCount = 0;

    std::vector<int> bones;
    std::vector<int> bestBones;
    while (!remaining.empty()) {
        int best = -1;
        // The comparison below is strict, so a triangle must add fewer bones than usedBones() to
        // qualify. The used-bone list has to be filled first: with an empty one nothing is
        // selected.
        size_t bestCount = size_t(usedBones());
        for (size_t i = 0; i < remaining.size(); ++i) {
            bones.clear();
            int idx[3];
            getIndices(remaining[i] * 3, idx, 3);
            for (int v : idx) {
                math::float4 bi, bw;
                getVertexBoneIndices(v, &bi, 1);
                getVertexBoneWeights(v, &bw, 1);
                for (int k = 0; k < 4; ++k) {
                    const int b = boneNumber(bi.begin()[k]);
                    // Bones that chosen triangles already brought in cost nothing, which draws in
                    // triangles sharing them.
                    if (b >= 0 && bw.begin()[k] > 0.f && !taken[b])
                        bones.push_back(b);
                }
            }
            std::sort(bones.begin(), bones.end());
            // Corners often share bones, and each counts once: {4, 4, 7} costs 2.
            bones.erase(std::unique(bones.begin(), bones.end()), bones.end());
            // On a tie the lowest triangle number wins, since remaining stays in ascending order.
            if (bones.size() < bestCount) {
                bestCount = bones.size();
                best = int(i);
                bestBones = bones;
            }
        }
        // No triangle fits the rule: nothing more can be chosen.
        if (best < 0 || takenCount + bestBones.size() > maxBones)
            break;
        // Reached only when the budget holds: with maxBones 4 and 3 taken, a best triangle adding
        // 2 ends the loop, and the others would add at least as many.
        for (int b : bestBones)
            taken[b] = true;
        takenCount += unsigned(bestBones.size());
        selected.push_back(remaining[size_t(best)]);
        remaining.erase(remaining.begin() + best);
    }
}

} // namespace gr
