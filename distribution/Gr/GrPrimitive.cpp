/*
 * Exposes gr::Primitive to Lua through a table of rows and methods. A script call enters through
 * bind::fn, which pairs a callable with a bind::Row holding its names, argument types and flags.
 * Calls that pass an array with a count go through the wrappers here, which check the element
 * range where there is one and then the size of the script's buffer before the engine touches
 * memory. The other methods are bound to the engine's member functions directly or through a thin
 * adapter. The wrappers keep no state of their own, and primitiveClass is what the rest of the
 * module sees.
 */
#include "distribution/Gr/Gr.h"

#include <algorithm>

namespace distribution::gr_module {

namespace {

using M = Gr;
using Prim = gr::Primitive;
using VF = gr::VertexFormat;

// first and count must address elements the primitive holds.
void checkRange(const char* luaName, int limit, int first, int count)
{
    // A first equal to limit passes, because it names the empty range at the end: with 100
    // vertices, first 100 is accepted, but then the next test leaves room for a count of 0 only.
    if (first < 0 || first > limit)
        refuse(luaName, 2, "int 0..elements", first);
    // Comparing count with limit - first avoids computing first + count, which could overflow int
    // for a huge count. The subtraction relies on the test above having put first in 0..limit.
    // With limit 100 and first 90, counts 0 to 10 pass and 11 is refused.
    if (count < 0 || count > limit - first)
        refuse(luaName, 2, "first plus count within the elements", count);
}

// The engine's setters report what they wrote; scripts get no result.
template <int (Prim::*Set)(int, const math::float4*, int), const bind::Row& R>
void setVertices(lua_State* lua, Prim* p, int first, const math::float4* data, int count)
{
    // The range comes first so that count is already non-negative and no larger than the vertex
    // total when the buffer is measured against it. R supplies the name used in refusals, so the
    // row given here must be the same one given to bind::fn in the methods table.
    checkRange(R.luaName, p->vertices(), first, count);
    // Positions in needElements count from 1 with the primitive as 1 and the lua_State left out,
    // so data is 3 here. The nullable bits in the rows count from 0, which makes the same argument
    // bit 2.
    needElements(lua, R.luaName, 3, "math::float4", count);
    (p->*Set)(first, data, count);
}

// Mirror of setVertices for reading: Get must be a const member returning void, and the script
// provides the memory that receives the values. The buffer must have room for count float4
// elements before the call, since the engine is handed a bare pointer and a count and cannot tell
// how large the allocation is.
template <void (Prim::*Get)(int, math::float4*, int) const, const bind::Row& R>
void getVertices(lua_State* lua, const Prim* p, int first, math::float4* out, int count)
{
    checkRange(R.luaName, p->vertices(), first, count);
    // Here the check guards a write into script memory rather than a read from it, so it has to
    // stay ahead of the call to Get.
    needElements(lua, R.luaName, 3, "math::float4", count);
    (p->*Get)(first, out, count);
}

// Separate from setVertices because the engine call takes an extra set index between first and
// data. That pushes data to position 4, and the shared template's member pointer type has no place
// for the additional int.
void setTextureCoordinates(lua_State* lua, Prim* p, int first, int set, const math::float4* data, int count)
{
    // The name is written out because this wrapper takes no row as a template argument. It has to
    // stay equal to luaName in setVertexTextureCoordinatesRow, or refusals would name a different
    // function from the one the row describes.
    checkRange("Primitive_setVertexTextureCoordinates", p->vertices(), first, count);
    needElements(lua, "Primitive_setVertexTextureCoordinates", 4, "math::float4", count);
    // The set index is forwarded as given; the checks above cover the vertex range and the buffer
    // only.
    p->setVertexTextureCoordinates(first, set, data, count);
}

// Reading counterpart of setTextureCoordinates with the same argument order, so out is at position
// 4. Each vertex takes one float4 in the buffer, whichever set is asked for.
void getTextureCoordinates(lua_State* lua, const Prim* p, int first, int set, math::float4* out, int count)
{
    checkRange("Primitive_getVertexTextureCoordinates", p->vertices(), first, count);
    needElements(lua, "Primitive_getVertexTextureCoordinates", 4, "math::float4", count);
    p->getVertexTextureCoordinates(first, set, out, count);
}

// Takes raw bytes in a format picked by the caller, unlike setVertices, where the element is fixed
// as float4. The buffer requirement therefore depends on both count and format and is stated in
// bytes.
void setVertexData(lua_State* lua, Prim* p, VF::DataType type, int first, const void* data, VF::DataFormat format,
                   int count)
{
    checkRange("Primitive_setVertexData", p->vertices(), first, count);
    // The cast comes before the multiplication so that the product is computed in long instead of
    // int. If getDataSize gives 12 for the format, 100 vertices need 1200 bytes. The range check
    // has already ruled out a negative count.
    needBytes(lua, "Primitive_setVertexData", 4, static_cast<long>(count) * VF::getDataSize(format));
    p->setVertexData(type, first, data, format, count);
}

// Not symmetrical with setVertexData: there is no format argument, and values come out as float4.
// A script reading back what it wrote in another format still has to size its buffer at one float4
// per vertex, not by the format it used for writing.
void getVertexData(lua_State* lua, const Prim* p, VF::DataType type, int first, math::float4* out, int count)
{
    checkRange("Primitive_getVertexData", p->vertices(), first, count);
    needElements(lua, "Primitive_getVertexData", 4, "math::float4", count);
    p->getVertexData(type, first, out, count);
}

// The limit is indices() here, not vertices(), since first and count address entries of the index
// list. The same holds for setIndices and getIndices below.
void setIndexData(lua_State* lua, Prim* p, int first, const void* data, int bytesPerValue, int count)
{
    checkRange("Primitive_setIndexData", p->indices(), first, count);
    // The required size is worked out for widths of 1, 2 and 4 bytes: 300 indices at 2 bytes each
    // need 600 bytes. Any other width is passed on to the engine as given.
    if (bytesPerValue == 1 || bytesPerValue == 2 || bytesPerValue == 4)
        needBytes(lua, "Primitive_setIndexData", 3, static_cast<long>(count) * bytesPerValue);
    p->setIndexData(first, data, bytesPerValue, count);
}

// Variant of setIndexData with the source width fixed by its type: values are read as int, so no
// bytesPerValue is needed and the buffer is measured in elements rather than bytes.
void setIndices(lua_State* lua, Prim* p, int first, const int* values, int count)
{
    checkRange("Primitive_setIndices", p->indices(), first, count);
    needElements(lua, "Primitive_setIndices", 3, "int", count);
    p->setIndices(first, values, count);
}

// Values are delivered as int whichever setter stored them, so out needs count ints even if the
// indices were supplied through setIndexData in a narrower width.
void getIndices(lua_State* lua, const Prim* p, int first, int* out, int count)
{
    checkRange("Primitive_getIndices", p->indices(), first, count);
    needElements(lua, "Primitive_getIndices", 3, "int", count);
    p->getIndices(first, out, count);
}

// The primitive keeps at most MAX_BONES of them.
void setUsedBones(lua_State* lua, Prim* p, const unsigned char* bones, int count)
{
    // The buffer only has to cover the bones that are kept, so a count above MAX_BONES demands
    // MAX_BONES bytes and no more. There is no checkRange because the list does not address
    // existing elements and has no first. std::min takes its arguments by reference and deduces
    // one type, so MAX_BONES must be an int with a definition, for instance an inline or constexpr
    // static member in current C++.
    needElements(lua, "Primitive_setUsedBones", 2, "uint8_t", std::min(count, Prim::MAX_BONES));
    // The engine still receives the full count, not the reduced one, so cutting the list down to
    // MAX_BONES happens on its side. The check above depends on that limit: if the engine began to
    // read more, the number given to needElements would have to grow with it.
    p->setUsedBones(bones, count);
}

// Adapter for setters that return the primitive itself for chaining. Binding them directly would
// give bind::fn a Prim& result to deal with; going through a void function means the script gets
// nothing back. It needs no lua_State because it has no buffer to measure.
template <Prim& (Prim::*Set)(int)>
void setRange(Prim* p, int v)
{
    (p->*Set)(v);
}

// In all rows, types starts with the primitive and continues with the parameters in call order;
// the lua_State of the wrappers has no entry. Bit n of nullable stands for types[n], so 1u << 1
// marks the shader, meaning a script may pass nil to setShader. Inserting a parameter shifts the
// later bits, and the position numbers in the wrappers move with them.
constexpr bind::Row setShaderRow{.native = "gr::Primitive::setShader",
                                 .luaName = "Primitive_setShader",
                                 .types = {"gr::Primitive *", "gr::Shader *"},
                                 .nullable = 1u << 1};
constexpr bind::Row setPerspectiveCorrectionRow{.native = "gr::Primitive::setPerspectiveCorrection",
                                                .luaName = "Primitive_setPerspectiveCorrection",
                                                .types = {"gr::Primitive *", "int"}};
constexpr bind::Row setOpacityRow{
    .native = "gr::Primitive::setOpacity", .luaName = "Primitive_setOpacity", .types = {"gr::Primitive *", "int"}};
// This row is used twice in the methods table, once by setVertices for its name and once by
// bind::fn. It can be a template argument by reference because it is a namespace-scope constant
// with static storage; a local row would not do. Bit 2 marks the data pointer, the third entry in
// types.
constexpr bind::Row setVertexPositionsRow{.native = "gr::Primitive::setVertexPositions",
                                          .luaName = "Primitive_setVertexPositions",
                                          .types = {"gr::Primitive *", "int", "math::float4 const *", "int"},
                                          .nullable = 1u << 2};
constexpr bind::Row setVertexPositionScaleBiasRow{.native = "gr::Primitive::setVertexPositionScaleBias",
                                                  .luaName = "Primitive_setVertexPositionScaleBias",
                                                  .types = {"gr::Primitive *", "math::float4 const &"}};
constexpr bind::Row setVertexTransformedPositionsRow{.native = "gr::Primitive::setVertexTransformedPositions",
                                                     .luaName = "Primitive_setVertexTransformedPositions",
                                                     .types = {"gr::Primitive *", "int", "math::float4 const *", "int"},
                                                     .nullable = 1u << 2};
constexpr bind::Row setVertexNormalsRow{.native = "gr::Primitive::setVertexNormals",
                                        .luaName = "Primitive_setVertexNormals",
                                        .types = {"gr::Primitive *", "int", "math::float4 const *", "int"},
                                        .nullable = 1u << 2};
constexpr bind::Row setVertexDiffuseColorsRow{.native = "gr::Primitive::setVertexDiffuseColors",
                                              .luaName = "Primitive_setVertexDiffuseColors",
                                              .types = {"gr::Primitive *", "int", "math::float4 const *", "int"},
                                              .nullable = 1u << 2};
constexpr bind::Row setVertexSpecularColorsRow{.native = "gr::Primitive::setVertexSpecularColors",
                                               .luaName = "Primitive_setVertexSpecularColors",
                                               .types = {"gr::Primitive *", "int", "math::float4 const *", "int"},
                                               .nullable = 1u << 2};
constexpr bind::Row setVertexTangentsRow{.native = "gr::Primitive::setVertexTangents",
                                         .luaName = "Primitive_setVertexTangents",
                                         .types = {"gr::Primitive *", "int", "math::float4 const *", "int"},
                                         .nullable = 1u << 2};
constexpr bind::Row setVertexBoneWeightsRow{.native = "gr::Primitive::setVertexBoneWeights",
                                            .luaName = "Primitive_setVertexBoneWeights",
                                            .types = {"gr::Primitive *", "int", "math::float4 const *", "int"},
                                            .nullable = 1u << 2};
constexpr bind::Row setVertexBoneIndicesRow{.native = "gr::Primitive::setVertexBoneIndices",
                                            .luaName = "Primitive_setVertexBoneIndices",
                                            .types = {"gr::Primitive *", "int", "math::float4 const *", "int"},
                                            .nullable = 1u << 2};
// The set index moves the data pointer to the fourth entry, so the nullable bit is 3 here where
// the other float4 setters use 2. It matches position 4 in setTextureCoordinates.
constexpr bind::Row setVertexTextureCoordinatesRow{.native = "gr::Primitive::setVertexTextureCoordinates",
                                                   .luaName = "Primitive_setVertexTextureCoordinates",
                                                   .types
                                                   = {"gr::Primitive *", "int", "int", "math::float4 const *", "int"},
                                                   .nullable = 1u << 3};
constexpr bind::Row setVertexTextureCoordinateScaleBiasRow{.native
                                                           = "gr::Primitive::setVertexTextureCoordinateScaleBias",
                                                           .luaName = "Primitive_setVertexTextureCoordinateScaleBias",
                                                           .types = {"gr::Primitive *", "math::float4 const &"}};
// The data pointer is types[3], hence bit 3 and position 4 in the wrapper. The entry is void const
// * because the element layout is decided by the DataFormat argument that follows it.
constexpr bind::Row setVertexDataRow{.native = "gr::Primitive::setVertexData",
                                     .luaName = "Primitive_setVertexData",
                                     .types = {"gr::Primitive *", "gr::VertexFormat::DataType", "int", "void const *",
                                               "gr::VertexFormat::DataFormat", "int"},
                                     .nullable = 1u << 3};
// Of the two trailing ints, the first is the width of one value in bytes and the second is the
// count. Swapping them in a script call still matches the declared types, so the row alone cannot
// catch it.
constexpr bind::Row setIndexDataRow{.native = "gr::Primitive::setIndexData",
                                    .luaName = "Primitive_setIndexData",
                                    .types = {"gr::Primitive *", "int", "void const *", "int", "int"},
                                    .nullable = 1u << 2};
constexpr bind::Row setIndicesRow{.native = "gr::Primitive::setIndices",
                                  .luaName = "Primitive_setIndices",
                                  .types = {"gr::Primitive *", "int", "int const *", "int"},
                                  .nullable = 1u << 2};
constexpr bind::Row packBonesRow{
    .native = "gr::Primitive::packBones", .luaName = "Primitive_packBones", .types = {"gr::Primitive *"}};
// Bit 1 marks the bone list, which comes straight after the primitive because this call has no
// first argument.
constexpr bind::Row setUsedBonesRow{.native = "gr::Primitive::setUsedBones",
                                    .luaName = "Primitive_setUsedBones",
                                    .types = {"gr::Primitive *", "uint8_t const *", "int"},
                                    .nullable = 1u << 1};
constexpr bind::Row renderRow{
    .native = "gr::Primitive::render", .luaName = "Primitive_render", .types = {"gr::Primitive *"}};
constexpr bind::Row setWireframeColorRow{.native = "gr::Primitive::setWireframeColor",
                                         .luaName = "Primitive_setWireframeColor",
                                         .types = {"gr::Primitive *", "int"}};
// Bound straight to the engine, with no wrapper to check a range or a buffer. The script passes
// the uint8_t ** and int * arguments themselves, and neither carries a nullable bit, unlike the
// data pointers of the setters above.
constexpr bind::Row getVertexDataPtrRow{.native = "gr::Primitive::getVertexDataPtr",
                                        .luaName = "Primitive_getVertexDataPtr",
                                        .types
                                        = {"gr::Primitive *", "gr::VertexFormat::DataType", "uint8_t **", "int *"}};
constexpr bind::Row getIndexDataPtrRow{.native = "gr::Primitive::getIndexDataPtr",
                                       .luaName = "Primitive_getIndexDataPtr",
                                       .types = {"gr::Primitive *", "uint16_t **", "int *"}};
// The four range setters go through setRange, while their readers further down are bound directly,
// since those need no result dropped.
constexpr bind::Row setVertexRangeBeginRow{.native = "gr::Primitive::setVertexRangeBegin",
                                           .luaName = "Primitive_setVertexRangeBegin",
                                           .types = {"gr::Primitive *", "int"}};
constexpr bind::Row setVertexRangeEndRow{.native = "gr::Primitive::setVertexRangeEnd",
                                         .luaName = "Primitive_setVertexRangeEnd",
                                         .types = {"gr::Primitive *", "int"}};
constexpr bind::Row setIndexRangeBeginRow{.native = "gr::Primitive::setIndexRangeBegin",
                                          .luaName = "Primitive_setIndexRangeBegin",
                                          .types = {"gr::Primitive *", "int"}};
constexpr bind::Row setIndexRangeEndRow{.native = "gr::Primitive::setIndexRangeEnd",
                                        .luaName = "Primitive_setIndexRangeEnd",
                                        .types = {"gr::Primitive *", "int"}};
constexpr bind::Row setBoundRow{.native = "gr::Primitive::setBound",
                                .luaName = "Primitive_setBound",
                                .types = {"gr::Primitive *", "math::float3 const &", "math::float3 const &", "float"}};
// From here on the primitive is spelled as a const pointer, matching the const getters. The
// earlier rows, including the two pointer getters, use the non-const form.
constexpr bind::Row vertexRangeBeginRow{.native = "gr::Primitive::vertexRangeBegin",
                                        .luaName = "Primitive_vertexRangeBegin",
                                        .types = {"gr::Primitive const *"}};
constexpr bind::Row vertexRangeEndRow{.native = "gr::Primitive::vertexRangeEnd",
                                      .luaName = "Primitive_vertexRangeEnd",
                                      .types = {"gr::Primitive const *"}};
constexpr bind::Row indexRangeBeginRow{.native = "gr::Primitive::indexRangeBegin",
                                       .luaName = "Primitive_indexRangeBegin",
                                       .types = {"gr::Primitive const *"}};
constexpr bind::Row indexRangeEndRow{
    .native = "gr::Primitive::indexRangeEnd", .luaName = "Primitive_indexRangeEnd", .types = {"gr::Primitive const *"}};
// Six rows carry view, and shaderRow alone carries owned; none sets both. The flag describes how
// the result relates to the object it came from, so it must be revisited if an engine getter
// changes what it hands out.
constexpr bind::Row usedBoneArrayRow{.native = "gr::Primitive::usedBoneArray",
                                     .luaName = "Primitive_usedBoneArray",
                                     .types = {"gr::Primitive const *"},
                                     .view = true};
constexpr bind::Row typeRow{
    .native = "gr::Primitive::type", .luaName = "Primitive_type", .types = {"gr::Primitive const *"}};
constexpr bind::Row usedBonesRow{
    .native = "gr::Primitive::usedBones", .luaName = "Primitive_usedBones", .types = {"gr::Primitive const *"}};
// Held by the result: setShader or the primitive's end may let the shader go.
constexpr bind::Row shaderRow{.native = "gr::Primitive::shader",
                              .luaName = "Primitive_shader",
                              .types = {"gr::Primitive const *"},
                              .owned = true};
constexpr bind::Row verticesRow{
    .native = "gr::Primitive::vertices", .luaName = "Primitive_vertices", .types = {"gr::Primitive const *"}};
constexpr bind::Row indicesRow{
    .native = "gr::Primitive::indices", .luaName = "Primitive_indices", .types = {"gr::Primitive const *"}};
constexpr bind::Row vertexFormatRow{.native = "gr::Primitive::vertexFormat",
                                    .luaName = "Primitive_vertexFormat",
                                    .types = {"gr::Primitive const *"},
                                    .view = true};
// The float4 pointer is non-const because it is the destination. No nullable bit is set in this
// row or the other array getters, whereas the matching setters do set one for their source.
constexpr bind::Row getVertexPositionsRow{.native = "gr::Primitive::getVertexPositions",
                                          .luaName = "Primitive_getVertexPositions",
                                          .types = {"gr::Primitive const *", "int", "math::float4 *", "int"}};
constexpr bind::Row getVertexNormalsRow{.native = "gr::Primitive::getVertexNormals",
                                        .luaName = "Primitive_getVertexNormals",
                                        .types = {"gr::Primitive const *", "int", "math::float4 *", "int"}};
constexpr bind::Row getVertexDiffuseColorsRow{.native = "gr::Primitive::getVertexDiffuseColors",
                                              .luaName = "Primitive_getVertexDiffuseColors",
                                              .types = {"gr::Primitive const *", "int", "math::float4 *", "int"}};
constexpr bind::Row getVertexSpecularColorsRow{.native = "gr::Primitive::getVertexSpecularColors",
                                               .luaName = "Primitive_getVertexSpecularColors",
                                               .types = {"gr::Primitive const *", "int", "math::float4 *", "int"}};
constexpr bind::Row getVertexTangentsRow{.native = "gr::Primitive::getVertexTangents",
                                         .luaName = "Primitive_getVertexTangents",
                                         .types = {"gr::Primitive const *", "int", "math::float4 *", "int"}};
constexpr bind::Row getVertexBoneWeightsRow{.native = "gr::Primitive::getVertexBoneWeights",
                                            .luaName = "Primitive_getVertexBoneWeights",
                                            .types = {"gr::Primitive const *", "int", "math::float4 *", "int"}};
constexpr bind::Row getVertexBoneIndicesRow{.native = "gr::Primitive::getVertexBoneIndices",
                                            .luaName = "Primitive_getVertexBoneIndices",
                                            .types = {"gr::Primitive const *", "int", "math::float4 *", "int"}};
constexpr bind::Row getVertexTextureCoordinatesRow{.native = "gr::Primitive::getVertexTextureCoordinates",
                                                   .luaName = "Primitive_getVertexTextureCoordinates",
                                                   .types
                                                   = {"gr::Primitive const *", "int", "int", "math::float4 *", "int"}};
// There is no DataFormat entry, in contrast to setVertexDataRow, so the two rows cannot be copied
// from one another without adjusting the types and positions.
constexpr bind::Row getVertexDataRow{
    .native = "gr::Primitive::getVertexData",
    .luaName = "Primitive_getVertexData",
    .types = {"gr::Primitive const *", "gr::VertexFormat::DataType", "int", "math::float4 *", "int"}};
constexpr bind::Row getIndicesRow{.native = "gr::Primitive::getIndices",
                                  .luaName = "Primitive_getIndices",
                                  .types = {"gr::Primitive const *", "int", "int *", "int"}};
// Unlike the scale-bias getter that follows, this row has no view flag.
constexpr bind::Row vertexTextureCoordinateScaleBiasIsIdentityRow{
    .native = "gr::Primitive::vertexTextureCoordinateScaleBiasIsIdentity",
    .luaName = "Primitive_vertexTextureCoordinateScaleBiasIsIdentity",
    .types = {"gr::Primitive const *"}};
constexpr bind::Row vertexTextureCoordinateScaleBiasRow{.native = "gr::Primitive::vertexTextureCoordinateScaleBias",
                                                        .luaName = "Primitive_vertexTextureCoordinateScaleBias",
                                                        .types = {"gr::Primitive const *"},
                                                        .view = true};
constexpr bind::Row vertexPositionScaleBiasRow{.native = "gr::Primitive::vertexPositionScaleBias",
                                               .luaName = "Primitive_vertexPositionScaleBias",
                                               .types = {"gr::Primitive const *"},
                                               .view = true};
constexpr bind::Row boundMinRow{.native = "gr::Primitive::boundMin",
                                .luaName = "Primitive_boundMin",
                                .types = {"gr::Primitive const *"},
                                .view = true};
constexpr bind::Row boundMaxRow{.native = "gr::Primitive::boundMax",
                                .luaName = "Primitive_boundMax",
                                .types = {"gr::Primitive const *"},
                                .view = true};
constexpr bind::Row boundRadiusRow{
    .native = "gr::Primitive::boundRadius", .luaName = "Primitive_boundRadius", .types = {"gr::Primitive const *"}};

// Each key is the row's luaName without the Primitive_ prefix, so Primitive_setShader is listed as
// setShader. A new method needs its row declared above, because the row is a template argument
// here. Anything taking an array should be listed with a wrapper, not the bare member, or the
// range and buffer checks are bypassed. The pair of nulls terminates the list and has to remain
// last.
constexpr bind::BindingMethod methods[] = {
    {"setShader", bind::fn<M, &Prim::setShader, setShaderRow>},
    {"setPerspectiveCorrection", bind::fn<M, &Prim::setPerspectiveCorrection, setPerspectiveCorrectionRow>},
    {"setOpacity", bind::fn<M, &Prim::setOpacity, setOpacityRow>},
    {"setVertexPositions",
     bind::fn<M, &setVertices<&Prim::setVertexPositions, setVertexPositionsRow>, setVertexPositionsRow>},
    {"setVertexPositionScaleBias", bind::fn<M, &Prim::setVertexPositionScaleBias, setVertexPositionScaleBiasRow>},
    {"setVertexTransformedPositions",
     bind::fn<M, &setVertices<&Prim::setVertexTransformedPositions, setVertexTransformedPositionsRow>,
              setVertexTransformedPositionsRow>},
    {"setVertexNormals", bind::fn<M, &setVertices<&Prim::setVertexNormals, setVertexNormalsRow>, setVertexNormalsRow>},
    {"setVertexDiffuseColors",
     bind::fn<M, &setVertices<&Prim::setVertexDiffuseColors, setVertexDiffuseColorsRow>, setVertexDiffuseColorsRow>},
    {"setVertexSpecularColors",
     bind::fn<M, &setVertices<&Prim::setVertexSpecularColors, setVertexSpecularColorsRow>, setVertexSpecularColorsRow>},
    {"setVertexTangents",
     bind::fn<M, &setVertices<&Prim::setVertexTangents, setVertexTangentsRow>, setVertexTangentsRow>},
    {"setVertexBoneWeights",
     bind::fn<M, &setVertices<&Prim::setVertexBoneWeights, setVertexBoneWeightsRow>, setVertexBoneWeightsRow>},
    {"setVertexBoneIndices",
     bind::fn<M, &setVertices<&Prim::setVertexBoneIndices, setVertexBoneIndicesRow>, setVertexBoneIndicesRow>},
    {"setVertexTextureCoordinates", bind::fn<M, &setTextureCoordinates, setVertexTextureCoordinatesRow>},
    {"setVertexTextureCoordinateScaleBias",
     bind::fn<M, &Prim::setVertexTextureCoordinateScaleBias, setVertexTextureCoordinateScaleBiasRow>},
    {"setVertexData", bind::fn<M, &setVertexData, setVertexDataRow>},
    {"setIndexData", bind::fn<M, &setIndexData, setIndexDataRow>},
    {"setIndices", bind::fn<M, &setIndices, setIndicesRow>},
    {"packBones", bind::fn<M, &Prim::packBones, packBonesRow>},
    {"setUsedBones", bind::fn<M, &setUsedBones, setUsedBonesRow>},
    {"render", bind::fn<M, &Prim::render, renderRow>},
    {"setWireframeColor", bind::fn<M, &Prim::setWireframeColor, setWireframeColorRow>},
    {"getVertexDataPtr", bind::fn<M, &Prim::getVertexDataPtr, getVertexDataPtrRow>},
    {"getIndexDataPtr", bind::fn<M, &Prim::getIndexDataPtr, getIndexDataPtrRow>},
    {"setVertexRangeBegin", bind::fn<M, &setRange<&Prim::setVertexRangeBegin>, setVertexRangeBeginRow>},
    {"setVertexRangeEnd", bind::fn<M, &setRange<&Prim::setVertexRangeEnd>, setVertexRangeEndRow>},
    {"setIndexRangeBegin", bind::fn<M, &setRange<&Prim::setIndexRangeBegin>, setIndexRangeBeginRow>},
    {"setIndexRangeEnd", bind::fn<M, &setRange<&Prim::setIndexRangeEnd>, setIndexRangeEndRow>},
    {"setBound", bind::fn<M, &Prim::setBound, setBoundRow>},
    {"vertexRangeBegin", bind::fn<M, &Prim::vertexRangeBegin, vertexRangeBeginRow>},
    {"vertexRangeEnd", bind::fn<M, &Prim::vertexRangeEnd, vertexRangeEndRow>},
    {"indexRangeBegin", bind::fn<M, &Prim::indexRangeBegin, indexRangeBeginRow>},
    {"indexRangeEnd", bind::fn<M, &Prim::indexRangeEnd, indexRangeEndRow>},
    {"usedBoneArray", bind::fn<M, &Prim::usedBoneArray, usedBoneArrayRow>},
    {"type", bind::fn<M, &Prim::type, typeRow>},
    {"usedBones", bind::fn<M, &Prim::usedBones, usedBonesRow>},
    {"shader", bind::fn<M, &Prim::shader, shaderRow>},
    {"vertices", bind::fn<M, &Prim::vertices, verticesRow>},
    {"indices", bind::fn<M, &Prim::indices, indicesRow>},
    {"vertexFormat", bind::fn<M, &Prim::vertexFormat, vertexFormatRow>},
    {"getVertexPositions",
     bind::fn<M, &getVertices<&Prim::getVertexPositions, getVertexPositionsRow>, getVertexPositionsRow>},
    {"getVertexNormals", bind::fn<M, &getVertices<&Prim::getVertexNormals, getVertexNormalsRow>, getVertexNormalsRow>},
    {"getVertexDiffuseColors",
     bind::fn<M, &getVertices<&Prim::getVertexDiffuseColors, getVertexDiffuseColorsRow>, getVertexDiffuseColorsRow>},
    {"getVertexSpecularColors",
     bind::fn<M, &getVertices<&Prim::getVertexSpecularColors, getVertexSpecularColorsRow>, getVertexSpecularColorsRow>},
    {"getVertexTangents",
     bind::fn<M, &getVertices<&Prim::getVertexTangents, getVertexTangentsRow>, getVertexTangentsRow>},
    {"getVertexBoneWeights",
     bind::fn<M, &getVertices<&Prim::getVertexBoneWeights, getVertexBoneWeightsRow>, getVertexBoneWeightsRow>},
    {"getVertexBoneIndices",
     bind::fn<M, &getVertices<&Prim::getVertexBoneIndices, getVertexBoneIndicesRow>, getVertexBoneIndicesRow>},
    {"getVertexTextureCoordinates", bind::fn<M, &getTextureCoordinates, getVertexTextureCoordinatesRow>},
    {"getVertexData", bind::fn<M, &getVertexData, getVertexDataRow>},
    {"getIndices", bind::fn<M, &getIndices, getIndicesRow>},
    {"vertexTextureCoordinateScaleBiasIsIdentity",
     bind::fn<M, &Prim::vertexTextureCoordinateScaleBiasIsIdentity, vertexTextureCoordinateScaleBiasIsIdentityRow>},
    {"vertexTextureCoordinateScaleBias",
     bind::fn<M, &Prim::vertexTextureCoordinateScaleBias, vertexTextureCoordinateScaleBiasRow>},
    {"vertexPositionScaleBias", bind::fn<M, &Prim::vertexPositionScaleBias, vertexPositionScaleBiasRow>},
    {"boundMin", bind::fn<M, &Prim::boundMin, boundMinRow>},
    {"boundMax", bind::fn<M, &Prim::boundMax, boundMaxRow>},
    {"boundRadius", bind::fn<M, &Prim::boundRadius, boundRadiusRow>},
    {nullptr, nullptr},
};

} // namespace

// Defined outside the unnamed namespace and not const, so it has external linkage and other
// sources of the module can refer to it, while the rows and wrappers stay private. The methods
// table it refers to is a compile-time constant and so is ready before any dynamic initialisation
// runs. bind::destroy<Prim> ties destruction to this exact type, and the final list uses the same
// type spelling as the rows.
bind::BindingClass primitiveClass
    = {"Primitive", nullptr, nullptr, &bind::destroy<Prim>, methods, nullptr, {}, {"gr::ContextObject *"}};

} // namespace distribution::gr_module
