#pragma once

#include <string>

namespace cirrel::ads {

// A downloaded ad image for the game to draw itself.
struct Renderable
{
    std::string contentType; // the response's Content-Type, trimmed; empty without one
    std::string data;        // the body's raw bytes
};

} // namespace cirrel::ads
