/*
 * Checks how effect text turns into techniques, passes and render state, and which message bad
 * text gives. Many tests write small files, build a GL_Shader on them, whose constructor reads the
 * effect, and look at the object or the exception. The text goes through three stages: includes
 * are expanded, the result is split into tokens with line numbers, and the tokens are interpreted,
 * with conditionals resolved on the way. Errors of the last stage carry a heading with the
 * effect's path, while include errors come out unwrapped.
 */
#include "GlesTest.h"

#include "gr/GraphicsException.h"
#include "gr/gles2/GL_EffectParser.h"
#include "gr/gles2/GL_Shader.h"
#include "io/IOException.h"
#include "lang/Ptr.h"
#include "support/Files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using gr::gles2::GL_EffectParser;
using gr::gles2::GL_Shader;

namespace {

// The smallest shader pair that links. It has no uniforms, so nothing needs to be set to use it.
const char* const kVertex = "attribute vec4 DT_POSITION; void main() { gl_Position = DT_POSITION; }\n";
const char* const kFragment = "precision mediump float; void main() { gl_FragColor = vec4(1.0); }\n";

class GL_EffectParserTest : public glestest::GlesTest
{
protected:
    void SetUp() override
    {
        GlesTest::SetUp();
        write("ok.vsh", kVertex);
        write("ok.fsh", kFragment);
    }

    // Parsing happens in the constructor, so bad text throws out of this call. The caller gets a
    // raw pointer and has to put it in a lang::Ptr. Each call overwrites x.fx.
    GL_Shader* read(const std::string& text)
    {
        write("x.fx", text);
        return new GL_Shader(nullptr, nullptr, "x", "x.fx", 0);
    }

    // The message of the exception that reading the effect throws.
    std::string failure(const std::string& text)
    {
        // Only GraphicsException is turned into text; an exception of another type fails the test.
        // If nothing is thrown, the marker text makes the comparison fail with a readable
        // difference.
        try {
            lang::Ptr<GL_Shader> s = read(text);
        } catch (const gr::GraphicsException& e) {
            return e.what();
        }
        return "(no failure)";
    }
};

// A std::string and not a literal, so that + can join it to the literals around it.
const std::string kPass = "VertexShader = ok.vsh; PixelShader = ok.fsh;";

TEST_F(GL_EffectParserTest, SyntaxErrorsAreReportedWithTheLineOfTheirConstruct)
{
    struct Case
    {
        std::string effect;
        std::string message;
    };
    const Case cases[] = {
        {"technique T {", "Unexpected EOF while parsing file"},
        {"technique T { pass p { " + kPass, "Unexpected EOF while parsing file"},
        {"technique T {\npass p {\nVertexShader = ok.vsh;\n}\n}", "Line 4: Pass missing pixel shader!"},
        {"technique T {\npass p {\nPixelShader = ok.fsh;\n}\n}", "Line 4: Pass missing vertex shader!"},
        {"technique T { pass p {\n\n} }", "Line 3: Pass missing vertex shader!"},
        {"\n\n }", "Line 3: Unexpected '}' encountered"},
        {"#ifndef X\n#endif", "Line 1: Unsupported pre-prosessor directive ifndef"},
        {"\n# undef X", "Line 2: Unsupported pre-prosessor directive undef"},
        {"#", "Line 1: Unexpected EOF while parsing pre-prosessor directive"},
        {"\n#define", "Line 2: Unexpected EOF while parsing pre-prosessor directive"},
        {"#ifdef", "Line 1: Unexpected EOF while parsing pre-prosessor directive"},
        {"#define X 1\ntechnique T { }", "Line 1: Malformed property! Expecting '=' instead of technique"},
        {"technique T", "Line 1: Unexpected EOF while parsing 'technique'"},
        {"technique { }", "Line 1: Malformed or missing name '{' for 'technique'"},
        {"technique T x", "Line 1: Expected '{' instead of: x"},
        {"technique T {\n foo }", "Line 2: Unexpected token 'foo', expecting 'pass'"},
        {"technique T { pass }", "Line 1: Unexpected EOF while parsing 'pass'"},
        {"technique T { pass ; { } }", "Line 1: Malformed or missing name ';' for 'pass'"},
        {"technique T { pass p ; } }", "Line 1: Expected '{' instead of: ;"},
        {"a = b", "Line 1: Unexpected EOF while parsing property"},
        {"= = b ;", "Line 1: Malformed name '=' for property!"},
        {"a b c ;", "Line 1: Malformed property! Expecting '=' instead of b"},
        {"a = ; ;", "Line 1: Malformed value ';' for property!"},
        {"a = b c", "Line 1: Malformed property! Expecting ';' instead of c"},
        {"technique T { pass p {\n EnableBlending = TRUE", "Line 2: Unexpected EOF while parsing pass property"},
        {"technique T { pass p {\n { = TRUE ; } }", "Line 2: Malformed name '{' for property!"},
        {"colour = red ;", "Unknown property for shader: colour"},
        {"Sort = Sideways ;", "Unknown sort mode Sideways"},
        {"technique T { pass p { AlphaTest = TRUE ; } }", "Unsupported key \"AlphaTest\""},
        {"technique T { pass p { CullFace = front ; } }", "Unsupported value \"front\""},
        {"technique T { pass p { VertexShader = missing.vsh ; } }", "Failed to open missing.vsh"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.effect);
        EXPECT_EQ(failure(c.effect), "Error in effect: x.fx\n\n" + c.message);
    }
}

TEST_F(GL_EffectParserTest, GLSLFailuresAreWrappedLikeSyntaxErrors)
{
    write("bad.vsh", "void main() { nonsense }");
    write("sub/bad.fsh", "#include \"nothere.glsl\"\n");
    // The pass has no pixel shader either, yet the compile error comes first: a source is compiled
    // when its line is read, before the closing brace is checked.
    const std::string compile = failure("technique T { pass p { VertexShader = bad.vsh ; } }");
    // rfind from position 0 tests for a prefix. The compiler's log differs between drivers, so it
    // is only printed on failure.
    EXPECT_EQ(compile.rfind("Error in effect: x.fx\n\nFailed to compile vertex shader: bad.vsh\n\n", 0), 0u)
        << compile;
    // Includes of a GLSL source resolve against its own folder.
    EXPECT_EQ(failure("technique T { pass p { PixelShader = sub/bad.fsh ; } }"),
              "Error in effect: x.fx\n\nFailed to open sub/nothere.glsl");
}

TEST_F(GL_EffectParserTest, AFailureLeavesTheShaderWithoutTechniques)
{
    // Technique A is complete and B lacks its pixel shader, so the error comes when A has already
    // been read.
    write("x.fx", "technique A { pass p { " + kPass + " } }\ntechnique B { pass p { VertexShader = ok.vsh; } }");
    write("empty.fx", "");
    // A constructor that throws leaves no object to look at, so the shader starts from an empty
    // effect and readEffect is then called on it directly.
    lang::Ptr<GL_Shader> s = new GL_Shader(nullptr, nullptr, "x", "empty.fx", 0);
    EXPECT_THROW(GL_EffectParser::readEffect(nullptr, "x", "x.fx", s.ptr()), gr::GraphicsException);
    // The finished technique A must be gone as well. Without techniques the shader is disabled and
    // begin gives no passes.
    EXPECT_TRUE(s->techniques().empty());
    EXPECT_FALSE(s->enabled());
    EXPECT_EQ(s->begin(), 0);
}

TEST_F(GL_EffectParserTest, IncludeProblemsOfTheEffectPassUnwrapped)
{
    struct Case
    {
        std::vector<std::pair<std::string, std::string>> files;
        std::string message;
    };
    // A file included a second time is reported as cyclic even without a cycle: in the second case
    // x.fx includes b.inc, and then c.inc includes it again. The file name must open and close its
    // quotes on the line of the directive.
    const Case cases[] = {
        {{{"x.fx", "#include \"x.fx\"\n"}},
         "File x.fx contains cyclic dependencies (x.fx) which are not supported!"},
        {{{"x.fx", "#include \"b.inc\"\n#include \"c.inc\"\n"}, {"b.inc", "\n"}, {"c.inc", "#include \"b.inc\"\n"}},
         "File x.fx contains cyclic dependencies (b.inc) which are not supported!"},
        {{{"x.fx", "#include \"a.inc\n\"b\"\n"}}, "File x.fx: Malformed #include!"},
        {{{"x.fx", "#include a.inc\n\"b\"\n"}}, "File x.fx: Malformed #include!"},
        {{{"x.fx", "\n#include"}}, "File x.fx: Malformed #include!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.files[0].second);
        for (const auto& f : c.files)
            write(f.first, f.second);
        try {
            lang::Ptr<GL_Shader> s = new GL_Shader(nullptr, nullptr, "x", "x.fx", 0);
            // Reached only if the constructor did not throw. It records a failure without
            // throwing, so the loop goes on.
            ADD_FAILURE() << "read";
        } catch (const gr::GraphicsException& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
    // A missing effect file gives an IOException with the bare message, unlike a missing GLSL
    // source, which is reported in a GraphicsException under the effect's heading.
    try {
        lang::Ptr<GL_Shader> s = new GL_Shader(nullptr, nullptr, "none", "none.fx", 0);
        ADD_FAILURE() << "read";
    } catch (const io::IOException& e) {
        EXPECT_STREQ(e.what(), "Failed to open none.fx");
    }
}

TEST_F(GL_EffectParserTest, IncludesExpandInPlaceAgainstTheTopFilesFolder)
{
    // b.inc is named by a file in fx/sub but lies in fx, because nested includes resolve against
    // the folder of x.fx.
    write("fx/sub/a.inc", "sort = #include \"b.inc\"\n;");
    write("fx/b.inc", "fronttoback");
    // The rest of the line after an include, here the word trailing, is dropped, but its line
    // break is kept.
    write("fx/x.fx", "priority = 3 ; #include \"sub/a.inc\" trailing\n");
    std::vector<char> text;
    GL_EffectParser::loadAndPreProcess("fx/x.fx", {"#define A", "#pragma B"}, text);
    EXPECT_EQ(std::string(text.data()), "#define A\n#pragma B\npriority = 3 ; sort = fronttoback\n;\n");
    // The closing zero belongs to the vector, which is why data() can be read as a C string above.
    EXPECT_EQ(text.back(), '\0');

    // Line numbers count the expanded text: the brace is on line 4.
    write("x.fx", "#include \"two.inc\"\n}");
    write("two.inc", "\n\n");
    // Two line breaks come from two.inc and one follows the directive, so three lines precede the
    // brace.
    EXPECT_EQ(failure(std::string("#include \"two.inc\"\n}")), "Error in effect: x.fx\n\nLine 4: Unexpected '}' encountered");
}

TEST_F(GL_EffectParserTest, TokensSplitAtBlanksAndTheFiveOneCharacterTokens)
{
    std::vector<std::string> tokens;
    std::vector<int> lines;
    // The two lists run in parallel: tokens[i] stands on line lines[i]. Quotes have no meaning
    // here and stay in the token, the carriage return counts as a blank, and bytes above 127 are
    // ordinary characters. The empty third line gives no token but is counted.
    GL_EffectParser::tokenize("a=b;{c}\r\n\t#x \"y/z\"\n\n\xC3\xA9.1", tokens, lines);
    EXPECT_EQ(tokens, (std::vector<std::string>{"a", "=", "b", ";", "{", "c", "}", "#", "x", "\"y/z\"", "\xC3\xA9.1"}));
    EXPECT_EQ(lines, (std::vector<int>{1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 4}));
}

TEST_F(GL_EffectParserTest, ConditionalsFollowDefineAndPragmaLinesInScope)
{
    // The effect text, then the probe that gives priority 1 when A is defined, else 2.
    const std::string probe = "#ifdef A\npriority = 1 ;\n#else\npriority = 2 ;\n#endif\n";
    struct Case
    {
        std::string effect;
        int priority;
    };
    const Case cases[] = {
        {"#define A\n" + probe, 1},
        {"#pragma A\n" + probe, 1},
        {"#version A\n" + probe, 2},
        {"#define AB\n" + probe, 2},
        {probe, 2},
        // Defines of a closed technique are gone.
        {"technique T { #define A }\n" + probe, 2},
        // A skipped part steps over nested blocks as a whole.
        {"#ifdef B #ifdef C priority = 5 ; #endif priority = 6 ; #else priority = 4 ; #endif", 4},
        {"#define B #ifdef B #ifdef C priority = 5 ; #endif priority = 6 ; #else priority = 4 ; #endif", 6},
        // A reached else skips to its endif, over further elses and nested blocks.
        {"#define A #ifdef A priority = 1 ; #else priority = 2 ; #else priority = 3 ; #endif", 1},
        {"#define A #ifdef A priority = 1 ; #else #ifdef B priority = 2 ; #endif priority = 3 ; #endif", 1},
        // The words count as whole tokens, with or without '#'.
        {"#ifdef B priority = 5 ; endif priority = 7 ;", 7},
        // Skipping past the last token ends the effect.
        {"#ifdef B priority = 5 ;", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.effect);
        lang::Ptr<GL_Shader> s = read(c.effect);
        EXPECT_EQ(s->priority(), c.priority);
    }
}

TEST_F(GL_EffectParserTest, DefineLinesPrefixTheGLSLSourcesNamedAfterThem)
{
    // Compiles only with "#version 100" first, A and B defined and C not.
    write("need-ab.vsh",
          "#ifndef A\n#error A\n#endif\n#ifndef B\n#error B\n#endif\n#ifdef C\n#error C\n#endif\n" +
              std::string(kVertex));
    write("no-b.fsh", "#ifdef B\n#error B\n#endif\n" + std::string(kFragment));
    // A source gets the defines in force at its shader line: no-b.fsh is named before #define B
    // and sees only A, while need-ab.vsh comes after it and sees both. C belongs to technique U,
    // so T does not get it.
    lang::Ptr<GL_Shader> s = read("#version 100\n"
                                  "technique T { #define A pass p { PixelShader = no-b.fsh ; #define B\n"
                                  "VertexShader = need-ab.vsh ; } }\n"
                                  "technique U { #define C pass q { " +
                                  kPass + " } }");
    // A wrong prefix would already have thrown in read, since #error stops the compile.
    ASSERT_EQ(s->techniques().size(), 2u);
    EXPECT_NE(s->techniques()[0]->passes()[0]->program()->getProgramObject(), 0u);
}

TEST_F(GL_EffectParserTest, ReadsTheSortedMovingUVSprite)
{
    for (const char* f : {"sprite.vsh", "sprite.fsh", "saturation.glsl"})
        write(f, testsupport::readText(testsupport::sourceDir() + "/assets/shaders/gles2/" + f));
    lang::Ptr<GL_Shader> s = read("#define ENABLE_MOVEUV\n"
                                  "sort = backtofront;\n"
                                  "technique Default {\n"
                                  "  pass p0 {\n"
                                  "    VertexShader = sprite.vsh;\n"
                                  "    PixelShader = sprite.fsh;\n"
                                  "    EnableBlending = TRUE;\n"
                                  "    BlendFuncSrc = SRC_ALPHA;\n"
                                  "    BlendFuncDst = ONE_MINUS_SRC_ALPHA;\n"
                                  "  }\n"
                                  "}\n");
    EXPECT_EQ(s->sort(), gr::Shader::SORT_BACKTOFRONT);
    EXPECT_EQ(s->name(), "x");
    EXPECT_EQ(s->filePath(), "x.fx");
    EXPECT_TRUE(s->enabled());
    ASSERT_EQ(s->techniques().size(), 1u);
    EXPECT_EQ(s->techniques()[0]->name(), "Default");
    ASSERT_EQ(s->techniques()[0]->passes().size(), 1u);
    gr::gles2::GL_Pass* pass = s->techniques()[0]->passes()[0].ptr();
    EXPECT_EQ(pass->name(), "p0");
    // The words of the pass end up here as GL constants. The program name is part of the state
    // too, and must be that of the pass's own program.
    const gr::gles2::GL_State& state = pass->getState();
    EXPECT_TRUE(state.blendingEnabled);
    EXPECT_EQ(state.blendSrc, GLenum(GL_SRC_ALPHA));
    EXPECT_EQ(state.blendDst, GLenum(GL_ONE_MINUS_SRC_ALPHA));
    EXPECT_EQ(state.program, pass->program()->getProgramObject());
    EXPECT_NE(state.program, 0u);
    // The define reached the GLSL: the offset uniform exists, and the parameter is there.
    EXPECT_NE(pass->program()->getUniformLocation("TEX0_OFFSET"), -1);
    EXPECT_EQ(s->getVector("TEX0_OFFSET"), math::float4(0.f, 0.f, 0.f, 0.f));
}

// GL shader objects alive in the context; names are small and handed out in order.
int liveShaders()
{
    int n = 0;
    // Name 0 is never a shader, and glIsShader is false for program names. A shader marked for
    // deletion still counts while it is attached to a program.
    for (GLuint name = 1; name < 4096; ++name)
        n += glIsShader(name) == GL_TRUE;
    return n;
}

// The text of the attached shader of a kind.
std::string attachedSource(GLuint program, GLenum kind)
{
    // Four slots are more than enough: in OpenGL ES 2.0 a program has at most one vertex and one
    // fragment shader attached.
    GLuint shaders[4] = {};
    GLsizei count = 0;
    glGetAttachedShaders(program, 4, &count, shaders);
    for (GLsizei i = 0; i < count; ++i) {
        GLint type = 0;
        glGetShaderiv(shaders[i], GL_SHADER_TYPE, &type);
        if (GLenum(type) != kind)
            continue;
        // Holds 511 characters and the closing zero; a longer source would be cut.
        char text[512] = {};
        glGetShaderSource(shaders[i], sizeof text, nullptr, text);
        return text;
    }
    return "(none)";
}

// A second shader line of a kind replaces the first, and the first goes with it.
TEST_F(GL_EffectParserTest, ASecondShaderLineReplacesTheFirst)
{
    write("red.fsh", "precision mediump float; void main() { gl_FragColor = vec4(1.0, 0.0, 0.0, 1.0); }\n");
    write("green.fsh", "precision mediump float; void main() { gl_FragColor = vec4(0.0, 1.0, 0.0, 1.0); }\n");
    write("other.vsh", "attribute vec4 DT_POSITION; void main() { gl_Position = DT_POSITION * 0.5; }\n");
    const std::string effect = "technique T { pass p { VertexShader = ok.vsh; PixelShader = red.fsh; "
                               "VertexShader = other.vsh; PixelShader = green.fsh; } }";
    const int before = liveShaders();
    for (int i = 0; i < 6; ++i) {
        lang::Ptr<GL_Shader> s = read(effect);
        // Four shader lines leave two live objects, one of each kind.
        EXPECT_EQ(liveShaders(), before + 2) << "read " << i;
        const GLuint program = s->techniques().at(0)->passes().at(0)->program()->getProgramObject();
        EXPECT_NE(attachedSource(program, GL_FRAGMENT_SHADER).find("0.0, 1.0, 0.0"), std::string::npos);
        EXPECT_NE(attachedSource(program, GL_VERTEX_SHADER).find("* 0.5"), std::string::npos);
    }
    // Each effect is released at the end of its round together with its two shaders; an object
    // left behind would show here.
    EXPECT_EQ(liveShaders(), before);
}

TEST_F(GL_EffectParserTest, AnEmptyEffectGivesAShaderThatDrawsNothing)
{
    lang::Ptr<GL_Shader> s = read("");
    EXPECT_TRUE(s->techniques().empty());
    EXPECT_EQ(s->begin(), 0);
    // There is no pass 0, so beginPass has to leave the shader without a current pass.
    s->beginPass(0);
    EXPECT_EQ(s->currentPass(), nullptr);
}

} // namespace
