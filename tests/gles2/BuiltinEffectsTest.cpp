/*
 * Draws a quad with the 2D effects listed in a table and compares the centre pixel with a
 * calculated colour, then checks that the sprite shaders shift their texture when ENABLE_MOVEUV is
 * defined. The fixture makes the source tree the bundle folder, from which the effects are read.
 * Both tests set textures, matrix and floats on a GL_Shader and then call drawQuad, which runs the
 * passes and feeds the attributes of whichever program is current.
 */
#include "GlesTest.h"

#include "gr/VertexFormat.h"
#include "gr/gles2/GL_Shader.h"
#include "gr/gles2/GL_Shader_Platform.h"
#include "lang/Ptr.h"
#include "support/Files.h"
#include "support/gl/GlContext.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

using gr::Shader;
using gr::VertexFormat;
using gr::gles2::GL_Shader;
using gr::gles2::GL_Shader_Platform;

namespace {

class BuiltinEffectsTest : public glestest::GlesTest
{
protected:
    void SetUp() override
    {
        GlesTest::SetUp();
        testjvm::setBundleFolder(testsupport::sourceDir());
    }
};

struct Rgba
{
    float r, g, b, a;
};

// A full-surface quad through every pass, with the vertex streams bound to the
// attributes of the program being drawn, as primitives bind them.
void drawQuad(Shader* shader, const uint8_t color[4])
{
    // Corners in strip order: lower left, lower right, upper left, upper right. With an identity
    // matrix they are clip coordinates and cover the whole surface.
    const float positions[] = {-1, -1, 0.5f, 1, -1, 0.5f, -1, 1, 0.5f, 1, 1, 0.5f};
    const float uv[] = {0, 0, 1, 0, 0, 1, 1, 1};
    uint8_t colors[16];
    for (int i = 0; i < 16; ++i)
        colors[i] = color[i % 4];
    const int passes = shader->begin();
    // The assertion leaves only this function; the calling test goes on.
    ASSERT_GT(passes, 0);
    for (int pass = 0; pass < passes; ++pass) {
        shader->beginPass(pass);
        // beginPass publishes the program of the pass here and endPass clears it, so the pointer
        // has to be fetched between the two.
        GL_Shader_Platform* p = GL_Shader_Platform::sm_currentPlatformShader;
        ASSERT_NE(p, nullptr);
        struct Stream
        {
            VertexFormat::DataType type;
            int size;
            GLenum glType;
            const void* data;
        };
        const Stream streams[] = {{VertexFormat::DT_POSITION, 3, GL_FLOAT, positions},
                                  {VertexFormat::DT_TEX0, 2, GL_FLOAT, uv},
                                  {VertexFormat::DT_TEX1, 2, GL_FLOAT, uv},
                                  {VertexFormat::DT_DIFFUSE, 4, GL_UNSIGNED_BYTE, colors}};
        for (const Stream& s : streams) {
            const int location = p->attributeLocation(s.type);
            // A negative location means that the program has no such attribute; an effect need not
            // use every stream.
            if (location < 0)
                continue;
            glEnableVertexAttribArray(GLuint(location));
            // Only the byte colours are normalized, so 128 reaches the shader as 128 / 255. The
            // pointers are client memory, valid because the arrays above outlive the draw.
            glVertexAttribPointer(GLuint(location), s.size, s.glType, s.glType == GL_UNSIGNED_BYTE, 0, s.data);
        }
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        // An array left enabled would still point into this function's stack when a later draw
        // runs.
        for (const Stream& s : streams)
            if (p->attributeLocation(s.type) >= 0)
                glDisableVertexAttribArray(GLuint(p->attributeLocation(s.type)));
        shader->endPass();
    }
    shader->end();
}

TEST_F(BuiltinEffectsTest, EachEffectDrawsItsColourOverOpaqueBlack)
{
    struct Case
    {
        const char* effect;
        uint8_t texel[4];
        uint8_t maskAlpha;
        uint8_t color[4];
        float alphaFactor;
        float saturation;
        Rgba source; // the fragment colour the effect computes
        bool blended;
    };
    // Full red at saturation 0 becomes its luminance weight, 1 * 0.299, in each colour channel.
    const float grey = 0.299f;
    // The inverted effect turns the texel over before the vertex colour multiplies it: 200 becomes
    // 255 - 200 = 55 and 100 becomes 155, then green is scaled by 128 / 255 and blue by 0. The
    // fill effect takes its colour from the vertex and only its alpha from the texel.
    const Case cases[] = {
        {"2d-vertexcolor", {0, 0, 0, 0}, 0, {255, 0, 0, 255}, 1.f, 1.f, {1, 0, 0, 1}, false},
        {"2d-vertexcolor", {0, 0, 0, 0}, 0, {255, 0, 0, 255}, 1.f, 0.f, {grey, grey, grey, 1}, false},
        {"2d-vertexcolor-alpha", {0, 0, 0, 0}, 0, {0, 0, 255, 255}, 0.5f, 1.f, {0, 0, 1, 0.5f}, true},
        {"2d-sprite", {10, 200, 30, 255}, 0, {0, 0, 0, 0}, 1.f, 1.f, {10 / 255.f, 200 / 255.f, 30 / 255.f, 1}, false},
        {"2d-sprite-alpha", {200, 100, 50, 255}, 0, {0, 0, 0, 0}, 0.5f, 1.f,
         {200 / 255.f, 100 / 255.f, 50 / 255.f, 0.5f}, true},
        {"2d-sprite-alpha-masked", {200, 100, 50, 255}, 128, {0, 0, 0, 0}, 1.f, 1.f,
         {200 / 255.f, 100 / 255.f, 50 / 255.f, 128 / 255.f}, true},
        {"2d-sprite-modulate", {200, 100, 50, 255}, 0, {255, 128, 0, 255}, 1.f, 1.f,
         {200 / 255.f, 100 / 255.f * 128 / 255.f, 0, 1}, true},
        {"2d-sprite-modulate-inverted", {200, 100, 50, 255}, 0, {255, 128, 0, 255}, 1.f, 1.f,
         {55 / 255.f, 155 / 255.f * 128 / 255.f, 0, 1}, true},
        {"2d-sprite-fill", {200, 100, 50, 128}, 0, {0, 255, 0, 255}, 1.f, 1.f, {0, 1, 0, 128 / 255.f}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.effect << ", saturation " << c.saturation);
        const std::string path = std::string("assets/shaders/gles2/") + c.effect + ".fx";
        lang::Ptr<GL_Shader> shader = new GL_Shader(nullptr, nullptr, c.effect, path, 0);
        EXPECT_TRUE(shader->hasTechnique("Default"));
        lang::Ptr<glestest::SolidTexture> texture =
            new glestest::SolidTexture(c.texel[0], c.texel[1], c.texel[2], c.texel[3]);
        lang::Ptr<glestest::SolidTexture> mask = new glestest::SolidTexture(0, 0, 0, c.maskAlpha);
        shader->setTexture("BASEMAP", texture.ptr());
        shader->setTexture("BASEMAP1", mask.ptr());
        shader->setMatrix(Shader::TOTALTM, math::float4x4(1.f));
        shader->setFloat("ALPHA_FACTOR", c.alphaFactor);
        shader->setFloat("COLOR_SATURATION", c.saturation);

        glClearColor(0.f, 0.f, 0.f, 1.f);
        glClear(GL_COLOR_BUFFER_BIT);
        // Puts the clear colour back to zeros; this affects later clears, not the surface just
        // cleared.
        glClearColor(0.f, 0.f, 0.f, 0.f);
        drawQuad(shader.ptr(), c.color);

        // Source-alpha blending over (0, 0, 0, 1).
        const Rgba& s = c.source;
        const float k = c.blended ? s.a : 1.f;
        // Alpha is blended by the same factors as colour: a source alpha of 0.5 leaves 0.5 * 0.5 +
        // 1 * (1 - 0.5) = 0.75, about 191 of 255. The black background adds nothing to r, g and b.
        const Rgba expected = {s.r * k, s.g * k, s.b * k, c.blended ? s.a * s.a + (1 - s.a) : s.a};
        const testgl::Rgba got = testgl::readPixel(testgl::width() / 2, testgl::height() / 2);
        EXPECT_NEAR(got.r, expected.r * 255, 2.5) << got;
        EXPECT_NEAR(got.g, expected.g * 255, 2.5) << got;
        EXPECT_NEAR(got.b, expected.b * 255, 2.5) << got;
        EXPECT_NEAR(got.a, expected.a * 255, 2.5) << got;
    }
}

TEST_F(BuiltinEffectsTest, SpritesFollowTheOffsetOfAMovingUVEffect)
{
    // A game effect that defines ENABLE_MOVEUV reuses the sprite sources.
    testsupport::TempDir dir;
    // The copies go beside moving.fx, whose shader lines name them without a folder.
    for (const char* f : {"sprite.vsh", "sprite.fsh", "saturation.glsl"})
        testsupport::writeText(dir.file(f),
                               testsupport::readText(testsupport::sourceDir() + "/assets/shaders/gles2/" + f));
    testsupport::writeText(dir.file("moving.fx"), "#define ENABLE_MOVEUV\ntechnique Default { pass p {\n"
                                                  "VertexShader = sprite.vsh; PixelShader = sprite.fsh;\n"
                                                  "EnableDepthTest = FALSE; EnableCulling = FALSE; } }\n");
    testjvm::setBundleFolder(dir.path());
    lang::Ptr<GL_Shader> shader = new GL_Shader(nullptr, nullptr, "moving", "moving.fx", 0);

    // Left half red, right half green; the offset moves the right half under the left.
    const uint8_t pixels[] = {255, 0, 0, 255, 0, 255, 0, 255};
    lang::Ptr<glestest::SolidTexture> texture = new glestest::SolidTexture(0, 0, 0, 0, 2, 1);
    glBindTexture(GL_TEXTURE_2D, texture->textureObject());
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 2, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    glBindTexture(GL_TEXTURE_2D, 0);
    shader->setTexture("BASEMAP", texture.ptr());
    shader->setMatrix(Shader::TOTALTM, math::float4x4(1.f));
    shader->setFloat("COLOR_SATURATION", 1.f);
    const uint8_t none[4] = {0, 0, 0, 0};

    drawQuad(shader.ptr(), none);
    // Pixel (8, 8) lies near the left edge, where u is close to 0 and the red texel is sampled.
    EXPECT_EQ(testgl::readPixel(8, 8), (testgl::Rgba{255, 0, 0, 255}));
    // The offset reaches the program at the next beginPass, inside drawQuad. Adding 0.5 moves the
    // same small u into the right texel, which spans 0.5 to 1.
    shader->setVector("TEX0_OFFSET", math::float4(0.5f, 0.f, 0.f, 0.f));
    drawQuad(shader.ptr(), none);
    EXPECT_EQ(testgl::readPixel(8, 8), (testgl::Rgba{0, 255, 0, 255}));
}

} // namespace
