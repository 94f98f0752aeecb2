// Immediate 2D shapes: coloured quads in device coordinates, drawn by the batcher.
#include "gr/RenderBatcher.h"
#include "gr/Texture.h"
#include "gr/gles2/GL_Context.h"
#include "lang/Math.h"

#include <algorithm>
#include <cmath>

namespace gr::gles2 {

namespace {

constexpr float kZ = 0.001f;
// Each segment is a quad of two thin triangles, so a circle's rim has 32 edges.
constexpr int kCircleSegments = 16;

// Pixel offset (u, v) from origin (ox, oy) through the 2D state into device coordinates.
math::float3 toDevice(const RenderState2D& s, float w, float h, float ox, float oy, float u, float v)
{
    // The offset is turned about the pivot, which is measured from the origin (ox, oy), and then
    // moved into place. Scale comes last and so multiplies the origin and translation too. With no
    // rotation, pivot or translation and scale 1 on 800x600, pixel (400, 300) lands on (0, 0) and
    // pixel (0, 0) on (-1, 1).
    const auto& m = s.rotationMatrix;
    const float x = (u - s.pivot.x) * m.m00 + (v - s.pivot.y) * m.m10 + (ox + s.pivot.x + s.translation.x);
    const float y = (u - s.pivot.x) * m.m01 + (v - s.pivot.y) * m.m11 + (oy + s.pivot.y + s.translation.y);
    return math::float3(x * (2.f * s.scale.x / w) - 1.f, y * (-2.f * s.scale.y / h) + 1.f, kZ);
}

float circleStep()
{
    // 2 * pi * 0.03125 * 2 is pi / 8, or 22.5 degrees, so kCircleSegments steps close the circle;
    // the two constants must change together.
    static const float step = (lang::Math::PI + lang::Math::PI) * 0.03125f * 2.f;
    return step;
}

} // namespace

math::float4 GL_Context::unpackColor(unsigned int color, float* alpha)
{
    float rgba[4];
    colorToFloats(color, rgba);
    *alpha = rgba[3];
    return math::float4(255.f * rgba[0], 255.f * rgba[1], 255.f * rgba[2], 255.f * rgba[3]);
}

Shader* GL_Context::shapeShader(float a)
{
    // Both alphas must be exactly 1 for the plain shader; any other value of either takes the
    // alpha one.
    if (a == 1.f && m_renderState2D.alphaFactor == 1.f)
        return getPlainShader();
    return builtinShader(m_plainAlphaShader, "2d-vertexcolor-alpha");
}

void GL_Context::queueShape(const math::float3* corners, int quads, const math::float4& color, float a)
{
    // Reads corners[0] unconditionally, so quads must be at least 1.
    float minX = corners[0].x, maxX = corners[0].x, minY = corners[0].y, maxY = corners[0].y;
    for (int i = 1; i < quads * 4; ++i) {
        minX = std::min(minX, corners[i].x);
        maxX = std::max(maxX, corners[i].x);
        minY = std::min(minY, corners[i].y);
        maxY = std::max(maxY, corners[i].y);
    }
    // Written as a negated test so that NaN bounds are dropped as well: a NaN in the first corner
    // survives std::min and std::max and fails these comparisons.
    if (!(maxX >= -1.f && maxY >= -1.f && minX < 1.f && minY < 1.f))
        return;
    const math::float4 colors[4] = {color, color, color, color};
    for (int q = 0; q < quads; ++q)
        getBatcher()->render(RenderBatcher::TYPE_PLAIN, shapeShader(a), corners + 4 * q, nullptr,
                             colors, nullptr);
}

void GL_Context::fillRect2D(unsigned int color, int x, int y, int width, int height)
{
    float a;
    const math::float4 c = unpackColor(color, &a);
    const RenderState2D& s = m_renderState2D;
    const float w = float(m_width), h = float(m_height);
    const float ox = float(x), oy = float(y), rw = float(width), rh = float(height);
    // Passing the sides as offsets from (x, y) makes the whole rectangle turn about one pivot.
    // Corners run left to right, top row first.
    const math::float3 corners[4] = {
        toDevice(s, w, h, ox, oy, 0.f, 0.f),
        toDevice(s, w, h, ox, oy, rw, 0.f),
        toDevice(s, w, h, ox, oy, 0.f, rh),
        toDevice(s, w, h, ox, oy, rw, rh),
    };
    queueShape(corners, 1, c, a);
}

void GL_Context::drawLine2D(unsigned int color, int x0, int y0, int x1, int y1, int lineWidth)
{
    // In float: the difference of two ints need not fit an int.
    const float dx = float(x1) - float(x0), dy = float(y1) - float(y0);
    // Equal end points have no direction, and length below would be a zero divisor.
    if (dx == 0.f && dy == 0.f)
        return;
    float a;
    const math::float4 c = unpackColor(color, &a);
    const RenderState2D& s = m_renderState2D;
    const float w = float(m_width), h = float(m_height);
    const math::float3 A = toDevice(s, w, h, float(x0), float(y0), 0.f, 0.f);
    const math::float3 B = toDevice(s, w, h, float(x0), float(y0), dx, dy);

    const float length = std::sqrt(dx * dx + dy * dy);
    const float cx = dx / length, cy = dy / length;
    const float lw = float(lineWidth);
    // Blends the two scales by direction: with lineWidth 3 and scale (2, 1), a horizontal line is
    // 3 thick, a vertical one 6, and a diagonal one 4.5, cut to 4. Even a width of 0 draws 1
    // pixel.
    const int thickness =
        std::max(1, lang::Math::truncateSaturated<int>((s.scale.y * lw) * (cx * cx) + (lw * s.scale.x) * (cy * cy)));

    float p = B.x - A.x, q = B.y - A.y;
    // Zero when a zero scale collapses both ends into one point; the division then gives NaN
    // corners, which queueShape drops.
    const float deviceLength = std::sqrt(p * p + q * q);
    p /= deviceLength;
    q /= deviceLength;
    const float wt = float(m_renderTarget ? m_renderTarget->width() : m_width);
    const float ht = float(m_renderTarget ? m_renderTarget->height() : m_height);
    const float ex = float(thickness) / wt * q;
    const float ey = float(thickness) / ht * p;
    const math::float3 corners[4] = {
        math::float3(A.x - ex, A.y + ey, kZ),
        math::float3(A.x + ex, A.y - ey, kZ),
        math::float3(B.x - ex, B.y + ey, kZ),
        math::float3(B.x + ex, B.y - ey, kZ),
    };
    queueShape(corners, 1, c, a);
}

void GL_Context::fillCircle2D(unsigned int color, int cx, int cy, int radius)
{
    float a;
    const math::float4 c = unpackColor(color, &a);
    const RenderState2D& s = m_renderState2D;
    const float w = float(m_width), h = float(m_height);
    const math::float3 centre = toDevice(s, w, h, float(cx), float(cy), 0.f, 0.f);
    // Only the centre goes through the rotation; unequal scales give an ellipse along the screen
    // axes.
    const float rx = float(radius) * 2.f * s.scale.x / w;
    const float ry = float(radius) * (-2.f * s.scale.y / h);
    const auto rim = [&](float angle) {
        return math::float3(centre.x + rx * std::cos(angle), centre.y + ry * std::sin(angle), kZ);
    };

    const float step = circleStep();
    math::float3 corners[kCircleSegments * 4];
    float t0 = 0.f, tm = step * 0.5f, t1 = step;
    for (int k = 0; k < kCircleSegments; ++k) {
        // Triangles 0-1-2 and 1-2-3 of this order are the two halves of the wedge. t1 and the next
        // t0 come from the same additions, so neighbouring wedges meet without a gap.
        corners[4 * k + 0] = rim(t0);
        corners[4 * k + 1] = centre;
        corners[4 * k + 2] = rim(tm);
        corners[4 * k + 3] = rim(t1);
        t0 += step;
        tm += step;
        t1 += step;
    }
    queueShape(corners, kCircleSegments, c, a);
}

} // namespace gr::gles2
