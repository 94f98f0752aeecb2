#include "support/gl/GlCalls.h"

#include <GLES2/gl2.h>
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

namespace testgl {

namespace {

CallRecorder* s_recorder = nullptr;
const std::string* s_extensions = nullptr;

void record(const char* name, std::initializer_list<double> args, const float* array = nullptr, int n = 0)
{
    if (!s_recorder)
        return;
    Call call(name, args);
    for (int i = 0; i < n; ++i)
        call.args.push_back(array[i]);
    s_recorder->add(std::move(call));
}

template <class F>
F real(const char* name)
{
    void* f = dlsym(RTLD_NEXT, name);
    if (!f) {
        std::fprintf(stderr, "testgl: %s not found in libGLESv2\n", name);
        std::abort();
    }
    return reinterpret_cast<F>(f);
}

} // namespace

std::ostream& operator<<(std::ostream& out, const Call& call)
{
    out << call.name << "(";
    for (size_t i = 0; i < call.args.size(); ++i)
        out << (i ? ", " : "") << call.args[i];
    return out << ")";
}

CallRecorder::CallRecorder()
{
    s_recorder = this;
}

CallRecorder::~CallRecorder()
{
    if (s_recorder == this)
        s_recorder = nullptr;
}

std::vector<std::string> CallRecorder::names() const
{
    std::vector<std::string> out;
    for (const Call& c : m_calls)
        out.push_back(c.name);
    return out;
}

std::vector<Call> CallRecorder::calls(const std::string& name) const
{
    std::vector<Call> out;
    for (const Call& c : m_calls)
        if (c.name == name)
            out.push_back(c);
    return out;
}

size_t CallRecorder::count(const std::string& name) const
{
    size_t n = 0;
    for (const Call& c : m_calls)
        n += c.name == name;
    return n;
}

ExtensionOverride::ExtensionOverride(std::string extensions)
    : m_extensions(std::move(extensions)), m_previous(s_extensions)
{
    s_extensions = &m_extensions;
}

ExtensionOverride::~ExtensionOverride()
{
    s_extensions = m_previous;
}

} // namespace testgl

using testgl::record;
using testgl::real;

// Each entry point records, then calls the next definition in load order (libGLESv2).
#define TESTGL_FORWARD(name, params, args, ...)                                                                       \
    extern "C" GL_APICALL void GL_APIENTRY name params                                                               \
    {                                                                                                                  \
        using Fn = void(GL_APIENTRY*) params;                                                                          \
        static const Fn f = real<Fn>(#name);                                                                           \
        record(#name, __VA_ARGS__);                                                                                    \
        f args;                                                                                                        \
    }

TESTGL_FORWARD(glEnable, (GLenum cap), (cap), {double(cap)})
TESTGL_FORWARD(glDisable, (GLenum cap), (cap), {double(cap)})
TESTGL_FORWARD(glCullFace, (GLenum mode), (mode), {double(mode)})
TESTGL_FORWARD(glFrontFace, (GLenum mode), (mode), {double(mode)})
TESTGL_FORWARD(glDepthMask, (GLboolean flag), (flag), {double(flag)})
TESTGL_FORWARD(glDepthFunc, (GLenum func), (func), {double(func)})
TESTGL_FORWARD(glBlendFunc, (GLenum s, GLenum d), (s, d), {double(s), double(d)})
TESTGL_FORWARD(glBlendEquation, (GLenum mode), (mode), {double(mode)})
TESTGL_FORWARD(glUseProgram, (GLuint program), (program), {double(program)})
TESTGL_FORWARD(glActiveTexture, (GLenum unit), (unit), {double(unit)})
TESTGL_FORWARD(glBindTexture, (GLenum target, GLuint texture), (target, texture), {double(target), double(texture)})
TESTGL_FORWARD(glUniform1f, (GLint location, GLfloat x), (location, x), {double(location), double(x)})
TESTGL_FORWARD(glUniform4f, (GLint location, GLfloat x, GLfloat y, GLfloat z, GLfloat w), (location, x, y, z, w),
               {double(location), double(x), double(y), double(z), double(w)})
TESTGL_FORWARD(glUniform1i, (GLint location, GLint x), (location, x), {double(location), double(x)})
TESTGL_FORWARD(glUniformMatrix4fv, (GLint location, GLsizei count, GLboolean transpose, const GLfloat* value),
               (location, count, transpose, value), {double(location), double(count), double(transpose)}, value,
               count * 16)
TESTGL_FORWARD(glViewport, (GLint x, GLint y, GLsizei w, GLsizei h), (x, y, w, h),
               {double(x), double(y), double(w), double(h)})
TESTGL_FORWARD(glScissor, (GLint x, GLint y, GLsizei w, GLsizei h), (x, y, w, h),
               {double(x), double(y), double(w), double(h)})
TESTGL_FORWARD(glClearColor, (GLfloat r, GLfloat g, GLfloat b, GLfloat a), (r, g, b, a),
               {double(r), double(g), double(b), double(a)})
TESTGL_FORWARD(glClear, (GLbitfield mask), (mask), {double(mask)})
TESTGL_FORWARD(glBindBuffer, (GLenum target, GLuint buffer), (target, buffer), {double(target), double(buffer)})
TESTGL_FORWARD(glBindFramebuffer, (GLenum target, GLuint fb), (target, fb), {double(target), double(fb)})
TESTGL_FORWARD(glDrawArrays, (GLenum mode, GLint first, GLsizei count), (mode, first, count),
               {double(mode), double(first), double(count)})
TESTGL_FORWARD(glDrawElements, (GLenum mode, GLsizei count, GLenum type, const void* indices),
               (mode, count, type, indices), {double(mode), double(count), double(type)})

extern "C" GL_APICALL const GLubyte* GL_APIENTRY glGetString(GLenum name)
{
    using Fn = const GLubyte*(GL_APIENTRY*)(GLenum);
    static const Fn f = real<Fn>("glGetString");
    record("glGetString", {double(name)});
    if (name == GL_EXTENSIONS && testgl::s_extensions)
        return reinterpret_cast<const GLubyte*>(testgl::s_extensions->c_str());
    return f(name);
}
