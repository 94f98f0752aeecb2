#pragma once

#include "util/JSON.h"

#include <map>
#include <string>
#include <utility>

namespace lang {
class PropertyObject;
}

namespace util {

// Stores the named property's value into target.
using propertyToJSONFn = void (*)(JSON& target, const lang::PropertyObject& object, const std::string& name);
// With a null type, sets the existing property from source; with a type name,
// registers a dynamic property of that name holding the value.
using propertyFromJSONFn = void (*)(const JSON& source, lang::PropertyObject& object, const std::string& name,
                                    const char* type);
using JSONPropertyConverter = std::pair<propertyToJSONFn, propertyFromJSONFn>;

// Keyed by property type name; created empty on first use, filled at start-up.
std::map<std::string, JSONPropertyConverter>& getJSONPropertyConverters();

// Sets the entries of the seventeen basic types.
void createJSONPropertyConverters();

// One member per static property whose type has a converter; dynamic ones go under
// "DynamicProperties" as {"data": value, "type": type name}. Other members stay.
void toJSON(const lang::PropertyObject& object, JSON& target);

// A number read as a float the way every stored float is: null is NaN (how NaN is
// written), an infinity stays one, and a finite number beyond the float range
// saturates at its end. Throws JSON::BadType for anything else.
float floatFromJSON(const JSON& value);

// Sets the static properties named by source's members, then creates the dynamic
// properties of its "DynamicProperties". Stops at the first member that cannot be
// read and throws its failure (JSON::BadType for a value of the wrong kind or an
// entry that is no object, JSON::KeyNotFound for an entry without "type", or of a
// known type without "data"); what was read before stays. Numbers saturate at the
// property type's range, as floatFromJSON reads them; a null float or double reads
// as NaN (how NaN is written). Throws JSON::BadType when source is no object. What a
// hook or a CHANGED listener throws passes through unchanged, and a basic-type
// property it refused keeps its old value.
void fromJSON(lang::PropertyObject& object, const JSON& source);

} // namespace util
