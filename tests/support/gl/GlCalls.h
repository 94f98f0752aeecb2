#pragma once

#include <cstddef>
#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

// GL calls as the engine makes them, and a replaceable extension string. The test
// binary defines the state-changing GL ES entry points itself (GlCalls.cpp); they
// record while a CallRecorder lives and always forward to libGLESv2.
namespace testgl {

// One recorded call: the entry point's name and its arguments as numbers. Arrays
// passed to GL (matrices) follow the scalar arguments element by element.
struct Call
{
    std::string name;
    std::vector<double> args;

    Call() = default;
    Call(std::string n, std::initializer_list<double> a) : name(std::move(n)), args(a) {}
    bool operator==(const Call& o) const { return name == o.name && args == o.args; }
};
std::ostream& operator<<(std::ostream& out, const Call& call);

// Records the calls made while it lives. Recorded entry points: glEnable, glDisable,
// glCullFace, glFrontFace, glDepthMask, glDepthFunc, glBlendFunc, glBlendEquation,
// glUseProgram, glActiveTexture, glBindTexture, glUniform1f, glUniform4f, glUniform1i,
// glUniformMatrix4fv, glViewport, glScissor, glClearColor, glClear, glBindBuffer,
// glBindFramebuffer, glDrawArrays, glDrawElements, glGetString, glTexImage2D,
// glTexSubImage2D, glCompressedTexImage2D, glTexParameteri, glGenerateMipmap,
// glPixelStorei, glReadPixels, glBufferData, glBufferSubData,
// glEnableVertexAttribArray, glDisableVertexAttribArray, glVertexAttribPointer,
// glFramebufferTexture2D, glBindRenderbuffer, glRenderbufferStorage,
// glFramebufferRenderbuffer, and glGen/glDelete of textures, buffers, framebuffers and
// renderbuffers (the count, then the names). Data pointers are not recorded. One at a time.
class CallRecorder
{
public:
    CallRecorder();
    ~CallRecorder();
    CallRecorder(const CallRecorder&) = delete;
    CallRecorder& operator=(const CallRecorder&) = delete;

    const std::vector<Call>& calls() const { return m_calls; }
    std::vector<std::string> names() const;
    // Calls of that entry point, in order.
    std::vector<Call> calls(const std::string& name) const;
    size_t count(const std::string& name) const;
    void clear() { m_calls.clear(); }

    void add(Call call) { m_calls.push_back(std::move(call)); }
    std::vector<double>& lastArgs() { return m_calls.back().args; }

private:
    std::vector<Call> m_calls;
};

// While it lives, glGetString(GL_EXTENSIONS) answers the given list instead of the
// driver's, so that paths for missing extensions run on Mesa.
class ExtensionOverride
{
public:
    explicit ExtensionOverride(std::string extensions);
    ~ExtensionOverride();
    ExtensionOverride(const ExtensionOverride&) = delete;
    ExtensionOverride& operator=(const ExtensionOverride&) = delete;

private:
    std::string m_extensions;
    const std::string* m_previous;
};

} // namespace testgl
