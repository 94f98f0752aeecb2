#include "util/JSONParser.h"

#include "util/JSON.h"

#include <charconv>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <memory>
#include <new>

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

inline bool isTokenEnd(char c)
{
    return c == '\0' || c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ',' || c == ']' || c == '}';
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

} // namespace

json_value* json_parse(char* source, char** errorPos, const char** errorDesc, int* errorLine,
                       block_allocator* allocator)
{
    json_value* root = nullptr;
    json_value* top = nullptr;
    char* name = nullptr;
    int depth = 0;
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
        return nullptr;                                                                                                \
    } while (0)

    // A value in an object needs a name waiting for it.
    auto named = [&]() { return !(top->type == json_value::JSON_OBJECT && !name); };
    auto add = [&](int type) {
        json_value* v = json_alloc(allocator);
        v->type = type;
        v->name = name;
        name = nullptr;
        json_append(top, v);
        return v;
    };

    for (;;) {
        switch (*p) {
        case '\0':
            if (top)
                JSON_FAIL(p, "Not all objects/arrays have been properly closed");
            return root;

        case '{':
        case '[': {
            if (top && !named())
                JSON_FAIL(p, NAMELESS);
            if (depth == JSON_MAX_DEPTH)
                JSON_FAIL(p, TOO_DEEP);
            json_value* v = json_alloc(allocator);
            v->type = *p == '{' ? json_value::JSON_OBJECT : json_value::JSON_ARRAY;
            v->name = name;
            name = nullptr;
            ++p;
            if (top)
                json_append(top, v);
            else if (root)
                JSON_FAIL(p, "Second root. Only one root allowed");
            else
                root = v;
            top = v;
            ++depth;
            break;
        }

        case '}':
        case ']':
            if (!top || top->type != (*p == '}' ? json_value::JSON_OBJECT : json_value::JSON_ARRAY))
                JSON_FAIL(p, "Mismatch closing brace/bracket");
            ++p;
            top = top->parent;
            --depth;
            break;

        case ':':
            if (!top || top->type != json_value::JSON_OBJECT)
                JSON_FAIL(p, UNEXPECTED);
            ++p;
            break;

        case ',':
            if (!top)
                JSON_FAIL(p, UNEXPECTED);
            ++p;
            break;

        case '"': {
            if (!top)
                JSON_FAIL(p, UNEXPECTED);
            ++p;
            char* first = p;
            char* o = p;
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
                        o = writeUTF8(o, cp);
                        p += 4;
                        break;
                    }
                    default:
                        JSON_FAIL(first, "Unrecognized escape sequence");
                    }
                    p += 2;
                } else if (c == '\0') {
                    break; // unterminated: the end of the text reports the open container
                } else if (c < 32) {
                    JSON_FAIL(first, "Control characters not allowed in strings");
                } else {
                    *o++ = static_cast<char>(c);
                    ++p;
                }
            }
            if (!closed)
                break;
            if (name || top->type != json_value::JSON_OBJECT)
                add(json_value::JSON_STRING)->string_value = first;
            else
                name = first;
            break;
        }

        case 'n':
        case 't':
        case 'f': {
            if (!top)
                JSON_FAIL(p, UNEXPECTED);
            int type;
            long long value = 0;
            int length;
            if (std::strncmp(p, "null", 4) == 0) {
                type = json_value::JSON_NULL;
                length = 4;
            } else if (std::strncmp(p, "true", 4) == 0) {
                type = json_value::JSON_BOOL;
                value = 1;
                length = 4;
            } else if (std::strncmp(p, "false", 5) == 0) {
                type = json_value::JSON_BOOL;
                length = 5;
            } else {
                JSON_FAIL(p, "Unknown identifier");
            }
            if (!named())
                JSON_FAIL(p, NAMELESS);
            add(type)->int_value = value;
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
            if (!top)
                JSON_FAIL(p, UNEXPECTED);
            char* first = p;
            bool isFloat = false;
            while (!isTokenEnd(*p)) {
                if (*p == '.' || *p == 'e' || *p == 'E')
                    isFloat = true;
                ++p;
            }
            if (isFloat) {
                double d;
                if (!parseFloat(first, p, &d))
                    JSON_FAIL(first, "Bad float number");
                if (!named())
                    JSON_FAIL(first, NAMELESS);
                add(json_value::JSON_FLOAT)->float_value = d;
            } else {
                long long i;
                if (atoi(first, p, &i) != p)
                    JSON_FAIL(first, "Bad integer number");
                if (!named())
                    JSON_FAIL(first, NAMELESS);
                add(json_value::JSON_INT)->int_value = i;
            }
            break;
        }

        default:
            JSON_FAIL(p, UNEXPECTED);
        }

        while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n') {
            if (*p == '\n')
                ++line;
            ++p;
        }
    }
#undef JSON_FAIL
}

void JSON::fromNode(JSON& out, const json_value* v)
{
    switch (v->type) {
    case json_value::JSON_NULL:
        break;
    case json_value::JSON_OBJECT: {
        ObjectType& members = out.m_data.emplace<ObjectType>();
        out.m_type = TYPE_OBJECT;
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
        ArrayType& elements = out.m_data.emplace<ArrayType>(n);
        out.m_type = TYPE_ARRAY;
        JSON* e = elements.data();
        for (const json_value* c = v->first_child; c; c = c->next_sibling)
            fromNode(*e++, c);
        break;
    }
    case json_value::JSON_STRING:
        out.m_data.emplace<std::string>(v->string_value);
        out.m_type = TYPE_STRING;
        break;
    case json_value::JSON_INT:
        out.m_type = TYPE_NUMBER;
        out.m_data = Scalar{static_cast<double>(v->int_value), v->int_value};
        break;
    case json_value::JSON_FLOAT:
        out.m_type = TYPE_NUMBER;
        out.m_data = Scalar{v->float_value, toInt64(v->float_value)};
        break;
    case json_value::JSON_BOOL:
        out.m_type = TYPE_BOOL;
        out.m_data = Scalar{0, v->int_value != 0};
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
    std::unique_ptr<char[]> copy(new char[text.size() + 1]);
    std::memcpy(copy.get(), text.c_str(), text.size() + 1);
    block_allocator allocator(131072);
    char* errorPos = nullptr;
    const char* errorDesc = nullptr;
    int errorLine = 0;
    const json_value* root = json_parse(copy.get(), &errorPos, &errorDesc, &errorLine, &allocator);
    if (!root) {
        if (!errorPos) {
            // A text that starts with a NUL holds nothing.
            *this = JSON();
            return *this;
        }
        size_t n = 0;
        while (n < 80 && errorPos[n] != '\0' && errorPos[n] != '\n')
            ++n;
        const std::string excerpt(errorPos, n);
        throw ParseError(lang::Format("Parsing JSON failed!\nReason: {0}\nLine: {1}\nInput: \"{2}\"", errorDesc,
                                      static_cast<double>(errorLine), excerpt),
                         errorLine, errorDesc, excerpt);
    }
    JSON result;
    fromNode(result, root);
    *this = std::move(result);
    return *this;
}

} // namespace util
