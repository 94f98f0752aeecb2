// Per-pass work of the GL back end on Mesa: applying a pass state and handing a
// material's parameters to its program, with and without changes reaching GL.
// Reports heap allocations (operator new) per iteration; the steady state should make none.

#include "gr/gles2/GL_Shader_Platform.h"
#include "gr/gles2/GL_State.h"
#include "lang/Ptr.h"
#include "support/gl/GlContext.h"

#include "support/Allocations.h"

#include <benchmark/benchmark.h>

#include <vector>


namespace {

using gr::gles2::GL_Shader_Platform;
using gr::gles2::GL_State;

// Each uniform feeds the colour or the position. A GL compiler may drop a uniform that affects
// nothing, and setting it would then no longer measure an upload.
const char* const kVertex = R"(
uniform mat4 TOTALTM;
uniform mat4 WORLDTM;
uniform vec4 tint;
uniform float ALPHA_FACTOR;
uniform float COLOR_SATURATION;
attribute vec4 DT_POSITION;
varying vec4 color;
void main()
{
    color = tint * ALPHA_FACTOR * COLOR_SATURATION;
    gl_Position = TOTALTM * WORLDTM * DT_POSITION;
}
)";

const char* const kFragment = R"(
precision mediump float;
varying vec4 color;
void main() { gl_FragColor = color; }
)";

std::vector<char> text(const char* s)
{
    // The length leaves out the terminating null, so it is appended separately and becomes part of
    // the vector's size.
    std::vector<char> v(s, s + std::char_traits<char>::length(s));
    v.push_back('\0');
    return v;
}

GL_Shader_Platform* program()
{
    static bool started = false;
    // GL is started by whichever benchmark asks for a program first, and the later ones share it.
    // Each call still compiles and links a program of its own, which the caller takes into a
    // lang::Ptr.
    if (!started) {
        testgl::start();
        started = true;
    }
    auto* p = new GL_Shader_Platform();
    const GLuint vs = GL_Shader_Platform::compileVertexShader(text(kVertex), "bench.vsh");
    const GLuint fs = GL_Shader_Platform::compilePixelShader(text(kFragment), "bench.fsh");
    p->setVertexShader(vs);
    p->setPixelShader(fs);
    p->createShaderProgram(vs, fs);
    return p;
}

// What a 2D batch sets each flush: two floats, a vector, two matrices.
void setParameters(GL_Shader_Platform* p, float alpha)
{
    // alpha is the one value a caller can vary. The other four are the same on every call, so
    // passing the same alpha again repeats the full set.
    p->setFloat("ALPHA_FACTOR", alpha);
    p->setFloat("COLOR_SATURATION", 1.f);
    p->setVector("tint", math::float4(1.f, 0.5f, 0.25f, 1.f));
    p->setMatrix("TOTALTM", math::float4x4(1.f));
    p->setMatrix("WORLDTM", math::float4x4(1.f));
}

void report(benchmark::State& state, long news)
{
    // Already an average per iteration, so the counter carries no flags. A value of 0 means that
    // operator new was not called during the loop.
    state.counters["news/iter"] = benchmark::Counter(double(news) / double(state.iterations()));
}

void BM_PassUnchanged(benchmark::State& state)
{
    lang::Ptr<GL_Shader_Platform> p = program();
    GL_State pass;
    pass.program = p->getProgramObject();
    // The state and the parameters are applied once before the count is read. The loop then
    // repeats the same values, and what it measures is the cost of finding nothing to change.
    pass.begin(true);
    setParameters(p.ptr(), 1.f);
    const long before = newCount();
    for (auto _ : state) {
        p->begin();
        pass.begin(false);
        setParameters(p.ptr(), 1.f);
        p->end();
    }
    report(state, newCount() - before);
}
BENCHMARK(BM_PassUnchanged);

void BM_PassOneUniformChanges(benchmark::State& state)
{
    lang::Ptr<GL_Shader_Platform> p = program();
    GL_State pass;
    pass.program = p->getProgramObject();
    pass.begin(true);
    setParameters(p.ptr(), 1.f);
    float alpha = 0.f;
    const long before = newCount();
    for (auto _ : state) {
        pass.begin(false);
        setParameters(p.ptr(), alpha);
        // Alternates 0 and 0.5. The setup used 1, so even the first iteration brings a new value,
        // and exactly one of the five parameters differs each time.
        alpha = alpha == 0.f ? 0.5f : 0.f;
    }
    report(state, newCount() - before);
}
BENCHMARK(BM_PassOneUniformChanges);

void BM_TwoPassStatesAlternate(benchmark::State& state)
{
    lang::Ptr<GL_Shader_Platform> p = program();
    GL_State opaque;
    GL_State blended;
    blended.parse("EnableBlending", "TRUE");
    blended.parse("BlendFuncSrc", "SRC_ALPHA");
    blended.parse("BlendFuncDst", "ONE_MINUS_SRC_ALPHA");
    // Sharing one program leaves the blend settings parsed above as the difference between the two
    // states.
    opaque.program = blended.program = p->getProgramObject();
    const long before = newCount();
    for (auto _ : state) {
        // Each state follows the other, also from one iteration to the next, so the blend settings
        // differ at every begin after the first. The time reported is for two switches.
        opaque.begin(false);
        blended.begin(false);
    }
    report(state, newCount() - before);
}
BENCHMARK(BM_TwoPassStatesAlternate);

} // namespace
