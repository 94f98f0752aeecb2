/*
 * Exposes string conversion, scanning, event processing and the property handler map to Lua as
 * free commands. Most entries bind an engine function directly; a few go through local wrappers
 * that change how a result is returned or refuse a call at the wrong time. Overloaded engine
 * functions are narrowed to one signature by pick and then grouped by bind::overload. textCommands
 * collects everything for the module source.
 */
#include "distribution/Lang/Lang.h"
#include "game/SceneScope.h"
#include "lang/Exception.h"
#include "lang/Format.h"

#include <algorithm>
#include <cstring>
#include <tuple>

// The text, event and property commands.

namespace distribution::lang_module {

namespace {

namespace ls = lang::string;
using lang::u16string;
using lang::u32string;

// Being one function with an exact signature, this can be bound without choosing among the
// overloads of ls::to_string; the argument's type selects the long double one in the call.
std::string toStringLongDouble(long double& value)
{
    return ls::to_string(value);
}

// The word goes into a buffer of our own, never into the storage of a Lua string;
// the script gets the count and the word. The word cannot be longer than the text.
std::tuple<int, std::string> scanString(const char* text, const char*, int size, const char** end)
{
    // A size below 1 leaves no room even for a terminator, so the count is 0, the word is empty
    // and end is not written. The check also keeps a negative size from becoming huge in the cast
    // below.
    if (size < 1)
        return {0, std::string()};
    // The longest possible word is the whole text plus its terminator. For the text "ab cd" and
    // size 100, bounded is min(100, 6) = 6; with size 3 it stays 3. A very large size from a
    // script therefore does not cause a large allocation.
    const size_t bounded = std::min(static_cast<size_t>(size), std::strlen(text) + 1);
    // Filling with zeros means that strlen below finds an empty word if the scan writes nothing.
    std::string buffer(bounded, '\0');
    const int count = ls::scanString(text, buffer.data(), static_cast<int>(bounded), end);
    // Cuts off the unused zeros, which would otherwise reach the script as part of the string: the
    // word "ab" in a buffer of 6 shrinks to length 2.
    buffer.resize(std::strlen(buffer.c_str()));
    return {count, buffer};
}

// Scene code keeps plain pointers into the tree while the scripts it calls run; the
// tree changes those scripts ask for wait for the frame's pass, never run under them.
void process(float dt)
{
    // The test comes before the engine call, so a refused call throws without having processed any
    // event.
    if (host::sceneRunning())
        throw lang::Exception(lang::Format("lang::event::process: the scene is running; tree changes asked for "
                                           "here take effect at the frame's pass, so leave them queued"));
    lang::event::process(dt);
}

// Turns the engine's reference into a pointer, so a script works on the engine's own map and its
// changes are seen there.
std::map<std::string, lang::PropertyHandlers>* propertyHandlers()
{
    return &lang::getPropertyHandlers();
}

constexpr bind::Row toStringBox{.native = "lang::string::to_string", .luaName = "to_string", .types = {"long double"}};
constexpr bind::Row toStringLong{.native = "lang::string::to_string", .luaName = "to_string", .types = {"long"}};
// The nine prototypes name the native overloads, while textCommands supplies two candidates, for
// long double and for long; the list is not a count of wrappers.
constexpr bind::OverloadRow toString{.luaName = "to_string",
                                     .prototypes
                                     = {"lang::string::to_string(int)", "lang::string::to_string(long)",
                                        "lang::string::to_string(long long)", "lang::string::to_string(unsigned int)",
                                        "lang::string::to_string(unsigned long)",
                                        "lang::string::to_string(unsigned long long)", "lang::string::to_string(float)",
                                        "lang::string::to_string(double)", "lang::string::to_string(long double)"}};

// The row shares its name with the engine function, so the table must write ls::tolower for the
// function and plain tolower for the row. The same holds for toupper, trim and split.
constexpr bind::Row tolower{.native = "lang::string::tolower", .luaName = "tolower", .types = {"std::string const &"}};
constexpr bind::Row toupper{.native = "lang::string::toupper", .luaName = "toupper", .types = {"std::string const &"}};
constexpr bind::Row trim{.native = "lang::string::trim", .luaName = "trim", .types = {"std::string const &"}};
constexpr bind::Row split{
    .native = "lang::string::split", .luaName = "split", .types = {"std::string const &", "std::string const &"}};

// One row per declared argument type of the four conversions.
#define CX_TEXT_ROW(name, fn, type)                                                                                    \
    constexpr bind::Row name                                                                                           \
    {                                                                                                                  \
        .native = "lang::string::" fn, .luaName = fn, .types = { type }                                                \
    }
// The constant names give the target first and the source second: utf8From16 describes the
// conversion from a u16string to UTF-8. Each use must match the signature given to pick in
// textCommands.
CX_TEXT_ROW(utf8From16, "toUTF8string", "lang::u16string const &");
CX_TEXT_ROW(utf8From32, "toUTF8string", "lang::u32string const &");
CX_TEXT_ROW(utf8FromWide, "toUTF8string", "std::wstring const &");
CX_TEXT_ROW(utf16FromText, "toUTF16string", "std::string const &");
CX_TEXT_ROW(utf16From32, "toUTF16string", "lang::u32string const &");
CX_TEXT_ROW(utf16FromWide, "toUTF16string", "std::wstring const &");
CX_TEXT_ROW(utf32FromText, "toUTF32string", "std::string const &");
CX_TEXT_ROW(utf32From16, "toUTF32string", "lang::u16string const &");
CX_TEXT_ROW(utf32FromWide, "toUTF32string", "std::wstring const &");
CX_TEXT_ROW(wideFromText, "towstring", "std::string const &");
CX_TEXT_ROW(wideFrom16, "towstring", "lang::u16string const &");
CX_TEXT_ROW(wideFrom32, "towstring", "lang::u32string const &");
#undef CX_TEXT_ROW

// In this and the next three overload rows, the prototypes stand in the same order as the
// candidates in textCommands. Each conversion accepts the three string types other than its own
// result type.
constexpr bind::OverloadRow toUTF8{.luaName = "toUTF8string",
                                   .prototypes = {"lang::string::toUTF8string(lang::u16string const &)",
                                                  "lang::string::toUTF8string(lang::u32string const &)",
                                                  "lang::string::toUTF8string(std::wstring const &)"}};
constexpr bind::OverloadRow toUTF16{.luaName = "toUTF16string",
                                    .prototypes = {"lang::string::toUTF16string(std::string const &)",
                                                   "lang::string::toUTF16string(lang::u32string const &)",
                                                   "lang::string::toUTF16string(std::wstring const &)"}};
constexpr bind::OverloadRow toUTF32{.luaName = "toUTF32string",
                                    .prototypes = {"lang::string::toUTF32string(std::string const &)",
                                                   "lang::string::toUTF32string(lang::u16string const &)",
                                                   "lang::string::toUTF32string(std::wstring const &)"}};
constexpr bind::OverloadRow toWide{.luaName = "towstring",
                                   .prototypes = {"lang::string::towstring(std::string const &)",
                                                  "lang::string::towstring(lang::u16string const &)",
                                                  "lang::string::towstring(lang::u32string const &)"}};

// Nullable 0b110 has bits 1 and 2 set, so the second and third arguments may be null, while the
// text must be given.
constexpr bind::Row scanDouble{.native = "lang::string::scanDouble",
                               .luaName = "scanDouble",
                               .types = {"char const *", "char const **", "int *"},
                               .nullable = 0b110};
// Nullable 0b1010 has bits 1 and 3 set: the buffer and end may be null, the text and the size may
// not. The types are those of the native function; the wrapper accepts the buffer argument but
// ignores it.
constexpr bind::Row scanStringRow{.native = "lang::string::scanString",
                                  .luaName = "scanString",
                                  .types = {"char const *", "char *", "int", "char const **"},
                                  .nullable = 0b1010};
constexpr bind::Row getNextID{.native = "lang::event::detail::getNextID", .luaName = "getNextID"};
// The name process already belongs to the wrapper function in this namespace, so the row needs
// another name; scanStringRow is in the same position.
constexpr bind::Row processRow{.native = "lang::event::process", .luaName = "process", .types = {"float"}};
constexpr bind::Row clearEvents{.native = "lang::event::clearEvents", .luaName = "clearEvents"};
constexpr bind::Row getPropertyHandlers{
    .native = "lang::getPropertyHandlers", .luaName = "getPropertyHandlers", .lasting = true};

using L = Lang;
// Selects one overload by its signature. With R as std::string and A as long, the parameter is a
// pointer to a function from long to std::string, and only the matching ls::to_string converts to
// it. It must stay constexpr, because its result is used as a template argument of bind::Fn.
template <class R, class A>
constexpr R (*pick(R (*f)(A)))(A)
{
    return f;
}

} // namespace

// Unqualified scanString, process and propertyHandlers are the wrappers above. Replacing process
// with the engine function would lose the check for a running scene. The null pair ends the table.
const bind::BindingCommand textCommands[] = {
    {"to_string",
     bind::overload<toString, bind::Fn<L, &toStringLongDouble, toStringBox>,
                    bind::Fn<L, pick<std::string, long>(&ls::to_string), toStringLong>>},
    {"tolower", bind::fn<L, &ls::tolower, tolower>},
    {"toupper", bind::fn<L, &ls::toupper, toupper>},
    {"trim", bind::fn<L, &ls::trim, trim>},
    {"split", bind::fn<L, &ls::split, split>},
    {"toUTF8string",
     bind::overload<toUTF8, bind::Fn<L, pick<std::string, const u16string&>(&ls::toUTF8string), utf8From16>,
                    bind::Fn<L, pick<std::string, const u32string&>(&ls::toUTF8string), utf8From32>,
                    bind::Fn<L, pick<std::string, const std::wstring&>(&ls::toUTF8string), utf8FromWide>>},
    {"toUTF16string",
     bind::overload<toUTF16, bind::Fn<L, pick<u16string, const std::string&>(&ls::toUTF16string), utf16FromText>,
                    bind::Fn<L, pick<u16string, const u32string&>(&ls::toUTF16string), utf16From32>,
                    bind::Fn<L, pick<u16string, const std::wstring&>(&ls::toUTF16string), utf16FromWide>>},
    {"toUTF32string",
     bind::overload<toUTF32, bind::Fn<L, pick<u32string, const std::string&>(&ls::toUTF32string), utf32FromText>,
                    bind::Fn<L, pick<u32string, const u16string&>(&ls::toUTF32string), utf32From16>,
                    bind::Fn<L, pick<u32string, const std::wstring&>(&ls::toUTF32string), utf32FromWide>>},
    {"towstring",
     bind::overload<toWide, bind::Fn<L, pick<std::wstring, const std::string&>(&ls::towstring), wideFromText>,
                    bind::Fn<L, pick<std::wstring, const u16string&>(&ls::towstring), wideFrom16>,
                    bind::Fn<L, pick<std::wstring, const u32string&>(&ls::towstring), wideFrom32>>},
    {"scanDouble", bind::fn<L, &ls::scanDouble, scanDouble>},
    {"scanString", bind::fn<L, &scanString, scanStringRow>},
    {"getNextID", bind::fn<L, &lang::event::detail::getNextID, getNextID>},
    {"process", bind::fn<L, &process, processRow>},
    {"clearEvents", bind::fn<L, &lang::event::clearEvents, clearEvents>},
    {"getPropertyHandlers", bind::fn<L, &propertyHandlers, getPropertyHandlers>},
    {nullptr, nullptr},
};

} // namespace distribution::lang_module
