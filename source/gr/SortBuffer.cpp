/*
 * Sizes one byte block for a sort's scratch arrays and rewrites its end marker.
 */
#include "gr/SortBuffer.h"

namespace gr {

void SortBuffer::reset(int entries, int triangles)
{
    if (entries < 0)
        entries = 0;
    if (triangles < 0)
        triangles = 0;
    m_triangles = triangles;
    // 10 triangles and 30 entries put the guard at 40 + 60 = 100.
    const size_t guard = size_t(triangles) * 4 + size_t(entries) * 2;
    m_data.resize(guard + 4);
    m_data[guard] = 'o';
    m_data[guard + 1] = 'k';
    m_data[guard + 2] = '!';
    m_data[guard + 3] = 0;
}

} // namespace gr
