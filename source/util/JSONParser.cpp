#include "util/JSONParser.h"

#include "lang/Ptr.h"
#include "util/JSON.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <memory>
#include <new>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace util {

block_allocator::~block_allocator()
{
    while (m_head) {
        block* next = m_head->next;
        std::free(m_head->buffer);
        m_head = next;
    }
}

void* block_allocator::custommalloc(unsigned int size)
{
    // Keep every allocation pointer-aligned.
    size = (size + 7u) & ~7u;
    if (m_head && m_head->used + size <= m_head->size) {
        void* p = m_head->buffer + m_head->used;
        m_head->used += size;
        return p;
    }
    const unsigned int header = sizeof(block);
    const unsigned int blockSize = m_blocksize > size + header ? m_blocksize : size + header;
    char* buffer = static_cast<char*>(std::malloc(blockSize));
    if (!buffer)
        throw std::bad_alloc();
    block* b = reinterpret_cast<block*>(buffer);
    b->size = blockSize;
    b->used = header + size;
    b->buffer = buffer;
    b->next = m_head;
    m_head = b;
    return buffer + header;
}

void block_allocator::free2() noexcept
{
    block_allocator empty(0);
    swap(empty);
}

void block_allocator::swap(block_allocator& other) noexcept
{
    std::swap(m_head, other.m_head);
    std::swap(m_blocksize, other.m_blocksize);
}

json_value* json_alloc(block_allocator* allocator)
{
    void* p = allocator->custommalloc(sizeof(json_value));
    std::memset(p, 0, sizeof(json_value));
    return static_cast<json_value*>(p);
}

void json_append(json_value* parent, json_value* child)
{
    child->parent = parent;
    if (parent->last_child)
        parent->last_child->next_sibling = child;
    else
        parent->first_child = child;
    parent->last_child = child;
}

char* atoi(char* first, char* last, long long* out)
{
    char* p = first;
    bool negative = false;
    if (p < last && (*p == '-' || *p == '+')) {
        negative = *p == '-';
        ++p;
    }
    uint64_t value = 0;
    while (p < last && *p >= '0' && *p <= '9') {
        value = value * 10u + static_cast<uint64_t>(*p - '0');
        ++p;
    }
    if (negative)
        value = 0u - value;
    *out = static_cast<long long>(value);
    return p;
}

char* hatoui(char* first, char* last, unsigned int* out)
{
    unsigned int value = 0;
    char* p = first;
    for (; p < last; ++p) {
        const char c = *p;
        unsigned int digit;
        if (c >= '0' && c <= '9')
            digit = static_cast<unsigned>(c - '0');
        else if (c >= 'a' && c <= 'f')
            digit = static_cast<unsigned>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            digit = static_cast<unsigned>(c - 'A' + 10);
        else
            break;
        value = value * 16u + digit;
    }
    *out = value;
    return p;
}

namespace {

const char UNEXPECTED[] = "Unexpected character";
const char NAMELESS[] = "Object member without a name";
const char TOO_DEEP[] = "Too many nested objects/arrays";

// Byte classes of the scanner.
enum : uint8_t
{
    WHITE = 1, // skipped between tokens
    TOKEN_END = 2, // ends a number token
    STRING_STOP = 4, // ends a run of plain string bytes: quote, backslash, controls, NUL
};

struct ByteClasses
{
    uint8_t c[256];
    constexpr ByteClasses() : c()
    {
        for (int i = 0; i < 32; ++i)
            c[i] = STRING_STOP;
        c[0] |= TOKEN_END;
        for (const unsigned char w : {' ', '\t', '\r', '\n'})
            c[w] |= WHITE | TOKEN_END;
        for (const unsigned char e : {',', ']', '}'})
            c[e] |= TOKEN_END;
        c[static_cast<unsigned char>('"')] |= STRING_STOP;
        c[static_cast<unsigned char>('\\')] |= STRING_STOP;
    }
};

constexpr ByteClasses CLASSES;

inline bool is(char c, uint8_t cls)
{
    return (CLASSES.c[static_cast<unsigned char>(c)] & cls) != 0;
}

// strtod without the process locale.
double strtodC(const char* text, char** end)
{
    static locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return strtod_l(text, end, c);
}

bool parseFloat(char* first, char* last, double* out)
{
    auto res = std::from_chars(first, last, *out);
    if (res.ec == std::errc() && res.ptr == last)
        return true;
    // Out of range, hexadecimal and the like: the C library decides.
    char* end = nullptr;
    *out = strtodC(first, &end);
    return end == last;
}

enum IntegerRange
{
    SIGNED_RANGE, // within long long
    UNSIGNED_RANGE, // above it, within unsigned long long
    OUT_OF_RANGE,
};

// Where the integer text in [first, last), an optional sign and digits, lies.
IntegerRange rangeOf(const char* first, const char* last)
{
    if (last - first < 19)
        return SIGNED_RANGE;
    const bool negative = *first == '-';
    if (*first == '-' || *first == '+')
        ++first;
    while (first < last && *first == '0')
        ++first;
    const ptrdiff_t digits = last - first;
    if (digits < 19 || (digits == 19 && std::memcmp(first, negative ? "9223372036854775808" : "9223372036854775807", 19) <= 0))
        return SIGNED_RANGE;
    if (!negative && (digits == 19 || (digits == 20 && std::memcmp(first, "18446744073709551615", 20) <= 0)))
        return UNSIGNED_RANGE;
    return OUT_OF_RANGE;
}

// Byte by byte, so a shorter text stops at its NUL.
template <size_t N>
inline bool startsWith(const char* p, const char (&word)[N])
{
    for (size_t i = 0; i + 1 < N; ++i) {
        if (p[i] != word[i])
            return false;
    }
    return true;
}

inline char* writeUTF8(char* o, unsigned int c)
{
    if (c < 0x80) {
        *o++ = static_cast<char>(c);
    } else if (c < 0x800) {
        *o++ = static_cast<char>(0xC0 | (c >> 6));
        *o++ = static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        *o++ = static_cast<char>(0xE0 | (c >> 12));
        *o++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        *o++ = static_cast<char>(0x80 | (c & 0x3F));
    } else {
        *o++ = static_cast<char>(0xF0 | (c >> 18));
        *o++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        *o++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        *o++ = static_cast<char>(0x80 | (c & 0x3F));
    }
    return o;
}

enum Literal
{
    LITERAL_NULL,
    LITERAL_TRUE,
    LITERAL_FALSE,
};

// The first byte from p on that ends a run of plain string bytes. Reads whole
// words while they lie before limit.
inline char* plainRun(char* p, const char* limit)
{
    // The high bit of each byte that is a quote, a backslash or below 32. Borrows
    // can only mark bytes above a true mark, so on a little-endian machine the
    // lowest mark is the first stop.
    if constexpr (std::endian::native == std::endian::little) {
        constexpr uint64_t ONES = 0x0101010101010101u;
        constexpr uint64_t HIGH = 0x8080808080808080u;
        while (limit - p >= 8) {
            uint64_t w;
            std::memcpy(&w, p, 8);
            const uint64_t q = w ^ (ONES * '"');
            const uint64_t b = w ^ (ONES * '\\');
            const uint64_t stops = (((q - ONES) & ~q) | ((b - ONES) & ~b) | ((w - ONES * 0x20) & ~w)) & HIGH;
            if (stops)
                return p + (std::countr_zero(stops) >> 3);
            p += 8;
        }
    }
    while (!is(*p, STRING_STOP))
        ++p;
    return p;
}

// The scanner, over NUL-terminated text that it decodes in place; bytes before
// limit (at least through the NUL) may be read. It checks the
// nesting and the form of every token and hands what it finds to the sink:
//   open(object, name, nameLength), close(),
//   string(name, nameLength, text, length), literal(name, nameLength, Literal),
//   integer(name, nameLength, long long), unsignedInteger(name, nameLength, unsigned long long)
//   for integers above the range of long long, real(name, nameLength, double).
// name is the pending member name (null when none); texts are NUL-terminated in
// the source. Returns false with the error outputs set on failure.
template <class Sink>
bool scan(char* source, const char* limit, Sink& sink, char** errorPos, const char** errorDesc, int* errorLine)
{
    bool objectAt[JSON_MAX_DEPTH]; // the kind of each open container
    int depth = 0;
    bool rootSeen = false;
    char* name = nullptr;
    size_t nameLength = 0;
    int line = 1; // line feeds only ever pass through the white-space skip
    char* p = source;
    *errorPos = nullptr;
    *errorDesc = nullptr;
    *errorLine = 0;

#define JSON_FAIL(pos, reason)                                                                                         \
    do {                                                                                                               \
        *errorPos = (pos);                                                                                             \
        *errorDesc = (reason);                                                                                         \
        *errorLine = line;                                                                                             \
        return false;                                                                                                  \
    } while (0)

    // A value in an object needs a name waiting for it.
    auto named = [&]() { return !(objectAt[depth - 1] && !name); };

    for (;;) {
        switch (*p) {
        case '\0':
            if (depth)
                JSON_FAIL(p, "Not all objects/arrays have been properly closed");
            return true;

        case '{':
        case '[': {
            if (depth && !named())
                JSON_FAIL(p, NAMELESS);
            if (depth == JSON_MAX_DEPTH)
                JSON_FAIL(p, TOO_DEEP);
            const bool object = *p == '{';
            ++p;
            if (!depth) {
                if (rootSeen)
                    JSON_FAIL(p, "Second root. Only one root allowed");
                rootSeen = true;
            }
            sink.open(object, name, nameLength);
            name = nullptr;
            objectAt[depth++] = object;
            break;
        }

        case '}':
        case ']':
            if (!depth || objectAt[depth - 1] != (*p == '}'))
                JSON_FAIL(p, "Mismatch closing brace/bracket");
            ++p;
            --depth;
            sink.close();
            break;

        case ':':
            if (!depth || !objectAt[depth - 1])
                JSON_FAIL(p, UNEXPECTED);
            ++p;
            break;

        case ',':
            if (!depth)
                JSON_FAIL(p, UNEXPECTED);
            ++p;
            break;

        case '"': {
            if (!depth)
                JSON_FAIL(p, UNEXPECTED);
            ++p;
            char* first = p;
            // Until the first escape nothing moves.
            p = plainRun(p, limit);
            char* o = p;
            char* cut = nullptr; // a decoded NUL ends the text there
            bool closed = false;
            while (!closed) {
                const unsigned char c = static_cast<unsigned char>(*p);
                if (c == '"') {
                    *o = '\0';
                    ++p;
                    closed = true;
                } else if (c == '\\') {
                    switch (p[1]) {
                    case '"':
                    case '\\':
                    case '/':
                        *o++ = p[1];
                        break;
                    case 'b':
                        *o++ = '\b';
                        break;
                    case 'f':
                        *o++ = '\f';
                        break;
                    case 'n':
                        *o++ = '\n';
                        break;
                    case 'r':
                        *o++ = '\r';
                        break;
                    case 't':
                        *o++ = '\t';
                        break;
                    case 'u': {
                        unsigned int cp = 0;
                        // Stops at the terminating NUL at the latest.
                        if (hatoui(p + 2, p + 6, &cp) != p + 6)
                            JSON_FAIL(p, "Bad unicode codepoint");
                        // A high surrogate escape and the low one after it are one code point;
                        // a surrogate without its partner stays as it is.
                        unsigned int low = 0;
                        if (cp >= 0xD800 && cp <= 0xDBFF && p[6] == '\\' && p[7] == 'u' &&
                            hatoui(p + 8, p + 12, &low) == p + 12 && low >= 0xDC00 && low <= 0xDFFF) {
                            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                            p += 6;
                        }
                        if (cp == 0 && !cut)
                            cut = o;
                        o = writeUTF8(o, cp);
                        p += 4;
                        break;
                    }
                    default:
                        JSON_FAIL(first, "Unrecognized escape sequence");
                    }
                    p += 2;
                    char* run = plainRun(p, limit);
                    std::memmove(o, p, static_cast<size_t>(run - p));
                    o += run - p;
                    p = run;
                } else if (c == '\0') {
                    break; // unterminated: the end of the text reports the open container
                } else {
                    JSON_FAIL(first, "Control characters not allowed in strings");
                }
            }
            if (!closed)
                break;
            const size_t length = static_cast<size_t>((cut ? cut : o) - first);
            if (name || !objectAt[depth - 1]) {
                sink.string(name, nameLength, first, length);
                name = nullptr;
            } else {
                name = first;
                nameLength = length;
            }
            break;
        }

        case 'n':
        case 't':
        case 'f': {
            if (!depth)
                JSON_FAIL(p, UNEXPECTED);
            Literal literal;
            int length;
            if (startsWith(p, "null")) {
                literal = LITERAL_NULL;
                length = 4;
            } else if (startsWith(p, "true")) {
                literal = LITERAL_TRUE;
                length = 4;
            } else if (startsWith(p, "false")) {
                literal = LITERAL_FALSE;
                length = 5;
            } else {
                JSON_FAIL(p, "Unknown identifier");
            }
            if (!named())
                JSON_FAIL(p, NAMELESS);
            sink.literal(name, nameLength, literal);
            name = nullptr;
            p += length;
            break;
        }

        case '-':
        case '0':
        case '1':
        case '2':
        case '3':
        case '4':
        case '5':
        case '6':
        case '7':
        case '8':
        case '9': {
            if (!depth)
                JSON_FAIL(p, UNEXPECTED);
            char* first = p;
            // Mostly a plain integer: read it on the way.
            long long value;
            p = atoi(p, const_cast<char*>(limit), &value);
            const IntegerRange range = is(*p, TOKEN_END) ? rangeOf(first, p) : OUT_OF_RANGE;
            if (range != OUT_OF_RANGE) {
                if (!named())
                    JSON_FAIL(first, NAMELESS);
                if (range == SIGNED_RANGE)
                    sink.integer(name, nameLength, value);
                else
                    sink.unsignedInteger(name, nameLength, static_cast<unsigned long long>(value));
                name = nullptr;
                break;
            }
            // Past the 64-bit range an integer reads as the nearest double.
            bool isFloat = is(*p, TOKEN_END);
            for (; !is(*p, TOKEN_END); ++p) {
                if (*p == '.' || *p == 'e' || *p == 'E')
                    isFloat = true;
            }
            if (!isFloat)
                JSON_FAIL(first, "Bad integer number");
            double d;
            if (!parseFloat(first, p, &d))
                JSON_FAIL(first, "Bad float number");
            if (!named())
                JSON_FAIL(first, NAMELESS);
            sink.real(name, nameLength, d);
            name = nullptr;
            break;
        }

        default:
            JSON_FAIL(p, UNEXPECTED);
        }

        while (is(*p, WHITE)) {
            if (*p == '\n')
                ++line;
            ++p;
        }
    }
#undef JSON_FAIL
}

// Builds the scanner's node tree.
class NodeSink
{
public:
    explicit NodeSink(block_allocator* allocator) : m_allocator(allocator), m_root(nullptr), m_top(nullptr) {}

    json_value* root() const { return m_root; }

    void open(bool object, char* name, size_t)
    {
        json_value* v = add(object ? json_value::JSON_OBJECT : json_value::JSON_ARRAY, name);
        if (!m_root)
            m_root = v;
        m_top = v;
    }
    void close() { m_top = m_top->parent; }
    void string(char* name, size_t, char* text, size_t) { add(json_value::JSON_STRING, name)->string_value = text; }
    void literal(char* name, size_t, Literal literal)
    {
        add(literal == LITERAL_NULL ? json_value::JSON_NULL : json_value::JSON_BOOL, name)->int_value =
            literal == LITERAL_TRUE;
    }
    void integer(char* name, size_t, long long value) { add(json_value::JSON_INT, name)->int_value = value; }
    void real(char* name, size_t, double value) { add(json_value::JSON_FLOAT, name)->float_value = value; }
    void unsignedInteger(char* name, size_t, unsigned long long value)
    {
        add(json_value::JSON_UINT, name)->int_value = static_cast<long long>(value);
    }

private:
    json_value* add(int type, char* name)
    {
        json_value* v = json_alloc(m_allocator);
        v->type = type;
        v->name = name;
        if (m_top)
            json_append(m_top, v);
        return v;
    }

    block_allocator* m_allocator;
    json_value* m_root;
    json_value* m_top;
};

} // namespace

json_value* json_parse(char* source, char** errorPos, const char** errorDesc, int* errorLine,
                       block_allocator* allocator)
{
    NodeSink sink(allocator);
    if (!scan(source, source + std::strlen(source) + 1, sink, errorPos, errorDesc, errorLine))
        return nullptr;
    return sink.root();
}

// Builds the document straight into util::JSON values whose containers draw on one
// arena. Members go into their maps as they come; the elements of open arrays wait
// on one stack and move into an array of the right size when it closes.
class JSON::Builder
{
public:
    // The document's containers draw on arena, the stack of waiting elements on scratch.
    Builder(JSONArena* arena, JSONArena* scratch, JSON& root)
        : m_arena(arena), m_root(root), m_stack(JSONAllocator<JSON>(scratch)), m_depth(0)
    {
        m_stack.reserve(256);
    }

    void open(bool object, const char* name, size_t nameLength)
    {
        Frame& f = m_frames[m_depth];
        JSON& v = place(name, nameLength, f);
        if (object)
            v.becomeObject(m_arena);
        else
            v.becomeArray(m_arena);
        f.base = static_cast<uint32_t>(m_stack.size());
        ++m_depth;
    }

    void close()
    {
        const Frame& f = m_frames[--m_depth];
        JSON& v = at(f);
        if (v.m_type != TYPE_ARRAY)
            return;
        const auto first = m_stack.begin() + f.base;
        ArrayType& elements = v.arr();
        elements.reserve(static_cast<size_t>(m_stack.end() - first));
        for (auto it = first; it != m_stack.end(); ++it)
            elements.emplace_back(std::move(*it));
        m_stack.erase(first, m_stack.end());
    }

    void string(const char* name, size_t nameLength, const char* text, size_t length)
    {
        Frame f;
        JSON& v = place(name, nameLength, f);
        v.becomeString(text, length);
    }

    void literal(const char* name, size_t nameLength, Literal literal)
    {
        Frame f;
        JSON& v = place(name, nameLength, f);
        if (literal != LITERAL_NULL) {
            v.m_num = Scalar{0, literal == LITERAL_TRUE};
            v.m_type = TYPE_BOOL;
        }
    }

    void integer(const char* name, size_t nameLength, long long value)
    {
        Frame f;
        JSON& v = place(name, nameLength, f);
        v.m_num = Scalar{static_cast<double>(value), value};
        v.m_type = TYPE_NUMBER;
    }

    // Both slots, as fromUInt64 keeps them.
    void unsignedInteger(const char* name, size_t nameLength, unsigned long long value)
    {
        Frame f;
        JSON& v = place(name, nameLength, f);
        v.m_num = Scalar{static_cast<double>(value), static_cast<int64_t>(value)};
        v.m_type = TYPE_NUMBER;
    }

    void real(const char* name, size_t nameLength, double value)
    {
        Frame f;
        JSON& v = place(name, nameLength, f);
        v.m_num = Scalar{value, toInt64(value)};
        v.m_type = TYPE_NUMBER;
    }

private:
    // Where an open container lives: a member or the root stays put, an element
    // waits on the stack, which may move.
    struct Frame
    {
        JSON* fixed;
        uint32_t slot; // in m_stack, when not fixed
        uint32_t base; // an array's first element in m_stack
    };

    JSON& at(const Frame& f) { return f.fixed ? *f.fixed : m_stack[f.slot]; }

    // A Null for the next value, and where it lives.
    JSON& place(const char* name, size_t nameLength, Frame& where)
    {
        if (!m_depth) {
            where.fixed = &m_root;
            return m_root;
        }
        JSON& top = at(m_frames[m_depth - 1]);
        if (top.m_type == TYPE_OBJECT) {
            ObjectType& members = top.obj();
            const size_t before = members.size();
            // Members mostly come sorted: hint at the end.
            auto it = members.emplace_hint(members.end(), std::piecewise_construct,
                                           std::forward_as_tuple(name, nameLength), std::forward_as_tuple());
            // Of repeated keys the last wins.
            if (members.size() == before)
                it->second = JSON();
            where.fixed = &it->second;
            return it->second;
        }
        where.fixed = nullptr;
        where.slot = static_cast<uint32_t>(m_stack.size());
        return m_stack.emplace_back();
    }

    JSONArena* m_arena;
    JSON& m_root;
    std::vector<JSON, JSONAllocator<JSON>> m_stack;
    Frame m_frames[JSON_MAX_DEPTH];
    int m_depth;
};

void JSON::fromNode(JSON& out, const json_value* v)
{
    switch (v->type) {
    case json_value::JSON_NULL:
        break;
    case json_value::JSON_OBJECT: {
        ObjectType& members = out.becomeObject();
        for (const json_value* c = v->first_child; c; c = c->next_sibling) {
            // Members mostly come sorted: hint at the end. Of repeated keys the last wins.
            const size_t before = members.size();
            auto it = members.try_emplace(members.end(), c->name ? c->name : "");
            if (members.size() == before)
                it->second = JSON();
            fromNode(it->second, c);
        }
        break;
    }
    case json_value::JSON_ARRAY: {
        size_t n = 0;
        for (const json_value* c = v->first_child; c; c = c->next_sibling)
            ++n;
        ArrayType& elements = out.becomeArray();
        elements.resize(n);
        JSON* e = elements.data();
        for (const json_value* c = v->first_child; c; c = c->next_sibling)
            fromNode(*e++, c);
        break;
    }
    case json_value::JSON_STRING:
        out.becomeString(v->string_value, std::strlen(v->string_value));
        break;
    case json_value::JSON_INT:
        out.m_type = TYPE_NUMBER;
        out.m_num = Scalar{static_cast<double>(v->int_value), v->int_value};
        break;
    case json_value::JSON_UINT:
        out.m_type = TYPE_NUMBER;
        out.m_num = Scalar{static_cast<double>(static_cast<unsigned long long>(v->int_value)), v->int_value};
        break;
    case json_value::JSON_FLOAT:
        out.m_type = TYPE_NUMBER;
        out.m_num = Scalar{v->float_value, toInt64(v->float_value)};
        break;
    case json_value::JSON_BOOL:
        out.m_type = TYPE_BOOL;
        out.m_num = Scalar{0, v->int_value != 0};
        break;
    default:
        throw ParseError(lang::Format("Unidentified object type"), 0, std::string(), std::string());
    }
}

JSON& JSON::operator=(const json_value* v)
{
    JSON result;
    fromNode(result, v);
    return *this = std::move(result);
}

JSON& JSON::parse(const std::string& text)
{
    if (text.empty()) {
        *this = JSON();
        return *this;
    }
    JSON result;
    char* errorPos = nullptr;
    const char* errorDesc = nullptr;
    int errorLine = 0;
    std::string excerpt;
    {
        // The copy and the stack of waiting elements live in blocks of their own,
        // which go back to the spares when the parse ends.
        const lang::Ptr<JSONArena> scratch(new JSONArena(text.size() + 1 + (size_t(64) << 10)));
        // Padded, so that strings are scanned by the word up to the end.
        const size_t size = text.size() + 1 + 8;
        char* copy = static_cast<char*>(scratch->allocate(size));
        std::memcpy(copy, text.c_str(), text.size() + 1);
        std::memset(copy + text.size() + 1, 0, 8);
        // Nodes take several times the text; the blocks grow from there.
        const lang::Ptr<JSONArena> arena(new JSONArena(std::min<size_t>(text.size() * 2, size_t(1) << 20)));
        bool ok;
        {
            Builder builder(arena.ptr(), scratch.ptr(), result);
            ok = scan(copy, copy + size, builder, &errorPos, &errorDesc, &errorLine);
        }
        arena->seal();
        if (!ok) {
            size_t n = 0;
            while (n < 80 && errorPos[n] != '\0' && errorPos[n] != '\n')
                ++n;
            excerpt.assign(errorPos, n);
        }
    }
    if (errorDesc)
        throw ParseError(lang::Format("Parsing JSON failed!\nReason: {0}\nLine: {1}\nInput: \"{2}\"", errorDesc,
                                      static_cast<double>(errorLine), excerpt),
                         errorLine, errorDesc, excerpt);
    // A text that starts with a NUL holds nothing, and result stayed Null.
    *this = std::move(result);
    return *this;
}

} // namespace util
