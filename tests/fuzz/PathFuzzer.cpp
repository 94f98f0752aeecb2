// Feeds arbitrary text to the name parsers: io::URI (FUZZ_FORMAT_URI) parsed,
// normalised, resolved and relativised against a fixed base and against itself,
// and io::PathName (FUZZ_FORMAT_PATHNAME) with its joins, parent and isContained.
// A text holding a line feed is split there into two names that meet each other too.
#include "io/IOException.h"
#include "io/PathName.h"
#include "io/URI.h"
#include "lang/Exception.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

[[noreturn, maybe_unused]] void fault(const char* what, const std::string& text)
{
    std::fprintf(stderr, "fuzz fault: %s: %s\n", what, text.c_str());
    std::abort();
}

#if defined(FUZZ_FORMAT_URI)
void touch(const io::URI& u)
{
    // Every part is read once, so a bad offset in the split shows.
    size_t n = u.scheme().size() + u.authority().size() + u.userinfo().size() + u.host().size() +
               u.path().size() + u.query().size() + u.fragment().size() + u.schemeSpecificPart().size() +
               u.toString().size();
    for (const std::string& c : u.pathComponents())
        n += c.size();
    (void)n;
    (void)u.port();
    (void)u.isAbsolute();
    (void)u.isOpaque();
}

void meet(const io::URI& a, const io::URI& b)
{
    touch(b.resolve(a));
    touch(b.relativize(a));
    touch(a.resolve(b));
    touch(a.relativize(b));
    touch(a.normalize().resolve(b.normalize()));
}
#else
void touch(const io::PathName& p)
{
    const size_t n = std::strlen(p.toString()) + std::strlen(p.drive()) + std::strlen(p.directory()) +
                     std::strlen(p.basename()) + std::strlen(p.extension()) + p.filename().size();
    (void)n;
}

// A contained name joined below a folder stays below it.
void checkContained(const std::string& name)
{
    if (!io::PathName::isContained(name))
        return;
    try {
        const std::string joined = io::PathName("/base/dir", name.c_str()).toString();
        if (joined.rfind("/base/dir", 0) != 0)
            fault("contained name leaves its folder", name);
    } catch (const io::IOException&) {
    }
}

void meet(const std::string& a, const std::string& b)
{
    try {
        touch(io::PathName(a, b));
    } catch (const io::IOException&) {
    }
    try {
        const io::PathName pa(a), pb(b);
        touch(io::PathName(pa, pb));
        io::PathName copy(pa);
        copy = pb;
        touch(copy);
    } catch (const io::IOException&) {
    }
}

void one(const std::string& text)
{
    try {
        io::PathName p(text);
        touch(p);
        for (int i = 0; i < 4; ++i) {
            p = p.parent();
            touch(p);
        }
    } catch (const io::IOException&) {
    }
    checkContained(text);
}
#endif

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 4096)
        return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);
    const size_t split = text.find('\n');
    const std::string a = text.substr(0, split);
    const std::string b = split == std::string::npos ? std::string() : text.substr(split + 1);
#if defined(FUZZ_FORMAT_URI)
    const io::URI base("http://user@host.example:8080/a/b/c;p?q=1#f");
    const io::URI u(text), ua(a), ub(b);
    touch(u);
    touch(u.normalize());
    meet(u, base);
    meet(u, u);
    meet(ua, ub);
#else
    one(text);
    one(a);
    meet(a, b);
    meet(b, a);
#endif
    return 0;
}
