#pragma once

#include "lang/Object.h"
#include "lang/Ptr.h"
#include "math/float4.h"

#include <vector>

namespace game {
class Sprite;
}

namespace gr {
class Context;
class Image;
class Shader;
} // namespace gr

// Draws an image seen through a sprite: the sprite's sheet pixels are the alpha mask,
// the colours come from a second image sampled in world space. Quads are computed
// directly in clip space and drawn as one dynamic triangle list per batch.
class MaskedImage : public lang::Object
{
public:
    explicit MaskedImage(gr::Context* context);
    ~MaskedImage() override;

    // One quad over the mask sprite's rectangle, its pivot at (x, y) under the 2D
    // render state. A quad wholly off screen is dropped; a quad of another image or
    // mask sheet draws the pending batch first.
    void add(float x, float y, gr::Image* image, game::Sprite* mask);
    // Draws the batch and empties it; the arrays keep their storage.
    void render();

    gr::Shader* getShader() const { return shader.ptr(); }
    // Vertices waiting for the next render, six per quad.
    int pendingVertices() const { return static_cast<int>(positions.size()); }

private:
    void clear();

    gr::Context* context;
    lang::Ptr<gr::Shader> shader;
    gr::Image* image;
    gr::Image* maskImage;
    std::vector<math::float4> positions;
    std::vector<math::float4> imageCoords;
    std::vector<math::float4> maskCoords;
    bool warnedNoShader;
};
