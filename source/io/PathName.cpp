/*
 * Normalises a path and cuts it into parts, all held as separate zero-terminated texts in the
 * object's own buffer. parse() joins the inputs, turns backslashes into slashes, removes dot
 * segments, then copies out drive, directory, base name and extension in that order, each search
 * starting where the last part ended. allocate() only moves m_used forward, and space is reclaimed
 * only when the whole object is set anew. The part pointers point into this buffer, so copying
 * must recompute them.
 */
#include "io/PathName.h"

#include "io/IOException.h"

#include <cstring>

namespace io {

namespace {

bool isSeparator(char c)
{
    return c == '/' || c == '\\';
}

// Removes s[from..to] (inclusive) from the zero-terminated text s of length len,
// zeroing the freed tail; returns the new length.
int removeRange(char* s, int len, int from, int to)
{
    const int n = to - from + 1;
    // len - to bytes include the terminator: cutting 2..3 from "a/./b" moves "b" and its zero,
    // leaving "a/b".
    std::memmove(s + from, s + to + 1, len - to);
    // removeDotSegments may stand on the terminator and look one byte beyond it, so stale
    // characters must not remain there.
    std::memset(s + len - n, 0, n);
    return len - n;
}

// Dot segments are matched on characters, not on segment boundaries; a leading
// ".." stops the removal for the whole path.
void removeDotSegments(char* s)
{
    int len = static_cast<int>(std::strlen(s));
    if (len < 2)
        return;
    int p = 0;
    while (s[p + 1] != 0) {
        if (s[p] == '.' && s[p + 1] == '/') {
            int q = p - 1;
            while (q >= 0 && s[q] != '/')
                --q;
            const int start = q + 1;
            len = removeRange(s, len, start, p + 1);
            p = start;
        } else if (s[p] == '.' && s[p + 1] == '.' && s[p + 2] != 0) {
            if (p == 0)
                return;
            // Cuts back to just after the second '/' to the left, or to the start if there are
            // fewer: "a/b/../c" loses "b/../" and becomes "a/c". Scanning resumes at the cut, so
            // "a/b/../../c" ends as "c". A ".." at the very end is kept.
            int start = 0;
            int found = 0;
            for (int q = p - 1; q >= 0; --q) {
                if (s[q] == '/' && ++found == 2) {
                    start = q + 1;
                    break;
                }
            }
            len = removeRange(s, len, start, p + 2);
            p = start;
        } else {
            ++p;
        }
    }
}

} // namespace

PathName::PathName()
{
    m_used = 0;
    // The one-argument allocate would read m_part[FULL], which is not set yet. All parts share
    // this empty text, so no accessor returns null.
    char* empty = allocate(1, "");
    for (const char*& part : m_part)
        part = empty;
}

PathName::PathName(const std::string& path) : PathName(path.c_str()) {}

PathName::PathName(const char* path)
{
    parse(path ? path : "", nullptr);
}

PathName::PathName(const std::string& base, const std::string& relative) : PathName(base.c_str(), relative.c_str())
{
}

PathName::PathName(const char* base, const char* relative)
{
    // Unlike a null relative in parse(), an empty one still joins: "a" and "" give "a/".
    parse(base ? base : "", relative ? relative : "");
}

PathName::PathName(const PathName& base, const PathName& relative) : PathName(base.toString(), relative.toString())
{
}

PathName::PathName(const PathName& other)
{
    copyFrom(other);
}

PathName& PathName::operator=(const PathName& other)
{
    if (this != &other)
        copyFrom(other);
    return *this;
}

void PathName::copyFrom(const PathName& other)
{
    m_used = other.m_used;
    std::memcpy(m_buf, other.m_buf, m_used);
    // Keeps each part's offset but bases it on this object's buffer; the other's pointers would
    // dangle once it is gone.
    for (int i = 0; i < PARTS; ++i)
        m_part[i] = m_buf + (other.m_part[i] - other.m_buf);
}

std::string PathName::filename() const
{
    return std::string(basename()) + extension();
}

PathName PathName::parent() const
{
    std::string s = toString();
    // Without this, "/a/b/" would give "/a/b" instead of "/a".
    if (!s.empty() && s.back() == '/')
        s.pop_back();
    const size_t slash = s.rfind('/');
    if (slash == std::string::npos)
        return PathName();
    return PathName(s.substr(0, slash));
}

char* PathName::allocate(int size)
{
    return allocate(size, m_part[FULL]);
}

char* PathName::allocate(int size, const char* initial)
{
    const int used = m_used + size;
    // The path is stored whole and again in parts, so the usable length is about half the buffer:
    // "dir/file.txt" takes 1 + 14 + 5 + 5 + 5 = 30 bytes, and 600 plain characters already
    // overflow.
    if (used > BUFFER_SIZE)
        throw IOException(
            lang::Format("Path name buffer overflow, {0} bytes. Initial path name was \"{1}\".", used, initial));
    char* p = m_buf + m_used;
    std::memset(p, 0, size);
    m_used = used;
    return p;
}

const char* PathName::store(const char* text, int len)
{
    char* p = allocate(len + 1);
    std::memcpy(p, text, len);
    return p;
}

void PathName::parse(const char* base, const char* relative)
{
    // One leading separator is dropped so that "a" and "/b" give "a/b". With an empty base it
    // stays, and the path remains absolute.
    if (relative && *base && isSeparator(*relative))
        ++relative;

    m_used = 0;
    char* empty = allocate(1, base);
    for (const char*& part : m_part)
        part = empty;

    const int baseLen = static_cast<int>(std::strlen(base));
    const int relLen = relative ? static_cast<int>(std::strlen(relative)) : 0;
    // The two extra bytes are for the joining '/' and the terminator, which allocate has already
    // zeroed.
    char* full = allocate(baseLen + relLen + 2, base);
    std::memcpy(full, base, baseLen);
    int len = baseLen;
    if (relative) {
        if (baseLen > 0 && !isSeparator(base[baseLen - 1]))
            full[len++] = '/';
        std::memcpy(full + len, relative, relLen);
    }
    m_part[FULL] = full;

    // Must run before removeDotSegments, which recognises only '/'.
    for (char* c = full; *c; ++c) {
        if (*c == '\\')
            *c = '/';
    }
    removeDotSegments(full);

    const char* rest = full;
    if (const char* colon = std::strchr(full, ':')) {
        // Changes the full path in place, so toString() shows it too: "c:\dir\f.txt" becomes
        // "C:/dir/f.txt" with drive "C:". Any text before the first colon is treated this way, not
        // just a single letter.
        if (*full >= 'a' && *full <= 'z')
            *full = static_cast<char>(*full - 'a' + 'A');
        m_part[DRIVE] = store(full, static_cast<int>(colon - full + 1));
        rest = colon + 1;
    }
    if (const char* slash = std::strrchr(rest, '/')) {
        m_part[DIRECTORY] = store(rest, static_cast<int>(slash - rest + 1));
        rest = slash + 1;
    }
    // Only the last dot after the last '/' counts: "a.tar.gz" splits into "a.tar" and ".gz", and
    // ".profile" has an empty base name.
    if (const char* dot = std::strrchr(rest, '.')) {
        m_part[BASENAME] = store(rest, static_cast<int>(dot - rest));
        m_part[EXTENSION] = store(dot, static_cast<int>(std::strlen(dot)));
    } else if (*rest) {
        m_part[BASENAME] = store(rest, static_cast<int>(std::strlen(rest)));
    }
}

bool PathName::isContained(const std::string& name)
{
    if (!name.empty() && isSeparator(name[0]))
        return false;
    // Searches the whole text rather than segments, because removeDotSegments also acts on dots
    // inside a name; "a..b" is therefore refused. An empty name passes.
    return name.find(':') == std::string::npos && name.find("..") == std::string::npos;
}

} // namespace io
