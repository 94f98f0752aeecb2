#include "util/PropertyJSON.h"

#include "lang/Exception.h"
#include "lang/PropertyObject.h"
#include "lang/log.h"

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

template <class T>
T fromValue(const JSON& source)
{
    if constexpr (std::is_same_v<T, bool>)
        return source.getBool();
    else if constexpr (std::is_same_v<T, std::string>)
        return source.getString();
    else if constexpr (std::is_integral_v<T>)
        // Keeps the low bits.
        return static_cast<T>(source.getInt64());
    else if constexpr (std::is_floating_point_v<T>)
        // NaN and the infinities are written as null.
        return source.isNull() ? std::numeric_limits<T>::quiet_NaN() : static_cast<T>(source.getDouble());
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
    const T value = fromValue<T>(source);
    if (type)
        object.registerProperty<T>(name, value);
    else
        object.getProperty<T>(name).set(value);
}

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

void logSkipped(const std::string& name, const char* reason)
{
    lang::log::log("PropertyJSON", __FILE__, __func__, __LINE__, 2, "Property %s not read: %s", name.c_str(), reason);
}

// One member that cannot be read is logged and skipped; the others still load.
template <class F>
void convertMember(const std::string& name, F&& convert)
{
    try {
        convert();
    } catch (const lang::Exception& e) {
        logSkipped(name, e.what());
    }
}

} // namespace

std::map<std::string, JSONPropertyConverter>& getJSONPropertyConverters()
{
    static std::map<std::string, JSONPropertyConverter> converters;
    return converters;
}

void createJSONPropertyConverters()
{
    setConverters(TypeList<bool, char, signed char, unsigned char, short, unsigned short, int, unsigned int, long,
                           unsigned long, long long, unsigned long long, float, double, long double, std::string,
                           std::vector<std::string>>());
}

void toJSON(const lang::PropertyObject& object, JSON& target)
{
    const auto& converters = getJSONPropertyConverters();
    for (const auto& [name, record] : object.getProperties()) {
        auto it = converters.find(record.type);
        if (it != converters.end() && it->second.first)
            it->second.first(target[name], object, name);
    }
    for (const auto& [name, record] : object.getDynamicProperties()) {
        auto it = converters.find(record.type);
        if (it == converters.end() || !it->second.first)
            continue;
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
        const JSON& value = member.second;
        auto record = statics.find(name);
        if (record == statics.end())
            continue;
        auto it = converters.find(record->second.type);
        if (it != converters.end() && it->second.second)
            convertMember(name, [&] { it->second.second(value, object, name, nullptr); });
    }
    auto dynamics = members.find("DynamicProperties");
    if (dynamics == members.end())
        return;
    if (!dynamics->second.isObject()) {
        logSkipped(dynamics->first, "not an object");
        return;
    }
    for (const auto& member : dynamics->second.getObject()) {
        const std::string& name = member.first;
        const JSON& entry = member.second;
        convertMember(name, [&] {
            auto it = converters.find(entry.getString("type"));
            if (it != converters.end() && it->second.second)
                it->second.second(entry.get("data"), object, name, it->first.c_str());
        });
    }
}

} // namespace util
