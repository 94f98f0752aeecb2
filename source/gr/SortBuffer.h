#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace gr {

// Scratch memory of the triangle sorts; keeps its capacity between uses.
class SortBuffer
{
public:
    SortBuffer() = default;

    // Lays out triangles floats, then entries 16-bit values, then four guard bytes.
    void reset(int entries, int triangles);

    float* distances() { return reinterpret_cast<float*>(m_data.data()); }
    unsigned short* indices() { return reinterpret_cast<unsigned short*>(m_data.data() + size_t(m_triangles) * 4); }
    size_t size() const { return m_data.size(); }
    size_t capacity() const { return m_data.capacity(); }

private:
    std::vector<uint8_t> m_data;
    int m_triangles = 0;
};

} // namespace gr
