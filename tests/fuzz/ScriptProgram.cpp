/*
 * Turns one program of script calls into each of its three forms: fuzzer bytes, Lua text and the
 * line-based seed text. The Program struct is the hub: decode and assemble build it, encode and
 * print consume it, and all four look names, kinds and list lengths up in the same Api. Indexes in
 * a Program are positions in that Api's lists, so reordering a list changes what existing bytes
 * mean. Api::finish() has to run before the rest, because it builds the joint value list and
 * rejects empty lists that decoding would divide by. The read and write helpers mirror each other
 * field by field and must change together.
 */
#include "ScriptProgram.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <stdexcept>

namespace scriptfuzz {

// Linear search by text; the first kind of that name wins. An unknown name throws, so a misspelt
// kind in an API description cannot become -1, which elsewhere means "no declared kind".
int Api::kind(const std::string& name) const
{
    for (size_t i = 0; i < kinds.size(); ++i)
        if (name == kinds[i].name)
            return static_cast<int>(i);
    throw std::runtime_error("no kind " + name);
}

void Api::finish()
{
    // Starting from empty lets finish() run again after the lists change without doubling the
    // entries.
    all.clear();
    for (const Kind& k : kinds) {
        // readArg takes a byte modulo the length of this list, so an empty kind would be a
        // division by zero.
        if (k.values.empty())
            throw std::runtime_error(std::string("kind ") + k.name + " has no values");
        all.insert(all.end(), k.values.begin(), k.values.end());
    }
    // The hostile values go last, so an ANY index below their start belongs to some kind's list.
    all.insert(all.end(), hostile.begin(), hostile.end());
    // The encoding's ranges: 64 hostile values, 20 * 256 of all.
    if (hostile.empty() || hostile.size() > 64 || all.size() > 20 * 256 || functions.empty() ||
        functions.size() > 256 || callbacks.empty() || events.empty())
        throw std::runtime_error("the API does not fit the encoding");
}

namespace {

// Cursor over the input that never fails: reads past the end give 0 and leave the position alone.
// An operation cut off by the end is therefore completed with zeros, and decode needs no error
// path. The bytes are not copied and must outlive the reader.
class Reader
{
public:
    Reader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    bool done() const { return m_at >= m_size; }
    uint8_t byte() { return m_at < m_size ? m_data[m_at++] : 0; }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_at = 0;
};

// Turns the four-bit count code into a number of arguments. With 3 declared, code 12 gives 2, 13
// gives 1, 14 gives 4 and 15 gives 0; codes 0 to 11 all give 3, which makes the declared count the
// likeliest. The subtractions stop at 0.
int argumentCount(int declared, int code)
{
    switch (code) {
    case 12: return declared > 0 ? declared - 1 : 0;
    case 13: return declared > 1 ? declared - 2 : 0;
    case 14: return declared + 1;
    case 15: return 0;
    default: return declared;
    }
}

// The code that gives count arguments for a function declaring declared; -1 when none does.
int countCode(int declared, int count)
{
    // The exact match comes first, so a function declaring nothing and given nothing gets 0.
    // Several codes can yield the same count, and this picks one: 1 declared and 0 given becomes
    // 15, though 12 decodes alike.
    if (count == declared)
        return 0;
    if (count == 0)
        return 15;
    if (count == declared - 1)
        return 12;
    if (count == declared - 2)
        return 13;
    if (count == declared + 1)
        return 14;
    return -1;
}

// An argument beyond the declared ones, as count code 14 produces, has no kind and gets -1.
int kindAt(const Function& f, size_t i)
{
    return i < f.kinds.size() ? f.kinds[i] : -1;
}

// Number of values to choose from; without a kind that is the joint list. Neither can be 0 once
// finish() has passed.
size_t valueCount(const Api& api, int kind)
{
    return kind >= 0 ? api.kinds[static_cast<size_t>(kind)].values.size() : api.allValues().size();
}

// The first byte selects the form by range, and its remaining bits are the index. Each index is
// reduced to its list's length, so every byte sequence gives a valid argument. With 10 hostile
// values, 0x8d is 13 % 10, the hostile value 3.
Arg readArg(const Api& api, Reader& in, int kind)
{
    const uint8_t a = in.byte();
    Arg arg;
    if (a < 0x80) {
        // Without a kind the index counts in the joint list, so the type has to say ANY. Encoding
        // then writes the two-byte form, which decodes to the same argument.
        arg.type = kind >= 0 ? Arg::VALUE : Arg::ANY;
        arg.index = static_cast<int>(a % valueCount(api, kind));
    } else if (a < 0xc0) {
        arg.type = Arg::HOSTILE;
        arg.index = static_cast<int>((a - 0x80u) % api.hostile.size());
    } else if (a < 0xd0) {
        arg.type = Arg::SLOT;
        arg.index = a & 15;
    } else if (a < 0xd8) {
        arg.type = Arg::FUNC;
        arg.index = a & 7;
    } else if (a < 0xdc) {
        arg.type = Arg::PARAM;
        arg.index = a & 3;
    } else if (a < 0xf0) {
        arg.type = Arg::ANY;
        // Twenty first bytes give the high part: 0xdd followed by 0x04 is 1 << 8 | 4, value 260
        // before the modulo.
        const int raw = (a - 0xdc) << 8 | in.byte();
        arg.index = static_cast<int>(static_cast<size_t>(raw) % api.allValues().size());
    } else {
        arg.type = Arg::NUMBER;
        // Two statements fix the order of the reads; within one expression the compiler could take
        // the low byte first.
        const uint8_t hi = in.byte();
        const uint8_t lo = in.byte();
        // The cast to int16_t brings the sign back: bytes 0xff 0xf8 are -8, hence -0.5, and 0x00
        // 0x18 are 24, hence 1.5.
        arg.number = static_cast<int16_t>(static_cast<uint16_t>(hi << 8 | lo)) / 16.0;
    }
    return arg;
}

// Reads the part that top-level and body calls share; the caller has already taken the count code
// and the store bit from its header byte. The function must come first, since its declaration
// decides how many arguments follow and which list each one indexes.
Call readCall(const Api& api, Reader& in, bool store, int countCodeValue)
{
    Call call;
    call.function = static_cast<int>(in.byte() % api.functions.size());
    if (store)
        call.store = in.byte() % SLOTS;
    const Function& f = api.functions[static_cast<size_t>(call.function)];
    const int count = argumentCount(static_cast<int>(f.kinds.size()), countCodeValue);
    for (int i = 0; i < count; ++i)
        call.args.push_back(readArg(api, in, kindAt(f, static_cast<size_t>(i))));
    return call;
}

// Inverse of readArg: each base added here is the start of the range tested there. The index is
// written unchecked, so it has to fit its range already.
void writeArg(std::vector<uint8_t>& out, const Arg& arg)
{
    switch (arg.type) {
    case Arg::VALUE: out.push_back(static_cast<uint8_t>(arg.index)); break;
    case Arg::HOSTILE: out.push_back(static_cast<uint8_t>(0x80 + arg.index)); break;
    case Arg::SLOT: out.push_back(static_cast<uint8_t>(0xc0 + arg.index)); break;
    case Arg::FUNC: out.push_back(static_cast<uint8_t>(0xd0 + arg.index)); break;
    case Arg::PARAM: out.push_back(static_cast<uint8_t>(0xd8 + arg.index)); break;
    case Arg::ANY:
        // finish() caps the joint list at 20 * 256 entries, which keeps this byte at 0xef or below
        // and out of the number range.
        out.push_back(static_cast<uint8_t>(0xdc + (arg.index >> 8)));
        out.push_back(static_cast<uint8_t>(arg.index & 0xff));
        break;
    case Arg::NUMBER: {
        // Numbers are multiples of 1/16, so the product is exact: -0.5 becomes -8, written as 0xff
        // 0xf8.
        const auto n = static_cast<uint16_t>(static_cast<int16_t>(arg.number * 16));
        out.push_back(0xf0);
        out.push_back(static_cast<uint8_t>(n >> 8));
        out.push_back(static_cast<uint8_t>(n & 0xff));
        break;
    }
    }
}

// Writes function, slot and arguments in the order readCall takes them. The header byte telling
// whether a slot follows is the caller's, and must be pushed before this.
void writeCall(std::vector<uint8_t>& out, const Call& call)
{
    out.push_back(static_cast<uint8_t>(call.function));
    if (call.store >= 0)
        out.push_back(static_cast<uint8_t>(call.store));
    for (const Arg& a : call.args)
        writeArg(out, a);
}

// The count code, already shifted to the high four bits; the caller fills the low ones. Throws
// when the argument count has no code, such as 5 arguments for 3 declared, since the bytes would
// decode to a different call.
uint8_t callCode(const Api& api, const Call& call)
{
    const int declared = static_cast<int>(api.functions[static_cast<size_t>(call.function)].kinds.size());
    const int code = countCode(declared, static_cast<int>(call.args.size()));
    if (code < 0)
        throw std::runtime_error(std::string("no argument count code for ") +
                                 api.functions[static_cast<size_t>(call.function)].lua + " with " +
                                 std::to_string(call.args.size()) + " arguments");
    return static_cast<uint8_t>(code << 4);
}

// Lua has no literals for NaN and the infinities, so they are spelled as divisions. Other numbers
// get the shortest text that reads back as the same double, which fits the buffer easily.
std::string numberText(double n)
{
    if (std::isnan(n))
        return "0/0";
    if (std::isinf(n))
        return n > 0 ? "1/0" : "-1/0";
    char buf[40];
    const auto end = std::to_chars(buf, buf + sizeof buf, n).ptr;
    return std::string(buf, end);
}

} // namespace

// Accepts any input: indexes are reduced by modulo or mask, and missing bytes read as 0. Empty
// input gives flags 0 and no operations. Bytes left after MAX_OPS operations are ignored.
Program decode(const Api& api, const uint8_t* data, size_t size)
{
    Reader in(data, size);
    Program program;
    program.flags = in.byte();
    while (!in.done() && program.ops.size() < MAX_OPS) {
        const uint8_t op = in.byte();
        Op o;
        switch (op & 7) {
        case 0:
        case 1:
        case 2:
        case 3:
            o.type = Op::CALL;
            // Bit 3 becomes the store flag and the high four bits the count code. 0x08 keeps the
            // result of a call with its declared arguments, 0xf0 is a call with none.
            o.call = readCall(api, in, op & 8, op >> 4);
            break;
        case 4: {
            o.type = Op::DEFINE;
            o.index = (op >> 3) & 7;
            // The mask limits a body to 7 calls, the limit assemble enforces too.
            const int count = in.byte() & 7;
            for (int i = 0; i < count; ++i) {
                const uint8_t h = in.byte();
                Call c = readCall(api, in, h & 2, h >> 4);
                c.protect = h & 1;
                o.body.push_back(std::move(c));
            }
            break;
        }
        case 5: {
            o.type = Op::SET;
            o.index = static_cast<int>(in.byte() % api.callbacks.size());
            const uint8_t v = in.byte();
            // Bytes from 0xe0 up mean nil, so one value in eight clears the callback.
            o.value = v < 0xe0 ? v & 7 : -1;
            break;
        }
        default: {
            o.type = Op::EVENT;
            o.index = static_cast<int>(in.byte() % api.events.size());
            // The number of parameter bytes comes from the Api, so the input carries no length for
            // them.
            for (int i = 0; i < api.events[static_cast<size_t>(o.index)].parameters; ++i)
                o.parameters.push_back(in.byte());
            break;
        }
        }
        program.ops.push_back(std::move(o));
    }
    return program;
}

// Writes one fixed choice where several bytes mean the same, so encoding a decoded input may
// change its bytes but keeps its program.
std::vector<uint8_t> encode(const Api& api, const Program& program)
{
    std::vector<uint8_t> out{program.flags};
    for (const Op& o : program.ops) {
        switch (o.type) {
        case Op::CALL:
            // A top-level call always runs under pcall, so its protect field has no bit here.
            out.push_back(static_cast<uint8_t>(callCode(api, o.call) | (o.call.store >= 0 ? 8 : 0)));
            writeCall(out, o.call);
            break;
        case Op::DEFINE:
            out.push_back(static_cast<uint8_t>(4 | o.index << 3));
            out.push_back(static_cast<uint8_t>(o.body.size()));
            for (const Call& c : o.body) {
                out.push_back(static_cast<uint8_t>(callCode(api, c) | (c.store >= 0 ? 2 : 0) | (c.protect ? 1 : 0)));
                writeCall(out, c);
            }
            break;
        case Op::SET:
            out.push_back(5);
            out.push_back(static_cast<uint8_t>(o.index));
            // 0xff lies in the range that decode reads as nil.
            out.push_back(o.value < 0 ? 0xff : static_cast<uint8_t>(o.value));
            break;
        case Op::EVENT:
            out.push_back(6);
            out.push_back(static_cast<uint8_t>(o.index));
            out.insert(out.end(), o.parameters.begin(), o.parameters.end());
            break;
        }
    }
    return out;
}

std::string argText(const Api& api, const Arg& arg, int kind)
{
    switch (arg.type) {
    case Arg::VALUE:
        // VALUE without a kind is looked up in the joint list, matching valueCount.
        if (kind < 0)
            return api.allValues()[static_cast<size_t>(arg.index)];
        return api.kinds[static_cast<size_t>(kind)].values[static_cast<size_t>(arg.index)];
    case Arg::HOSTILE: return api.hostile[static_cast<size_t>(arg.index)];
    case Arg::ANY: return api.allValues()[static_cast<size_t>(arg.index)];
    case Arg::SLOT: return "H[" + std::to_string(arg.index) + "]";
    case Arg::PARAM: return "p" + std::to_string(arg.index + 1);
    case Arg::FUNC: return "F[" + std::to_string(arg.index) + "]";
    case Arg::NUMBER: return numberText(arg.number);
    }
    return "nil";
}

// Builds one Lua statement, without protection. The paths "[]" and "[]=" stand for indexing and
// assignment, a leading ':' for a method call, and anything else for a plain call.
std::string callText(const Api& api, const Call& call)
{
    const Function& f = api.functions[static_cast<size_t>(call.function)];
    std::string text = call.store >= 0 ? "H[" + std::to_string(call.store) + "] = " : "";
    // Yields nil for an argument the call lacks, so an index or method call given none is still
    // valid Lua, such as (nil):addChild().
    const auto arg = [&](size_t i) { return i < call.args.size() ? argText(api, call.args[i], kindAt(f, i)) : "nil"; };
    // A literal is indexed in parentheses.
    const auto object = [&]() {
        const std::string o = arg(0);
        // Names and H[3] start with a letter and stay bare; strings, tables and numbers do not.
        // nil, true and false look like names but cannot be indexed without parentheses.
        return std::isalpha(static_cast<unsigned char>(o[0])) && o != "nil" && o != "true" && o != "false"
                   ? o
                   : "(" + o + ")";
    };
    const std::string path = f.lua;
    // An index expression is no statement in Lua, so a read whose result is not kept is assigned
    // to a local.
    if (path == "[]")
        return (call.store >= 0 ? text : "local _ = ") + object() + "[" + arg(1) + "]";
    // An assignment has no result, so the H[...] prefix is dropped.
    if (path == "[]=")
        return object() + "[" + arg(1) + "] = " + arg(2);
    // A method's first argument is its object, already printed before the colon, so the list
    // starts at the second.
    size_t first = 0;
    if (f.lua[0] == ':') {
        text += object();
        text += f.lua;
        first = 1;
    } else {
        text += f.lua;
    }
    text += "(";
    for (size_t i = first; i < call.args.size(); ++i) {
        if (i > first)
            text += ", ";
        text += argText(api, call.args[i], kindAt(f, i));
    }
    return text + ")";
}

// Each top-level call gets a pcall of its own, so an error ends that call and the next operation
// still runs. Inside a body only calls marked protect get one; an error in another leaves the
// body.
std::string print(const Api& api, const Program& program, EventText eventText)
{
    std::ostringstream out;
    char flags[8];
    std::snprintf(flags, sizeof flags, "0x%02x", program.flags);
    out << "-- flags " << flags << "\n";
    for (const Op& o : program.ops) {
        switch (o.type) {
        case Op::CALL: out << "pcall(function() " << callText(api, o.call) << " end)\n"; break;
        case Op::DEFINE:
            out << "B[" << o.index << "] = function(p1, p2, p3, p4)\n";
            for (const Call& c : o.body) {
                if (c.protect) {
                    out << "  pcall(function() " << callText(api, c) << " end)\n";
                } else {
                    // A statement that opens a parenthesis would continue the call before it.
                    const std::string text = callText(api, c);
                    out << "  " << (text[0] == '(' ? "do " + text + " end" : text) << "\n";
                }
            }
            out << "end\n";
            break;
        case Op::SET:
            out << api.callbacks[static_cast<size_t>(o.index)] << " = "
                << (o.value < 0 ? std::string("nil") : "F[" + std::to_string(o.value) + "]") << "\n";
            break;
        case Op::EVENT: out << eventText(api, o) << "\n"; break;
        }
    }
    return out.str();
}

namespace {

// Splits a line at blanks outside quotes, brackets and parentheses.
std::vector<std::string> tokens(const std::string& line)
{
    std::vector<std::string> out;
    std::string current;
    int depth = 0;
    char quote = 0;
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quote) {
            // Inside quotes, brackets and blanks are plain text. A backslash takes the next
            // character with it, so an escaped quote does not end the string.
            current += c;
            if (c == '\\' && i + 1 < line.size())
                current += line[++i];
            else if (c == quote)
                quote = 0;
            continue;
        }
        if (c == '\'' || c == '"') {
            quote = c;
            current += c;
        } else if (c == '{' || c == '(' || c == '[') {
            ++depth;
            current += c;
        } else if (c == '}' || c == ')' || c == ']') {
            --depth;
            // Blanks split only at depth 0: call f {1, 2} 'a b' gives four tokens.
            current += c;
        } else if ((c == ' ' || c == '\t') && depth == 0) {
            if (!current.empty())
                out.push_back(std::move(current));
            // A moved-from string has an unspecified value, so it is cleared before reuse.
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.empty())
        out.push_back(std::move(current));
    return out;
}

// Compares text rather than pointers, and returns the first match or -1.
int indexIn(const std::vector<const char*>& list, const std::string& text)
{
    for (size_t i = 0; i < list.size(); ++i)
        if (text == list[i])
            return static_cast<int>(i);
    return -1;
}

// Reads the number between prefix and suffix, or gives -1. With "H[", "]" and limit 16, H[3] is 3,
// while H[], H[3x] and H[16] are refused.
int numberedName(const std::string& token, const std::string& prefix, const std::string& suffix, int limit)
{
    if (token.size() <= prefix.size() + suffix.size() || token.compare(0, prefix.size(), prefix) != 0 ||
        token.compare(token.size() - suffix.size(), suffix.size(), suffix) != 0)
        return -1;
    int n = -1;
    const char* begin = token.data() + prefix.size();
    const char* end = token.data() + token.size() - suffix.size();
    const auto [ptr, ec] = std::from_chars(begin, end, n);
    if (ec != std::errc() || ptr != end || n < 0 || n >= limit)
        return -1;
    return n;
}

// The token as one of the values of its parameter's kind.
bool kindValue(const Api& api, const std::string& token, int kind, Arg& arg)
{
    // On failure arg stays untouched, so the caller can go on to try the other forms.
    if (kind < 0)
        return false;
    const int at = indexIn(api.kinds[static_cast<size_t>(kind)].values, token);
    if (at < 0)
        return false;
    arg.type = Arg::VALUE;
    arg.index = at;
    return true;
}

// Tries the forms in a fixed order, and the first that fits decides the encoding. Names of slots,
// parameters and functions come before the general lists, and one-byte forms before the two-byte
// ANY and the three-byte NUMBER.
Arg parseArg(const Api& api, const std::string& token, int kind)
{
    Arg arg;
    if (int n = numberedName(token, "H[", "]", SLOTS); n >= 0) {
        // A slot is also a value of the handle kinds: the kind's own entry is shorter.
        if (kindValue(api, token, kind, arg))
            return arg;
        arg.type = Arg::SLOT;
        arg.index = n;
        return arg;
    }
    // The limit is one higher because parameters count from 1: p1 to p4 become indexes 0 to 3, and
    // p0 falls through.
    if (int n = numberedName(token, "p", "", PARAMETERS + 1); n >= 1) {
        arg.type = Arg::PARAM;
        arg.index = n - 1;
        return arg;
    }
    if (int n = numberedName(token, "F[", "]", BODIES); n >= 0) {
        arg.type = Arg::FUNC;
        arg.index = n;
        return arg;
    }
    if (kindValue(api, token, kind, arg))
        return arg;
    if (const int at = indexIn(api.hostile, token); at >= 0) {
        arg.type = Arg::HOSTILE;
        arg.index = at;
        return arg;
    }
    if (const int at = indexIn(api.allValues(), token); at >= 0) {
        arg.type = Arg::ANY;
        arg.index = at;
        return arg;
    }
    double n = 0;
    const auto [ptr, ec] = std::from_chars(token.data(), token.data() + token.size(), n);
    // Only numbers the encoding holds exactly pass: 1.5 * 16 is 24, but 0.1 * 16 is 1.6 and is
    // refused. The range is -2048 to 2047.9375, which also shuts out infinities; NaN fails the
    // comparisons.
    if (ec == std::errc() && ptr == token.data() + token.size() && n * 16 == std::floor(n * 16) &&
        n * 16 >= -32768 && n * 16 <= 32767) {
        arg.type = Arg::NUMBER;
        arg.number = n;
        return arg;
    }
    throw std::runtime_error("no value " + token);
}

// The function of that name declaring count arguments, else the first of that name.
int functionIndex(const Api& api, const std::string& name, size_t count)
{
    int first = -1;
    for (size_t i = 0; i < api.functions.size(); ++i) {
        if (name != api.functions[i].lua)
            continue;
        if (api.functions[i].kinds.size() == count)
            return static_cast<int>(i);
        if (first < 0)
            first = static_cast<int>(i);
    }
    if (first < 0)
        throw std::runtime_error("no function " + name);
    return first;
}

// "[H3 =] call|pcall FN ARG..."
Call parseCall(const Api& api, std::vector<std::string> t)
{
    Call call;
    if (t.size() >= 2 && t[1] == "=") {
        call.store = numberedName(t[0], "H[", "]", SLOTS);
        if (call.store < 0)
            throw std::runtime_error("no slot " + t[0]);
        t.erase(t.begin(), t.begin() + 2);
    }
    if (t.size() < 2 || (t[0] != "call" && t[0] != "pcall"))
        throw std::runtime_error("not a call");
    call.protect = t[0] == "pcall";
    call.function = functionIndex(api, t[1], t.size() - 2);
    const Function& f = api.functions[static_cast<size_t>(call.function)];
    // Token 2 is argument 0, which for a method is the object itself.
    for (size_t i = 2; i < t.size(); ++i)
        call.args.push_back(parseArg(api, t[i], kindAt(f, i - 2)));
    return call;
}

} // namespace

Program assemble(const Api& api, const std::string& text)
{
    Program program;
    std::istringstream in(text);
    std::string line;
    int number = 0;
    // The body being filled, or null at top level. It points into program.ops, so nothing may be
    // appended there while it is set; the branch below ensures that by always continuing.
    Op* body = nullptr;
    while (std::getline(in, line)) {
        ++number;
        const size_t hash = line.find('#');
        // A '#' starts a comment only when no quote comes before it; after one it could belong to
        // a string, so the line is kept whole.
        if (hash != std::string::npos && line.find_first_of("'\"") > hash)
            line.erase(hash);
        const std::vector<std::string> t = tokens(line);
        if (t.empty())
            continue;
        try {
            if (body) {
                if (t[0] == "end") {
                    body = nullptr;
                } else {
                    if (body->body.size() >= 7)
                        throw std::runtime_error("a body holds at most 7 calls");
                    body->body.push_back(parseCall(api, t));
                }
                continue;
            }
            // decode stops at the same limit, so a longer seed would silently lose its tail.
            if (program.ops.size() >= MAX_OPS)
                throw std::runtime_error("too many operations");
            Op o;
            if (t[0] == "flags" && t.size() == 2) {
                // Base 0 accepts decimal and 0x forms. The cast keeps the low byte only.
                program.flags = static_cast<uint8_t>(std::stoi(t[1], nullptr, 0));
                continue;
            } else if (t[0] == "body" && t.size() == 2) {
                o.type = Op::DEFINE;
                o.index = std::stoi(t[1]);
                if (o.index < 0 || o.index >= BODIES)
                    throw std::runtime_error("no body " + t[1]);
            } else if (t[0] == "set" && t.size() == 3) {
                o.type = Op::SET;
                o.index = indexIn(api.callbacks, t[1]);
                if (o.index < 0)
                    throw std::runtime_error("no callback " + t[1]);
                o.value = t[2] == "nil" ? -1 : numberedName(t[2], "F[", "]", BODIES);
                if (t[2] != "nil" && o.value < 0)
                    throw std::runtime_error("no function " + t[2]);
            } else if (t[0] == "event" && t.size() >= 2) {
                o.type = Op::EVENT;
                o.index = -1;
                for (size_t i = 0; i < api.events.size(); ++i)
                    if (t[1] == api.events[i].name)
                        o.index = static_cast<int>(i);
                if (o.index < 0)
                    throw std::runtime_error("no event " + t[1]);
                const int count = api.events[static_cast<size_t>(o.index)].parameters;
                if (static_cast<int>(t.size()) - 2 != count)
                    throw std::runtime_error("event " + t[1] + " takes " + std::to_string(count) + " bytes");
                for (size_t i = 2; i < t.size(); ++i)
                    o.parameters.push_back(static_cast<uint8_t>(std::stoi(t[i], nullptr, 0)));
            } else {
                // Any line not matched above is tried as a call, so a "set" with a missing word is
                // reported as "not a call".
                o.type = Op::CALL;
                o.call = parseCall(api, t);
            }
            program.ops.push_back(std::move(o));
            // The pointer is taken after the push, because o itself has been moved from.
            if (program.ops.back().type == Op::DEFINE)
                body = &program.ops.back();
        } catch (const std::exception& e) {
            // Adds the line number to every failure, including the exceptions std::stoi throws for
            // text that is no number.
            throw std::runtime_error("line " + std::to_string(number) + ": " + e.what());
        }
    }
    if (body)
        throw std::runtime_error("a body without end");
    return program;
}

} // namespace scriptfuzz
