#pragma once

#include <string>
#include <vector>

namespace gr {
class Context;
}

namespace gr::gles2 {

class GL_Shader;

// Reads ".fx" effect files: includes, tokens, preprocessor directives, techniques,
// passes and properties; compiles and links each pass's GLSL sources. No state.
class GL_EffectParser
{
public:
    // Reads the effect at path into shader. A failure while interpreting the tokens
    // resets the shader and throws "Error in effect: ..."; a missing effect file or a
    // bad include in it passes through unchanged.
    static void readEffect(Context* context, const std::string& name, const std::string& path, GL_Shader* shader);

    // The bundle file with includes expanded and prefix lines (each with a line feed)
    // in front; NUL-terminated.
    static void loadAndPreProcess(const std::string& path, const std::vector<std::string>& prefixLines,
                                  std::vector<char>& out);
    // The bundle file's bytes and a NUL, or what the file loader gives.
    static void loadFileContent(const std::string& path, std::vector<char>& out);
    // Fills out with a file's bytes (no NUL needed) or throws io::IOException.
    using FileLoader = void (*)(const std::string& path, std::vector<char>& out);
    // Effect and shader files come from loader instead of the bundle; null restores
    // the bundle. For hosts without one; set before any effect is read.
    static void setFileLoader(FileLoader loader);
    // Expands every #include of text in place; names resolve against path's folder.
    static void parseIncludes(std::vector<char>& text, const std::string& path);
    // The first "#include" of text: its quoted name and the extent [start, end) up to
    // the line break. False when there is none; path names the file in the error.
    static bool findIncludeFilename(const char* text, std::string& name, const char*& start, const char*& end,
                                    const std::string& path);
    static void tokenize(const char* text, std::vector<std::string>& tokens, std::vector<int>& lines);
    static void parse(Context* context, const std::string& path, const std::vector<std::string>& tokens,
                      const std::vector<int>& lines, GL_Shader* shader);
};

} // namespace gr::gles2
