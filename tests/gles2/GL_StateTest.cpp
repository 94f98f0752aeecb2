/*
 * Checks how a render state record is filled from effect keys and how begin() turns it into GL
 * calls. The static shadow, sm_current, remembers what GL was last told, and begin() sends the
 * differences between it and the record. The tests therefore put shadow and context into a known
 * state, start a recorder and compare the exact list of calls, order included. Capabilities and
 * texture units use the same shadow through static functions, which the last two tests call
 * directly.
 */
#include "GlesTest.h"

#include "gr/GraphicsException.h"
#include "gr/gles2/GL_State.h"
#include "support/gl/GlCalls.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using gr::gles2::GL_State;
using testgl::Call;
using testgl::CallRecorder;

namespace {

// Adds nothing to the base fixture, but gives the tests their own suite name and a reset shadow
// before each one.
class GL_StateTest : public glestest::GlesTest
{
};

// The value of the field an effect key sets, as a number.
double field(const GL_State& s, const std::string& key)
{
    if (key == "EnableCulling")
        return s.cullingEnabled;
    if (key == "CullFace")
        return s.cullFace;
    if (key == "EnableDepthTest")
        return s.depthTestEnabled;
    if (key == "EnableDepthMask")
        return s.depthMask;
    if (key == "DepthFunc")
        return s.depthFunc;
    if (key == "EnableBlending")
        return s.blendingEnabled;
    if (key == "BlendEquation")
        return s.blendEquation;
    if (key == "BlendFuncSrc")
        return s.blendSrc;
    if (key == "BlendFuncDst")
        return s.blendDst;
    // Marks an unknown key: switches read as 0 or 1 and GL enums are not negative, so -1 cannot
    // pass for a real value.
    return -1;
}

std::vector<double> fields(const GL_State& s)
{
    // Snapshot of the nine fields that keys can set. The program is left out, as no key in these
    // tests reaches it.
    std::vector<double> out;
    for (const char* k : {"EnableCulling", "CullFace", "EnableDepthTest", "EnableDepthMask", "DepthFunc",
                          "EnableBlending", "BlendEquation", "BlendFuncSrc", "BlendFuncDst"})
        out.push_back(field(s, k));
    return out;
}

TEST_F(GL_StateTest, ParseSetsTheKeysFieldOrFailsLeavingTheRecordUnchanged)
{
    struct Case
    {
        const char* key;
        const char* value;
        double expected; // when no error
        const char* error;
    };
    // Keys and values must match in case exactly: "front", "True" and "cullface" are all refused.
    // The two blend factors have separate lists of accepted values, so SRC_ALPHA_SATURATE passes
    // as source but fails as destination. The error text quotes the value when the key is known,
    // and the key otherwise.
    const Case cases[] = {
        {"CullFace", "FRONT_AND_BACK", GL_FRONT_AND_BACK, nullptr},
        {"CullFace", "FRONT", GL_FRONT, nullptr},
        {"CullFace", "front", 0, "Unsupported value \"front\""},
        {"DepthFunc", "GEQUAL", GL_GEQUAL, nullptr},
        {"DepthFunc", "NOTEQUAL", GL_NOTEQUAL, nullptr},
        {"BlendEquation", "FUNC_SUBTRACT", GL_FUNC_SUBTRACT, nullptr},
        {"BlendEquation", "FUNC REVERSE SUBTRACT", GL_FUNC_REVERSE_SUBTRACT, nullptr},
        // The form an effect file can hold is accepted too.
        {"BlendEquation", "FUNC_REVERSE_SUBTRACT", GL_FUNC_REVERSE_SUBTRACT, nullptr},
        {"BlendFuncSrc", "SRC_ALPHA_SATURATE", GL_SRC_ALPHA_SATURATE, nullptr},
        {"BlendFuncSrc", "SRC_COLOR", 0, "Unsupported value \"SRC_COLOR\""},
        {"BlendFuncDst", "ONE_MINUS_SRC_COLOR", GL_ONE_MINUS_SRC_COLOR, nullptr},
        {"BlendFuncDst", "SRC_ALPHA_SATURATE", 0, "Unsupported value \"SRC_ALPHA_SATURATE\""},
        {"EnableBlending", "TRUE", 1, nullptr},
        {"EnableBlending", "True", 0, "Unsupported value \"True\""},
        {"EnableCulling", "FALSE", 0, nullptr},
        {"EnableDepthMask", "FALSE", 0, nullptr},
        {"EnableDepthTest", "", 0, "Unsupported value \"\""},
        {"AlphaTest", "TRUE", 0, "Unsupported key \"AlphaTest\""},
        {"cullface", "BACK", 0, "Unsupported key \"cullface\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " = " + c.value);
        // A new record for each case, so a value set by one row cannot hide a failure in the next.
        GL_State s;
        const std::vector<double> before = fields(s);
        if (c.error) {
            try {
                s.parse(c.key, c.value);
                ADD_FAILURE() << "no exception";
            } catch (const gr::GraphicsException& e) {
                EXPECT_STREQ(e.what(), c.error);
            }
            // Compares all nine fields and not just the named one, so a failed parse that touched
            // any other of them would show.
            EXPECT_EQ(fields(s), before);
        } else {
            s.parse(c.key, c.value);
            EXPECT_EQ(field(s, c.key), c.expected);
        }
    }
}

// Builds a record from defaults plus the given pairs, applied in order. A misspelt pair makes
// parse() throw, so the calling test fails instead of running with a default.
GL_State state(std::initializer_list<std::pair<const char*, const char*>> keys)
{
    GL_State s;
    for (const auto& kv : keys)
        s.parse(kv.first, kv.second);
    return s;
}

TEST_F(GL_StateTest, AFreshShadowAndADefaultPassSwitchOnlyCullingAndDepthTest)
{
    CallRecorder calls;
    GL_State().begin(false);
    // A new context has culling and depth test off, while a default record wants both on. The
    // other defaults, such as GL_BACK, GL_LESS and blending off, already agree with GL and cause
    // no calls.
    EXPECT_EQ(calls.calls(), (std::vector<Call>{{"glEnable", {GL_CULL_FACE}}, {"glEnable", {GL_DEPTH_TEST}}}));
}

TEST_F(GL_StateTest, EveryChangeReachesGLInPassOrder)
{
    GL_State s = state({{"EnableCulling", "FALSE"},
                        {"CullFace", "FRONT"},
                        {"EnableDepthTest", "FALSE"},
                        {"EnableDepthMask", "FALSE"},
                        {"DepthFunc", "ALWAYS"},
                        {"EnableBlending", "TRUE"},
                        {"BlendFuncSrc", "SRC_ALPHA"},
                        {"BlendFuncDst", "ONE_MINUS_SRC_ALPHA"},
                        {"BlendEquation", "FUNC_SUBTRACT"}});
    // Any number unlike the shadow's will do, since the test looks at the recorded call and not at
    // a working program.
    s.program = 77;
    // Switches culling and depth test on first. From a fresh shadow both would already be off, and
    // the two glDisable calls expected below would never be sent.
    GL_State().begin(false);
    CallRecorder calls;
    s.begin(false);
    // The order is part of the check. Both blend factors travel in a single glBlendFunc, and the
    // blend equation comes last, after the program.
    EXPECT_EQ(calls.calls(), (std::vector<Call>{{"glDisable", {GL_CULL_FACE}},
                                                 {"glCullFace", {GL_FRONT}},
                                                 {"glDisable", {GL_DEPTH_TEST}},
                                                 {"glDepthMask", {GL_FALSE}},
                                                 {"glDepthFunc", {GL_ALWAYS}},
                                                 {"glEnable", {GL_BLEND}},
                                                 {"glBlendFunc", {GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA}},
                                                 {"glUseProgram", {77}},
                                                 {"glBlendEquation", {GL_FUNC_SUBTRACT}}}));
    // Clears the program in GL directly. The shadow still holds 77 until the next SetUp resets it.
    glUseProgram(0);
}

TEST_F(GL_StateTest, OnlyWhatDiffersFromTheShadowIsSent)
{
    struct Case
    {
        const char* name;
        GL_State first, second;
        std::vector<Call> expected;
    };
    // Each row gives the state begun first, the one begun after it and the calls the second may
    // cause. glBlendFunc takes both factors, so changing one sends the pair: with only the
    // destination changed to ONE, the unchanged GL_SRC_ALPHA goes along.
    const Case cases[] = {
        {"same state twice", GL_State(), GL_State(), {}},
        {"blending on, same factors", GL_State(), state({{"EnableBlending", "TRUE"}}), {{"glEnable", {GL_BLEND}}}},
        {"blending on, other factors",
         GL_State(),
         state({{"EnableBlending", "TRUE"}, {"BlendFuncSrc", "SRC_ALPHA"}}),
         {{"glEnable", {GL_BLEND}}, {"glBlendFunc", {GL_SRC_ALPHA, GL_ZERO}}}},
        {"only the destination factor",
         state({{"BlendFuncSrc", "SRC_ALPHA"}}),
         state({{"BlendFuncSrc", "SRC_ALPHA"}, {"BlendFuncDst", "ONE"}}),
         {{"glBlendFunc", {GL_SRC_ALPHA, GL_ONE}}}},
        {"blending off after on",
         state({{"EnableBlending", "TRUE"}}),
         GL_State(),
         {{"glDisable", {GL_BLEND}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // SetUp runs once per test and not per row, so the loop resets shadow and context itself.
        // Both are needed: resetting one alone would leave the shadow describing a state GL is not
        // in.
        GL_State::reset();
        testgl::restoreDefaults();
        // Begins a temporary copy, which leaves the const table untouched. The recorder starts
        // only after this, so the calls of the first state are not compared.
        GL_State(c.first).begin(false);
        CallRecorder calls;
        GL_State(c.second).begin(false);
        EXPECT_EQ(calls.calls(), c.expected);
    }
}

TEST_F(GL_StateTest, ForceResendsValuesButNotCapabilitiesTheShadowHolds)
{
    GL_State().begin(false);
    CallRecorder calls;
    GL_State().begin(true);
    // With force, values go out even though they equal the shadow's, including program 0. No
    // glEnable or glDisable appears, because capabilities are still compared with the shadow.
    EXPECT_EQ(calls.calls(), (std::vector<Call>{{"glCullFace", {GL_BACK}},
                                                 {"glDepthMask", {GL_TRUE}},
                                                 {"glDepthFunc", {GL_LESS}},
                                                 {"glBlendFunc", {GL_ONE, GL_ZERO}},
                                                 {"glUseProgram", {0}},
                                                 {"glBlendEquation", {GL_FUNC_ADD}}}));
}

TEST_F(GL_StateTest, ResetMakesTheShadowThatOfANewContext)
{
    // Leaves the shadow with blending on and culling off, the reverse of what a default record
    // asks for, so a reset that missed an entry would show.
    state({{"EnableBlending", "TRUE"}, {"EnableCulling", "FALSE"}}).begin(false);
    GL_State::reset();
    testgl::restoreDefaults();
    CallRecorder calls;
    state({{"EnableBlending", "FALSE"}, {"EnableDepthTest", "FALSE"}}).begin(false);
    // After the reset all three switches count as off. Blending and depth test are wanted off and
    // need no call; culling is on by default in the record and must be enabled. With the old
    // entries kept, a glDisable for blending would appear.
    EXPECT_EQ(calls.calls(), (std::vector<Call>{{"glEnable", {GL_CULL_FACE}}}));
}

TEST_F(GL_StateTest, CapabilitiesWithoutAnEntryCountAsOff)
{
    // Removes the entry to reach the case where the shadow has never heard of a capability.
    GL_State::sm_current.capabilities.erase(GL_SCISSOR_TEST);
    CallRecorder calls;
    GL_State::setCapability(GL_SCISSOR_TEST, false);
    // Asking for off sends nothing, since a missing entry already means off, yet the entry is
    // created.
    EXPECT_EQ(GL_State::sm_current.capabilities.count(GL_SCISSOR_TEST), 1u);
    GL_State::setCapability(GL_SCISSOR_TEST, true);
    GL_State::setCapability(GL_SCISSOR_TEST, true);
    EXPECT_EQ(calls.calls(), (std::vector<Call>{{"glEnable", {GL_SCISSOR_TEST}}}));
    // Puts the capability back to off for later tests; the recorded list has been compared by now.
    GL_State::setCapability(GL_SCISSOR_TEST, false);
}

TEST_F(GL_StateTest, TextureBindingGoesThroughTheShadowForEightUnits)
{
    CallRecorder calls;
    // True means that the unit is accepted, not that GL was called: the repeat returns true as
    // well but adds nothing to the list.
    EXPECT_TRUE(GL_State::bindTexture(2, 5));
    EXPECT_TRUE(GL_State::bindTexture(2, 5));
    // The same texture on another unit is bound again, because the shadow keeps one binding per
    // unit.
    EXPECT_TRUE(GL_State::bindTexture(7, 5));
    // Valid units are 0 to 7. Both numbers just outside that range are refused without a GL call.
    EXPECT_FALSE(GL_State::bindTexture(8, 5));
    EXPECT_FALSE(GL_State::bindTexture(-1, 5));
    EXPECT_EQ(calls.calls(), (std::vector<Call>{{"glActiveTexture", {GL_TEXTURE2}},
                                                 {"glBindTexture", {GL_TEXTURE_2D, 5}},
                                                 {"glActiveTexture", {GL_TEXTURE7}},
                                                 {"glBindTexture", {GL_TEXTURE_2D, 5}}}));
    // Still unit 7, so the refused calls did not move the active unit either.
    EXPECT_EQ(GL_State::sm_current.activeTexture, GLenum(GL_TEXTURE7));
}

} // namespace
