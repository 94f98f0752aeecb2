/*
 * Builds JSON text for parser benchmarks. make() creates a generator with a fixed seed and passes
 * it, with one output string, to the writer for the requested shape. The writers test the size
 * only before starting another top-level item, so a text runs past the target by less than one
 * item and is still closed properly. Adding, dropping or reordering a random draw changes
 * everything written after it.
 */
#include "JSONShapes.h"

#include <charconv>
#include <cstdint>

namespace jsonshapes {

namespace {

class Random
{
public:
    // Steps a linear congruential generator modulo 2^32 by unsigned wrap-around. The low 8 bits,
    // which repeat with short periods, are dropped, leaving 24 bits.
    uint32_t next()
    {
        m_x = m_x * 1103515245u + 12345u;
        return m_x >> 8;
    }
    // Gives 0 to n - 1; n must not be 0.
    uint32_t below(uint32_t n) { return next() % n; }

private:
    uint32_t m_x = 2024;
};

void appendInt(std::string& s, long long v)
{
    // The longest long long takes 20 characters with its sign, so to_chars always fits.
    char buf[24];
    s.append(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
}

// A value with six decimals, as an exporter writes positions.
void appendFixed6(std::string& s, Random& r, uint32_t range)
{
    // 48 random bits: next() gives only 24.
    const uint64_t bits = (uint64_t(r.next()) << 24) | r.next();
    // For range 2000 this gives -1000000000 to 999999999 millionths, that is -1000.000000 to
    // 999.999999.
    const long long micros = static_cast<long long>(bits % (uint64_t(range) * 1000000u)) - range * 500000ll;
    // The sign is written on its own because -500000 has the integer part 0, which would lose it.
    if (micros < 0)
        s += '-';
    const long long a = micros < 0 ? -micros : micros;
    appendInt(s, a / 1000000);
    s += '.';
    char frac[8];
    long long f = a % 1000000;
    // Filling from the last digit keeps leading zeros: 42 becomes "000042".
    for (int i = 5; i >= 0; --i, f /= 10)
        frac[i] = static_cast<char>('0' + f % 10);
    s.append(frac, 6);
}

const char* const WORDS[] = {"wood", "stone", "glass", "ice", "box", "plank", "static", "dynamic",
                             "water", "portal", "zazu", "plunger", "crate", "goal", "bg", "fg"};

const char* word(Random& r)
{
    return WORDS[r.below(sizeof WORDS / sizeof WORDS[0])];
}

void objects(std::string& s, size_t bytes, Random& r)
{
    s += '[';
    for (long long i = 0; s.size() < bytes; ++i) {
        if (i)
            s += ',';
        s += "{\"id\":";
        appendInt(s, i);
        s += ",\"name\":\"";
        s += word(r);
        s += '_';
        appendInt(s, r.below(10000));
        s += "\",\"x\":";
        appendFixed6(s, r, 2000);
        s += ",\"y\":";
        appendFixed6(s, r, 2000);
        s += ",\"tags\":[\"";
        s += word(r);
        s += "\",\"";
        s += word(r);
        s += "\",\"";
        s += word(r);
        s += "\"],\"visible\":";
        s += r.below(2) ? "true" : "false";
        s += ",\"parent\":null}";
    }
    s += ']';
}

void numbers(std::string& s, size_t bytes, Random& r)
{
    s += "{\"frames\":[";
    for (int a = 0; s.size() < bytes; ++a) {
        if (a)
            s += ',';
        s += "{\"indices\":[";
        for (int i = 0; i < 2000; ++i) {
            if (i)
                s += ',';
            appendInt(s, r.below(65536));
        }
        s += "],\"vertices\":[";
        for (int i = 0; i < 4000; ++i) {
            if (i)
                s += ',';
            appendFixed6(s, r, 1000);
        }
        s += "]}";
    }
    s += "]}";
}

void deep(std::string& s, size_t bytes, Random& r)
{
    s += '[';
    for (int t = 0; s.size() < bytes; ++t) {
        if (t)
            s += ',';
        // Alternating object and array levels, a leaf value at each.
        const int depth = 200 + static_cast<int>(r.below(250));
        for (int d = 0; d < depth; ++d) {
            if (d % 2 == 0) {
                s += "{\"n\":";
                appendInt(s, d);
                s += ",\"c\":";
            } else {
                s += "[";
                appendFixed6(s, r, 10);
                s += ',';
            }
        }
        s += "null";
        // Closing walks the levels backwards with the same parity test, so depth 2 gives
        // {"n":0,"c":[1.500000,null]}.
        for (int d = depth - 1; d >= 0; --d)
            s += d % 2 == 0 ? '}' : ']';
    }
    s += ']';
}

void strings(std::string& s, size_t bytes, Random& r)
{
    s += '[';
    for (int i = 0; s.size() < bytes; ++i) {
        if (i)
            s += ',';
        s += "{\"key\":\"text_";
        appendInt(s, i);
        s += "\",\"value\":\"";
        const size_t length = 200 + r.below(3800);
        // Every fourth text carries escapes: quotes, line feeds, accented letters.
        const bool escapes = i % 4 == 0;
        // n counts each word plus one separator, so escapes make the text longer than length.
        for (size_t n = 0; n < length;) {
            const char* w = word(r);
            s += w;
            n += 1 + std::char_traits<char>::length(w);
            if (escapes && r.below(8) == 0)
                s += r.below(2) ? "\\n" : "\\u00e9\\\"";
            else
                s += ' ';
        }
        s += "\"}";
    }
    s += ']';
}

} // namespace

std::string make(Shape shape, size_t bytes)
{
    std::string s;
    // The slack covers the last item. The largest is a frame of numbers: 2000 indices of up to 6
    // characters and 4000 vertices of up to 12, about 60000 in all.
    s.reserve(bytes + 64 * 1024);
    Random r;
    switch (shape) {
    case SHAPE_OBJECTS:
        objects(s, bytes, r);
        break;
    case SHAPE_NUMBERS:
        numbers(s, bytes, r);
        break;
    case SHAPE_DEEP:
        deep(s, bytes, r);
        break;
    case SHAPE_STRINGS:
        strings(s, bytes, r);
        break;
    }
    return s;
}

} // namespace jsonshapes
