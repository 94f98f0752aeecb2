/*
 * Builds, combines and inverts 4x4 float matrices held as sixteen floats, with element (row, col)
 * at row * 4 + col. Vectors are columns, so translation sits in column 3 and A * B applies B
 * first. The operators, transpose and inverse return a new matrix, while the set functions write
 * into this object and return it for chaining. The determinant and the inverse share the cofactor
 * helpers.
 */
#include "math/float4x4.h"

namespace math {

float4x4::float4x4(const float3x4& m)
{
    // Index i splits into row i / 4 and column i % 4, so i = 6 reads row 1, column 2.
    for (int i = 0; i < 12; ++i)
        m_e[i] = m.get(i / 4, i % 4);
    m_e[12] = m_e[13] = m_e[14] = 0.f;
    m_e[15] = 1.f;
}

float4x4::float4x4(const float3x3& r, const float3& t) : float4x4(float3x4(r, t)) {}

float4x4 float4x4::operator*(float s) const
{
    float4x4 r;
    for (int i = 0; i < 16; ++i)
        r.m_e[i] = m_e[i] * s;
    return r;
}

float4x4 float4x4::operator+(const float4x4& o) const
{
    float4x4 r;
    for (int i = 0; i < 16; ++i)
        r.m_e[i] = m_e[i] + o.m_e[i];
    return r;
}

float4x4 float4x4::operator-(const float4x4& o) const
{
    float4x4 r;
    for (int i = 0; i < 16; ++i)
        r.m_e[i] = m_e[i] - o.m_e[i];
    return r;
}

bool float4x4::operator==(const float4x4& o) const
{
    // A NaN element makes a matrix unequal even to itself, while 0 and -0 compare equal.
    for (int i = 0; i < 16; ++i)
        if (!(m_e[i] == o.m_e[i]))
            return false;
    return true;
}

bool float4x4::finite() const
{
    for (float v : m_e)
        if (!detail::finiteComponent(v))
            return false;
    return true;
}

float4x4 float4x4::operator*(const float4x4& o) const
{
    float4x4 r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r.m_e[i * 4 + j] = m_e[i * 4] * o.m_e[j] + m_e[i * 4 + 1] * o.m_e[4 + j] + m_e[i * 4 + 2] * o.m_e[8 + j] +
                               m_e[i * 4 + 3] * o.m_e[12 + j];
    return r;
}

float4x4 float4x4::operator*(const float3x4& o) const
{
    float4x4 r;
    for (int i = 0; i < 4; ++i)
    {
        const float* a = m_e + i * 4;
        for (int j = 0; j < 4; ++j)
            r.m_e[i * 4 + j] = a[0] * o.get(0, j) + a[1] * o.get(1, j) + a[2] * o.get(2, j);
        // The implied last row (0, 0, 0, 1) of o contributes a[3] to column 3 alone.
        r.m_e[i * 4 + 3] += a[3];
    }
    return r;
}

float4x4 float4x4::transpose() const
{
    float4x4 r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r.m_e[j * 4 + i] = m_e[i * 4 + j];
    return r;
}

namespace {

// Determinant of m without row and column skipRow, skipCol.
float minor3(const float* m, int skipRow, int skipCol)
{
    // Indices of the kept rows and columns, in ascending order: skipping row 0 and column 1 leaves
    // rows 1, 2, 3 and columns 0, 2, 3, so e(0, 1) reads m[6].
    int rows[3], cols[3];
    for (int i = 0, r = 0, c = 0; i < 4; ++i)
    {
        if (i != skipRow)
            rows[r++] = i;
        if (i != skipCol)
            cols[c++] = i;
    }
    auto e = [&](int r, int c) { return m[rows[r] * 4 + cols[c]]; };
    return e(0, 0) * (e(1, 1) * e(2, 2) - e(1, 2) * e(2, 1)) - e(0, 1) * (e(1, 0) * e(2, 2) - e(1, 2) * e(2, 0)) +
           e(0, 2) * (e(1, 0) * e(2, 1) - e(1, 1) * e(2, 0));
}

float cofactor(const float* m, int row, int col)
{
    float v = minor3(m, row, col);
    return (row + col) % 2 ? -v : v;
}

} // namespace

float float4x4::determinant() const
{
    float d = 0.f;
    for (int j = 0; j < 4; ++j)
        d += m_e[j] * cofactor(m_e, 0, j);
    return d;
}

float4x4 float4x4::inverse() const
{
    float c[16];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            c[i * 4 + j] = cofactor(m_e, i, j);
    // Row 0 times its own cofactors is the determinant, taken from c rather than computed again. A
    // determinant of 0 makes k infinite and the result unusable.
    float k = 1.f / (m_e[0] * c[0] + m_e[1] * c[1] + m_e[2] * c[2] + m_e[3] * c[3]);
    float4x4 r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r.m_e[i * 4 + j] = c[j * 4 + i] * k;
    return r;
}

float4x4& float4x4::setRotation(const float3x3& r)
{
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            m_e[i * 4 + j] = r(i, j);
    return *this;
}

float4x4& float4x4::setRotation(const float3& axis, float angle)
{
    return setRotation(float3x3(axis, angle));
}

float3x3 float4x4::rotation() const
{
    const float* m = m_e;
    // Elements are taken as stored, so a scale in the upper-left 3x3 comes back with the rotation.
    return float3x3(m[0], m[1], m[2], m[4], m[5], m[6], m[8], m[9], m[10]);
}

float4x4& float4x4::setInverseOrthonormalTransform(const float3x3& r, const float3& t)
{
    // Unlike setRotation, this replaces the whole matrix, last row included.
    return *this = float4x4(float3x4().setInverseOrthonormalTransform(r, t));
}

float4x4& float4x4::setPerspectiveProjection(float fov, float zNear, float zFar, float aspect)
{
    // With fov pi/2 and aspect 2, m00 is 1 and m11 is 2. zNear cancels out of m11 but must not be
    // 0, which would give 0 / 0; zFar must differ from zNear.
    float m00 = std::fabs(1.f / std::tan(fov * .5f));
    float width = 2.f * zNear / m00;
    float height = width / aspect;
    float m11 = 2.f * zNear / height;
    float depth = zFar - zNear;
    *this = float4x4(0.f);
    m_e[0] = m00;
    m_e[5] = m11;
    // For zNear 1 and zFar 5 these are 1.25 and -1.25: z = 5 gives 5, and dividing by w = 5 gives
    // depth 1.
    m_e[10] = zFar / depth;
    m_e[11] = -zNear * zFar / depth;
    m_e[14] = 1.f;
    return *this;
}

float4x4& float4x4::setScreenTransform(float s, float a, float b, float z0, float z1, float x, float y)
{
    *this = float4x4(1.f);
    m_e[0] = s * a;
    // The offsets sit in column 3 and so scale with w, which lets the matrix act before the
    // perspective division.
    m_e[3] = x;
    m_e[5] = s * b;
    m_e[7] = y;
    m_e[10] = z1 - z0;
    m_e[11] = z0;
    return *this;
}

float4x4& float4x4::setPointPlaneProjection(const float3& light, const float3& normal, const float3& planePoint)
{
    const float p[4] = {normal.x, normal.y, normal.z, -dot(normal, planePoint)};
    const float l[4] = {light.x, light.y, light.z, 1.f};
    float pl = p[0] * l[0] + p[1] * l[1] + p[2] * l[2] + p[3];
    // A point h maps to pl * h - l * dot(p, h). Light (0, 10, 0) over the plane y = 0 sends (1, 5,
    // 0) to (10, 0, 0, 5), which is (2, 0, 0) after division by w.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            m_e[i * 4 + j] = (i == j ? pl : 0.f) - l[i] * p[j];
    return *this;
}

float4x4& float4x4::setDirectPlaneProjection(const float3& direction, const float3& normal, const float3& planePoint)
{
    const float p[4] = {normal.x, normal.y, normal.z, -dot(normal, planePoint)};
    const float v[4] = {direction.x, direction.y, direction.z, 0.f};
    float nv = dot(normal, direction);
    // w becomes -nv for a point, so a direction parallel to the plane gives w = 0 and no
    // projection.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            m_e[i * 4 + j] = v[i] * p[j] - (i == j ? nv : 0.f);
    return *this;
}

float4x4& float4x4::setObliqueClippingPlanes(const float4& plane)
{
    auto sgn = [](float v) { return v > 0.f ? 1.f : (v < 0.f ? -1.f : 0.f); };
    const float* m = m_e;
    float a = plane.x, b = plane.y, c = plane.z, d = plane.w;
    float q = a * (sgn(a) + m[2]) / m[0] + b * (sgn(b) + m[6]) / m[5] - c + d * (m[10] + 1.f) / m[11];
    float f = 2.f / q;
    m_e[8] = a * f;
    m_e[9] = b * f;
    m_e[10] = c * f - 1.f;
    m_e[11] = d * f;
    return *this;
}

} // namespace math
