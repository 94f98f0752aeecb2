/*
 * Batches quads that take their colours from one image and their alpha from a sprite sheet. Adding
 * a quad fixes its corners from the 2D render state of that moment and appends to three parallel
 * vertex arrays; rendering uploads them and draws them in one go. The alpha factor is read only at
 * render time, so it applies to the whole batch. The caller must render after the last quad, or
 * that batch stays pending.
 */
#include "drawing/MaskedImage.h"

#include "game/Sprite.h"
#include "game/SpriteSheet.h"
#include "gr/Context.h"
#include "gr/Image.h"
#include "gr/Primitive.h"
#include "gr/Shader.h"
#include "gr/Texture.h"
#include "gr/VertexFormat.h"
#include "io/PathName.h"
#include "lang/log.h"

#include <algorithm>

namespace {

// A null name for an unlisted platform leaves the shader unset, and render then drops its batches.
const char* shaderName(gr::Context::PlatformType platform)
{
    switch (platform) {
    case gr::Context::PLATFORM_GLES1:
    case gr::Context::PLATFORM_GL1:
        return "sprite-straightalpha";
    case gr::Context::PLATFORM_GLES2:
    case gr::Context::PLATFORM_GL2:
    case gr::Context::PLATFORM_DX11:
        return "2d-sprite-alpha-masked";
    default:
        return nullptr;
    }
}

// Ends the shader even when a pass throws.
class ShaderPasses
{
public:
    explicit ShaderPasses(gr::Shader* shader) : m_shader(shader), m_passes(shader->begin()) {}
    ~ShaderPasses() { m_shader->end(); }
    // A copy would end the same shader twice.
    ShaderPasses(const ShaderPasses&) = delete;
    ShaderPasses& operator=(const ShaderPasses&) = delete;
    int passes() const { return m_passes; }

private:
    gr::Shader* m_shader;
    int m_passes;
};

} // namespace

MaskedImage::MaskedImage(gr::Context* context)
    : context(context), image(nullptr), maskImage(nullptr), warnedNoShader(false)
{
    if (const char* name = shaderName(context->platform()))
        shader = context->createShader(io::PathName(context->shaderPath(), name).toString(), 0);
}

MaskedImage::~MaskedImage() = default;

void MaskedImage::add(float x, float y, gr::Image* colours, game::Sprite* mask)
{
    gr::Image* sheetImage = mask && mask->getSheet() ? mask->getSheet()->getImage() : nullptr;
    // Nothing to sample without both textures.
    if (!colours || !sheetImage || !colours->getTexture() || !sheetImage->getTexture())
        return;

    const gr::RenderState2D& rs = context->getRenderState2D();
    const float a = rs.rotationMatrix.m00, b = rs.rotationMatrix.m01;
    const float c = rs.rotationMatrix.m10, d = rs.rotationMatrix.m11;
    const float px = rs.pivot.x, py = rs.pivot.y;
    const float w = static_cast<float>(mask->getWidth()), h = static_cast<float>(mask->getHeight());
    // The rotated corners are relative to the render state's pivot, which is added back here. When
    // it equals the mask's pivot the two cancel: with x 100, both pivots 16 and no translation,
    // the unrotated left edge lies at -16 + 100 = 84.
    const float ox = x - static_cast<float>(mask->getPivotX()) + px + rs.translation.x;
    const float oy = y - static_cast<float>(mask->getPivotY()) + py + rs.translation.y;
    // Pixels become clip units from -1 to 1. On an 800 pixel wide target at scale 1 the factor is
    // 0.0025, so pixel 400 maps to 0. The y factor is negative because screen y grows downwards
    // and clip y upwards.
    const float sx = 2.f * rs.scale.x / static_cast<float>(context->width());
    const float sy = -2.f * rs.scale.y / static_cast<float>(context->height());

    const float cornerX[4] = {0.f, w, 0.f, w};
    const float cornerY[4] = {0.f, 0.f, h, h};
    float rx[4], ry[4];
    math::float4 clip[4];
    for (int i = 0; i < 4; ++i) {
        const float dx = cornerX[i] - px, dy = cornerY[i] - py;
        // The offset is multiplied as a row vector, so m10, not m01, carries y into x.
        rx[i] = a * dx + c * dy;
        ry[i] = b * dx + d * dy;
        clip[i] = math::float4((rx[i] + ox) * sx - 1.f, (ry[i] + oy) * sy + 1.f, 0.001f, 1.f);
    }
    float minX = clip[0].x, maxX = clip[0].x, minY = clip[0].y, maxY = clip[0].y;
    for (int i = 1; i < 4; ++i) {
        minX = std::min(minX, clip[i].x);
        maxX = std::max(maxX, clip[i].x);
        minY = std::min(minY, clip[i].y);
        maxY = std::max(maxY, clip[i].y);
    }
    // The test uses the bounding box, so a rotated quad whose box merely touches the screen is
    // still added.
    if (maxX < -1.f || maxY < -1.f || minX >= 1.f || minY >= 1.f)
        return;

    // A batch draws with one image and one mask sheet.
    if (!positions.empty() && (colours != image || sheetImage != maskImage))
        render();
    // These are set after the flush, because render ends by setting both to null.
    image = colours;
    maskImage = sheetImage;

    const gr::Texture* texture = colours->getTexture();
    const float texW = static_cast<float>(texture->width()), texH = static_cast<float>(texture->height());
    // Translation and scale are left out, so the colours stay fixed to the world while the camera
    // moves. With x 512, a corner offset of -16 and a texture 256 wide, u is 1.9375; past 1 the
    // texture's wrap mode decides what shows.
    math::float4 uv[4];
    for (int i = 0; i < 4; ++i)
        uv[i] = math::float4((rx[i] + x) / texW, (ry[i] + y) / texH, 0.f, 0.f);

    const gr::Texture* maskTexture = sheetImage->getTexture();
    const float mTexW = static_cast<float>(maskTexture->width()), mTexH = static_cast<float>(maskTexture->height());
    // A mask at 64 with width 32 in a sheet 256 wide spans 0.25 to 0.375.
    const float left = static_cast<float>(mask->getPositionInSheetX()) / mTexW;
    const float right = static_cast<float>(mask->getPositionInSheetX() + mask->getWidth()) / mTexW;
    const float top = static_cast<float>(mask->getPositionInSheetY()) / mTexH;
    const float bottom = static_cast<float>(mask->getPositionInSheetY() + mask->getHeight()) / mTexH;
    const math::float4 maskUV[4] = {{left, top, 0.f, 0.f}, {right, top, 0.f, 0.f}, {left, bottom, 0.f, 0.f},
                                    {right, bottom, 0.f, 0.f}};

    // Corners run top left, top right, bottom left, bottom right; the two triangles share the edge
    // from 1 to 2. All three arrays grow together, so one index means one vertex in each.
    for (int i : {0, 1, 2, 2, 1, 3}) {
        positions.push_back(clip[i]);
        imageCoords.push_back(uv[i]);
        maskCoords.push_back(maskUV[i]);
    }
}

void MaskedImage::render()
{
    if (positions.empty())
        return;
    if (!shader) {
        if (!warnedNoShader) {
            warnedNoShader = true;
            lang::log::log("", __FILE__, "render", __LINE__, 2,
                           "MaskedImage: no masking shader for platform %s, batches are dropped",
                           context->platformString());
        }
        // Without this the arrays would keep growing with quads that can never be drawn.
        clear();
        return;
    }

    const gr::RenderState2D& rs = context->getRenderState2D();
    const math::float4x4& world = rs.modelTransform;
    const math::float4x4& view = context->viewTransform();
    const math::float4x4& proj = context->projectionTransform();
    shader->setMatrix(gr::Shader::WORLDTM, world);
    shader->setMatrix(gr::Shader::VIEWTM, view);
    shader->setMatrix(gr::Shader::PROJTM, proj);
    shader->setMatrix(gr::Shader::TOTALTM, (proj * view) * world);

    ShaderPasses passes(shader.ptr());

    // The second set of texture coordinates carries the mask. The arrays hold four floats per
    // entry, but the format has room for three in a position and two in a coordinate.
    gr::VertexFormat format;
    format.addPosition(gr::VertexFormat::DF_V3_32);
    format.addTextureCoordinate(gr::VertexFormat::DF_V2_32);
    format.addTextureCoordinate(gr::VertexFormat::DF_V2_32);
    const int n = static_cast<int>(positions.size());
    gr::Primitive* primitive = context->getDynamicPrimitive(gr::Primitive::PRIM_TRI, format, n, 0);
    {
        // The inner scope releases the lock before the primitive is drawn.
        gr::ContextObject::Lock lock(primitive, gr::ContextObject::LOCK_WRITE);
        primitive->setVertexPositions(0, positions.data(), n);
        primitive->setVertexTextureCoordinates(0, 0, imageCoords.data(), n);
        primitive->setVertexTextureCoordinates(0, 1, maskCoords.data(), n);
        primitive->setVertexRangeBegin(0);
        primitive->setVertexRangeEnd(n);
    }

    context->setOrthographicProjection();
    shader->setTexture("BASEMAP", image->getTexture());
    shader->setTexture("BASEMAP1", maskImage->getTexture());
    shader->setFloat("ALPHA_FACTOR", rs.alphaFactor);
    primitive->setShader(shader.ptr());
    // The batch is gone whether or not the draw succeeds.
    struct Clear
    {
        // Declared after the shader passes, this is destroyed first: the batch is emptied, then
        // the shader is ended.
        MaskedImage* self;
        ~Clear() { self->clear(); }
    } cleared{this};
    for (int p = 0; p < passes.passes(); ++p) {
        shader->beginPass(p);
        primitive->render();
        shader->endPass();
    }
}

void MaskedImage::clear()
{
    image = nullptr;
    maskImage = nullptr;
    positions.clear();
    imageCoords.clear();
    maskCoords.clear();
}
