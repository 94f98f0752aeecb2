/*
 * Runs the platform shader class against a live GL context: it provokes compile and link errors,
 * looks up attributes and uniforms, and checks which GL calls the setters make. Tests that need a
 * working program link the two shader texts below, and those that set uniforms first make the
 * program current through the fixture. A CallRecorder then captures what reaches GL, with the
 * calls of the preparation kept out of the compared lists. Several expectations rest on GL's rule
 * that uniforms are zero after linking, so a first write of zero needs no call.
 */
#include "GlesTest.h"

#include "gr/GraphicsException.h"
#include "gr/VertexFormat.h"
#include "gr/gles2/GL_Shader_Platform.h"
#include "gr/gles2/GL_State.h"
#include "lang/Ptr.h"
#include "support/gl/GlCalls.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using gr::VertexFormat;
using gr::gles2::GL_Shader_Platform;
using gr::gles2::GL_State;
using testgl::Call;
using testgl::CallRecorder;

namespace {

class GL_Shader_PlatformTest : public glestest::GlesTest
{
protected:
    // Binds the program as a pass would, so that uniform calls reach it.
    void use(GL_Shader_Platform* p)
    {
        // glUniform* calls act on the current program, so a uniform test needs this before its
        // first setter. Going through GL_State rather than a bare glUseProgram keeps the shadow in
        // step with GL.
        GL_State s;
        s.program = p->getProgramObject();
        s.begin(false);
    }
};

// Each uniform feeds the output, because a linker may drop unused ones and they would then have no
// location. Indexing bones[31], the last element, makes the whole array of 32 count as used. EXTRA
// gives the program an active attribute besides the two that the attribute test expects to find.
const char* const kVertex = R"(
uniform mat4 TOTALTM;
uniform mat4 bones[32];
uniform vec4 tint;
uniform float fade;
uniform float a_uniform_name_of_thirty_four_chars;
attribute vec4 DT_POSITION;
attribute vec2 DT_TEX0;
attribute vec2 EXTRA;
varying vec2 uv;
void main()
{
    uv = DT_TEX0 + EXTRA;
    gl_Position = TOTALTM * bones[31] * DT_POSITION * fade * a_uniform_name_of_thirty_four_chars + tint;
}
)";

// BASEMAP is the one uniform on this side; with the five of the vertex shader it makes the six
// that uniforms() must list.
const char* const kFragment = R"(
precision mediump float;
uniform sampler2D BASEMAP;
varying vec2 uv;
void main()
{
    gl_FragColor = texture2D(BASEMAP, uv);
}
)";

// Names GL still knows as shaders or programs (Mesa hands out small names).
std::vector<GLuint> liveShaderObjects()
{
    // The names are collected in ascending order, so two snapshots can be compared with ==. Name 0
    // is skipped because GL never gives it to an object, and an object named 4096 or higher would
    // go unnoticed.
    std::vector<GLuint> names;
    for (GLuint n = 1; n < 4096; ++n)
        if (glIsShader(n) || glIsProgram(n))
            names.push_back(n);
    return names;
}

TEST_F(GL_Shader_PlatformTest, CompileFailuresNameTheSourceAndCarryTheLog)
{
    // Taken first, so that the last check measures only what the failed compiles leave behind,
    // whatever other tests have created.
    const std::vector<GLuint> before = liveShaderObjects();
    struct Case
    {
        bool vertex;
        const char* prefix;
    };
    for (const Case& c : {Case{true, "Failed to compile vertex shader: broken.vsh\n\n"},
                          Case{false, "Failed to compile fragment shader: broken.vsh\n\n"}}) {
        const std::vector<char> text = glestest::source("void main() { this is not glsl; }");
        // If no exception comes, ADD_FAILURE records that and the loop goes on, so the fragment
        // case runs even when the vertex case goes wrong.
        try {
            if (c.vertex)
                GL_Shader_Platform::compileVertexShader(text, "broken.vsh");
            else
                GL_Shader_Platform::compilePixelShader(text, "broken.vsh");
            ADD_FAILURE() << "compiled";
        } catch (const gr::GraphicsException& e) {
            const std::string message = e.what();
            // substr stops at the end of a short message, so a truncated text fails the comparison
            // instead of throwing. The length check after it proves that something follows the
            // prefix without fixing the driver's wording.
            EXPECT_EQ(message.substr(0, std::string(c.prefix).size()), c.prefix);
            EXPECT_GT(message.size(), std::string(c.prefix).size()) << "no compiler log";
        }
    }
    EXPECT_EQ(liveShaderObjects(), before) << "a failed shader is left in GL";
}

TEST_F(GL_Shader_PlatformTest, ALinkFailureCarriesTheLinkLog)
{
    // Each shader compiles alone. The varying v is a vec3 here and a vec4 in the fragment shader,
    // a mismatch that only linking can detect.
    const char* vertex = "attribute vec4 DT_POSITION; varying vec3 v; void main() { v = DT_POSITION.xyz; "
                         "gl_Position = DT_POSITION; }";
    const char* fragment = "precision mediump float; varying vec4 v; void main() { gl_FragColor = v; }";
    const std::vector<GLuint> before = liveShaderObjects();
    {
        // The inner block ends the pointer's life before the names are compared, so shaders and
        // program held by the object must be gone from GL by then.
        lang::Ptr<GL_Shader_Platform> p = new GL_Shader_Platform();
        const GLuint vs = GL_Shader_Platform::compileVertexShader(glestest::source(vertex), "test.vsh");
        p->setVertexShader(vs);
        const GLuint fs = GL_Shader_Platform::compilePixelShader(glestest::source(fragment), "test.fsh");
        p->setPixelShader(fs);
        try {
            p->createShaderProgram(vs, fs);
            ADD_FAILURE() << "linked";
        } catch (const gr::GraphicsException& e) {
            const std::string message = e.what();
            const std::string prefix = "Failed to link shader!\n\n";
            EXPECT_EQ(message.substr(0, prefix.size()), prefix);
            EXPECT_GT(message.size(), prefix.size());
        }
        // A failed link must leave no program name in the object; 0 is GL's value for no program.
        EXPECT_EQ(p->getProgramObject(), 0u);
    }
    EXPECT_EQ(liveShaderObjects(), before) << "the unlinked program is left in GL";
}

TEST_F(GL_Shader_PlatformTest, AttributesAreFoundByTheVertexDataTypeNames)
{
    lang::Ptr<GL_Shader_Platform> p = glestest::link(kVertex, kFragment);
    // Walks all data types rather than the two declared ones, so a location reported for an
    // attribute the shader lacks is caught as well.
    for (int t = 0; t < VertexFormat::DT_SIZE; ++t) {
        const auto type = VertexFormat::DataType(t);
        SCOPED_TRACE(VertexFormat::toString(type));
        const bool declared = type == VertexFormat::DT_POSITION || type == VertexFormat::DT_TEX0;
        EXPECT_EQ(p->attributeLocation(type) >= 0, declared);
        if (declared) {
            // Being non-negative is not enough: the location must be the one GL itself gives for
            // that name.
            EXPECT_EQ(p->attributeLocation(type),
                      glGetAttribLocation(p->getProgramObject(), VertexFormat::toString(type)));
        }
    }
}

TEST_F(GL_Shader_PlatformTest, UniformsAreListedByBareNameAndLongNamesHaveNoLocation)
{
    lang::Ptr<GL_Shader_Platform> p = glestest::link(kVertex, kFragment);
    const GLuint program = p->getProgramObject();
    // GL addresses the array by its first element, while callers pass the bare name; both must
    // lead to the same location.
    EXPECT_EQ(p->getUniformLocation("bones"), glGetUniformLocation(program, "bones[0]"));
    // Needed because the comparison above would also hold if both sides were -1.
    EXPECT_NE(p->getUniformLocation("bones"), -1);
    EXPECT_EQ(p->getUniformLocation("TOTALTM"), glGetUniformLocation(program, "TOTALTM"));
    EXPECT_EQ(p->getUniformLocation("BASEMAP"), glGetUniformLocation(program, "BASEMAP"));
    // The shader declares and uses this uniform, so the -1 comes from the platform class and not
    // from GL. It still counts among the six listed below.
    EXPECT_EQ(p->getUniformLocation("a_uniform_name_of_thirty_four_chars"), -1);
    EXPECT_EQ(p->getUniformLocation("missing"), -1);
    EXPECT_EQ(p->uniforms().size(), 6u);

    // The program is made current before the recorder starts, so glUseProgram does not show up in
    // the list that must stay empty.
    use(p.ptr());
    CallRecorder calls;
    p->setFloat("a_uniform_name_of_thirty_four_chars", 3.f);
    p->setFloat("missing", 3.f);
    EXPECT_TRUE(calls.calls().empty());
    // Getters for an unknown name answer with zeros of their type and do not throw.
    EXPECT_EQ(p->getFloat("missing"), 0.f);
    EXPECT_EQ(p->getVector("missing"), math::float4(0.f, 0.f, 0.f, 0.f));
    EXPECT_EQ(p->getMatrix("missing"), math::float4x4(0.f));
}

TEST_F(GL_Shader_PlatformTest, ValuesTheProgramHoldsAreNotSentAgain)
{
    lang::Ptr<GL_Shader_Platform> p = glestest::link(kVertex, kFragment);
    use(p.ptr());
    // Locations are held as double because the recorder stores call arguments as numbers of that
    // type.
    const double fade = p->getUniformLocation("fade");
    const double tint = p->getUniformLocation("tint");
    CallRecorder calls;
    p->setFloat("fade", 0.f);
    p->setFloat("fade", 1.5f);
    p->setFloat("fade", 1.5f);
    p->setFloat(gr::Shader::TIME, 1.f);
    p->setFloat("fade", 2.f);
    p->setVector("tint", math::float4(0.f, 0.f, 0.f, 0.f));
    p->setVector("tint", math::float4(0.f, 0.f, 0.f, 1.f));
    p->setVector("tint", math::float4(0.f, 0.f, 0.f, 1.f));
    p->setMatrix(gr::Shader::TOTALTM, math::float4x4(0.f));
    // Nine setter calls leave three GL calls. For fade, 0 equals the value after linking, 1.5 is
    // sent, its repeat is dropped and 2 is sent. For tint, the zeros are dropped, (0, 0, 0, 1) is
    // sent once and its repeat is dropped. The zero matrix matches the initial TOTALTM.
    EXPECT_EQ(calls.calls(), (std::vector<Call>{{"glUniform1f", {fade, 1.5}},
                                                 {"glUniform1f", {fade, 2}},
                                                 {"glUniform4f", {tint, 0, 0, 0, 1}}}));
    EXPECT_EQ(p->getFloat("fade"), 2.f);
    EXPECT_EQ(p->getVector("tint"), math::float4(0.f, 0.f, 0.f, 1.f));
}

// GL writes a uniform's whole value, whichever getter asks: each reads its leading part.
TEST_F(GL_Shader_PlatformTest, GettersReadUniformsOfAnyTypeWhole)
{
    lang::Ptr<GL_Shader_Platform> p = glestest::link(kVertex, kFragment);
    use(p.ptr());
    math::float4x4 m(0.f);
    // Element (row, col) becomes 1 + row + 4 * col, so the values run from 1 to 16 down the
    // columns and each read shows which element it came from.
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col)
            m.set(row, col, float(1 + row + 4 * col));
    p->setMatrix("TOTALTM", m);
    p->setVector("tint", math::float4(5.f, 6.f, 7.f, 8.f));
    p->setFloat("fade", 9.f);
    // GL keeps the matrix column by column: its first column is 1, 2, 3, 4.
    EXPECT_EQ(p->getFloat("TOTALTM"), 1.f);
    EXPECT_EQ(p->getVector("TOTALTM"), math::float4(1.f, 2.f, 3.f, 4.f));
    EXPECT_EQ(p->getFloat("tint"), 5.f);
    EXPECT_EQ(p->getVector("fade"), math::float4(9.f, 0.f, 0.f, 0.f));
    // The four floats of tint fill the first column, so (3, 0) is 8. Element (0, 1) is the fifth
    // float, which GL does not write, so it must have been zeroed beforehand.
    EXPECT_EQ(p->getMatrix("tint").get(3, 0), 8.f);
    EXPECT_EQ(p->getMatrix("tint").get(0, 1), 0.f);
}

TEST_F(GL_Shader_PlatformTest, MatricesReachGLColumnByColumn)
{
    lang::Ptr<GL_Shader_Platform> p = glestest::link(kVertex, kFragment);
    use(p.ptr());
    math::float4x4 m(1.f);
    m.setTranslation(math::float3(5.f, 6.f, 7.f));
    // One element off the diagonal, at row 0 and column 1, makes a swap of rows and columns
    // visible.
    m.set(0, 1, 2.f);
    CallRecorder calls;
    p->setMatrix("TOTALTM", m);
    const double loc = p->getUniformLocation("TOTALTM");
    // After location, count and the transpose flag come sixteen floats. The 2 at row 0, column 1
    // is at index 4, and the translation fills indices 12 to 14. The flag is GL_FALSE because GLES
    // 2 accepts nothing else.
    EXPECT_EQ(calls.calls(), (std::vector<Call>{{"glUniformMatrix4fv",
                                                  {loc, 1, GL_FALSE, 1, 0, 0, 0, 2, 1, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1}}}));
    EXPECT_EQ(p->getMatrix("TOTALTM"), m);

    // Arrays go as stored, matrix after matrix.
    std::vector<math::float4x4> bones(3, math::float4x4(0.f));
    std::vector<double> expected = {double(p->getUniformLocation("bones")), 3, GL_FALSE};
    for (int i = 0; i < 48; ++i) {
        // Here set() takes a flat index into one matrix: i = 17 writes element 1 of the second
        // matrix. The 48 values must then arrive in counting order.
        bones[size_t(i / 16)].set(i % 16, float(i));
        expected.push_back(i);
    }
    calls.clear();
    p->setMatrixArray("bones", bones.data(), 3);
    p->setMatrixArray("bones", bones.data(), 3);
    // Unlike single values, an array is sent again even when nothing changed. The assertion also
    // guards the indexing in the next statement.
    ASSERT_EQ(calls.calls().size(), 2u);
    EXPECT_EQ(calls.calls()[0].args, expected);
}

TEST_F(GL_Shader_PlatformTest, TexturesBindThroughTheShadowAndSetTheSampler)
{
    lang::Ptr<GL_Shader_Platform> p = glestest::link(kVertex, kFragment);
    use(p.ptr());
    glestest::SolidTexture texture(1, 2, 3, 4);
    const double name = texture.textureObject();
    const double loc = p->getUniformLocation("BASEMAP");
    CallRecorder calls;
    p->setTexture("BASEMAP", &texture, 2);
    p->setTexture("BASEMAP", &texture, 2);
    // Only the first of the two equal calls reaches GL: it selects the unit, binds the texture and
    // points the sampler at unit 2.
    EXPECT_EQ(calls.calls(), (std::vector<Call>{{"glActiveTexture", {GL_TEXTURE2}},
                                                 {"glBindTexture", {GL_TEXTURE_2D, name}},
                                                 {"glUniform1i", {loc, 2}}}));
    // Unit 0 is the sampler's value after linking: binding only.
    calls.clear();
    lang::Ptr<GL_Shader_Platform> q = glestest::link(kVertex, kFragment);
    use(q.ptr());
    // Linking and selecting the second program are recorded too, so the list is emptied once more
    // before the call under test.
    calls.clear();
    q->setTexture("BASEMAP", &texture, 0);
    // The texture is already bound on unit 2, but bindings count per unit, so unit 0 still needs
    // its own bind.
    EXPECT_EQ(calls.calls(), (std::vector<Call>{{"glActiveTexture", {GL_TEXTURE0}},
                                                 {"glBindTexture", {GL_TEXTURE_2D, name}}}));
    // Units past the shadow's eight and missing textures are refused.
    calls.clear();
    q->setTexture("BASEMAP", &texture, 8);
    q->setTexture("BASEMAP", nullptr, 1);
    EXPECT_TRUE(calls.calls().empty());
    EXPECT_EQ(q->getTexture("BASEMAP"), nullptr);
}

TEST_F(GL_Shader_PlatformTest, BeginAndEndSetTheCurrentProgramWithoutGL)
{
    // No program is linked here: begin() and end() only move the static pointer, and an attribute
    // lookup must answer -1.
    lang::Ptr<GL_Shader_Platform> p = new GL_Shader_Platform();
    CallRecorder calls;
    p->begin();
    EXPECT_EQ(GL_Shader_Platform::sm_currentPlatformShader, p.ptr());
    p->end();
    EXPECT_EQ(GL_Shader_Platform::sm_currentPlatformShader, nullptr);
    EXPECT_TRUE(calls.calls().empty());
    EXPECT_EQ(p->attributeLocation(VertexFormat::DT_POSITION), -1);
}

} // namespace
