/*
 * Copies the properties of a lang::PropertyObject into a JSON tree and back, through a table of
 * function pairs keyed by property type name. createJSONPropertyConverters has to fill the table
 * first, since a property whose type has no entry is skipped without an error. toJSON looks up
 * each property's recorded type and lets toValue build the JSON. fromJSON goes the other way
 * through fromValue, which clamps numbers to the target type, and then sets a static property or
 * registers a dynamic one.
 */
#include "util/PropertyJSON.h"

#include "lang/Exception.h"
#include "lang/PropertyObject.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

namespace util {

namespace {

template <class T>
JSON toValue(const T& value)
{
    // bool has to be picked out here because it is also an unsigned integral type and would
    // otherwise become a number. The char types do take the integer branches, so 'A' is stored as
    // 65.
    if constexpr (std::is_same_v<T, bool> || std::is_same_v<T, std::string> || std::is_same_v<T, double>)
        return JSON(value);
    else if constexpr (std::is_integral_v<T> && std::is_unsigned_v<T>)
        // The integer slot keeps the bits, the double the positive value.
        return JSON::fromUInt64(static_cast<uint64_t>(value));
    else if constexpr (std::is_integral_v<T>)
        return JSON::fromInt64(static_cast<int64_t>(value));
    else if constexpr (std::is_floating_point_v<T>)
        return JSON(static_cast<double>(value));
    else {
        JSON::ArrayType elements;
        elements.reserve(value.size());
        for (const std::string& s : value)
            elements.emplace_back(s);
        return JSON(elements);
    }
}

// Narrows by saturation: for unsigned char, 300 gives 255 and -5 gives 0.
template <class T>
T clampTo(int64_t value)
{
    if constexpr (std::is_signed_v<T>) {
        if (value < static_cast<int64_t>(std::numeric_limits<T>::min()))
            return std::numeric_limits<T>::min();
        if (value > static_cast<int64_t>(std::numeric_limits<T>::max()))
            return std::numeric_limits<T>::max();
    } else {
        if (value < 0)
            return 0;
        // Compared as uint64_t because the maximum of a 64-bit unsigned type does not fit in
        // int64_t. The negative values are already gone, so the cast keeps the value.
        if (static_cast<uint64_t>(value) > static_cast<uint64_t>(std::numeric_limits<T>::max()))
            return std::numeric_limits<T>::max();
    }
    return static_cast<T>(value);
}

// A number as an integer type, saturated at the type's range. The integer slot holds
// the value when its double is the number's; an unsigned value from 2^63 up is held
// as its bits, which 64-bit unsigned types take as they are (text brings such values
// back as those bits). Numbers beyond every integer range saturate by their sign.
template <class T>
T integerOf(const JSON& source)
{
    const double d = source.getDouble();
    const int64_t i = source.getInt64();
    const uint64_t bits = static_cast<uint64_t>(i);
    constexpr bool wideUnsigned = std::is_unsigned_v<T> && sizeof(T) >= sizeof(uint64_t);
    // The cast rounds as the stored double did, so 9007199254740993 still matches its double
    // 9007199254740992 and the exact slot is used. wideUnsigned goes first because clampTo would
    // turn bits with the top bit set into 0.
    if (static_cast<double>(i) == d) {
        if constexpr (wideUnsigned)
            return static_cast<T>(bits);
        return clampTo<T>(i);
    }
    // For 2^64-1 the slot holds -1 and the double is 2^64: the signed test above fails and this
    // one matches. An int then gets its maximum, an unsigned int 4294967295, and a 64-bit unsigned
    // type the bits.
    if (i < 0 && static_cast<double>(bits) == d) {
        if constexpr (std::is_unsigned_v<T>)
            return bits > std::numeric_limits<T>::max() ? std::numeric_limits<T>::max() : static_cast<T>(bits);
        return std::numeric_limits<T>::max();
    }
    // 2^63 is exact as a double; inside, the integer slot is the truncated double.
    if (d > -9223372036854775808.0 && d < 9223372036854775808.0)
        return clampTo<T>(i);
    // NaN fails every comparison, so without this test it would fall through to the type's
    // minimum.
    if (std::isnan(d))
        return 0;
    return d > 0 ? std::numeric_limits<T>::max() : std::numeric_limits<T>::min();
}

template <class T>
T floatOf(const JSON& source)
{
    // NaN is written as null.
    if (source.isNull())
        return std::numeric_limits<T>::quiet_NaN();
    const double d = source.getDouble();
    if constexpr (sizeof(T) < sizeof(double)) {
        constexpr double max = std::numeric_limits<T>::max();
        // Infinities leave before the limit tests, which would turn them into the largest finite
        // value.
        if (std::isinf(d))
            return static_cast<T>(d);
        // Converting a double outside the float range is undefined in C++, so the limit is applied
        // before the cast: 1e39 becomes about 3.4e38.
        if (d > max)
            return std::numeric_limits<T>::max();
        if (d < -max)
            return -std::numeric_limits<T>::max();
    }
    return static_cast<T>(d);
}

template <class T>
T fromValue(const JSON& source)
{
    if constexpr (std::is_same_v<T, bool>)
        return source.getBool();
    else if constexpr (std::is_same_v<T, std::string>)
        return source.getString();
    else if constexpr (std::is_integral_v<T>)
        return integerOf<T>(source);
    else if constexpr (std::is_floating_point_v<T>)
        return floatOf<T>(source);
    else {
        const JSON::ArrayType& elements = source.getArray();
        T list;
        list.reserve(elements.size());
        for (const JSON& e : elements)
            list.push_back(e.getString());
        return list;
    }
}

template <class T>
void setJSONValue(JSON& target, const lang::PropertyObject& object, const std::string& name)
{
    target = toValue(object.getProperty<T>(name).get());
}

template <class T>
void getJSONValue(const JSON& source, lang::PropertyObject& object, const std::string& name, const char* type)
{
    // Converted in full before the object is touched, so a value of the wrong kind throws with the
    // property unchanged.
    const T value = fromValue<T>(source);
    // Only tested for null: the registered type is T, fixed by the table entry the caller picked.
    if (type) {
        object.registerProperty<T>(name, value);
        return;
    }
    object.getProperty<T>(name).setUnlessRefused(value);
}

// Carries the types as template arguments only, so that setConverters can deduce the pack.
template <class... T>
struct TypeList
{
};

template <class... T>
void setConverters(TypeList<T...>)
{
    auto& converters = getJSONPropertyConverters();
    ((converters[lang::PropertyTypeName<T>::value] = JSONPropertyConverter(&setJSONValue<T>, &getJSONValue<T>)), ...);
}

} // namespace

float floatFromJSON(const JSON& value)
{
    return floatOf<float>(value);
}

std::map<std::string, JSONPropertyConverter>& getJSONPropertyConverters()
{
    // Built on the first call, so code running during static initialization can use it too. No
    // lock guards later changes, so fill it before other threads convert.
    static std::map<std::string, JSONPropertyConverter> converters;
    return converters;
}

void createJSONPropertyConverters()
{
    // char, signed char and unsigned char are three distinct types in C++, and long differs from
    // long long even at equal size, so each is listed.
    setConverters(TypeList<bool, char, signed char, unsigned char, short, unsigned short, int, unsigned int, long,
                           unsigned long, long long, unsigned long long, float, double, long double, std::string,
                           std::vector<std::string>>());
}

void toJSON(const lang::PropertyObject& object, JSON& target)
{
    const auto& converters = getJSONPropertyConverters();
    for (const auto& [name, record] : object.getProperties()) {
        auto it = converters.find(record.type);
        // target[name] is reached only once a converter is found, so a skipped property leaves no
        // empty member behind.
        if (it != converters.end() && it->second.first)
            it->second.first(target[name], object, name);
    }
    for (const auto& [name, record] : object.getDynamicProperties()) {
        auto it = converters.find(record.type);
        if (it == converters.end() || !it->second.first)
            continue;
        // Filled before target is touched, so a converter that throws leaves no half-written
        // entry.
        JSON value;
        {
            // Reaches the dynamic property even when a static one has its name.
            lang::PropertyObject::DynamicScope scope(object, name);
            it->second.first(value, object, name);
        }
        JSON& entry = target["DynamicProperties"][name];
        entry["data"] = std::move(value);
        entry["type"] = record.type;
    }
}

void fromJSON(lang::PropertyObject& object, const JSON& source)
{
    const auto& converters = getJSONPropertyConverters();
    const JSON::ObjectType& members = source.getObject();
    const lang::PropertyObject::PropertyMap& statics = object.getProperties();
    // Named references, not bindings: clang 14 (the fuzz build) cannot capture bindings.
    for (const auto& member : members) {
        const std::string& name = member.first;
        auto record = statics.find(name);
        if (record == statics.end())
            continue;
        auto it = converters.find(record->second.type);
        if (it != converters.end() && it->second.second)
            it->second.second(member.second, object, name, nullptr);
    }
    // Handled after the static members, so a failure among those means no dynamic property is
    // registered.
    auto dynamics = members.find("DynamicProperties");
    if (dynamics == members.end())
        return;
    for (const auto& member : dynamics->second.getObject()) {
        const JSON& entry = member.second;
        // An unknown type is skipped before "data" is looked at. The key passed below as the type
        // name is never null, which makes the converter register a property instead of setting
        // one.
        auto it = converters.find(entry.getString("type"));
        if (it != converters.end() && it->second.second)
            it->second.second(entry.get("data"), object, member.first, it->first.c_str());
    }
}

} // namespace util
