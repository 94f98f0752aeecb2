#pragma once

// The inputs of the script fuzz targets: a byte string decoded into a program of
// calls into a script API, never into Lua text, so that every mutation still reaches
// the API. A target describes its API as data (Api); the same description decodes
// the bytes, prints a program as the Lua it stands for, and assembles the seeds'
// text form into bytes.
//
// Bytes: a flags byte, then operations until the input ends:
//   op & 7 in 0..3  a call at top level, under pcall: op bit 3 keeps its first result
//                   in H[slot] (a slot byte follows the function byte), op >> 4 its
//                   argument count (0..11 as declared, 12 one less, 13 two less, 14 one
//                   more, 15 none); then the function byte and the arguments
//   op & 7 == 4     B[(op >> 3) & 7] becomes the body of calls that follows: a count
//                   byte (& 7), then per call a header byte (bit 0 under pcall, bit 1
//                   keeps the result, bits 4..7 the argument count as above), the
//                   function byte, the slot byte when kept, the arguments
//   op & 7 == 5     a callback set: its index byte, then F[byte & 7], or nil from 0xe0
//   op & 7 in 6..7  a native event of the target: its index byte and its parameter bytes
// An argument is one byte a, sometimes with more:
//   0x00..0x7f  value a of the list of the parameter's kind (modulo its length)
//   0x80..0xbf  value a - 0x80 of the hostile list (modulo its length)
//   0xc0..0xcf  H[a & 15], a value the program kept
//   0xd0..0xd7  F[a & 7], the function running body a & 7
//   0xd8..0xdb  the callback's parameter (a & 3) + 1, nil outside a callback
//   0xdc..0xef  with the next byte, value ((a - 0xdc) << 8 | next) of all kinds' lists
//   0xf0..0xff  with the next two, the number int16(big-endian) / 16
// Past the input's end every byte reads 0.
#include <cstdint>
#include <string>
#include <vector>

namespace scriptfuzz {

// Values are Lua expressions over the globals of the state: literals, H[k], F[k].
struct Kind
{
    const char* name;
    std::vector<const char*> values;
};

struct Function
{
    // The path from the target's root table ("removeObject", "res.drawSprite"), or a
    // method of the first argument (":addChild").
    const char* lua;
    // Index into Api::kinds per declared argument; a method's self first.
    std::vector<int> kinds;
};

struct Event
{
    const char* name;
    int parameters;
};

struct Api
{
    std::vector<Kind> kinds;
    std::vector<const char*> hostile;
    std::vector<Function> functions;
    // Names the program may set to a body's function (or to nil).
    std::vector<const char*> callbacks;
    std::vector<Event> events;

    int kind(const std::string& name) const;
    // Every kind's values and then the hostile ones, as the 0xdc arguments count them;
    // made by finish(), once the lists are complete.
    const std::vector<const char*>& allValues() const { return all; }
    void finish();

private:
    std::vector<const char*> all;
};

constexpr int SLOTS = 16;
constexpr int BODIES = 8;
constexpr int PARAMETERS = 4;
constexpr size_t MAX_OPS = 200;

struct Arg
{
    enum Type : uint8_t
    {
        VALUE,   // index into the parameter's kind
        HOSTILE, // index into Api::hostile
        ANY,     // index into Api::allValues()
        SLOT,
        PARAM,
        FUNC,
        NUMBER,
    };
    Type type = VALUE;
    int index = 0;
    double number = 0;
};

struct Call
{
    int function = 0;
    std::vector<Arg> args;
    int store = -1;
    bool protect = true;
};

struct Op
{
    enum Type : uint8_t
    {
        CALL,
        DEFINE,
        SET,
        EVENT,
    };
    Type type = CALL;
    Call call;
    // DEFINE: the body; SET: the callback; EVENT: the event.
    int index = 0;
    // DEFINE: its calls.
    std::vector<Call> body;
    // SET: the body, or -1 for nil; EVENT: its parameter bytes.
    int value = -1;
    std::vector<uint8_t> parameters;
};

struct Program
{
    uint8_t flags = 0;
    std::vector<Op> ops;
};

Program decode(const Api& api, const uint8_t* data, size_t size);
std::vector<uint8_t> encode(const Api& api, const Program& program);

// The expression an argument stands for; kind is the declared kind of its place or -1.
std::string argText(const Api& api, const Arg& arg, int kind);
std::string callText(const Api& api, const Call& call);

// The program as Lua, over a prelude that explains the names it uses. eventText
// gives a target's event as a line (a call of a helper the prelude names).
using EventText = std::string (*)(const Api& api, const Op& op);
std::string print(const Api& api, const Program& program, EventText eventText);

// Seeds' text form, one operation a line ('#' starts a comment):
//   flags N
//   call FN ARG...          [H3 = call FN ARG...]
//   body N ... end          with "call" and "pcall" lines between
//   set NAME F3 | nil
//   event NAME BYTE...
// An argument is a value's expression as the kinds or the hostile list spell it, a
// number, H3, p2 or F1. Throws std::runtime_error naming the line on any fault.
Program assemble(const Api& api, const std::string& text);

} // namespace scriptfuzz
