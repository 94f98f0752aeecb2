// Reads arbitrary bytes as an effect file: includes, tokens, preprocessor lines,
// technique and pass blocks. The input is split at its zero bytes into the effect
// "fx/main.fx" and the files "fx/a.fxh" and "fx/b.glsl" it may include or name as
// shaders; they are served from memory, and no GL context exists, so every shader
// compile fails the way a bad shader does.
#include "gr/gles2/GL_EffectParser.h"
#include "gr/gles2/GL_Shader.h"
#include "io/IOException.h"
#include "lang/Exception.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace {

std::map<std::string, std::string> s_files;

void load(const std::string& path, std::vector<char>& out)
{
    const auto it = s_files.find(path);
    if (it == s_files.end())
        throw io::IOException(lang::Format("Failed to open {0}", path));
    out.assign(it->second.begin(), it->second.end());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    gr::gles2::GL_EffectParser::setFileLoader(load);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (size_t(1) << 16))
        return 0;
    static const char* const names[] = {"fx/main.fx", "fx/a.fxh", "fx/b.glsl"};
    s_files.clear();
    const std::string text(reinterpret_cast<const char*>(data), size);
    size_t from = 0;
    for (const char* name : names) {
        const size_t end = std::min(text.find('\0', from), text.size());
        s_files[name] = text.substr(from, end - from);
        if (end >= text.size())
            break;
        from = end + 1;
    }
    try {
        lang::Ptr<gr::gles2::GL_Shader> shader = new gr::gles2::GL_Shader(nullptr, nullptr, "fuzz", names[0], 0);
        lang::Ptr<gr::Shader> copy = shader->clone();
        (void)copy->hasTechnique("T");
    } catch (const lang::Exception&) {
    }
    return 0;
}
