/*
 * Splits a URI text into parts by scanning for separators, and builds new URIs by joining parts
 * into text that is parsed again. parse runs once per object, from the constructor, and hands what
 * follows "//" to parseAuthority. An absolute text without "//" and at least one more character
 * after its scheme becomes opaque: its path stays empty, and normalize, resolve and relativize
 * treat it apart.
 */
#include "io/URI.h"

#include "lang/string.h"

#include <climits>

namespace io {

namespace {

constexpr size_t npos = std::string::npos;

std::string slice(const std::string& s, size_t from, size_t to)
{
    return to == npos ? s.substr(from) : s.substr(from, to - from);
}

} // namespace

URI::URI() : m_port(-1), m_absolute(false), m_opaque(false) {}

URI::URI(const std::string& text) : URI()
{
    parse(text);
}

URI::URI(const char* text) : URI(std::string(text ? text : "")) {}

void URI::parse(const std::string& s)
{
    // Empty text keeps the constructor's values: empty parts, port -1, neither absolute nor
    // opaque.
    if (s.empty())
        return;
    m_text = s;
    m_absolute = false;
    m_opaque = false;

    size_t body = 0;
    // A colon ends a scheme only if no slash comes before it: "a/b:c" is all path.
    const size_t k = s.find_first_of(":/");
    if (k != npos && s[k] == ':') {
        m_scheme = s.substr(0, k);
        m_absolute = true;
        body = k + 1;
    }

    const size_t j = s.find_first_of("#?", body);
    size_t hash = npos;
    // Whichever of '?' and '#' comes first decides: a '?' after the '#' belongs to the fragment.
    if (j != npos && s[j] == '?') {
        hash = s.find('#', j + 1);
        m_query = slice(s, j + 1, hash);
        if (hash != npos)
            m_fragment = s.substr(hash + 1);
    } else if (j != npos) {
        hash = j;
        m_fragment = s.substr(j + 1);
    }
    // Ends at the '#', not at the '?', so the query stays in: "x:a?b#c" gives "a?b".
    m_ssp = slice(s, body, hash);

    if (s.size() - body >= 3 && s.compare(body, 2, "//") == 0) {
        const size_t start = body + 2;
        const size_t slash = s.find('/', start);
        parseAuthority(slice(s, start, slash));
        if (slash != npos)
            m_path = slice(s, slash, j == npos || j < slash ? npos : j);
        return;
    }
    if (m_absolute) {
        m_opaque = true;
        return;
    }
    m_path = slice(s, 0, j);
}

void URI::parseAuthority(const std::string& a)
{
    m_authority = a;
    size_t hostStart = 0;
    const size_t at = a.find('@');
    if (at != npos) {
        m_userinfo = a.substr(0, at);
        hostStart = at + 1;
    }
    // Only a colon that is the last separator starts a port. In "[::1]" the last one is ']', so
    // the colons stay in the host; "[::1]:80" gives host "[::1]" and port 80.
    size_t sep = a.find_last_of(":/?#[]@");
    if (sep != npos && a[sep] != ':')
        sep = npos;
    m_host = slice(a, hostStart, sep);
    if (sep == npos)
        return;

    long long port = 0;
    for (size_t i = sep + 1; i < a.size(); ++i) {
        if (a[i] < '0' || a[i] > '9')
            return;
        // Growth stops once past INT_MAX, so a long run of digits can't overflow; the port is then
        // capped at INT_MAX.
        if (port <= INT_MAX)
            port = port * 10 + (a[i] - '0');
    }
    m_port = port > INT_MAX ? INT_MAX : static_cast<int>(port);
}

std::vector<std::string> URI::pathComponents() const
{
    return lang::string::split(m_path, "/");
}

URI URI::normalize() const
{
    const std::vector<std::string> in = pathComponents();
    std::vector<std::string> out;
    for (size_t i = 0; i < in.size(); ++i) {
        const std::string& c = in[i];
        if (c == ".")
            continue;
        if (c == "..") {
            // A ".." with nothing to cancel is kept, so "../a" stays as it is and the empty piece
            // that stands for the root is not popped.
            if (!out.empty() && out.back() != ".." && !out.back().empty())
                out.pop_back();
            else
                out.push_back(c);
        } else if (c.empty()) {
            // The first and last empty pieces carry the leading and trailing slash; those between
            // come from doubled slashes and are dropped.
            if (i == 0 || i + 1 == in.size())
                out.push_back(c);
        } else {
            out.push_back(c);
        }
    }

    std::string text;
    if (m_absolute)
        text += m_scheme + ":";
    // The scheme-specific part already holds the query, hence the opaque test before the query is
    // added below.
    if (m_opaque)
        text += m_ssp;
    if (!m_authority.empty() || (m_absolute && !m_opaque))
        text += "//" + m_authority;
    for (size_t i = 0; i < out.size(); ++i) {
        if (i > 0)
            text += '/';
        text += out[i];
    }
    if (!m_query.empty() && !m_opaque)
        text += "?" + m_query;
    if (!m_fragment.empty())
        text += "#" + m_fragment;
    return URI(text);
}

URI URI::resolve(const URI& ref) const
{
    if (ref.m_absolute || m_opaque)
        return ref;
    std::string text = m_scheme + "://";
    if (!ref.m_authority.empty()) {
        text += ref.m_authority + ref.m_path;
    } else {
        text += m_authority;
        if (!ref.m_path.empty() && ref.m_path[0] == '/') {
            text += ref.m_path;
        } else {
            // The last piece of the base path gives way to the reference: "/a/b" with "c" makes
            // "/a/c".
            const size_t slash = m_path.rfind('/');
            text += slash == npos ? m_path : m_path.substr(0, slash);
            text += "/" + ref.m_path;
        }
    }
    if (!ref.m_query.empty())
        text += "?" + ref.m_query;
    if (!ref.m_fragment.empty())
        text += "#" + ref.m_fragment;
    return URI(text).normalize();
}

URI URI::relativize(const URI& u) const
{
    if (u.m_opaque || m_opaque || u.m_scheme != m_scheme || u.m_authority != m_authority)
        return u;
    if (u.m_path.compare(0, m_path.size(), m_path) != 0)
        return u;
    std::string text = u.m_path.substr(m_path.size());
    if (!u.m_query.empty())
        text += "?" + u.m_query;
    if (!u.m_fragment.empty())
        text += "#" + u.m_fragment;
    // Makes the rest relative: base path "/a" and "/a/b?q" leave "/b?q", then "b?q".
    if (!text.empty() && text[0] == '/')
        text.erase(0, 1);
    return URI(text);
}

} // namespace io
