// The secrets of the build are built in code when first needed: no run of 16 bytes of
// any of them lies in the library, as data or anywhere else in the file, whatever the
// optimiser made of the code.
#include "util/RegistryAccessor.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

constexpr size_t RUN = 16;

Bytes fromHex(const std::string& hex)
{
    Bytes out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

Bytes readFile(const char* path)
{
    Bytes out;
    std::FILE* f = std::fopen(path, "rb");
    if (!f)
        return out;
    if (std::fseek(f, 0, SEEK_END) == 0) {
        out.resize(static_cast<size_t>(std::max(std::ftell(f), 0L)));
        std::rewind(f);
        out.resize(std::fread(out.data(), 1, out.size(), f));
    }
    std::fclose(f);
    return out;
}

Bytes fromText(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

// Where in the library each run of RUN bytes of each value lies, as "bytes i..j at
// offset", one list per value. One pass over the library, which may be large.
std::vector<std::vector<std::string>> runsIn(const Bytes& library, const std::vector<Bytes>& values)
{
    struct Window
    {
        size_t value;
        size_t start;
    };
    std::vector<Window> windows;
    // The first two bytes of each window, to pass over most places at one look.
    std::vector<uint8_t> firstTwo(1 << 16);
    for (size_t v = 0; v < values.size(); ++v)
        for (size_t i = 0; i + RUN <= values[v].size(); ++i) {
            windows.push_back({v, i});
            firstTwo[values[v][i] | values[v][i + 1] << 8] = 1;
        }
    std::vector<std::vector<std::string>> found(values.size());
    const uint8_t* const table = firstTwo.data();
    const uint8_t* const begin = library.data();
    const uint8_t* const end = begin + (library.size() < RUN ? 0 : library.size() - RUN + 1);
    for (const uint8_t* p = begin; p < end; ++p) {
        if (!table[p[0] | p[1] << 8])
            continue;
        const size_t at = static_cast<size_t>(p - begin);
        for (const Window& w : windows)
            if (std::memcmp(p, values[w.value].data() + w.start, RUN) == 0)
                found[w.value].push_back("bytes " + std::to_string(w.start) + ".." +
                                         std::to_string(w.start + RUN - 1) + " at offset " + std::to_string(at));
    }
    return found;
}

TEST(LibraryKeys, NoRunOfSixteenBytesOfAnySecretLiesInTheLibrary)
{
    const struct
    {
        const char* name;
        Bytes value;
    } secrets[] = {
        {"static key", fromHex(CONFIGURED_STATIC_KEY)},
        {"variable key", fromHex(CONFIGURED_VARIABLE_KEY)},
        {"cloud secret", fromText(CONFIGURED_CLOUD_SECRET)},
        {"analytics key", fromText(CONFIGURED_FLURRY_KEY)},
        {"premium analytics key", fromText(CONFIGURED_PREMIUM_FLURRY_KEY)},
        {"request hash key", fromText(CONFIGURED_REQUEST_HASH_KEY)},
        // Not a setting, but built in code the same way.
        {"registry key", util::RegistryAccessor::getRegistryKey()},
    };
    // The search finds what is there: a message of the library's own comes last.
    std::vector<Bytes> values;
    for (const auto& s : secrets) {
        ASSERT_GE(s.value.size(), RUN) << s.name;
        values.push_back(s.value);
    }
    values.push_back(fromText("Creating HttpRequest failed"));

    const std::vector<std::vector<std::string>> found = runsIn(readFile(CATAPAX_LIBRARY), values);
    ASSERT_FALSE(found.back().empty()) << "the search misses a text that is there, in " << CATAPAX_LIBRARY;
    for (size_t v = 0; v < std::size(secrets); ++v) {
        std::string where;
        for (const std::string& run : found[v])
            where += "\n  " + run;
        EXPECT_TRUE(where.empty()) << secrets[v].name << " in " << CATAPAX_LIBRARY << ":" << where;
    }
}

} // namespace
