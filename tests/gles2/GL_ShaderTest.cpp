/*
 * Exercises GL_Shader beyond parsing: choosing a technique, storing parameters, sending them at
 * pass begin, cloning, reloading and setting shader properties. Values set on the shader stay
 * there until beginPass copies them to the program of that pass, so the tests compare the shader's
 * getters, the program's getters and the recorded GL calls. A draw calls begin, then beginPass and
 * endPass for each pass, then end. The fixture writes an effect with two techniques, whose
 * programs have a uniform for each kind of parameter.
 */
#include "GlesTest.h"

#include "gr/Context.h"
#include "gr/GraphicsException.h"
#include "gr/gles2/GL_Pass.h"
#include "gr/gles2/GL_Shader.h"
#include "gr/gles2/GL_SortInputs.h"
#include "lang/Ptr.h"
#include "support/gl/GlCalls.h"
#include "support/gr/StubContext.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

using gr::Shader;
using gr::gles2::GL_Shader;
using gr::gles2::GL_Shader_Platform;
using gr::gles2::GL_SortInputs;
using testgl::Call;
using testgl::CallRecorder;

namespace {

// A context that only counts its flushes.
class FlushCountingContext : public testgr::StubContext
{
public:
    FlushCountingContext() : StubContext(1, 1) {}

    void flush() override { ++flushes; }

    int flushes = 0;
};

// Each uniform affects the output, because the linker may drop an unused one, and then nothing
// could be sent to it. Indexing bones[1] makes the active array reach to its second element.
const char* const kVertex = R"(
uniform mat4 TOTALTM;
uniform mat4 bones[2];
uniform vec4 tint;
uniform float ALPHA_FACTOR;
attribute vec4 DT_POSITION;
attribute vec2 DT_TEX0;
varying vec2 uv;
varying vec4 color;
void main()
{
    uv = DT_TEX0;
    color = tint * ALPHA_FACTOR;
    gl_Position = TOTALTM * bones[1] * DT_POSITION;
}
)";

const char* const kFragment = R"(
precision mediump float;
uniform sampler2D BASEMAP;
varying vec2 uv;
varying vec4 color;
void main()
{
    gl_FragColor = texture2D(BASEMAP, uv) * color;
}
)";

class GL_ShaderTest : public glestest::GlesTest
{
protected:
    void SetUp() override
    {
        GlesTest::SetUp();
        write("p.vsh", kVertex);
        write("p.fsh", kFragment);
        // Default has one pass and Glow has two, so the count from begin tells which of them is
        // selected.
        write("two.fx", "technique Default { pass p { VertexShader = p.vsh; PixelShader = p.fsh; } }\n"
                        "technique Glow { pass a { VertexShader = p.vsh; PixelShader = p.fsh; }\n"
                        "                 pass b { VertexShader = p.vsh; PixelShader = p.fsh; } }\n");
        write("empty.fx", "");
    }

    // Returns a raw pointer that the caller has to put in a lang::Ptr. A context or sort object
    // given here is still used after the constructor returns, so it must live as long as the
    // shader is used.
    GL_Shader* shader(const char* path = "two.fx", gr::Context* context = nullptr,
                      GL_SortInputs* sort = nullptr)
    {
        return new GL_Shader(context, sort, "two", path, 0);
    }

    // The indices are not checked, so the effect must have that technique and pass.
    static GL_Shader_Platform* program(GL_Shader* s, int technique = 0, int pass = 0)
    {
        return s->techniques()[size_t(technique)]->passes()[size_t(pass)]->program();
    }
};

TEST_F(GL_ShaderTest, TechniquesAreSelectedByExactName)
{
    lang::Ptr<GL_Shader> s = shader();
    EXPECT_TRUE(s->enabled());
    EXPECT_EQ(s->begin(), 1);
    struct Step
    {
        const char* name;
        int passes;
        bool enabled;
    };
    // Null and the empty string select the first technique. An unknown name disables the shader,
    // and the next known name enables it again, so the order of the steps matters. Names are
    // case-sensitive: glow is not Glow.
    const Step steps[] = {
        {"Glow", 2, true}, {"Missing", 0, false}, {"", 1, true},     {"Glow", 2, true},
        {nullptr, 1, true}, {"glow", 0, false},   {"Default", 1, true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name ? step.name : "(null)");
        s->setTechnique(step.name);
        EXPECT_EQ(s->begin(), step.passes);
        EXPECT_EQ(s->enabled(), step.enabled);
    }
    EXPECT_TRUE(s->hasTechnique("Glow"));
    EXPECT_FALSE(s->hasTechnique("glow"));
    // Unlike setTechnique, hasTechnique gives null and the empty string no special meaning.
    EXPECT_FALSE(s->hasTechnique(""));
    EXPECT_FALSE(s->hasTechnique(nullptr));
}

TEST_F(GL_ShaderTest, ParametersAreStoredOncePerNameAndReadBackAsZerosWhenUnset)
{
    lang::Ptr<GL_Shader> s = shader();
    s->setFloat("ALPHA_FACTOR", 0.5f);
    s->setFloat("ALPHA_FACTOR", 1.f);
    EXPECT_EQ(s->getFloat("ALPHA_FACTOR"), 1.f);
    math::float4x4 a(2.f), b(3.f);
    // The type and its name lead to the same entry, so the second call replaces a with b.
    s->setMatrix(Shader::TOTALTM, a);
    s->setMatrix("TOTALTM", b);
    EXPECT_EQ(s->getMatrix("TOTALTM"), b);
    s->setVector(Shader::LIGHTC3, math::float4(1.f, 2.f, 3.f, 4.f));
    EXPECT_EQ(s->getVector("LIGHTC3"), math::float4(1.f, 2.f, 3.f, 4.f));

    EXPECT_EQ(s->getFloat("never"), 0.f);
    // An unset matrix reads as all zeros, not as the identity.
    EXPECT_EQ(s->getMatrix("never"), math::float4x4(0.f));
    EXPECT_EQ(s->getVector("never"), math::float4(0.f, 0.f, 0.f, 0.f));
    EXPECT_EQ(s->getTexture("never"), nullptr);

    // One entry each: the pass sends each name once.
    s->beginPass(0);
    // The first beginPass has sent the values. The recorder starts after it and sees endPass and a
    // second beginPass, neither of which may call GL.
    CallRecorder calls;
    s->endPass();
    s->beginPass(0);
    EXPECT_TRUE(calls.calls().empty()) << "the program already holds every value";
    s->endPass();
    EXPECT_EQ(program(s.ptr())->getFloat("ALPHA_FACTOR"), 1.f);
    EXPECT_EQ(program(s.ptr())->getMatrix("TOTALTM"), b);
}

TEST_F(GL_ShaderTest, StandardSettersRecordSortingInputsWhileSorting)
{
    // Hides testgl::Call inside this test.
    enum Call
    {
        WORLD_BY_TYPE,
        WORLD_BY_NAME,
        CAMERA_BY_TYPE,
        CAMERA_BY_NAME,
        BONES_BY_TYPE
    };
    struct Case
    {
        Shader::SortType sort;
        Call call;
        bool recorded;
    };
    // The setters that take a type record, those that take a name do not. World matrix and camera
    // position are not recorded with SORT_NONE. Bone matrices are recorded with SORT_OUTSIDEIN but
    // not with SORT_INSIDEOUT.
    const Case cases[] = {
        {Shader::SORT_NONE, WORLD_BY_TYPE, false},        {Shader::SORT_BACKTOFRONT, WORLD_BY_TYPE, true},
        {Shader::SORT_BACKTOFRONT, WORLD_BY_NAME, false}, {Shader::SORT_NONE, CAMERA_BY_TYPE, false},
        {Shader::SORT_FRONTTOBACK, CAMERA_BY_TYPE, true}, {Shader::SORT_FRONTTOBACK, CAMERA_BY_NAME, false},
        {Shader::SORT_NONE, BONES_BY_TYPE, false},        {Shader::SORT_INSIDEOUT, BONES_BY_TYPE, false},
        {Shader::SORT_OUTSIDEIN, BONES_BY_TYPE, true},
    };
    // These must differ from what fresh sort inputs hold, so that equality below means that the
    // setter wrote them.
    const math::float4x4 m(5.f);
    const math::float4 v(1.f, 2.f, 3.f, 1.f);
    math::float4x4 bones[2] = {math::float4x4(6.f), math::float4x4(7.f)};
    math::float4x4* first = bones;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "sort " << c.sort << ", call " << c.call);
        // Declared before the shader that writes to it, so it is destroyed after it.
        GL_SortInputs sort;
        lang::Ptr<GL_Shader> s = shader("two.fx", nullptr, &sort);
        s->setSort(c.sort);
        switch (c.call) {
        case WORLD_BY_TYPE: s->setMatrix(Shader::WORLDTM, m); break;
        case WORLD_BY_NAME: s->setMatrix("WORLDTM", m); break;
        case CAMERA_BY_TYPE: s->setVector(Shader::CAMERAP, v); break;
        case CAMERA_BY_NAME: s->setVector("CAMERAP", v); break;
        case BONES_BY_TYPE: s->setMatrixArray(Shader::BONEWORLDTM, &first, 2); break;
        }
        // The three inputs are compared in every case, so a setter that writes to the wrong one is
        // caught as well.
        EXPECT_EQ(sort.worldTransform == m, c.recorded && (c.call == WORLD_BY_TYPE));
        EXPECT_EQ(sort.cameraPosition == v, c.recorded && (c.call == CAMERA_BY_TYPE));
        EXPECT_EQ(sort.boneMatrices.size(), c.recorded && c.call == BONES_BY_TYPE ? 2u : 0u);
        // A failed EXPECT does not stop the test, so an empty list must not be indexed.
        if (!sort.boneMatrices.empty()) {
            EXPECT_EQ(sort.boneMatrices[1], bones[1]);
        }
    }
}

TEST_F(GL_ShaderTest, ParametersReachTheUniformsOnlyAtPassBegin)
{
    lang::Ptr<GL_Shader> s = shader();
    lang::Ptr<glestest::SolidTexture> texture = new glestest::SolidTexture(1, 2, 3, 4);
    math::float4x4 bones[2] = {math::float4x4(2.f), math::float4x4(3.f)};
    math::float4x4* first = bones;
    math::float4x4 total(1.f);
    total.setTranslation(math::float3(1.f, 2.f, 3.f));
    // The kinds are set in the reverse of the order in which they are sent, so the sequence
    // checked below cannot come from the order of setting.
    s->setMatrixArray("bones", &first, 2);
    s->setTexture("BASEMAP", texture.ptr());
    s->setMatrix(Shader::TOTALTM, total);
    s->setVector("tint", math::float4(0.25f, 0.5f, 0.75f, 1.f));
    s->setFloat("ALPHA_FACTOR", 0.5f);

    GL_Shader_Platform* p = program(s.ptr());
    EXPECT_EQ(p->getFloat("ALPHA_FACTOR"), 0.f);
    ASSERT_EQ(s->begin(), 1);
    CallRecorder calls;
    // glUseProgram has to precede the glUniform calls, which write to the program in use. BASEMAP
    // is the first texture set and takes unit 0, which is active by default and is a sampler's
    // initial value, so neither glActiveTexture nor glUniform1i appears.
    s->beginPass(0);
    // Floats, vectors, matrices, textures, then matrix arrays.
    EXPECT_EQ(calls.names(), (std::vector<std::string>{"glEnable", "glEnable", "glUseProgram", "glUniform1f", "glUniform4f",
                                                        "glUniformMatrix4fv", "glBindTexture",
                                                        "glUniformMatrix4fv"}));
    EXPECT_EQ(GL_Shader_Platform::sm_currentPlatformShader, p);
    // Set while the pass is open, 0.75 stays in the shader: the program keeps 0.5 until the next
    // beginPass.
    s->setFloat("ALPHA_FACTOR", 0.75f);
    EXPECT_EQ(p->getFloat("ALPHA_FACTOR"), 0.5f);
    EXPECT_EQ(p->getVector("tint"), math::float4(0.25f, 0.5f, 0.75f, 1.f));
    EXPECT_EQ(p->getMatrix("TOTALTM"), total);
    EXPECT_EQ(s->currentPass(), s->techniques()[0]->passes()[0].ptr());
    s->endPass();
    EXPECT_EQ(s->currentPass(), nullptr);
    EXPECT_EQ(GL_Shader_Platform::sm_currentPlatformShader, nullptr);
    s->beginPass(0);
    EXPECT_EQ(p->getFloat("ALPHA_FACTOR"), 0.75f);
    s->endPass();
    s->end();
}

TEST_F(GL_ShaderTest, TheKthTextureEverSetUsesUnitK)
{
    lang::Ptr<GL_Shader> s = shader();
    lang::Ptr<glestest::SolidTexture> unused = new glestest::SolidTexture(9, 9, 9, 9);
    lang::Ptr<glestest::SolidTexture> base = new glestest::SolidTexture(1, 2, 3, 4);
    // Units follow the order in which names are first set: UNUSED gets 0, ABSENT gets 1 although
    // its texture is null, and BASEMAP gets 2.
    s->setTexture("UNUSED", unused.ptr());
    s->setTexture("ABSENT", nullptr);
    s->setTexture("BASEMAP", base.ptr());
    // The shader keeps its textures alive.
    glestest::SolidTexture* raw = base.ptr();
    // The one reference left is the shader's, so raw stays valid while s keeps the texture.
    base = nullptr;
    EXPECT_EQ(raw->references(), 1);
    EXPECT_EQ(s->getTexture("BASEMAP"), raw);

    for (int technique = 0; technique < 2; ++technique) {
        s->setTechnique(technique ? "Glow" : "Default");
        const int passes = s->begin();
        for (int pass = 0; pass < passes; ++pass) {
            SCOPED_TRACE(testing::Message() << "technique " << technique << ", pass " << pass);
            GL_Shader_Platform* p = program(s.ptr(), technique, pass);
            // GL and the state tracked in GL_State are put back together. Otherwise a pass could
            // find unit and texture already set and leave out the calls expected here.
            testgl::restoreDefaults();
            gr::gles2::GL_State::reset();
            CallRecorder calls;
            s->beginPass(pass);
            s->endPass();
            // UNUSED (unit 0) is not a uniform here and ABSENT (unit 1) has no texture.
            EXPECT_EQ(calls.calls("glActiveTexture"), (std::vector<Call>{{"glActiveTexture", {GL_TEXTURE2}}}));
            EXPECT_EQ(calls.calls("glBindTexture"),
                      (std::vector<Call>{{"glBindTexture", {GL_TEXTURE_2D, double(raw->textureObject())}}}));
            GLint unit = -1;
            // The sampler value is stored in the program, so it can still be read after endPass.
            glGetUniformiv(p->getProgramObject(), p->getUniformLocation("BASEMAP"), &unit);
            EXPECT_EQ(unit, 2);
        }
    }
}

TEST_F(GL_ShaderTest, BeginPassOutsideTheTechniqueOrWhileDisabledDoesNothing)
{
    lang::Ptr<GL_Shader> s = shader();
    // Gives a pass something to send, so that an empty call list means that no pass was begun.
    s->setFloat("ALPHA_FACTOR", 1.f);
    CallRecorder calls;
    // Default has a single pass, so 1 is the first index past its end.
    s->beginPass(1);
    s->beginPass(-1);
    s->setTechnique("Missing");
    s->beginPass(0);
    s->endPass();
    EXPECT_EQ(s->currentPass(), nullptr);
    EXPECT_TRUE(calls.calls().empty());
}

TEST_F(GL_ShaderTest, BeginFlushesTheContextUnlessDisabled)
{
    lang::Ptr<FlushCountingContext> context = new FlushCountingContext();
    lang::Ptr<GL_Shader> s = shader("two.fx", context.ptr());
    EXPECT_EQ(context->flushes, 0);
    EXPECT_EQ(s->begin(), 1);
    EXPECT_EQ(context->flushes, 1);
    s->setTechnique("Missing");
    // A disabled shader must not flush: the count stays at 1.
    EXPECT_EQ(s->begin(), 0);
    EXPECT_EQ(context->flushes, 1);
}

TEST_F(GL_ShaderTest, ClonesShareProgramsAndKeepTheirOwnParameters)
{
    lang::Ptr<GL_Shader> s = shader();
    s->setTechnique("Glow");
    s->setFloat("ALPHA_FACTOR", 0.5f);
    s->addProperty("priority", "4");
    s->setSort(Shader::SORT_OUTSIDEIN);
    // The clone is made inside an open pass to show that the current pass is not copied with the
    // rest.
    s->beginPass(0);
    lang::Ptr<GL_Shader> c = static_cast<GL_Shader*>(s->clone());
    s->endPass();
    EXPECT_EQ(c->currentPass(), nullptr);
    EXPECT_EQ(c->getFloat("ALPHA_FACTOR"), 0.5f);
    EXPECT_EQ(c->currentTechnique(), 1);
    EXPECT_EQ(c->priority(), 4);
    EXPECT_EQ(c->sort(), Shader::SORT_OUTSIDEIN);
    EXPECT_EQ(c->name(), s->name());
    c->setFloat("ALPHA_FACTOR", 0.25f);
    EXPECT_EQ(s->getFloat("ALPHA_FACTOR"), 0.5f);

    ASSERT_EQ(c->techniques().size(), 2u);
    for (size_t t = 0; t < 2; ++t) {
        EXPECT_EQ(c->techniques()[t]->name(), s->techniques()[t]->name());
        ASSERT_EQ(c->techniques()[t]->passes().size(), s->techniques()[t]->passes().size());
        for (size_t p = 0; p < c->techniques()[t]->passes().size(); ++p) {
            const auto& mine = c->techniques()[t]->passes()[p];
            const auto& theirs = s->techniques()[t]->passes()[p];
            // The clone has pass objects of its own, while the compiled program behind them is the
            // same object.
            EXPECT_NE(mine.ptr(), theirs.ptr());
            EXPECT_EQ(mine->program(), theirs->program());
            EXPECT_EQ(mine->name(), theirs->name());
        }
    }
    c->techniques()[0]->passes()[0]->addProperty("EnableBlending", "TRUE");
    EXPECT_FALSE(s->techniques()[0]->passes()[0]->getState().blendingEnabled);

    // The clone draws with the shared program and its own value.
    c->beginPass(0);
    // The shared program holds one value at a time, that of the shader that began a pass last. s
    // still has 0.5 and sends it at its own next beginPass.
    EXPECT_EQ(program(s.ptr(), 1, 0)->getFloat("ALPHA_FACTOR"), 0.25f);
    c->endPass();
}

TEST_F(GL_ShaderTest, ReloadReadsTheEffectAgainAndKeepsParametersAndSelection)
{
    lang::Ptr<GL_Shader> s = shader();
    s->setTechnique("Glow");
    s->setFloat("ALPHA_FACTOR", 0.5f);
    // Glow shrinks from two passes to one, so the count of 1 below shows that the file was read
    // again. Default has one pass too, which is why the technique index is checked as well.
    write("two.fx", "technique Default { pass p { VertexShader = p.vsh; PixelShader = p.fsh; } }\n"
                    "technique Glow { pass a { VertexShader = p.vsh; PixelShader = p.fsh; } }\n");
    s->reload(nullptr);
    EXPECT_TRUE(s->enabled());
    EXPECT_EQ(s->currentTechnique(), 1);
    EXPECT_EQ(s->begin(), 1);
    EXPECT_EQ(s->getFloat("ALPHA_FACTOR"), 0.5f);
    EXPECT_EQ(s->name(), "two");
}

TEST_F(GL_ShaderTest, ShaderPropertiesPriorityAndSort)
{
    struct Case
    {
        const char* key;
        const char* value;
        int priority;
        Shader::SortType sort;
        const char* error;
    };
    // Keys and sort modes ignore case. The number ends at the first character that does not fit,
    // so " 12abc" gives 12 and "abc" gives 0. Priority is kept in eight signed bits and wraps: 300
    // - 256 = 44, and -129 + 256 = 127. The errors repeat the word as it was written.
    const Case cases[] = {
        {"priority", "-3", -3, Shader::SORT_NONE, nullptr},
        {"PRIORITY", " 12abc", 12, Shader::SORT_NONE, nullptr},
        {"Priority", "abc", 0, Shader::SORT_NONE, nullptr},
        {"priority", "300", 44, Shader::SORT_NONE, nullptr},
        {"priority", "-129", 127, Shader::SORT_NONE, nullptr},
        {"sort", "BackToFront", 0, Shader::SORT_BACKTOFRONT, nullptr},
        {"SORT", "OUTSIDEIN", 0, Shader::SORT_OUTSIDEIN, nullptr},
        {"Sort", "insideout", 0, Shader::SORT_INSIDEOUT, nullptr},
        {"sort", "sideways", 0, Shader::SORT_NONE, "Unknown sort mode sideways"},
        {"Colour", "red", 0, Shader::SORT_NONE, "Unknown property for shader: Colour"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " = " + c.value);
        lang::Ptr<GL_Shader> s = shader("empty.fx");
        if (c.error) {
            try {
                s->addProperty(c.key, c.value);
                ADD_FAILURE() << "accepted";
            } catch (const gr::GraphicsException& e) {
                EXPECT_STREQ(e.what(), c.error);
            }
        } else {
            s->addProperty(c.key, c.value);
        }
        // Checked after an error too: a refused property leaves both values at their defaults.
        EXPECT_EQ(s->priority(), c.priority);
        EXPECT_EQ(s->sort(), c.sort);
    }
}

TEST_F(GL_ShaderTest, PriorityTextIsReadAsTheCLibraryReadsIt)
{
    lang::Ptr<GL_Shader> s = shader("empty.fx");
    // In base 10 "1e3" stops after 1, "0x10" after 0, and a lone "-" gives 0. Text beyond the
    // range of long is clamped: the largest value ends in the byte 0xFF, which gives -1, and the
    // smallest in 0x00, which gives 0.
    for (const char* text : {"7", "+5", "-0", "\v\f12", "1e3", "0x10", "-", "255", "256", "-128", "-129",
                             "9223372036854775807", "9223372036854775808", "99999999999999999999",
                             "-9223372036854775808", "-99999999999999999999", "000000000000000000000042"}) {
        SCOPED_TRACE(text);
        s->addProperty("priority", text);
        // Only the low byte is kept and read as signed: 255 becomes -1 and 256 becomes 0.
        EXPECT_EQ(s->priority(), int8_t(uint8_t(std::strtol(text, nullptr, 10) & 0xFF)));
    }
}

TEST_F(GL_ShaderTest, StandardParameterNames)
{
    EXPECT_EQ(Shader::toParamType("TOTALTM"), Shader::TOTALTM);
    EXPECT_EQ(Shader::toParamType("LIGHTC7"), Shader::LIGHTC7);
    // Names are matched with their exact case, and a null name gives NONE like an unknown one.
    EXPECT_EQ(Shader::toParamType("totaltm"), Shader::NONE);
    EXPECT_EQ(Shader::toParamType(nullptr), Shader::NONE);
    // The round trip fails if two types share a name or if one direction lacks an entry.
    for (int t = 0; t < Shader::PARAM_COUNT; ++t)
        EXPECT_EQ(Shader::toParamType(Shader::toString(Shader::ParamType(t))), t);
    EXPECT_STREQ(Shader::toString(Shader::BONEWORLDTM), "BONEWORLDTM");
    // Values without a name give an empty string and not null, so the result can be compared as
    // text.
    EXPECT_STREQ(Shader::toString(Shader::ParamType(26)), "");
    EXPECT_STREQ(Shader::toString(Shader::ParamType(-1)), "");
}

} // namespace
