// The script fuzz targets' inputs by hand:
//   fuzz_script_tool lua game|scene FILE...          the Lua a binary input stands for
//   fuzz_script_tool text game|scene FILE...         its text form, which assembles back
//   fuzz_script_tool assemble game|scene OUT FILE... each text file as OUT/<name>.bin
// A finding's bytes thus become a readable test (lua) or a seed (text).
#include "ScriptApis.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using namespace scriptfuzz;

// Reads in binary mode, so the bytes arrive unchanged. An empty file gives an empty string, while
// one that cannot be opened throws and ends the tool through main's handler.
std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The assembler's form of a program, one operation a line.
std::string text(const Api& api, const Program& program)
{
    std::string out = "flags " + std::to_string(program.flags) + "\n";
    // Builds one line, such as "H[2] = call a.b ARG ARG"; the slot is left out when the result is
    // not stored. Arguments past the declared kinds get kind -1, as they do when the Runner makes
    // the call.
    const auto call = [&](const Call& c, const char* verb) {
        const Function& f = api.functions[static_cast<size_t>(c.function)];
        std::string line = c.store >= 0 ? "H[" + std::to_string(c.store) + "] = " : "";
        line += std::string(verb) + " " + f.lua;
        for (size_t i = 0; i < c.args.size(); ++i)
            line += " " + argText(api, c.args[i], i < f.kinds.size() ? f.kinds[i] : -1);
        return line + "\n";
    };
    for (const Op& o : program.ops) {
        switch (o.type) {
        case Op::CALL: out += call(o.call, "call"); break;
        // A body spans several lines up to "end", and the verb keeps whether each of its calls is
        // protected.
        case Op::DEFINE:
            out += "body " + std::to_string(o.index) + "\n";
            for (const Call& c : o.body)
                out += "  " + call(c, c.protect ? "pcall" : "call");
            out += "end\n";
            break;
        case Op::SET:
            out += "set " + std::string(api.callbacks[static_cast<size_t>(o.index)]) + " " +
                   (o.value < 0 ? std::string("nil") : "F[" + std::to_string(o.value) + "]") + "\n";
            break;
        case Op::EVENT:
            out += "event " + std::string(api.events[static_cast<size_t>(o.index)].name);
            // The parameter bytes are written as decimal numbers, since uint8_t would otherwise be
            // treated as a character.
            for (uint8_t b : o.parameters)
                out += " " + std::to_string(b);
            out += "\n";
            break;
        }
    }
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    // Every mode needs a third argument: the first file, or OUT for assemble. With OUT alone,
    // assemble creates the folder and writes nothing.
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s lua|text game|scene FILE... | assemble game|scene OUT FILE...\n", argv[0]);
        return 2;
    }
    const std::string mode = argv[1];
    const std::string target = argv[2];
    if (target != "game" && target != "scene") {
        std::fprintf(stderr, "no target %s\n", target.c_str());
        return 2;
    }
    // The Api, the event printer and the prelude must belong to the same target, because a
    // program's numbers are indices into that Api's tables.
    const Api& api = target == "game" ? gameScriptApi() : sceneScriptApi();
    const EventText events = target == "game" ? &gameScriptEvent : &sceneScriptEvent;
    const char* prelude = target == "game" ? gameScriptPrelude() : sceneScriptPrelude();
    try {
        if (mode == "assemble") {
            const std::filesystem::path out = argv[3];
            std::filesystem::create_directories(out);
            for (int i = 4; i < argc; ++i) {
                // The check below encodes the program, decodes the bytes and encodes again.
                // Comparing bytes needs no equality on Program and stops before a seed that would
                // read back differently is written.
                const Program program = assemble(api, readFile(argv[i]));
                const std::vector<uint8_t> bytes = encode(api, program);
                // What is written must decode to what was written.
                if (encode(api, decode(api, bytes.data(), bytes.size())) != bytes)
                    throw std::runtime_error(std::string(argv[i]) + ": the bytes do not decode back");
                // The folder and last extension of the input are dropped, so dir/tap.txt becomes
                // OUT/tap.bin. A later input with the same stem replaces the earlier output.
                std::ofstream f(out / (std::filesystem::path(argv[i]).stem().string() + ".bin"), std::ios::binary);
                f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
                // Also catches a failed open, since the stream is then already in its failed
                // state.
                if (!f)
                    throw std::runtime_error("cannot write into " + out.string());
            }
            return 0;
        }
        if (mode != "lua" && mode != "text") {
            std::fprintf(stderr, "no mode %s\n", mode.c_str());
            return 2;
        }
        for (int i = 3; i < argc; ++i) {
            const std::string bytes = readFile(argv[i]);
            const Program program =
                decode(api, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
            // With several files each output is headed by its input's name, written as a Lua
            // comment.
            if (argc > 4)
                std::printf("-- %s\n", argv[i]);
            // The prelude is repeated for each input, so that each printed Lua program stands by
            // itself.
            if (mode == "lua")
                std::printf("%s%s", prelude, print(api, program, events).c_str());
            else
                std::printf("%s", text(api, program).c_str());
        }
    } catch (const std::exception& e) {
        // Failures while reading, decoding or writing exit with 1; wrong arguments exit with 2.
        // Outputs of the files before the failing one remain.
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
