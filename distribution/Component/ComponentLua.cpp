/*
 * Binds game::LuaComponent to scripts. Four methods, registerHandler, call, callEvent and
 * listenEvent, are templates over the event's signature in C++, so their bindings choose an
 * instance at run time: method hands over to dispatch, which tries the rows of EventTable until
 * the Lua arguments fit one, and that row's Forms converts them and makes the call. The texts for
 * error messages are built once from the same rows. The remaining methods have a single form and
 * go through bind::fn. Row numbers tie EventTable, TRIALS, FORMS and Texts together, so a change
 * to the order of the rows touches them all.
 */
#include "distribution/Component/ComponentRows.h"

#include <array>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace bind {

// A key code travels as a bound value, never as a plain number.
template <>
struct Arg<distribution::component_module::ComponentModule, framework::App::KeyType, void>
{
    using M = distribution::component_module::ComponentModule;
    using Key = framework::App::KeyType;
    static constexpr int width = 1;
    using Store = Key*;
    // A cheap look at the Lua type alone. Nil is left out, unlike for a plain pointer argument,
    // because pass has to read a key through the pointer.
    static bool kind(lua_State*, int, int t) { return t == LUA_TUSERDATA || t == LUA_TLIGHTUSERDATA; }
    // Used while an overload is being chosen, so it answers with false where take would raise an
    // error.
    static bool fits(lua_State* lua, int i) { return kind(lua, i, lua_type(lua, i)) && convertsTo<M, Key>(lua, i); }
    // Yields a pointer to the bound key, not a copy. The Lua type t was read by the caller
    // beforehand and is passed on.
    static Store take(lua_State* lua, int i, const Row& row, int t)
    {
        return static_cast<Key*>(takePointer<M, Key>(lua, i, row, false, t));
    }
    // The key is copied here, at the moment of the call.
    static Key pass(Store s) { return *s; }
};

} // namespace bind

namespace distribution::component_module {

namespace {

using C = ComponentModule;
using game::LuaComponent;
using namespace rows;

// --- the event-signature table ------------------------------------------------
//
// One row per event signature a script can handle, in the order every overload
// list and trial uses. The parameter types give the event type, the delegate's
// callback (game::LuaDelegate::doCallback<P...>), the type names its arguments are
// pushed under (game::luasig::TypeName) and how a script's value is taken for
// each argument (bind::Arg).
template <bind::Text Signature, class... P>
struct EventRow
{
    using Event = Ev<P...>;
    // Points into the template argument itself, which has static storage, so the text outlives
    // every use of the pointer.
    static constexpr const char* signature = Signature.chars;
    using Parameters = bind::Params<P...>;
    // The default for a row; ListenedRow hides it with its own constant of the same name.
    static constexpr bool listenedNatively = false;
};

// A row whose events have native listeners that use its pointer arguments:
// callEvent refuses nil for them.
template <bind::Text Signature, class... P>
struct ListenedRow : EventRow<Signature, P...>
{
    // Read through the row's own type when Texts is built, where it clears the nullable bits for
    // callEvent. call still accepts nil for such a row.
    static constexpr bool listenedNatively = true;
};

using EventTable = std::tuple<
    EventRow<"void ()">, EventRow<"void (bool)", bool>, EventRow<"void (float)", float>,
    EventRow<"void (float,game::InputSystemComponent::InputData const &)", float, const InputData&>,
    EventRow<"void (float,gr::Context *)", float, gr::Context*>,
    EventRow<"void (framework::App::KeyType)", KeyType>,
    EventRow<"void (framework::TouchEvent const &)", const framework::TouchEvent&>,
    EventRow<"void (game::OBB2D **)", game::OBB2D**>, ListenedRow<"void (game::TagComponent *)", game::TagComponent*>,
    EventRow<"void (gr::Context *)", gr::Context*>, EventRow<"void (int)", int>, EventRow<"void (int,int)", int, int>,
    EventRow<"void (int,int,int)", int, int, int>, EventRow<"void (int,int,int,int)", int, int, int, int>,
    EventRow<"void (int,int,int,int,int)", int, int, int, int, int>,
    EventRow<"void (lua::LuaState **)", lua::LuaState**>, EventRow<"void (math::OBB2D *,bool *)", math::OBB2D*, bool*>,
    EventRow<"void (std::function< void () >)", Function>, EventRow<"void (std::string const &)", const std::string&>>;

// The position in EventTable is the row number used by TRIALS: 0 is the event without arguments, 8
// the TagComponent one and 18 the string one.
constexpr size_t ROWS = std::tuple_size_v<EventTable>;
// Stops the build when a row is added or removed, as a reminder that the hand-written numbers in
// TRIALS must then be brought into line. Swapping two rows does not trip it.
static_assert(ROWS == 19);

// Rows tried by call and callEvent, by the count of Lua arguments (self and event included).
constexpr std::array<std::array<int, 12>, 8> TRIALS = {{
    {-1},
    {-1},
    {0, -1},
    {1, 2, 5, 6, 7, 8, 9, 10, 15, 17, 18, -1},
    {3, 16, 4, 11, -1},
    {12, -1},
    {13, -1},
    {14, -1},
}};

// The values index NATIVE, LUA_NAME, the arrays in Texts and Form::run, so their order must match
// in each of these places.
enum Method
{
    REGISTER_HANDLER,
    CALL,
    CALL_EVENT,
    LISTEN_EVENT,
    // Not a method but the number of them, used as an array size; it has to stay last.
    METHODS
};

// The C++ names, quoted in errors about a chosen row and at the head of the prototypes.
constexpr const char* NATIVE[METHODS] = {"game::LuaComponent::registerHandler", "game::LuaComponent::call",
                                         "game::LuaComponent::callEvent", "game::LuaComponent::listenEvent"};
// The script-side names, quoted when no overload fits and stored in the rows.
constexpr const char* LUA_NAME[METHODS] = {"LuaComponent_registerHandler", "LuaComponent_call",
                                           "LuaComponent_callEvent", "LuaComponent_listenEvent"};

// The parameters of a signature text, split at its top-level commas.
std::vector<std::string> parameters(const char* signature)
{
    std::string inner(signature);
    // Drops everything up to the first parenthesis. For the std::function signature that is the
    // outer one, since "void (" comes before the inner "void ()".
    inner = inner.substr(inner.find('(') + 1);
    // Removes the closing parenthesis, so a signature text must end with it and have no trailing
    // space.
    inner.pop_back();
    std::vector<std::string> out;
    int depth = 0;
    std::string current;
    for (char ch : inner) {
        // Counts open angle brackets, so that a comma between template arguments does not split a
        // parameter.
        depth += ch == '<' ? 1 : ch == '>' ? -1 : 0;
        if (ch == ',' && depth == 0) {
            out.push_back(current);
            current.clear();
        } else {
            current += ch;
        }
    }
    // Without this test "void ()" would give one empty parameter instead of none. "void
    // (float,gr::Context *)" gives two: "float" from the loop and "gr::Context *" from here.
    if (!current.empty())
        out.push_back(current);
    return out;
}

// The texts the messages quote, made once: per method the row of each signature and
// the overload list.
struct Texts
{
    // Owns the characters that the rows and prototypes point to, so it may neither reallocate nor
    // shrink once keep has been called.
    std::vector<std::string> storage;
    std::array<std::array<bind::Row, ROWS>, METHODS> rows{};
    // One slot more than there are rows, for the null that ends each list.
    std::array<std::array<const char*, ROWS + 1>, METHODS> prototypes{};

    Texts()
    {
        std::array<const char*, ROWS> signatures{};
        std::array<bool, ROWS> listened{};
        // Unpacks the compile-time table into plain arrays, because the loops below use a run-time
        // index, which std::tuple_element_t cannot take.
        [&]<size_t... I>(std::index_sequence<I...>) {
            ((signatures[I] = std::tuple_element_t<I, EventTable>::signature), ...);
            ((listened[I] = std::tuple_element_t<I, EventTable>::listenedNatively), ...);
        }(std::make_index_sequence<ROWS>{});
        // Must come before the first keep: growth would move the strings, and the characters of a
        // short one lie inside the string object itself. A method and row need at most seven
        // texts, the event, five parameters and the prototype, so 16 leaves room: 1216 are
        // reserved and 214 used.
        storage.reserve(ROWS * 16 * METHODS);
        for (int m = 0; m < METHODS; ++m) {
            for (size_t r = 0; r < ROWS; ++r) {
                const std::string event = std::string("lang::event::Event< ") + signatures[r] + " > const &";
                const std::vector<std::string> params = parameters(signatures[r]);
                std::string prototype = std::string(NATIVE[m]) + "(" + event;
                // The two calling methods quote the event's own parameters, while the two that
                // take a function quote a single int. For a bool event the prototype of call thus
                // ends in ",bool)" and that of registerHandler in ",int)".
                if (m == CALL || m == CALL_EVENT) {
                    for (const std::string& p : params)
                        prototype += "," + p;
                } else {
                    prototype += ",int";
                }
                prototype += ")";
                bind::Row& row = rows[m][r];
                row.native = NATIVE[m];
                row.luaName = LUA_NAME[m];
                row.types[0] = "game::LuaComponent *";
                row.types[1] = keep(event);
                // Entries 0 and 1 of types are self and the event, so the parameters start at 2.
                // The mask in nullable counts the same way: ~0u << 2 leaves bits 0 and 1 clear and
                // sets the ones from the first parameter on.
                if (m == CALL || m == CALL_EVENT) {
                    for (size_t k = 0; k < params.size(); ++k)
                        row.types[2 + k] = keep(params[k]);
                    // Pointer arguments after the event may be nil, but for a native listener.
                    row.nullable = m == CALL_EVENT && listened[r] ? 0u : ~0u << 2;
                } else {
                    // The C++ side receives a registry reference, which is an int, although the
                    // script passes a function.
                    row.types[2] = "int";
                }
                prototypes[m][r] = keep(prototype);
            }
            // Ends the list, which is handed to bindOverloadError as a bare pointer without a
            // length.
            prototypes[m][ROWS] = nullptr;
        }
    }

    // The pointer returned stays valid only while storage keeps its capacity, which the reserve in
    // the constructor provides for.
    const char* keep(const std::string& s)
    {
        storage.push_back(s);
        return storage.back().c_str();
    }
};

// Built on the first use and then kept until the program ends. It is handed out by reference
// because the pointers in a copied Texts would still lead into the storage of the original.
const Texts& texts()
{
    static const Texts t;
    return t;
}

// A function's registry reference is taken in the calling interpreter and called in
// the component's: both must be one (coroutines share their interpreter's registry).
void requireOwnInterpreter(lua_State* lua, LuaComponent* c, const char* name)
{
    lua::LuaState* own = c->scriptState();
    // A component without a script state has nothing to compare with, so the check lets it pass.
    if (!own)
        return;
    // The address of the registry table identifies the interpreter. Comparing the lua_State
    // pointers instead would reject a call made from a coroutine.
    lua_pushvalue(lua, LUA_REGISTRYINDEX);
    const void* calling = lua_topointer(lua, -1);
    lua_pop(lua, 1);
    lua_State* ownLua = own->getLuaState();
    // This uses the stack of the component's state, which may be the calling one, so the value is
    // popped at once to leave that stack as it was.
    lua_pushvalue(ownLua, LUA_REGISTRYINDEX);
    const void* owning = lua_topointer(ownLua, -1);
    lua_pop(ownLua, 1);
    if (calling != owning)
        bind::bindError(lua, "Error in %s, the component belongs to another Lua state", name);
}

// The value at index in the calling interpreter's registry, released with the
// delegate or listener that gets it.
game::LuaRegistryRef takeReference(lua_State* lua, int index)
{
    // luaL_ref takes its value from the top of the stack and pops it, so a copy is pushed first
    // and the argument stays in place until the reference is held.
    lua_pushvalue(lua, index);
    const int ref = luaL_ref(lua, LUA_REGISTRYINDEX);
    game::LuaRegistryRef held(lua, ref);
    // Removes the argument itself, which moves anything above it down by one. The callers pass
    // index 3, their last argument, so self and event keep their places.
    lua_remove(lua, index);
    return held;
}

// Declared without a body: only the specialisation below is used, which unpacks the parameter list
// into P.
template <class Row, class P>
struct Forms;

// The functions for one event signature. Row is the table row type here and hides bind::Row, which
// is why that one is written with its namespace.
template <class Row, class... P>
struct Forms<Row, bind::Params<P...>>
{
    using Event = typename Row::Event;
    // Self and event plus the event's arguments. For three ints it is 5, and row 12 accordingly
    // stands in TRIALS[5].
    static constexpr int count = 2 + static_cast<int>(sizeof...(P));

    // The event's type is what tells the rows apart. A nil self passes the type test so that it
    // can be refused later, in selfAndEvent, with an error that names the argument instead of a
    // list of overloads.
    static bool fitsSelfAndEvent(lua_State* lua)
    {
        const int t = lua_type(lua, 1);
        return (t == LUA_TUSERDATA || t == LUA_TNIL) && bind::convertsTo<C, LuaComponent>(lua, 1)
            && lua_type(lua, 2) == LUA_TUSERDATA && bind::convertsTo<C, Event>(lua, 2);
    }

    // The count is compared first, so the later tests look only at arguments that exist.
    static bool fitsCall(lua_State* lua, int argc)
    {
        return argc == count && fitsSelfAndEvent(lua) && fitsArguments(lua, std::index_sequence_for<P...>());
    }

    // Stops at the first argument that does not fit. With no parameters the fold is true and lua
    // goes unused, hence the attribute.
    template <size_t... I>
    static bool fitsArguments([[maybe_unused]] lua_State* lua, std::index_sequence<I...>)
    {
        return (bind::Arg<C, P>::fits(lua, 3 + static_cast<int>(I)) && ...);
    }

    // lua_isfunction accepts Lua and C functions but not a table with a __call metamethod, so such
    // a table finds no overload.
    static bool fitsFunction(lua_State* lua, int argc)
    {
        return argc == 3 && fitsSelfAndEvent(lua) && lua_isfunction(lua, 3);
    }

    static void checkCount(lua_State* lua, const bind::Row& row, int wanted)
    {
        const int argc = lua_gettop(lua);
        if (argc != wanted)
            bind::bindCountError(lua, row.native, wanted, wanted, argc);
    }

    // i counts from 1 as on the Lua stack, while types counts from 0.
    static void checkKind(lua_State* lua, const bind::Row& row, int i, bool ok)
    {
        if (!ok)
            bind::bindArgumentError(lua, row.native, i, row.types[i - 1], bind::bindTypeName(lua, i));
    }

    // Self and event, checked and converted; a nil self is refused.
    static std::pair<LuaComponent*, const Event*> selfAndEvent(lua_State* lua, const bind::Row& row)
    {
        const int t1 = lua_type(lua, 1);
        const int t2 = lua_type(lua, 2);
        // Both kinds are tested before either pointer is converted. These tests are wider than
        // fitsSelfAndEvent, as they let light userdata through.
        checkKind(lua, row, 1, t1 == LUA_TUSERDATA || t1 == LUA_TLIGHTUSERDATA || t1 == LUA_TNIL);
        checkKind(lua, row, 2, t2 == LUA_TUSERDATA || t2 == LUA_TLIGHTUSERDATA);
        // A braced list is evaluated from left to right, so a bad self is reported before a bad
        // event.
        return {static_cast<LuaComponent*>(bind::takePointer<C, LuaComponent>(lua, 1, row, false, t1)),
                static_cast<const Event*>(bind::takePointer<C, Event>(lua, 2, row, false, t2))};
    }

    // Makes the call for call and callEvent. The steps go from cheap to costly: the count, the
    // kinds of the arguments, self and event, then the conversion of the arguments, so nothing is
    // converted when a kind is already wrong.
    template <Method M, size_t... I>
    static int raise(lua_State* lua, const bind::Row& row, std::index_sequence<I...>)
    {
        checkCount(lua, row, count);
        // The extra LUA_TNONE keeps the array from being empty for an event without arguments, as
        // C++ has no arrays of length zero.
        const int kinds[] = {lua_type(lua, 3 + static_cast<int>(I))..., LUA_TNONE};
        (checkKind(lua, row, 3 + static_cast<int>(I),
                   bind::Arg<C, P>::kind(lua, 3 + static_cast<int>(I), kinds[I])),
         ...);
        auto [self, event] = selfAndEvent(lua, row);
        // The braces fix the order from left to right, so the first argument that cannot be
        // converted is the one reported. The store also keeps the converted values alive while the
        // call runs.
        std::tuple<typename bind::Arg<C, P>::Store...> store{
            bind::Arg<C, P>::take(lua, 3 + static_cast<int>(I), row, kinds[I])...};
        (void)kinds;
        // What the call works on lives until it returns, as in every bound call.
        const bind::BindingHold held = bind::holdArgument<LuaComponent*>(self);
        // The last, default hold is there for the same reason as LUA_TNONE above: the array must
        // have an element.
        [[maybe_unused]] const bind::BindingHold holds[] = {bind::holdArgument<P>(std::get<I>(store))...,
                                                            bind::BindingHold()};
        if constexpr (M == CALL) {
            self->call(*event, bind::Arg<C, P>::pass(std::get<I>(store))...);
        } else {
            self->callEvent(*event, bind::Arg<C, P>::pass(std::get<I>(store))...);
        }
        // The number of results left for Lua: the calling methods return none to the script.
        return 0;
    }

    // Serves registerHandler and listenEvent, which differ only in the member called at the end.
    template <Method M>
    static int bindFunction(lua_State* lua, const bind::Row& row)
    {
        checkCount(lua, row, 3);
        auto [self, event] = selfAndEvent(lua, row);
        // Has to come before the reference is taken: a reference is just a number that has meaning
        // in one registry, and a refusal here leaves nothing to release.
        requireOwnInterpreter(lua, self, row.native);
        const game::LuaRegistryRef ref = takeReference(lua, 3);
        if constexpr (M == REGISTER_HANDLER)
            self->registerHandler(*event, ref);
        else
            self->listenEvent(*event, ref);
        return 0;
    }

    // Gives the four methods one signature, so that FORMS can hold them in an array. r is this
    // row's own number and selects its texts.
    template <Method M>
    static int run(lua_State* lua, size_t r)
    {
        const bind::Row& row = texts().rows[M][r];
        if constexpr (M == CALL || M == CALL_EVENT)
            return raise<M>(lua, row, std::index_sequence_for<P...>());
        else
            return bindFunction<M>(lua, row);
    }
};

template <size_t R>
using RowForms = Forms<std::tuple_element_t<R, EventTable>, typename std::tuple_element_t<R, EventTable>::Parameters>;

// The functions of one row without its types, so that dispatch can choose the row with a run-time
// number.
struct Form
{
    bool (*fitsCall)(lua_State*, int);
    bool (*fitsFunction)(lua_State*, int);
    // Indexed by Method.
    int (*run[METHODS])(lua_State*, size_t);
};

// Builds one Form per row at compile time. R runs through the table in order, so FORMS[r] belongs
// to row r, and the four run entries must stay in the order of Method.
constexpr std::array<Form, ROWS> FORMS = []<size_t... R>(std::index_sequence<R...>) {
    return std::array<Form, ROWS>{Form{&RowForms<R>::fitsCall,
                                       &RowForms<R>::fitsFunction,
                                       {&RowForms<R>::template run<REGISTER_HANDLER>, &RowForms<R>::template run<CALL>,
                                        &RowForms<R>::template run<CALL_EVENT>,
                                        &RowForms<R>::template run<LISTEN_EVENT>}}...};
}(std::make_index_sequence<ROWS>{});

// The first row that fits wins. For call with a component, an int event and the number 5, argc is
// 3, so TRIALS[3] is searched: rows 1, 2 and 5 to 9 fail on the event's type, and row 10 fits and
// runs.
template <Method M>
int dispatch(lua_State* lua)
{
    const int argc = lua_gettop(lua);
    if constexpr (M == CALL || M == CALL_EVENT) {
        // TRIALS has entries for 0 to 7 arguments, 7 being self, event and five ints. A larger
        // count goes straight to the overload error.
        if (argc >= 0 && argc < static_cast<int>(TRIALS.size())) {
            for (int r : TRIALS[static_cast<size_t>(argc)]) {
                // The -1 is needed because the unused places of a list are zero, and 0 is a valid
                // row.
                if (r < 0)
                    break;
                if (FORMS[static_cast<size_t>(r)].fitsCall(lua, argc))
                    return FORMS[static_cast<size_t>(r)].run[M](lua, static_cast<size_t>(r));
            }
        }
    } else {
        // The count is the same for these methods whatever the event, so the rows are tried one
        // after another and the event's type decides.
        if (argc == 3) {
            for (size_t r = 0; r < ROWS; ++r) {
                if (FORMS[r].fitsFunction(lua, argc))
                    return FORMS[r].run[M](lua, r);
            }
        }
    }
    // Reached when no row fits. No return follows in this int function, so the call must not come
    // back.
    bind::bindOverloadError(lua, LUA_NAME[M], texts().prototypes[M].data());
}

// Makes a separate plain function for each method, as the table below needs function pointers that
// take only the Lua state.
template <Method M>
int method(lua_State* lua)
{
    return lua::detail::guardNative(lua, [lua] { return dispatch<M>(lua); });
}

// --- the other members ----------------------------------------------------------

// Any value is stored; calling what is not a function fails when the event arrives.
void addDelegate(lua_State* lua, LuaComponent* c, const Ev<>& event, bind::Any)
{
    // Checked before takeReference, for the same reason as in bindFunction. The event type is
    // fixed to the one without arguments, so no search through the rows is needed.
    requireOwnInterpreter(lua, c, "game::LuaComponent::addDelegate");
    c->addDelegate(event, takeReference(lua, 3));
}

void addListener(lua_State* lua, LuaComponent* c, const Ev<>& event, bind::Any)
{
    requireOwnInterpreter(lua, c, "game::LuaComponent::addListener");
    // Index 3 is the value after self and event, and it is the last argument, as takeReference
    // requires.
    c->addListener(event, takeReference(lua, 3));
}

// A free function with C strings, which matches the parameter types quoted in its row below.
void registerLuaHandler(LuaComponent* c, const char* eventName, const char* functionPath)
{
    c->registerLuaHandler(eventName, functionPath);
}

void onAttach(LuaComponent* c)
{
    c->onAttach();
}

void onDetach(LuaComponent* c)
{
    c->onDetach();
}

// Fills in the class name for the rows that follow and is undefined after them, so another class
// can define its own version.
#define CX_ROW(name, method, ...) CX_ROW_OF("LuaComponent", name, method, __VA_ARGS__)
CX_ROW(lcProperties, "getProperties", .types = {"game::LuaComponent const *"}, .lasting = true);
CX_ROW(lcPropertiesImpl, "getPropertiesImpl", .types = {"game::LuaComponent const *"}, .lasting = true);
CX_ROW(lcDescription, "getDescription", .types = {"game::LuaComponent const *"}, .owned = true);
CX_ROW(lcSerialize, "serialize", .types = {"game::LuaComponent const *"}, .owned = true);
CX_ROW(lcDeserialize, "deserialize", .types = {"game::LuaComponent *", "util::JSON const &"});
CX_ROW(lcAttach, "onAttach", .types = {"game::LuaComponent *"});
CX_ROW(lcDetach, "onDetach", .types = {"game::LuaComponent *"});
CX_ROW(lcTable, "table", .types = {"game::LuaComponent *"});
CX_ROW(lcRegisterLuaHandler, "registerLuaHandler", .types = {"game::LuaComponent *", "char const *", "char const *"});
// The third type is quoted as int, the registry reference, although the wrapper accepts a Lua
// value of any type there.
CX_ROW(lcAddDelegate, "addDelegate",
       .types = {"game::LuaComponent *", "lang::event::Event< void () > const &", "int"});
CX_ROW(lcAddListener, "addListener",
       .types = {"game::LuaComponent *", "lang::event::Event< void () > const &", "int"});
#undef CX_ROW

constexpr bind::Row makeLuaComponent{
    .native = "game::LuaComponent::LuaComponent", .luaName = "new_LuaComponent", .owned = true};

// The names scripts call. The last four entries bypass bind::fn, which binds one function with one
// row, and use method to choose among the event signatures. The pair of null pointers ends the
// table.
constexpr bind::BindingMethod methods[] = {
    {"getProperties", bind::fn<C, &properties<LuaComponent>, lcProperties>},
    {"getPropertiesImpl", bind::fn<C, &propertiesImpl<LuaComponent>, lcPropertiesImpl>},
    {"getDescription", bind::fn<C, &description<LuaComponent>, lcDescription>},
    {"serialize", bind::fn<C, &serialized<LuaComponent>, lcSerialize>},
    {"deserialize", bind::fn<C, &deserialize<LuaComponent>, lcDeserialize>},
    {"onAttach", bind::fn<C, &onAttach, lcAttach>},
    {"onDetach", bind::fn<C, &onDetach, lcDetach>},
    {"table", bind::fn<C, &LuaComponent::table, lcTable>},
    {"registerLuaHandler", bind::fn<C, &registerLuaHandler, lcRegisterLuaHandler>},
    {"addDelegate", bind::fn<C, &addDelegate, lcAddDelegate>},
    {"addListener", bind::fn<C, &addListener, lcAddListener>},
    {"registerHandler", &method<REGISTER_HANDLER>},
    {"call", &method<CALL>},
    {"callEvent", &method<CALL_EVENT>},
    {"listenEvent", &method<LISTEN_EVENT>},
    {nullptr, nullptr},
};

} // namespace

// Stands outside the unnamed namespace because Component.h declares it extern and the Types table
// holds its address. bind::make and bind::destroy are given as a pair for the same type, so a
// component created by a script is released by the matching function.
bind::BindingClass luaComponentClass = {"LuaComponent",
                                        nullptr,
                                        bind::fn<C, &bind::make<LuaComponent>, makeLuaComponent>,
                                        &bind::destroy<LuaComponent>,
                                        methods,
                                        nullptr,
                                        {},
                                        {}};

} // namespace distribution::component_module
