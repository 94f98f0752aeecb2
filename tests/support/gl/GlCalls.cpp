/*
 * Defines GL functions under their real names, so that calls from the program under test land here
 * before they reach libGLESv2. Each wrapper notes its name and arguments with the current
 * CallRecorder, if there is one, and forwards to the library's function, so rendering still takes
 * place. An ExtensionOverride replaces the extension string that glGetString() returns. Both
 * objects work by setting a file-wide pointer for as long as they live. Those pointers have no
 * lock, so the objects and the GL calls they observe belong on one thread.
 */
#include "support/gl/GlCalls.h"

#include <GLES2/gl2.h>
#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace testgl {

namespace {

// The recorder built last, not owned. While it is null, calls are forwarded without being
// recorded.
CallRecorder* s_recorder = nullptr;
// Points into the innermost live ExtensionOverride; null lets the library's own string through.
const std::string* s_extensions = nullptr;

// The n floats of array are appended after args, so their number is not stored separately. They
// are copied at once, which lets the caller reuse its buffer. While a recorder is live, array must
// hold at least n values.
void record(const char* name, std::initializer_list<double> args, const float* array = nullptr, int n = 0)
{
    if (!s_recorder)
        return;
    Call call(name, args);
    for (int i = 0; i < n; ++i)
        call.args.push_back(array[i]);
    s_recorder->add(std::move(call));
}

// Appends to the arguments of the last recorded call.
void addArg(double value)
{
    // Used for object names, whose number is known only at run time. If glGenTextures is asked for
    // 2 textures and GL gives 5 and 6, the call is first recorded with the argument 2, and two
    // calls of this function make it 2, 5, 6. The names are read after GL has filled them in,
    // whereas the deleting wrappers record them before forwarding.
    if (s_recorder && !s_recorder->calls().empty())
        s_recorder->lastArgs().push_back(value);
}

// F must be the exact function type of the named entry point, since the cast at the end checks
// nothing.
template <class F>
F real(const char* name)
{
    // RTLD_NEXT searches only the objects loaded after this one. An ordinary lookup could find the
    // wrapper itself, which would then call itself without end.
    void* f = dlsym(RTLD_NEXT, name);
    // Stopping here names the missing function; forwarding through a null pointer would crash
    // without a hint.
    if (!f) {
        std::fprintf(stderr, "testgl: %s not found in libGLESv2\n", name);
        std::abort();
    }
    return reinterpret_cast<F>(f);
}

} // namespace

// Makes recorded calls readable in test failures. Enums appear as decimal numbers:
// glEnable(GL_BLEND) prints as "glEnable(3042)". With the stream's default precision of six
// digits, large values are rounded: 1234567 prints as 1.23457e+06, though the recorded argument is
// exact.
std::ostream& operator<<(std::ostream& out, const Call& call)
{
    out << call.name << "(";
    for (size_t i = 0; i < call.args.size(); ++i)
        out << (i ? ", " : "") << call.args[i];
    return out << ")";
}

// A new recorder takes over from any that is still alive; the older one keeps its calls but
// receives no more.
CallRecorder::CallRecorder()
{
    s_recorder = this;
}

CallRecorder::~CallRecorder()
{
    // The check matters when an older recorder dies after a newer one was built: the newer one
    // must go on recording. A recorder that had been replaced is not reinstated, so after the
    // newer one ends nothing is recorded until another is built.
    if (s_recorder == this)
        s_recorder = nullptr;
}

// Names stand in call order with repeats kept, so a test can compare a whole sequence.
std::vector<std::string> CallRecorder::names() const
{
    std::vector<std::string> out;
    for (const Call& c : m_calls)
        out.push_back(c.name);
    return out;
}

// Returns copies, which stay valid when further calls are recorded or the recorder is gone. The
// result is empty if the function was never called.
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
    // The comparison yields 0 or 1, so n grows by one for each match, without the copies that
    // calls(name) makes.
    for (const Call& c : m_calls)
        n += c.name == name;
    return n;
}

// Takes the string by value and keeps it as a member, because the file-wide pointer refers to it
// until the destructor runs. The previous pointer is saved in the initialiser list, before the
// body overwrites it.
ExtensionOverride::ExtensionOverride(std::string extensions)
    : m_extensions(std::move(extensions)), m_previous(s_extensions)
{
    s_extensions = &m_extensions;
}

ExtensionOverride::~ExtensionOverride()
{
    // Overrides nest and must end in reverse order. With B built inside A, the end of B brings
    // back A's string, and the end of A brings back the library's own.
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

// The braced lists contain commas, which the preprocessor takes as separators, so they have to
// come last, where __VA_ARGS__ joins them again. All arguments become doubles, which hold every
// 32-bit integer exactly. Data pointers for pixels, indices and buffers are forwarded but not
// recorded. glUniformMatrix4fv also records its matrices: with a count of 2 it stores 3 arguments
// and 32 floats, 35 values in all. To wrap another function, its parameter list must match the GL
// header's declaration.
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

TESTGL_FORWARD(glTexImage2D,
               (GLenum target, GLint level, GLint internalformat, GLsizei w, GLsizei h, GLint border, GLenum format,
                GLenum type, const void* pixels),
               (target, level, internalformat, w, h, border, format, type, pixels),
               {double(target), double(level), double(internalformat), double(w), double(h), double(border),
                double(format), double(type)})
TESTGL_FORWARD(glTexSubImage2D,
               (GLenum target, GLint level, GLint x, GLint y, GLsizei w, GLsizei h, GLenum format, GLenum type,
                const void* pixels),
               (target, level, x, y, w, h, format, type, pixels),
               {double(target), double(level), double(x), double(y), double(w), double(h), double(format),
                double(type)})
TESTGL_FORWARD(glCompressedTexImage2D,
               (GLenum target, GLint level, GLenum internalformat, GLsizei w, GLsizei h, GLint border,
                GLsizei size, const void* data),
               (target, level, internalformat, w, h, border, size, data),
               {double(target), double(level), double(internalformat), double(w), double(h), double(border),
                double(size)})
TESTGL_FORWARD(glTexParameteri, (GLenum target, GLenum name, GLint value), (target, name, value),
               {double(target), double(name), double(value)})
TESTGL_FORWARD(glGenerateMipmap, (GLenum target), (target), {double(target)})
TESTGL_FORWARD(glPixelStorei, (GLenum name, GLint value), (name, value), {double(name), double(value)})
TESTGL_FORWARD(glReadPixels,
               (GLint x, GLint y, GLsizei w, GLsizei h, GLenum format, GLenum type, void* pixels),
               (x, y, w, h, format, type, pixels),
               {double(x), double(y), double(w), double(h), double(format), double(type)})
TESTGL_FORWARD(glBufferData, (GLenum target, GLsizeiptr size, const void* data, GLenum usage),
               (target, size, data, usage), {double(target), double(size), double(usage)})
TESTGL_FORWARD(glBufferSubData, (GLenum target, GLintptr offset, GLsizeiptr size, const void* data),
               (target, offset, size, data), {double(target), double(offset), double(size)})
TESTGL_FORWARD(glEnableVertexAttribArray, (GLuint index), (index), {double(index)})
TESTGL_FORWARD(glDisableVertexAttribArray, (GLuint index), (index), {double(index)})
// The pointer is recorded as a number: an offset when a buffer is bound.
TESTGL_FORWARD(glVertexAttribPointer,
               (GLuint index, GLint size, GLenum type, GLboolean normalized, GLsizei stride, const void* pointer),
               (index, size, type, normalized, stride, pointer),
               {double(index), double(size), double(type), double(normalized), double(stride),
                double(reinterpret_cast<uintptr_t>(pointer))})
TESTGL_FORWARD(glFramebufferTexture2D,
               (GLenum target, GLenum attachment, GLenum textarget, GLuint texture, GLint level),
               (target, attachment, textarget, texture, level),
               {double(target), double(attachment), double(textarget), double(texture), double(level)})
TESTGL_FORWARD(glBindRenderbuffer, (GLenum target, GLuint rb), (target, rb), {double(target), double(rb)})
TESTGL_FORWARD(glRenderbufferStorage, (GLenum target, GLenum format, GLsizei w, GLsizei h), (target, format, w, h),
               {double(target), double(format), double(w), double(h)})
TESTGL_FORWARD(glFramebufferRenderbuffer, (GLenum target, GLenum attachment, GLenum rbtarget, GLuint rb),
               (target, attachment, rbtarget, rb), {double(target), double(attachment), double(rbtarget), double(rb)})

// Object names: generating records the count, then the names GL gave; deleting the names.
#define TESTGL_NAMES(gen, del)                                                                                      \
    extern "C" GL_APICALL void GL_APIENTRY gen(GLsizei n, GLuint* names)                                            \
    {                                                                                                                \
        using Fn = void(GL_APIENTRY*)(GLsizei, GLuint*);                                                             \
        static const Fn f = real<Fn>(#gen);                                                                          \
        f(n, names);                                                                                                 \
        record(#gen, {double(n)});                                                                                   \
        for (GLsizei i = 0; testgl::s_recorder && i < n; ++i)                                                       \
            testgl::addArg(double(names[i]));                                   \
    }                                                                                                                \
    extern "C" GL_APICALL void GL_APIENTRY del(GLsizei n, const GLuint* names)                                      \
    {                                                                                                                \
        using Fn = void(GL_APIENTRY*)(GLsizei, const GLuint*);                                                       \
        static const Fn f = real<Fn>(#del);                                                                          \
        record(#del, {double(n)});                                                                                   \
        for (GLsizei i = 0; testgl::s_recorder && i < n; ++i)                                                       \
            testgl::addArg(double(names[i]));                                                                        \
        f(n, names);                                                                                                 \
    }

TESTGL_NAMES(glGenTextures, glDeleteTextures)
TESTGL_NAMES(glGenBuffers, glDeleteBuffers)
TESTGL_NAMES(glGenFramebuffers, glDeleteFramebuffers)
TESTGL_NAMES(glGenRenderbuffers, glDeleteRenderbuffers)

extern "C" GL_APICALL const GLubyte* GL_APIENTRY glGetString(GLenum name)
{
    using Fn = const GLubyte*(GL_APIENTRY*)(GLenum);
    // Looked up on the first call and kept for later ones, as in the macros above.
    static const Fn f = real<Fn>("glGetString");
    // Recorded before the override is considered, so a test sees the query even when GL itself is
    // not asked.
    record("glGetString", {double(name)});
    // Only the extension query is replaced; version, vendor and the other names still reach GL.
    // The returned pointer belongs to the override's string, so callers may use it only while that
    // override lives.
    if (name == GL_EXTENSIONS && testgl::s_extensions)
        return reinterpret_cast<const GLubyte*>(testgl::s_extensions->c_str());
    return f(name);
}
