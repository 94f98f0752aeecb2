// Loads arbitrary bytes as the registry file through util::RegistryAccessor with a
// test key. The first byte picks the form: odd, the rest is plain text that is
// encrypted with the key first (so the JSON inside is reached); even, the rest is
// the file as it stands.
#include "io/RootFolders.h"
#include "util/AES.h"
#include "util/JSON.h"
#include "util/RegistryAccessor.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::string s_folder;

std::vector<uint8_t> testKey()
{
    std::vector<uint8_t> k(32);
    for (size_t i = 0; i < k.size(); ++i)
        k[i] = uint8_t(i);
    return k;
}

void writeFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        std::abort();
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size())
        std::abort();
    std::fclose(f);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    char tmpl[] = "/tmp/fuzz-registry-XXXXXX";
    if (!mkdtemp(tmpl))
        std::abort();
    s_folder = tmpl;
    io::detail::setAppdataPath(s_folder);
    util::RegistryAccessor::setRegistryKey(testKey());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || size > (size_t(1) << 16))
        return 0;
    std::vector<uint8_t> file(data + 1, data + size);
    if (data[0] & 1) {
        std::vector<uint8_t> cipher;
        util::AES(testKey(), util::AES::KEY_LENGTH_BITS_AUTO, util::AES::PAD_MODE_RANDOM)
            .encrypt(file.data(), file.data() + file.size(), cipher);
        file.swap(cipher);
    }
    const std::string path = s_folder + "/morvane.registry";
    writeFile(path, file);
    ::unlink((path + ".bad").c_str());
    {
        util::RegistryAccessor accessor;
        util::JSON& registry = accessor.registry();
        // An empty text (and so text behind zero bytes) gives Null, which member access
        // turns into an Object.
        if (!registry.isObject() && !registry.isNull()) {
            std::fprintf(stderr, "fuzz fault: registry is neither Object nor Null\n");
            std::abort();
        }
        registry["fuzz"] = 1.0;
    }
    // What was written back loads again as the same Object.
    {
        util::RegistryAccessor accessor;
        if (!accessor.registry().has("fuzz")) {
            std::fprintf(stderr, "fuzz fault: written registry did not load\n");
            std::abort();
        }
    }
    return 0;
}
