// catapax-pack: packs one plain file as a bundle file of the game: a 7z archive made by
// p7zip holding the file as its only entry, encrypted with AES-CBC (zero IV, PKCS#7).
//
//   catapax-pack [--key-hex HEX | --key-text TEXT] INPUT OUTPUT
//
// Without a key option the build's static key is used. Keys are never printed. INPUT is
// packed as the file it names: a link as its target's content, a name with '?' or '*' as
// that name alone. Exit status: 2 for bad options (keys among them), 1 when packing fails.

#include "files/KeyProviders.h"
#include "io/ReplacingFileOutputStream.h"
#include "util/AES.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

[[noreturn]] void usage()
{
    std::fputs("usage: catapax-pack [--key-hex HEX | --key-text TEXT] INPUT OUTPUT\n", stderr);
    std::exit(2);
}

// A bad option: exit 2, as for the usage.
struct BadOption : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

std::vector<unsigned char> parseHex(const std::string& hex)
{
    if (hex.size() % 2 != 0)
        throw BadOption("a hex key needs an even number of digits");
    std::vector<unsigned char> out;
    for (size_t i = 0; i < hex.size(); i += 2) {
        unsigned value = 0;
        for (size_t j = i; j < i + 2; ++j) {
            const char c = hex[j];
            value <<= 4;
            if (c >= '0' && c <= '9')
                value |= unsigned(c - '0');
            else if (c >= 'a' && c <= 'f')
                value |= unsigned(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                value |= unsigned(c - 'A' + 10);
            else
                throw BadOption("a hex key holds only hexadecimal digits");
        }
        out.push_back(static_cast<unsigned char>(value));
    }
    return out;
}

std::vector<unsigned char> readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path.string());
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs 7z in the folder, which holds only the file to pack, so the entry is its bare
// name, and 7z, which reads '?' and '*' as wildcards, finds no other file by it.
void runSevenZip(const fs::path& folder, const std::string& name, const fs::path& archive)
{
    const pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error("cannot start 7z");
    if (pid == 0) {
        if (chdir(folder.c_str()) != 0)
            _exit(127);
        const int devnull = ::open("/dev/null", O_WRONLY);
        if (devnull >= 0)
            dup2(devnull, 1);
        const std::string target = archive.string();
        execlp("7z", "7z", "a", "-t7z", "-bd", "-y", target.c_str(), "--", name.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("7z failed to pack " + name);
}

void writeFile(const fs::path& path, const std::vector<unsigned char>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}

// Through a temporary file of a new, exclusive name, which every failure removes.
void writeReplacing(const fs::path& path, const std::vector<unsigned char>& bytes)
{
    io::ReplacingFileOutputStream out(path.string());
    if (!bytes.empty())
        out.write(bytes.data(), static_cast<int>(bytes.size()));
    out.close();
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<unsigned char> key;
    bool keyGiven = false;
    int i = 1;
    try {
        for (; i < argc && std::strncmp(argv[i], "--", 2) == 0; ++i) {
            const std::string option = argv[i];
            if (i + 1 >= argc || keyGiven)
                usage();
            if (option == "--key-hex")
                key = parseHex(argv[++i]);
            else if (option == "--key-text")
                key.assign(argv[i + 1], argv[i + 1] + std::strlen(argv[i + 1])), ++i;
            else
                usage();
            keyGiven = true;
        }
        if (argc - i != 2)
            usage();
        if (!keyGiven)
            key = getStaticKey();
        if (key.size() != 16 && key.size() != 24 && key.size() != 32)
            throw BadOption("the key must be 16, 24 or 32 bytes");

        const fs::path input = fs::absolute(argv[i]);
        const fs::path output = argv[i + 1];
        if (!fs::is_regular_file(input))
            throw std::runtime_error("no such file " + input.string());

        char pattern[] = "/tmp/catapax-pack-XXXXXX";
        if (!mkdtemp(pattern))
            throw std::runtime_error("cannot make a temporary folder");
        const fs::path work = pattern;
        std::vector<unsigned char> archive;
        try {
            // A copy of the content alone: a link gives its target's bytes, not itself.
            fs::create_directory(work / "in");
            const std::string name = input.filename().string();
            writeFile(work / "in" / name, readFile(input));
            runSevenZip(work / "in", name, work / "bundle.7z");
            archive = readFile(work / "bundle.7z");
        } catch (...) {
            fs::remove_all(work);
            throw;
        }
        fs::remove_all(work);

        util::AES aes(key, util::AES::KEY_LENGTH_BITS_AUTO, util::AES::PAD_MODE_PKCS7);
        std::vector<unsigned char> cipher;
        aes.encrypt(archive, cipher);
        writeReplacing(output, cipher);
    } catch (const BadOption& e) {
        std::fprintf(stderr, "catapax-pack: %s\n", e.what());
        return 2;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "catapax-pack: %s\n", e.what());
        return 1;
    }
    return 0;
}
