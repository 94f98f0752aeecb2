#pragma once

#include <cstddef>
#include <string>

// Generated JSON documents of the shapes the engine parses, for comparing parsers.
namespace jsonshapes {

enum Shape
{
    // Many small scene objects: an integer, a short string, two floats with six
    // decimals, an array of three short strings, a flag and a null.
    SHAPE_OBJECTS,
    // A few long arrays of numbers (vertices, indices, key frames).
    SHAPE_NUMBERS,
    // Chains of objects and arrays nested a few hundred levels deep.
    SHAPE_DEEP,
    // Long string values, some with escapes.
    SHAPE_STRINGS,
};

// A document of the shape, about bytes long; the same every run.
std::string make(Shape shape, size_t bytes);

} // namespace jsonshapes
