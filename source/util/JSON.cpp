/*
 * Implements a value whose type tag decides which union member is alive, so storage is constructed
 * and destroyed by hand here. A change of type goes through clear, which leaves a Null, after
 * which new storage is built and the tag set. Checked reads pass checkType before they touch the
 * storage, and element and member add the bounds and key tests. Patching, comparing and visiting
 * recurse through arrays and objects, and toString is a visit that feeds a JSONWriter.
 */
#include "util/JSON.h"

#include "io/InputStream.h"
#include "util/JSONWriter.h"

#include <memory>
#include <new>
#include <utility>

namespace util {

// Allocates the box and constructs it in place. The box keeps the allocator it came from, so that
// deleteObject can hand the memory back to the same source.
template <class... Args>
JSON::ObjectBox* JSON::newObject(JSONArena* arena, Args&&... args)
{
    JSONAllocator<ObjectBox> storage(arena);
    ObjectBox* box = storage.allocate(1);
    try {
        return new (box) ObjectBox(storage, std::forward<Args>(args)...);
    } catch (...) {
        // When the constructor throws, no box exists to destroy, so only the raw memory is
        // returned.
        storage.deallocate(box, 1);
        throw;
    }
}

void JSON::deleteObject(ObjectBox* box) noexcept
{
    // Holds the arena while the box goes: its members may hold the last reference.
    JSONAllocator<ObjectBox> storage(box->storage);
    box->~ObjectBox();
    storage.deallocate(box, 1);
}

JSON::JSON(const ObjectType& members) : m_type(TYPE_OBJECT), m_obj(newObject(nullptr, members)) {}

// The parameter's vector type uses a different allocator from ArrayType, so the elements are
// copied over as a range.
JSON::JSON(const std::vector<JSON>& elements)
    : m_type(TYPE_ARRAY), m_arr(elements.begin(), elements.end())
{
}

// This map type differs from ObjectType in comparator and allocator, so the members are inserted
// as a range and ordered by KeyLess.
JSON::JSON(const std::map<std::string, JSON>& members)
    : m_type(TYPE_OBJECT), m_obj(newObject(nullptr, members.begin(), members.end()))
{
}

// No union member is alive yet, so the containers are built with placement new rather than
// assigned. If a copy throws, the destructor does not run, so the tag that is already set does no
// harm.
JSON::JSON(const JSON& other) : lang::Object(), m_type(other.m_type)
{
    switch (m_type) {
    case TYPE_NULL:
    case TYPE_BOOL:
    case TYPE_NUMBER:
        m_num = other.m_num;
        break;
    case TYPE_STRING:
        new (&m_str) std::string(other.m_str);
        break;
    case TYPE_ARRAY:
        new (&m_arr) ArrayType(other.m_arr);
        break;
    case TYPE_OBJECT:
        m_obj = newObject(nullptr, other.m_obj->members);
        break;
    }
}

JSON::JSON(JSON&& other) noexcept : lang::Object(), m_type(other.m_type)
{
    takeFrom(other);
}

// A String or Array leaves other with its type and a moved-from container, which other still
// destroys itself.
void JSON::takeFrom(JSON& other) noexcept
{
    switch (m_type) {
    case TYPE_NULL:
    case TYPE_BOOL:
    case TYPE_NUMBER:
        m_num = other.m_num;
        break;
    case TYPE_STRING:
        new (&m_str) std::string(std::move(other.m_str));
        break;
    case TYPE_ARRAY:
        new (&m_arr) ArrayType(std::move(other.m_arr));
        break;
    case TYPE_OBJECT:
        m_obj = other.m_obj;
        // The box has a single owner. If other kept its pointer, both values would delete the same
        // box.
        other.m_type = TYPE_NULL;
        other.m_num = Scalar{0, 0};
        break;
    }
}

// Ends the life of whichever member the tag names. The value is then a proper Null, so a second
// call, or the destructor later, finds nothing to release.
void JSON::clear() noexcept
{
    switch (m_type) {
    case TYPE_NULL:
    case TYPE_BOOL:
    case TYPE_NUMBER:
        break;
    case TYPE_STRING:
        std::destroy_at(&m_str);
        break;
    case TYPE_ARRAY:
        std::destroy_at(&m_arr);
        break;
    case TYPE_OBJECT:
        deleteObject(m_obj);
        break;
    }
    m_type = TYPE_NULL;
    m_num = Scalar{0, 0};
}

JSON::ArrayType& JSON::becomeArray(JSONArena* arena)
{
    clear();
    new (&m_arr) ArrayType(JSONAllocator<JSON>(arena));
    // The tag changes only after the vector exists, so the destructor can never meet an Array
    // without one.
    m_type = TYPE_ARRAY;
    return m_arr;
}

JSON::ObjectType& JSON::becomeObject(JSONArena* arena)
{
    // The box first: if it cannot be had, the value stays as it was.
    ObjectBox* box = newObject(arena, ObjectType::allocator_type(arena));
    clear();
    m_obj = box;
    m_type = TYPE_OBJECT;
    return box->members;
}

// The text must not point into this value, because clear destroys the old content before the copy
// is made. If the string cannot be allocated, the tag still says Null and nothing is left to
// destroy.
void JSON::becomeString(const char* text, size_t length)
{
    clear();
    new (&m_str) std::string(text, length);
    m_type = TYPE_STRING;
}

// Only the copy can throw, and it happens before this value is touched, so a failed assignment
// changes nothing.
JSON& JSON::operator=(const JSON& other)
{
    if (this != &other) {
        // other may live inside this value: copy before anything is dropped.
        JSON copy(other);
        *this = std::move(copy);
    }
    return *this;
}

JSON& JSON::operator=(JSON&& other) noexcept
{
    if (this != &other) {
        // Take other's content out first: other may be one of our own elements
        // or members.
        JSON taken(std::move(other));
        clear();
        // clear has reset the tag to Null, and takeFrom switches on it, so it must be set first.
        m_type = taken.m_type;
        takeFrom(taken);
    }
    return *this;
}

JSON& JSON::operator=(double value)
{
    return *this = JSON(value);
}

JSON& JSON::operator=(bool value)
{
    return *this = JSON(value);
}

// A null pointer gives an empty String, not a Null.
JSON& JSON::operator=(const char* value)
{
    return *this = JSON(value);
}

// The temporary copies the text before the old content goes, so value may be this value's own
// string or one nested in it.
JSON& JSON::operator=(const std::string& value)
{
    return *this = JSON(value);
}

JSON& JSON::operator=(const ArrayType& elements)
{
    return *this = JSON(elements);
}

JSON& JSON::operator=(const ObjectType& members)
{
    return *this = JSON(members);
}

JSON& JSON::operator=(const std::vector<JSON>& elements)
{
    return *this = JSON(elements);
}

JSON& JSON::operator=(const std::map<std::string, JSON>& members)
{
    return *this = JSON(members);
}

// Sets both slots directly, because the double constructor would derive the integer from a rounded
// double. For 9007199254740993 (2^53 + 1) the integer slot is exact while the double becomes
// 9007199254740992.
JSON JSON::fromInt64(int64_t value) noexcept
{
    JSON j;
    j.m_type = TYPE_NUMBER;
    j.m_num = Scalar{static_cast<double>(value), value};
    return j;
}

// For 2^64 - 1 the integer slot holds -1, and getUInt64 casts it back. The double is then
// overwritten, since fromInt64 would have left it at -1.0.
JSON JSON::fromUInt64(uint64_t value) noexcept
{
    JSON j = fromInt64(static_cast<int64_t>(value));
    j.num().d = static_cast<double>(value);
    return j;
}

int64_t JSON::toInt64(double value) noexcept
{
    // 2^63 is exact as a double; NaN fails both comparisons.
    if (value >= -9223372036854775808.0 && value < 9223372036854775808.0)
        return static_cast<int64_t>(value);
    // Converting such a double directly would be undefined behaviour, so 1e19 and the infinities
    // end here too.
    return INT64_MIN;
}

bool JSON::has(unsigned index) const noexcept
{
    return m_type == TYPE_ARRAY && index < arr().size();
}

bool JSON::has(const std::string& key) const noexcept
{
    return m_type == TYPE_OBJECT && obj().find(key) != obj().end();
}

bool JSON::hasType(unsigned index, Type type) const noexcept
{
    // has goes first, so a value that is no Array, or an index past the end, answers false before
    // arr() is read.
    return has(index) && arr()[index].m_type == type;
}

bool JSON::hasType(const std::string& key, Type type) const noexcept
{
    if (m_type != TYPE_OBJECT)
        return false;
    auto it = obj().find(key);
    return it != obj().end() && it->second.m_type == type;
}

// Guards the unchecked storage accessors: reading a union member that the tag does not name is
// undefined. The match is exact, so a Null does not pass as an empty container.
void JSON::checkType(Type expected) const
{
    if (m_type != expected)
        throw BadType(lang::Format("Expected type: {0}, got: {1}", util::toString(expected), util::toString(m_type)));
}

const JSON::ObjectType& JSON::getObject() const
{
    checkType(TYPE_OBJECT);
    return obj();
}

JSON::ObjectType& JSON::getObject()
{
    checkType(TYPE_OBJECT);
    return obj();
}

const JSON::ArrayType& JSON::getArray() const
{
    checkType(TYPE_ARRAY);
    return arr();
}

JSON::ArrayType& JSON::getArray()
{
    checkType(TYPE_ARRAY);
    return arr();
}

const std::string& JSON::getString() const
{
    checkType(TYPE_STRING);
    return str();
}

std::string& JSON::getString()
{
    checkType(TYPE_STRING);
    return str();
}

double JSON::getDouble() const
{
    checkType(TYPE_NUMBER);
    return num().d;
}

float JSON::getFloat() const
{
    checkType(TYPE_NUMBER);
    return static_cast<float>(num().d);
}

int64_t JSON::getInt64() const
{
    checkType(TYPE_NUMBER);
    return num().i;
}

uint64_t JSON::getUInt64() const
{
    checkType(TYPE_NUMBER);
    return static_cast<uint64_t>(num().i);
}

int JSON::getInt() const
{
    checkType(TYPE_NUMBER);
    // Narrowing keeps the low 32 bits: 4294967297 gives 1 and 4294967295 gives -1.
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(num().i)));
}

bool JSON::getBool() const
{
    checkType(TYPE_BOOL);
    return num().i != 0;
}

const JSON& JSON::element(unsigned index) const
{
    checkType(TYPE_ARRAY);
    const ArrayType& elements = arr();
    if (index >= elements.size())
        throw IndexOutOfBounds(lang::Format("Index {0} out of bounds, size: {1}", static_cast<double>(index),
                                            static_cast<double>(elements.size())));
    return elements[index];
}

JSON& JSON::element(unsigned index)
{
    // The const overload does the checks. Casting const away is sound because this overload runs
    // on a non-const value.
    return const_cast<JSON&>(static_cast<const JSON*>(this)->element(index));
}

const JSON& JSON::member(const std::string& key) const
{
    checkType(TYPE_OBJECT);
    auto it = obj().find(key);
    if (it == obj().end())
        throw KeyNotFound(lang::Format("Key \"{0}\" not found", key));
    return it->second;
}

JSON& JSON::member(const std::string& key)
{
    return const_cast<JSON&>(static_cast<const JSON*>(this)->member(key));
}

// Growing may move the elements, so references obtained earlier can dangle. Index 3 on a Null
// gives an Array of four Nulls and returns the last.
JSON& JSON::operator[](unsigned index)
{
    if (m_type == TYPE_NULL)
        becomeArray();
    checkType(TYPE_ARRAY);
    ArrayType& elements = arr();
    if (elements.size() <= index)
        elements.resize(static_cast<size_t>(index) + 1);
    return elements[index];
}

// On a non-const value even a plain read inserts a Null under a missing key; use has or get to
// look without changing it.
JSON& JSON::operator[](const std::string& key)
{
    if (m_type == TYPE_NULL)
        becomeObject();
    checkType(TYPE_OBJECT);
    return obj()[key];
}

// Later elements move down by one, so their indexes change.
void JSON::remove(unsigned index)
{
    checkType(TYPE_ARRAY);
    ArrayType& elements = arr();
    if (index < elements.size())
        elements.erase(elements.begin() + index);
}

void JSON::remove(const std::string& key)
{
    checkType(TYPE_OBJECT);
    obj().erase(key);
}

void JSON::patch(const JSON& p)
{
    // A Null at the top changes nothing; only a Null inside an Array or Object deletes.
    if (p.m_type == TYPE_NULL)
        return;
    // p may be a part of this value: work from a copy, moving its pieces in.
    JSON copy(p);
    patchFrom(std::move(copy));
}

// Consumes p, whose pieces are moved into this value. Scalars and Strings replace the value,
// whereas containers merge slot by slot.
void JSON::patchFrom(JSON&& p)
{
    switch (p.m_type) {
    case TYPE_NULL:
        return;
    case TYPE_BOOL:
    case TYPE_NUMBER:
    case TYPE_STRING:
        *this = std::move(p);
        return;
    case TYPE_ARRAY: {
        // A value of another type is dropped, and the merge starts from an empty Array.
        if (m_type != TYPE_ARRAY)
            becomeArray();
        ArrayType& elements = arr();
        // j is the position in the target and stands still on a deletion, because erase moves the
        // next element into place. Patching [1,2,3] with [null,9] first gives [2,3], then replaces
        // the 2, giving [9,3].
        size_t j = 0;
        for (JSON& e : p.arr()) {
            if (e.m_type == TYPE_NULL) {
                // Past the end there is nothing to remove.
                if (j < elements.size())
                    elements.erase(elements.begin() + static_cast<ptrdiff_t>(j));
                continue;
            }
            if (j < elements.size())
                elements[j].patchFrom(std::move(e));
            else
                elements.push_back(std::move(e));
            ++j;
        }
        return;
    }
    case TYPE_OBJECT:
        if (m_type != TYPE_OBJECT)
            becomeObject();
        ObjectType& members = obj();
        for (auto& [key, v] : p.obj()) {
            if (v.m_type == TYPE_NULL)
                members.erase(key);
            else
                members[key].patchFrom(std::move(v));
        }
        return;
    }
}

bool operator==(const JSON& a, const JSON& b)
{
    if (a.m_type != b.m_type)
        return false;
    switch (a.m_type) {
    case JSON::TYPE_NULL:
        return true;
    case JSON::TYPE_BOOL:
        return (a.num().i != 0) == (b.num().i != 0);
    case JSON::TYPE_NUMBER:
        // Each slot catches what the other misses: 2^53 and 2^53 + 1 made by fromInt64 share a
        // double, while -1 and the unsigned 2^64 - 1 share the integer bits.
        return a.num().i == b.num().i && a.num().d == b.num().d;
    case JSON::TYPE_STRING:
        return a.str() == b.str();
    case JSON::TYPE_ARRAY:
        return a.arr() == b.arr();
    case JSON::TYPE_OBJECT:
        return a.obj() == b.obj();
    }
    // Reached only if the tag holds none of the enumerators.
    return false;
}

void JSON::visit(Visitor& visitor) const
{
    static const std::string empty;
    visit(empty, visitor);
}

// Walks depth first: the children of a container are reported between its start and end calls,
// elements by index and members in key order.
void JSON::visit(const std::string& name, Visitor& visitor) const
{
    static const std::string empty;
    switch (m_type) {
    case TYPE_NULL:
        visitor.visit(name);
        break;
    case TYPE_BOOL:
        visitor.visit(name, num().i != 0);
        break;
    case TYPE_NUMBER:
        visitor.visit(name, num().d, num().i);
        break;
    case TYPE_STRING:
        visitor.visit(name, str());
        break;
    case TYPE_ARRAY:
        visitor.startArray(name);
        for (const JSON& e : arr())
            e.visit(empty, visitor);
        visitor.endArray();
        break;
    case TYPE_OBJECT:
        visitor.startObject(name);
        for (const auto& [key, v] : obj())
            v.visit(key, visitor);
        visitor.endObject();
        break;
    }
}

std::string JSON::toString(bool pretty) const
{
    JSONWriter writer(pretty);
    visit(writer);
    return writer.takeText();
}

const char* toString(JSON::Type type)
{
    switch (type) {
    case JSON::TYPE_NULL:
        return "Null";
    case JSON::TYPE_BOOL:
        return "Bool";
    case JSON::TYPE_NUMBER:
        return "Number";
    case JSON::TYPE_STRING:
        return "String";
    case JSON::TYPE_ARRAY:
        return "Array";
    case JSON::TYPE_OBJECT:
        return "Object";
    }
    return "";
}

JSON toJSON(const std::map<std::string, std::string>& values)
{
    JSON result;
    // The first subscript turns the Null into an Object; with no entries the loop body never runs.
    for (const auto& [key, value] : values)
        result[key] = value;
    return result;
}

// The whole text is gathered in one string before parsing starts, so memory use grows with the
// stream.
JSON toJSON(io::InputStream& in)
{
    JSON result;
    result.parse(io::toString(in));
    return result;
}

} // namespace util
