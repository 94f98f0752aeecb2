/*
 * Runs eight threads that relink their own directories and open files through them at once, then
 * checks by the stream's name, which is the resolved URI, that no open saw another thread's link
 * or one from an earlier round.
 */
#include "io/ByteArrayInputStream.h"
#include "io/VFS.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

using io::URI;
using io::VFS;

namespace {

class Named : public io::ByteArrayInputStream
{
public:
    explicit Named(const std::string& name) : m_name(name) {}
    std::string toString() const override { return m_name; }

private:
    std::string m_name;
};

// Factories run outside the VFS mutex, side by side; each gets the URI resolved
// under it.
io::InputStream* openMem(const URI& uri)
{
    return new Named(uri.toString());
}

} // namespace

TEST(VFSThreads, ConcurrentLinksAndOpens)
{
    constexpr int THREADS = 8;
    constexpr int ROUNDS = 300;
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
        threads.emplace_back([t, &wrong] {
            const std::string dir = "/t" + std::to_string(t) + "/";
            for (int i = 0; i < ROUNDS; ++i) {
                VFS::addSchemeReadHandler("mem", openMem);
                VFS::link(URI("mem://" + std::to_string(i) + dir), dir);
                lang::Ptr<io::InputStream> in = VFS::openRead(URI(dir + "f"));
                if (in->toString() != "mem://" + std::to_string(i) + dir + "f")
                    wrong.fetch_add(1);
                if (VFS::getMappings().count(dir) != 1)
                    wrong.fetch_add(1);
            }
        });
    }
    for (std::thread& th : threads)
        th.join();
    EXPECT_EQ(wrong.load(), 0);
    // Linking the same directory again replaces its entry, so 300 rounds leave one mapping per
    // thread; mappings left by other code in the process would break this count.
    EXPECT_EQ(VFS::getMappings().size(), static_cast<size_t>(THREADS));
}
