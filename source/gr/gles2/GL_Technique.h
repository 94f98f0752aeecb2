/*
 * Collects passes under a name, in the order addPass receives them, wrapping each raw pointer in a
 * lang::Ptr and handing the list out read-only.
 */
#pragma once

#include "gr/gles2/GL_Pass.h"
#include "lang/Object.h"
#include "lang/Ptr.h"

#include <string>
#include <vector>

namespace gr::gles2 {

// A named, ordered list of passes.
class GL_Technique : public lang::Object
{
public:
    explicit GL_Technique(const std::string& name) : m_name(name) {}

    const std::string& name() const { return m_name; }
    const std::vector<lang::Ptr<GL_Pass>>& passes() const { return m_passes; }
    void addPass(GL_Pass* pass) { m_passes.emplace_back(pass); }

private:
    std::string m_name;
    std::vector<lang::Ptr<GL_Pass>> m_passes;
};

} // namespace gr::gles2
