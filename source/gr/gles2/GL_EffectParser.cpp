#include "gr/gles2/GL_EffectParser.h"

#include "gr/GraphicsException.h"
#include "gr/gles2/GL_Pass.h"
#include "gr/gles2/GL_Shader.h"
#include "gr/gles2/GL_Technique.h"
#include "io/BundleInputStream.h"
#include "io/PathName.h"
#include "lang/Exception.h"

#include <algorithm>
#include <cstring>

namespace gr::gles2 {

namespace {

GL_EffectParser::FileLoader s_loader = nullptr;

bool isSingle(const std::string& token)
{
    return token.size() == 1 && std::strchr("=#;{}", token[0]) != nullptr;
}

bool isSeparator(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\0';
}

[[noreturn]] void fail(const char* pattern, int line)
{
    throw GraphicsException(lang::Format(pattern, line));
}

[[noreturn]] void fail(const char* pattern, int line, const std::string& a)
{
    throw GraphicsException(lang::Format(pattern, line, a));
}

[[noreturn]] void fail(const char* pattern, int line, const std::string& a, const std::string& b)
{
    throw GraphicsException(lang::Format(pattern, line, a, b));
}

std::string joinPath(const std::string& path, const std::string& name)
{
    return io::PathName(io::PathName(path).parent(), io::PathName(name)).toString();
}

enum ParseState
{
    TOP_LEVEL,
    IN_TECHNIQUE,
    IN_PASS
};

class TokenParser
{
public:
    TokenParser(const std::string& path, const std::vector<std::string>& tokens, const std::vector<int>& lines,
                GL_Shader* shader)
        : m_path(path), m_tokens(tokens), m_lines(lines), m_shader(shader), m_defines(1)
    {
    }

    void run()
    {
        while (m_i < m_tokens.size()) {
            if (m_tokens[m_i] == "#")
                directive();
            else if (m_state == TOP_LEVEL)
                topLevel();
            else if (m_state == IN_TECHNIQUE)
                inTechnique();
            else
                inPass();
        }
        if (m_state != TOP_LEVEL)
            throw GraphicsException(lang::Format("Unexpected EOF while parsing file"));
    }

private:
    bool has(size_t offset) const { return m_i + offset < m_tokens.size(); }
    const std::string& token(size_t offset) const { return m_tokens[m_i + offset]; }
    int line() const { return m_lines[m_i]; }

    void directive()
    {
        static const char* const eof = "Line {0}: Unexpected EOF while parsing pre-prosessor directive";
        if (!has(1))
            fail(eof, line());
        const std::string& word = token(1);
        if (word == "define" || word == "pragma" || word == "version") {
            if (!has(2))
                fail(eof, line());
            m_defines.back().push_back("#" + word + " " + token(2));
            if (token(2) == "ENABLE_MOVEUV")
                m_shader->setVector("TEX0_OFFSET", math::float4(0.f, 0.f, 0.f, 0.f));
            m_i += 3;
        } else if (word == "ifdef") {
            if (!has(2))
                fail(eof, line());
            if (defined(token(2)))
                m_i += 3;
            else
                skip(m_i + 3, true);
        } else if (word == "else") {
            skip(m_i + 2, false);
        } else if (word == "endif") {
            m_i += 2;
        } else {
            fail("Line {0}: Unsupported pre-prosessor directive {1}", line(), word);
        }
    }

    // Lines made by define and pragma count; "#version " is one character longer,
    // so version lines never match.
    bool defined(const std::string& name) const
    {
        for (const auto& list : m_defines)
            for (const std::string& l : list)
                if (l.size() >= 8 && l.compare(8, std::string::npos, name) == 0)
                    return true;
        return false;
    }

    // Steps over tokens up to the matching endif (or else, when stopAtElse), nested
    // ifdef blocks as a whole; parsing goes on after it or ends with the tokens.
    void skip(size_t from, bool stopAtElse)
    {
        int depth = 0;
        for (size_t j = from; j < m_tokens.size(); ++j) {
            const std::string& t = m_tokens[j];
            if (depth <= 0 && (t == "endif" || (stopAtElse && t == "else"))) {
                m_i = j + 1;
                return;
            }
            if (t == "ifdef")
                ++depth;
            else if (t == "endif")
                --depth;
        }
        m_i = m_tokens.size();
    }

    void checkName(const char* construct)
    {
        if (isSingle(token(1)))
            fail("Line {0}: Malformed or missing name '{1}' for '{2}'", line(), token(1), construct);
        if (token(2) != "{")
            fail("Line {0}: Expected '{1}' instead of: {2}", line(), "{", token(2));
    }

    void checkProperty(const char* eof)
    {
        if (!has(3))
            fail(eof, line());
        if (isSingle(token(0)))
            fail("Line {0}: Malformed name '{1}' for property!", line(), token(0));
        if (token(1) != "=")
            fail("Line {0}: Malformed property! Expecting '=' instead of {1}", line(), token(1));
        if (isSingle(token(2)))
            fail("Line {0}: Malformed value '{1}' for property!", line(), token(2));
        if (token(3) != ";")
            fail("Line {0}: Malformed property! Expecting ';' instead of {1}", line(), token(3));
    }

    void topLevel()
    {
        const std::string& t = token(0);
        if (t == "}")
            fail("Line {0}: Unexpected '{1}' encountered", line(), t);
        if (t == "technique") {
            if (!has(2))
                fail("Line {0}: Unexpected EOF while parsing 'technique'", line());
            checkName("technique");
            m_technique = new GL_Technique(token(1));
            m_shader->addTechnique(m_technique.ptr());
            m_defines.emplace_back();
            m_state = IN_TECHNIQUE;
            m_i += 3;
            return;
        }
        checkProperty("Line {0}: Unexpected EOF while parsing property");
        m_shader->addProperty(token(0), token(2));
        m_i += 4;
    }

    void inTechnique()
    {
        const std::string& t = token(0);
        if (t == "}") {
            m_defines.pop_back();
            m_state = TOP_LEVEL;
            m_i += 1;
        } else if (t == "pass") {
            if (!has(2))
                fail("Line {0}: Unexpected EOF while parsing 'pass'", line());
            checkName("pass");
            m_pass = new GL_Pass(token(1));
            m_technique->addPass(m_pass.ptr());
            m_defines.emplace_back();
            m_state = IN_PASS;
            m_i += 3;
        } else {
            fail("Line {0}: Unexpected token '{1}', expecting 'pass'", line(), t);
        }
    }

    void inPass()
    {
        if (token(0) == "}") {
            if (!m_vertexShader)
                fail("Line {0}: Pass missing vertex shader!", line());
            if (!m_pixelShader)
                fail("Line {0}: Pass missing pixel shader!", line());
            GL_Shader_Platform* program = m_pass->program();
            program->createShaderProgram(m_vertexShader, m_pixelShader);
            m_pass->getState().program = program->getProgramObject();
            m_defines.pop_back();
            m_vertexShader = 0;
            m_pixelShader = 0;
            m_state = IN_TECHNIQUE;
            m_i += 1;
            return;
        }
        checkProperty("Line {0}: Unexpected EOF while parsing pass property");
        const std::string& key = token(0);
        const std::string& value = token(2);
        if (key == "VertexShader" || key == "PixelShader") {
            const std::string glslPath = joinPath(m_path, value);
            std::vector<std::string> prefix;
            for (const auto& list : m_defines)
                prefix.insert(prefix.end(), list.begin(), list.end());
            std::vector<char> source;
            GL_EffectParser::loadAndPreProcess(glslPath, prefix, source);
            GL_Shader_Platform* program = m_pass->program();
            if (key == "VertexShader") {
                m_vertexShader = GL_Shader_Platform::compileVertexShader(source, glslPath);
                program->setVertexShader(m_vertexShader);
            } else {
                m_pixelShader = GL_Shader_Platform::compilePixelShader(source, glslPath);
                program->setPixelShader(m_pixelShader);
            }
        } else {
            m_pass->addProperty(key, value);
        }
        m_i += 4;
    }

    const std::string& m_path;
    const std::vector<std::string>& m_tokens;
    const std::vector<int>& m_lines;
    GL_Shader* m_shader;
    std::vector<std::vector<std::string>> m_defines;
    size_t m_i = 0;
    ParseState m_state = TOP_LEVEL;
    lang::Ptr<GL_Technique> m_technique;
    lang::Ptr<GL_Pass> m_pass;
    GLuint m_vertexShader = 0;
    GLuint m_pixelShader = 0;
};

} // namespace

void GL_EffectParser::readEffect(Context* context, const std::string& name, const std::string& path,
                                 GL_Shader* shader)
{
    std::vector<char> content;
    loadAndPreProcess(path, {}, content);
    std::vector<std::string> tokens;
    std::vector<int> lines;
    tokenize(content.data(), tokens, lines);
    try {
        parse(context, path, tokens, lines, shader);
    } catch (const lang::Exception& e) {
        shader->reset();
        throw GraphicsException(lang::Format("Error in effect: {0}\n\n{1}", path, std::string(e.what())));
    }
    shader->setName(name);
    shader->setFilePath(path);
}

void GL_EffectParser::loadAndPreProcess(const std::string& path, const std::vector<std::string>& prefixLines,
                                        std::vector<char>& out)
{
    std::vector<char> content;
    loadFileContent(path, content);
    parseIncludes(content, path);
    out.clear();
    for (const std::string& line : prefixLines) {
        out.insert(out.end(), line.begin(), line.end());
        out.push_back('\n');
    }
    out.insert(out.end(), content.begin(), content.end());
    if (out.empty() || out.back() != '\0')
        out.push_back('\0');
}

void GL_EffectParser::setFileLoader(FileLoader loader)
{
    s_loader = loader;
}

void GL_EffectParser::loadFileContent(const std::string& path, std::vector<char>& out)
{
    if (s_loader) {
        out.clear();
        s_loader(path, out);
        out.push_back('\0');
        return;
    }
    io::BundleInputStream in(path, io::BundleInputStream::READ_MODE_WHOLE);
    const int size = in.available();
    out.assign(size_t(size) + 1, '\0');
    int done = 0;
    while (done < size) {
        const int n = in.read(out.data() + done, size - done);
        if (n <= 0)
            break;
        done += n;
    }
    out.resize(size_t(done) + 1);
    out[size_t(done)] = '\0';
}

bool GL_EffectParser::findIncludeFilename(const char* text, std::string& name, const char*& start, const char*& end,
                                          const std::string& path)
{
    const char* at = std::strstr(text, "#include");
    if (!at)
        return false;
    const char* lineEnd = at;
    while (*lineEnd && *lineEnd != '\n' && *lineEnd != '\r')
        ++lineEnd;
    const char* open = std::find(at, lineEnd, '"');
    const char* close = open == lineEnd ? lineEnd : std::find(open + 1, lineEnd, '"');
    if (open == lineEnd || close == lineEnd)
        throw GraphicsException(lang::Format("File {0}: Malformed #include!", path));
    name.assign(open + 1, close);
    start = at;
    end = lineEnd;
    return true;
}

void GL_EffectParser::parseIncludes(std::vector<char>& text, const std::string& path)
{
    if (text.empty() || text.back() != '\0')
        text.push_back('\0');
    std::vector<std::string> included{io::PathName(path).filename()};
    std::string name;
    const char* start = nullptr;
    const char* end = nullptr;
    while (findIncludeFilename(text.data(), name, start, end, path)) {
        if (std::find(included.begin(), included.end(), name) != included.end())
            throw GraphicsException(lang::Format(
                "File {0} contains cyclic dependencies ({1}) which are not supported!", path, name));
        included.push_back(name);

        std::vector<char> content;
        loadFileContent(joinPath(path, name), content);
        const size_t from = size_t(start - text.data());
        const size_t to = size_t(end - text.data());
        text.erase(text.begin() + std::ptrdiff_t(from), text.begin() + std::ptrdiff_t(to));
        text.insert(text.begin() + std::ptrdiff_t(from), content.begin(), content.end() - 1);
    }
}

void GL_EffectParser::tokenize(const char* text, std::vector<std::string>& tokens, std::vector<int>& lines)
{
    int line = 1;
    const char* p = text;
    while (*p) {
        const char c = *p;
        if (c == '\n') {
            ++line;
            ++p;
        } else if (isSeparator(c)) {
            ++p;
        } else if (std::strchr("=#;{}", c)) {
            tokens.emplace_back(1, c);
            lines.push_back(line);
            ++p;
        } else {
            const char* q = p;
            while (*q && !isSeparator(*q) && !std::strchr("=#;{}", *q))
                ++q;
            tokens.emplace_back(p, q);
            lines.push_back(line);
            p = q;
        }
    }
}

void GL_EffectParser::parse(Context*, const std::string& path, const std::vector<std::string>& tokens,
                            const std::vector<int>& lines, GL_Shader* shader)
{
    TokenParser(path, tokens, lines, shader).run();
}

} // namespace gr::gles2
