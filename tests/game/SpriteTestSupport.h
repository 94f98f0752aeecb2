#pragma once

// Fixtures of the sprite, font and composite tests: an image that records its draws,
// a device-less context that makes such images, big-endian byte builders and the
// bundle folder written at build time.

#include "gr/Image.h"
#include "gr/Texture.h"
#include "io/ByteArrayInputStream.h"
#include "support/gr/StubContext.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace gametest {

class FakeTexture : public gr::Texture
{
public:
    FakeTexture(int w, int h) : m_w(w), m_h(h) {}
    void blt(int, int, const void*, int, int, int, int, const img::SurfaceFormat&) override {}
    void clear() override {}
    gr::Rect rect() const override { return gr::Rect(0, 0, m_w, m_h); }
    void getData(void**, int*) const override {}
    const std::string& getName() const override { return m_name; }
    void setName(const std::string& n) override { m_name = n; }
    int width() const override { return m_w; }
    int height() const override { return m_h; }
    img::SurfaceFormat format() const override { return img::SurfaceFormat(img::SurfaceFormat::A8B8G8R8); }

private:
    int m_w, m_h;
    std::string m_name;
};

// One call of a quad draw: position and size, or four corners.
struct QuadDraw
{
    float x = 0, y = 0, w = 0, h = 0;
    math::float2 uv[4];
    bool corners = false;
    math::float3 corner[4];
    const math::float4* colours = nullptr;
    gr::Shader* shader = nullptr;
};

// An image of its own size over a texture that may be larger; draws are recorded.
class FakeImage : public gr::Image
{
public:
    FakeImage(int w, int h, int texW, int texH, bool textured = true)
        : m_w(w), m_h(h), m_texture(textured ? new FakeTexture(texW, texH) : nullptr)
    {
    }

    std::vector<QuadDraw> draws;

    void draw(gr::Context*, float, float, int, int, int, int, float, float) override {}
    void draw(gr::Context*, float x, float y, float w, float h, const math::float2* uv) override
    {
        QuadDraw d;
        d.x = x, d.y = y, d.w = w, d.h = h;
        for (int i = 0; i < 4; ++i)
            d.uv[i] = uv[i];
        draws.push_back(d);
    }
    void draw(gr::Context* c, const math::float3* p, const math::float2* uv, gr::Shader* s) override
    {
        draw(c, p, uv, nullptr, s);
    }
    void draw(gr::Context*, const math::float3* p, const math::float2* uv, const math::float4* colours,
              gr::Shader* s) override
    {
        QuadDraw d;
        d.corners = true;
        for (int i = 0; i < 4; ++i) {
            d.uv[i] = uv[i];
            d.corner[i] = p[i];
        }
        d.colours = colours;
        d.shader = s;
        draws.push_back(d);
    }
    void blt(int, int, const void*, int, int, int, int, const img::SurfaceFormat&) override {}
    void clear() override {}
    int width() const override { return m_w; }
    int height() const override { return m_h; }
    img::SurfaceFormat format() const override { return img::SurfaceFormat(img::SurfaceFormat::A8B8G8R8); }
    void getData(void**, int*) const override {}
    gr::Texture* getTexture() const override { return m_texture.ptr(); }

private:
    int m_w, m_h;
    lang::Ptr<gr::Texture> m_texture;
};

// Images made from streams are FakeImages of 32 x 16; the names asked for are kept.
class FakeContext : public testgr::StubContext
{
public:
    std::vector<std::string> imageNames;
    lang::Ptr<FakeImage> lastImage;

    gr::Image* createImage(io::InputStream&, const std::string& name) override
    {
        imageNames.push_back(name);
        lastImage = new FakeImage(32, 16, 32, 16);
        return lastImage.ptr();
    }
};

// Big-endian bytes, assembled by hand so that the readers are checked apart from the writer.
struct Bytes
{
    std::vector<uint8_t> b;

    Bytes& raw(std::initializer_list<uint8_t> v)
    {
        b.insert(b.end(), v);
        return *this;
    }
    Bytes& text(const std::string& s)
    {
        b.insert(b.end(), s.begin(), s.end());
        return *this;
    }
    Bytes& i16(int v) { return raw({uint8_t(v >> 8), uint8_t(v)}); }
    Bytes& i32(int64_t v) { return raw({uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)}); }
    Bytes& utf(const std::string& s) { return i16(int(s.size())).text(s); }
    // Magic and the length of everything that follows, given the rest.
    static Bytes container(const Bytes& rest) { return Bytes().text("VX4M").i32(int64_t(rest.b.size())).append(rest); }
    Bytes& chunk(const std::string& tag, const Bytes& payload)
    {
        return text(tag).i32(int64_t(payload.b.size())).append(payload);
    }
    Bytes& append(const Bytes& o)
    {
        b.insert(b.end(), o.b.begin(), o.b.end());
        return *this;
    }
};

// An in-memory stream with a name for the messages.
class NamedStream : public io::InputStream
{
public:
    NamedStream(const std::vector<uint8_t>& data, std::string name)
        : io::InputStream(m_bytes), m_bytes(data.data(), int(data.size())), m_name(std::move(name))
    {
    }
    std::string toString() const override { return m_name; }

private:
    io::ByteArrayInputStream m_bytes;
    std::string m_name;
};

// The bundle folder of the game tests, with the writer's files and the images.
inline std::string bundle()
{
    return CATAPAX_GAME_BUNDLE;
}

} // namespace gametest
