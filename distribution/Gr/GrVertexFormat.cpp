/*
 * Puts gr::VertexFormat within reach of Lua, with the calls on a layout in a method table and the
 * static helpers in a command table. Lua hands over plain integers and raw buffers, so thin
 * wrappers check codes, alignments, counts and buffer sizes first and then make the native call.
 * The rows between the wrappers and the tables describe each native signature as text, and an
 * overload row joins several forms under one Lua name. The wrappers go straight on after refuse,
 * so they count on it not returning.
 */
#include "distribution/Gr/Gr.h"

#include <limits>
#include <string>

namespace distribution::gr_module {

namespace {

using M = Gr;
using VF = gr::VertexFormat;

// A layout keeps each format in 4 bits and has 12 data types: a code outside would
// be cut to another format, or address no field.
VF::DataFormat layoutFormat(int code, const char* native, int arg)
{
    // The code stays an int until it has passed this test. 15 is the largest value of 4 bits; 16,
    // binary 10000, would be cut to 0 and pass for another format.
    if (code < 0 || code > 15)
        refuse(native, arg, "gr::VertexFormat::DataFormat 0..15", code);
    return VF::DataFormat(code);
}

VF::DataType layoutType(int code, const char* native, int arg)
{
    // DT_SIZE is itself out of range. The text of the message spells out 0..11, so it has to
    // change along with DT_SIZE.
    if (code < 0 || code >= VF::DT_SIZE)
        refuse(native, arg, "gr::VertexFormat::DataType 0..11", code);
    return VF::DataType(code);
}

// The layout is argument 1 of the Lua call, so a bad format is reported as argument 2. The
// reference from the native call is passed on as it is, and the row marks it as a view rather than
// as owned.
VF& addPosition(VF* f, int format)
{
    return f->addPosition(layoutFormat(format, "gr::VertexFormat::addPosition", 2));
}
// A function pointer carries no default arguments, so the form without a format needs a function
// of its own. The constant needs no range check.
VF& addPositionDefault(VF* f)
{
    return f->addPosition(VF::DF_V3_32);
}

VF& addTransformedPosition(VF* f, int format)
{
    return f->addTransformedPosition(layoutFormat(format, "gr::VertexFormat::addTransformedPosition", 2));
}
// The default here is DF_V4_32, where a plain position takes DF_V3_32.
VF& addTransformedPositionDefault(VF* f)
{
    return f->addTransformedPosition(VF::DF_V4_32);
}

VF& addNormal(VF* f, int format)
{
    return f->addNormal(layoutFormat(format, "gr::VertexFormat::addNormal", 2));
}
// Serves the Lua call that gives the layout alone; with a format given, addNormal checks it first.
VF& addNormalDefault(VF* f)
{
    return f->addNormal(VF::DF_V3_32);
}

VF& addDiffuse(VF* f, int format)
{
    return f->addDiffuse(layoutFormat(format, "gr::VertexFormat::addDiffuse", 2));
}
// Diffuse and specular share the default DF_V4_8, unlike the other fields with a default.
VF& addDiffuseDefault(VF* f)
{
    return f->addDiffuse(VF::DF_V4_8);
}

VF& addSpecular(VF* f, int format)
{
    return f->addSpecular(layoutFormat(format, "gr::VertexFormat::addSpecular", 2));
}
VF& addSpecularDefault(VF* f)
{
    return f->addSpecular(VF::DF_V4_8);
}

VF& addTangent(VF* f, int format)
{
    return f->addTangent(layoutFormat(format, "gr::VertexFormat::addTangent", 2));
}
// Falls back to the same format as the normal, DF_V3_32.
VF& addTangentDefault(VF* f)
{
    return f->addTangent(VF::DF_V3_32);
}

// Both formats must be given, as there is no form with defaults. C++ leaves the order of the two
// checks open, so when both codes are bad either one may be reported.
VF& addWeights(VF* f, int weights, int indices)
{
    return f->addWeights(layoutFormat(weights, "gr::VertexFormat::addWeights", 2),
                         layoutFormat(indices, "gr::VertexFormat::addWeights", 3));
}

// The format is required here too; no default form is bound for texture coordinates.
VF& addTextureCoordinate(VF* f, int format)
{
    return f->addTextureCoordinate(layoutFormat(format, "gr::VertexFormat::addTextureCoordinate", 2));
}

// Two kinds of code meet here with different ranges: the type at argument 2 ends at 11, the format
// at argument 3 at 15. Swapping the two helpers would let a type of 12 to 15 through.
void setDataFormat(VF* f, int type, int format)
{
    f->setDataFormat(layoutType(type, "gr::VertexFormat::setDataFormat", 2),
                     layoutFormat(format, "gr::VertexFormat::setDataFormat", 3));
}

// Clearing the lowest set bit of a power of two leaves 0: 8 & 7 is 0, while 12 & 11 is 8. The test
// n > 0 comes first because 0 would pass the bit test, and because n - 1 would overflow for the
// smallest int.
bool isPowerOfTwo(int n)
{
    return n > 0 && (n & (n - 1)) == 0;
}

// A layout keeps its alignments in 8 bits, and masks with them as powers of two.
int layoutAlign(int align, const char* native)
{
    // 128 is the largest power of two that fits in 8 bits; 256 would need a ninth bit and be cut
    // to 0.
    if (!isPowerOfTwo(align) || align > 128)
        refuse(native, 2, "a power of two from 1 to 128", align);
    // The value comes back unchanged, so that callers can check it inside the native call's
    // argument list. Both callers take the alignment as argument 2, hence the fixed number in the
    // refusal.
    return align;
}

void setAlign(VF* f, int align)
{
    f->setAlign(layoutAlign(align, "gr::VertexFormat::setAlign"));
}

// Held to the same limits as setAlign, since both values are kept in the layout.
void setAlignEach(VF* f, int align)
{
    f->setAlignEach(layoutAlign(align, "gr::VertexFormat::setAlignEach"));
}

// Works on a format alone, without a layout, so the 8-bit limit of layoutAlign does not apply and
// far larger alignments are let through.
int dataSizeAligned(VF::DataFormat format, int align)
{
    // The largest power of two an int holds, so that the rounding cannot overflow.
    if (!isPowerOfTwo(align) || align > (1 << 30))
        refuse("gr::VertexFormat::getDataSizeAligned", 2, "a power of two from 1 to 1073741824", align);
    return VF::getDataSizeAligned(format, align);
}

// The limit is (2147483647 - 3) / 16 = 134217727. At that count the widest format takes 2147483632
// bytes, and the 3 spare bytes leave room for rounding up. One element more would make 2147483648,
// which an int cannot hold.
int dataSizeOfCount(VF::DataFormat format, int count)
{
    // The widest element takes 16 bytes, and the size is rounded up to 4.
    if (count < 0 || count > (std::numeric_limits<int>::max() - 3) / 16)
        refuse("gr::VertexFormat::getDataSize", 2, "int 0 to 134217727", count);
    return VF::getDataSize(format, count);
}

// Reading needs the range check as much as writing does, because the type picks the field inside
// the layout.
VF::DataFormat getDataFormat(const VF* f, int type)
{
    return f->getDataFormat(layoutType(type, "gr::VertexFormat::getDataFormat", 2));
}

// An out-of-range type is refused rather than answered with false.
bool hasData(const VF* f, int type)
{
    return f->hasData(layoutType(type, "gr::VertexFormat::hasData", 2));
}

// Bytes that count elements of format take at stride.
long span(VF::DataFormat format, int stride, int count)
{
    // Without this, a count of 0 would give size minus stride, which is negative for a wide
    // stride.
    if (count <= 0)
        return 0;
    // The last element needs its own bytes but not the rest of its stride: 3 elements of 12 bytes
    // at stride 20 take 2 * 20 + 12 = 52 bytes, not 60. A stride of 0 gives the size of one
    // element. The cast stands before the product so that it is worked out in long rather than
    // int.
    return static_cast<long>(count - 1) * stride + VF::getDataSize(format);
}

// The buffer is a bare pointer, so its length has to be checked against the format before the
// native read. It is argument 2, after the format.
void getData(lua_State* lua, VF::DataFormat format, const void* data, math::float4* out)
{
    needBytes(lua, "VertexFormat_getData", 2, VF::getDataSize(format));
    VF::getData(format, data, out);
}

// The same measure as in getData, but here it keeps the native write inside the caller's buffer.
void setData(lua_State* lua, VF::DataFormat format, void* data, const math::float4& value)
{
    needBytes(lua, "VertexFormat_setData", 2, VF::getDataSize(format));
    VF::setData(format, data, value);
}

// The count is the last argument: 7 in the plain form, 9 with scale and bias.
void checkCopy(int dstStride, int srcStride, int count, int countArg)
{
    // Argument numbers follow the Lua call: target 1, its stride 2, its format 3, source 4, its
    // stride 5, its format 6.
    if (dstStride < 0)
        refuse("gr::VertexFormat::copyData", 2, "int 0 or above", dstStride);
    if (srcStride < 0)
        refuse("gr::VertexFormat::copyData", 5, "int 0 or above", srcStride);
    // The place of the count differs between the two forms, so the caller passes it in and the
    // refusal names the right argument.
    if (count < 0)
        refuse("gr::VertexFormat::copyData", countArg, "int 0 or above", count);
}

void copyData(lua_State* lua, void* dst, int dstStride, VF::DataFormat dstFormat, const void* src, int srcStride,
              VF::DataFormat srcFormat, int count)
{
    // This has to run before the two spans are worked out. A stride of -100 with 3 elements of 12
    // bytes would give a span of -188, a figure that says nothing about the bytes the copy
    // touches.
    checkCopy(dstStride, srcStride, count, 7);
    needBytes(lua, "VertexFormat_copyData", 1, span(dstFormat, dstStride, count));
    // The source is measured with its own stride and format, as the two sides may differ in both.
    // With 2 elements, a target of 16-byte elements at stride 16 needs 32 bytes, while a source of
    // 12-byte elements at stride 12 needs 24.
    needBytes(lua, "VertexFormat_copyData", 4, span(srcFormat, srcStride, count));
    VF::copyData(dst, dstStride, dstFormat, src, srcStride, srcFormat, count);
}

void copyDataScaled(lua_State* lua, void* dst, int dstStride, VF::DataFormat dstFormat, const void* src, int srcStride,
                    VF::DataFormat srcFormat, const math::float4& scale, const math::float4& bias, int count)
{
    // Scale and bias stand at 7 and 8, which moves the count to 9.
    checkCopy(dstStride, srcStride, count, 9);
    // Scale and bias do not change how much memory is touched, so the spans are the same as in the
    // plain copy.
    needBytes(lua, "VertexFormat_copyData", 1, span(dstFormat, dstStride, count));
    needBytes(lua, "VertexFormat_copyData", 4, span(srcFormat, srcStride, count));
    VF::copyData(dst, dstStride, dstFormat, src, srcStride, srcFormat, scale, bias, count);
}

// There is no stride argument: the positions are measured as tightly packed, with the element size
// as stride. Three positions of 12 bytes need 2 * 12 + 12 = 36 bytes, and a count of 0 asks for
// none.
void getBound(lua_State* lua, const void* positions, VF::DataFormat format, int count, const math::float4& scaleBias,
              math::float4* boundMin, math::float4* boundMax, float* radius)
{
    needBytes(lua, "VertexFormat_getBound", 1, span(format, VF::getDataSize(format), count));
    VF::getBound(positions, format, count, scaleBias, boundMin, boundMax, radius);
}

// VF::toString is overloaded, so its bare address would not say which form is meant. This wrapper
// and formatText each settle on one form and can be bound by name.
std::string layoutText(const VF* f)
{
    return f->toString();
}

// The static form, which describes a format code and needs no layout.
const char* formatText(VF::DataFormat format)
{
    return VF::toString(format);
}

// The types list the arguments of the Lua call in order, with the layout itself first. They name
// the native enum although the wrapper takes an int.
constexpr bind::Row addPositionRow{.native = "gr::VertexFormat::addPosition",
                                   .luaName = "VertexFormat_addPosition",
                                   .types = {"gr::VertexFormat *", "gr::VertexFormat::DataFormat"},
                                   .view = true};
// Shares its native and Lua names with the row above; only the shorter type list sets the two
// forms apart.
constexpr bind::Row addPositionDefaultRow{.native = "gr::VertexFormat::addPosition",
                                          .luaName = "VertexFormat_addPosition",
                                          .types = {"gr::VertexFormat *"},
                                          .view = true};
// The prototypes stand in the same order as the functions given to bind::overload in the method
// table: first the form with a format, then the one without.
constexpr bind::OverloadRow addPositionSet{
    .luaName = "VertexFormat_addPosition",
    .prototypes = {"gr::VertexFormat::addPosition(gr::VertexFormat::DataFormat)", "gr::VertexFormat::addPosition()"}};
constexpr bind::Row addTransformedPositionRow{.native = "gr::VertexFormat::addTransformedPosition",
                                              .luaName = "VertexFormat_addTransformedPosition",
                                              .types = {"gr::VertexFormat *", "gr::VertexFormat::DataFormat"},
                                              .view = true};
constexpr bind::Row addTransformedPositionDefaultRow{.native = "gr::VertexFormat::addTransformedPosition",
                                                     .luaName = "VertexFormat_addTransformedPosition",
                                                     .types = {"gr::VertexFormat *"},
                                                     .view = true};
// The prototypes leave out the layout that the rows list as first type, since they are written as
// C++ member signatures.
constexpr bind::OverloadRow addTransformedPositionSet{
    .luaName = "VertexFormat_addTransformedPosition",
    .prototypes = {"gr::VertexFormat::addTransformedPosition(gr::VertexFormat::DataFormat)",
                   "gr::VertexFormat::addTransformedPosition()"}};
constexpr bind::Row addNormalRow{.native = "gr::VertexFormat::addNormal",
                                 .luaName = "VertexFormat_addNormal",
                                 .types = {"gr::VertexFormat *", "gr::VertexFormat::DataFormat"},
                                 .view = true};
constexpr bind::Row addNormalDefaultRow{.native = "gr::VertexFormat::addNormal",
                                        .luaName = "VertexFormat_addNormal",
                                        .types = {"gr::VertexFormat *"},
                                        .view = true};
// When a form is added or dropped, this set, its row and the entry in the method table have to
// change together.
constexpr bind::OverloadRow addNormalSet{
    .luaName = "VertexFormat_addNormal",
    .prototypes = {"gr::VertexFormat::addNormal(gr::VertexFormat::DataFormat)", "gr::VertexFormat::addNormal()"}};
constexpr bind::Row addDiffuseRow{.native = "gr::VertexFormat::addDiffuse",
                                  .luaName = "VertexFormat_addDiffuse",
                                  .types = {"gr::VertexFormat *", "gr::VertexFormat::DataFormat"},
                                  .view = true};
constexpr bind::Row addDiffuseDefaultRow{.native = "gr::VertexFormat::addDiffuse",
                                         .luaName = "VertexFormat_addDiffuse",
                                         .types = {"gr::VertexFormat *"},
                                         .view = true};
constexpr bind::OverloadRow addDiffuseSet{
    .luaName = "VertexFormat_addDiffuse",
    .prototypes = {"gr::VertexFormat::addDiffuse(gr::VertexFormat::DataFormat)", "gr::VertexFormat::addDiffuse()"}};
constexpr bind::Row addSpecularRow{.native = "gr::VertexFormat::addSpecular",
                                   .luaName = "VertexFormat_addSpecular",
                                   .types = {"gr::VertexFormat *", "gr::VertexFormat::DataFormat"},
                                   .view = true};
constexpr bind::Row addSpecularDefaultRow{.native = "gr::VertexFormat::addSpecular",
                                          .luaName = "VertexFormat_addSpecular",
                                          .types = {"gr::VertexFormat *"},
                                          .view = true};
constexpr bind::OverloadRow addSpecularSet{
    .luaName = "VertexFormat_addSpecular",
    .prototypes = {"gr::VertexFormat::addSpecular(gr::VertexFormat::DataFormat)", "gr::VertexFormat::addSpecular()"}};
constexpr bind::Row addTangentRow{.native = "gr::VertexFormat::addTangent",
                                  .luaName = "VertexFormat_addTangent",
                                  .types = {"gr::VertexFormat *", "gr::VertexFormat::DataFormat"},
                                  .view = true};
constexpr bind::Row addTangentDefaultRow{.native = "gr::VertexFormat::addTangent",
                                         .luaName = "VertexFormat_addTangent",
                                         .types = {"gr::VertexFormat *"},
                                         .view = true};
constexpr bind::OverloadRow addTangentSet{
    .luaName = "VertexFormat_addTangent",
    .prototypes = {"gr::VertexFormat::addTangent(gr::VertexFormat::DataFormat)", "gr::VertexFormat::addTangent()"}};
// Two formats follow the layout, at places 2 and 3, the same numbers that addWeights gives to
// layoutFormat.
constexpr bind::Row addWeightsRow{
    .native = "gr::VertexFormat::addWeights",
    .luaName = "VertexFormat_addWeights",
    .types = {"gr::VertexFormat *", "gr::VertexFormat::DataFormat", "gr::VertexFormat::DataFormat"},
    .view = true};
constexpr bind::Row addTextureCoordinateRow{.native = "gr::VertexFormat::addTextureCoordinate",
                                            .luaName = "VertexFormat_addTextureCoordinate",
                                            .types = {"gr::VertexFormat *", "gr::VertexFormat::DataFormat"},
                                            .view = true};
// Has no view flag, unlike the add rows, because the wrapper returns nothing.
constexpr bind::Row setDataFormatRow{
    .native = "gr::VertexFormat::setDataFormat",
    .luaName = "VertexFormat_setDataFormat",
    .types = {"gr::VertexFormat *", "gr::VertexFormat::DataType", "gr::VertexFormat::DataFormat"}};
constexpr bind::Row setAlignRow{
    .native = "gr::VertexFormat::setAlign", .luaName = "VertexFormat_setAlign", .types = {"gr::VertexFormat *", "int"}};
constexpr bind::Row setAlignEachRow{.native = "gr::VertexFormat::setAlignEach",
                                    .luaName = "VertexFormat_setAlignEach",
                                    .types = {"gr::VertexFormat *", "int"}};
// From here to eqRow the layout is typed as a const pointer, since these calls only read it.
constexpr bind::Row textureCoordinatesRow{.native = "gr::VertexFormat::textureCoordinates",
                                          .luaName = "VertexFormat_textureCoordinates",
                                          .types = {"gr::VertexFormat const *"}};
constexpr bind::Row getTextureCoordinateFormatRow{.native = "gr::VertexFormat::getTextureCoordinateFormat",
                                                  .luaName = "VertexFormat_getTextureCoordinateFormat",
                                                  .types = {"gr::VertexFormat const *", "int"}};
constexpr bind::Row getDataFormatRow{.native = "gr::VertexFormat::getDataFormat",
                                     .luaName = "VertexFormat_getDataFormat",
                                     .types = {"gr::VertexFormat const *", "gr::VertexFormat::DataType"}};
constexpr bind::Row hasDataRow{.native = "gr::VertexFormat::hasData",
                               .luaName = "VertexFormat_hasData",
                               .types = {"gr::VertexFormat const *", "gr::VertexFormat::DataType"}};
constexpr bind::Row vertexSizeRow{.native = "gr::VertexFormat::vertexSize",
                                  .luaName = "VertexFormat_vertexSize",
                                  .types = {"gr::VertexFormat const *"}};
constexpr bind::Row alignRow{
    .native = "gr::VertexFormat::align", .luaName = "VertexFormat_align", .types = {"gr::VertexFormat const *"}};
constexpr bind::Row alignEachRow{.native = "gr::VertexFormat::alignEach",
                                 .luaName = "VertexFormat_alignEach",
                                 .types = {"gr::VertexFormat const *"}};
// The Lua name is the class name, an underscore and the metamethod __eq, hence three underscores
// in a row. Lua calls __eq for the == operator.
constexpr bind::Row eqRow{.native = "gr::VertexFormat::operator ==",
                          .luaName = "VertexFormat___eq",
                          .types = {"gr::VertexFormat const *", "gr::VertexFormat const &"}};
// The rows from here on serve the command table. Apart from one form of toString, they take no
// layout, so the format or the buffer is argument 1.
constexpr bind::Row getDataDimRow{.native = "gr::VertexFormat::getDataDim",
                                  .luaName = "VertexFormat_getDataDim",
                                  .types = {"gr::VertexFormat::DataFormat"}};
constexpr bind::Row getDataSizeAlignedRow{.native = "gr::VertexFormat::getDataSizeAligned",
                                          .luaName = "VertexFormat_getDataSizeAligned",
                                          .types = {"gr::VertexFormat::DataFormat", "int"}};
constexpr bind::Row getDataSizeRow{.native = "gr::VertexFormat::getDataSize",
                                   .luaName = "VertexFormat_getDataSize",
                                   .types = {"gr::VertexFormat::DataFormat"}};
constexpr bind::Row getDataSizeCountRow{.native = "gr::VertexFormat::getDataSize",
                                        .luaName = "VertexFormat_getDataSize",
                                        .types = {"gr::VertexFormat::DataFormat", "int"}};
// The two forms differ by the count. The one without it gives the size of a single element; the
// one with it goes through dataSizeOfCount and its limit.
constexpr bind::OverloadRow getDataSizeSet{.luaName = "VertexFormat_getDataSize",
                                           .prototypes
                                           = {"gr::VertexFormat::getDataSize(gr::VertexFormat::DataFormat)",
                                              "gr::VertexFormat::getDataSize(gr::VertexFormat::DataFormat,int)"}};
// The target is a pointer to math::float4, so the value is written into an object the caller
// passes in; getData itself returns nothing.
constexpr bind::Row getDataRow{.native = "gr::VertexFormat::getData",
                               .luaName = "VertexFormat_getData",
                               .types = {"gr::VertexFormat::DataFormat", "void const *", "math::float4 *"}};
constexpr bind::Row setDataRow{.native = "gr::VertexFormat::setData",
                               .luaName = "VertexFormat_setData",
                               .types = {"gr::VertexFormat::DataFormat", "void *", "math::float4 const &"}};
// Seven types, in the order on which the argument numbers in checkCopy and needBytes rest. Moving
// one here means changing those numbers too.
constexpr bind::Row copyDataRow{.native = "gr::VertexFormat::copyData",
                                .luaName = "VertexFormat_copyData",
                                .types = {"void *", "int", "gr::VertexFormat::DataFormat", "void const *", "int",
                                          "gr::VertexFormat::DataFormat", "int"}};
// Nine types: scale and bias come between the source format and the count.
constexpr bind::Row copyDataScaledRow{.native = "gr::VertexFormat::copyData",
                                      .luaName = "VertexFormat_copyData",
                                      .types = {"void *", "int", "gr::VertexFormat::DataFormat", "void const *", "int",
                                                "gr::VertexFormat::DataFormat", "math::float4 const &",
                                                "math::float4 const &", "int"}};
// Adjacent string literals are joined by the compiler, so "void const " and "*,int" read as "void
// const *,int" in the finished prototype.
constexpr bind::OverloadRow copyDataSet{
    .luaName = "VertexFormat_copyData",
    .prototypes = {"gr::VertexFormat::copyData(void *,int,gr::VertexFormat::DataFormat,void const "
                   "*,int,gr::VertexFormat::DataFormat,int)",
                   "gr::VertexFormat::copyData(void *,int,gr::VertexFormat::DataFormat,void const "
                   "*,int,gr::VertexFormat::DataFormat,math::float4 const &,math::float4 const &,int)"}};
// The last three arguments are pointers through which the lower bound, the upper bound and the
// radius come back.
constexpr bind::Row getBoundRow{.native = "gr::VertexFormat::getBound",
                                .luaName = "VertexFormat_getBound",
                                .types = {"void const *", "gr::VertexFormat::DataFormat", "int", "math::float4 const &",
                                          "math::float4 *", "math::float4 *", "float *"}};
constexpr bind::Row toStringLayoutRow{
    .native = "gr::VertexFormat::toString", .luaName = "VertexFormat_toString", .types = {"gr::VertexFormat const *"}};
constexpr bind::Row toStringFormatRow{.native = "gr::VertexFormat::toString",
                                      .luaName = "VertexFormat_toString",
                                      .types = {"gr::VertexFormat::DataFormat"}};
// Three prototypes are named here, while the command table binds two functions: one for a layout
// and one for a DataFormat.
constexpr bind::OverloadRow toStringSet{.luaName = "VertexFormat_toString",
                                        .prototypes = {"gr::VertexFormat::toString() const",
                                                       "gr::VertexFormat::toString(gr::VertexFormat::DataFormat)",
                                                       "gr::VertexFormat::toString(gr::VertexFormat::DataType)"}};
// The way back from text to a code; the text is the only argument, and the native function is
// bound without a wrapper.
constexpr bind::Row toDataFormatRow{
    .native = "gr::VertexFormat::toDataFormat", .luaName = "VertexFormat_toDataFormat", .types = {"char const *"}};
constexpr bind::Row toDataTypeRow{
    .native = "gr::VertexFormat::toDataType", .luaName = "VertexFormat_toDataType", .types = {"char const *"}};

// Entries that name a function of this file go through its checks, while those with &VF:: reach
// the native member directly. A new method that takes a format, type or alignment as an int
// belongs with the former. The null pair must stay last.
constexpr bind::BindingMethod methods[] = {
    {"addPosition", bind::overload<addPositionSet, bind::Fn<M, &addPosition, addPositionRow>,
                                   bind::Fn<M, &addPositionDefault, addPositionDefaultRow>>},
    {"addTransformedPosition",
     bind::overload<addTransformedPositionSet, bind::Fn<M, &addTransformedPosition, addTransformedPositionRow>,
                    bind::Fn<M, &addTransformedPositionDefault, addTransformedPositionDefaultRow>>},
    {"addNormal", bind::overload<addNormalSet, bind::Fn<M, &addNormal, addNormalRow>,
                                 bind::Fn<M, &addNormalDefault, addNormalDefaultRow>>},
    {"addDiffuse", bind::overload<addDiffuseSet, bind::Fn<M, &addDiffuse, addDiffuseRow>,
                                  bind::Fn<M, &addDiffuseDefault, addDiffuseDefaultRow>>},
    {"addSpecular", bind::overload<addSpecularSet, bind::Fn<M, &addSpecular, addSpecularRow>,
                                   bind::Fn<M, &addSpecularDefault, addSpecularDefaultRow>>},
    {"addTangent", bind::overload<addTangentSet, bind::Fn<M, &addTangent, addTangentRow>,
                                  bind::Fn<M, &addTangentDefault, addTangentDefaultRow>>},
    {"addWeights", bind::fn<M, &addWeights, addWeightsRow>},
    {"addTextureCoordinate", bind::fn<M, &addTextureCoordinate, addTextureCoordinateRow>},
    {"setDataFormat", bind::fn<M, &setDataFormat, setDataFormatRow>},
    {"setAlign", bind::fn<M, &setAlign, setAlignRow>},
    {"setAlignEach", bind::fn<M, &setAlignEach, setAlignEachRow>},
    {"textureCoordinates", bind::fn<M, &VF::textureCoordinates, textureCoordinatesRow>},
    {"getTextureCoordinateFormat", bind::fn<M, &VF::getTextureCoordinateFormat, getTextureCoordinateFormatRow>},
    {"getDataFormat", bind::fn<M, &getDataFormat, getDataFormatRow>},
    {"hasData", bind::fn<M, &hasData, hasDataRow>},
    {"vertexSize", bind::fn<M, &VF::vertexSize, vertexSizeRow>},
    {"align", bind::fn<M, &VF::align, alignRow>},
    {"alignEach", bind::fn<M, &VF::alignEach, alignEachRow>},
    {"__eq", bind::fn<M, &VF::operator==, eqRow>},
    {nullptr, nullptr},
};

} // namespace

// These are free functions, so they carry the class name in their own name. VF::getDataSize is
// overloaded, and the static_cast picks the form with one argument; the form with a count is
// replaced by the checked dataSizeOfCount. A const array at namespace scope is private to its
// source file unless an extern declaration comes before it, so other files depend on such a
// declaration.
const bind::BindingCommand vertexFormatCommands[] = {
    {"VertexFormat_getDataDim", bind::fn<M, &VF::getDataDim, getDataDimRow>},
    {"VertexFormat_getDataSizeAligned", bind::fn<M, &dataSizeAligned, getDataSizeAlignedRow>},
    {"VertexFormat_getDataSize",
     bind::overload<getDataSizeSet, bind::Fn<M, static_cast<int (*)(VF::DataFormat)>(&VF::getDataSize), getDataSizeRow>,
                    bind::Fn<M, &dataSizeOfCount, getDataSizeCountRow>>},
    {"VertexFormat_getData", bind::fn<M, &getData, getDataRow>},
    {"VertexFormat_setData", bind::fn<M, &setData, setDataRow>},
    {"VertexFormat_copyData",
     bind::overload<copyDataSet, bind::Fn<M, &copyData, copyDataRow>, bind::Fn<M, &copyDataScaled, copyDataScaledRow>>},
    {"VertexFormat_getBound", bind::fn<M, &getBound, getBoundRow>},
    {"VertexFormat_toString", bind::overload<toStringSet, bind::Fn<M, &layoutText, toStringLayoutRow>,
                                             bind::Fn<M, &formatText, toStringFormatRow>>},
    {"VertexFormat_toDataFormat", bind::fn<M, &VF::toDataFormat, toDataFormatRow>},
    {"VertexFormat_toDataType", bind::fn<M, &VF::toDataType, toDataTypeRow>},
    {nullptr, nullptr},
};

// No types are listed because the constructor takes no arguments. Being constexpr, the row is
// local to this source file, so the same name can be used elsewhere in the namespace.
constexpr bind::Row makeRow{.native = "gr::VertexFormat::VertexFormat", .luaName = "new_VertexFormat", .owned = true};

// The fields are filled by position, so their order must follow bind::BindingClass. Creation
// through bind::make and release through bind::destroy are given as a pair for the same type.
bind::BindingClass vertexFormatClass
    = {"VertexFormat", nullptr, bind::fn<M, &bind::make<VF>, makeRow>, &bind::destroy<VF>, methods, nullptr, {}, {}};

} // namespace distribution::gr_module
