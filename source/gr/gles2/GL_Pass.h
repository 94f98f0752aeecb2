#pragma once

#include "gr/gles2/GL_Shader_Platform.h"
#include "gr/gles2/GL_State.h"
#include "lang/Object.h"
#include "lang/Ptr.h"

#include <string>

namespace gr::gles2 {

// One pass of a technique: its GL render state and its GLSL program. Copies share
// the program and have render states of their own.
class GL_Pass : public lang::Object
{
public:
    explicit GL_Pass(const std::string& name);
    GL_Pass(const GL_Pass& other);
    GL_Pass& operator=(const GL_Pass&) = delete;

    GL_Pass* clone() const { return new GL_Pass(*this); }

    // A render state key of the effect file; unknown keys and values throw.
    void addProperty(const std::string& key, const std::string& value) { m_state.parse(key, value); }
    GL_State& getState() { return m_state; }
    const std::string& name() const { return m_name; }
    GL_Shader_Platform* program() const { return m_program.ptr(); }

    // Makes the program current and applies the render state, binding the program.
    void begin();
    void end();

private:
    GL_State m_state;
    std::string m_name;
    lang::Ptr<GL_Shader_Platform> m_program;
};

} // namespace gr::gles2
