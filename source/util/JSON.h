#pragma once

#include "lang/Exception.h"
#include "lang/Object.h"
#include "util/JSONAllocator.h"

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace io {
class InputStream;
}

namespace util {

struct json_value;

// A JSON document: Null, Bool, Number, String, Array or Object, held by value
// (copies are deep). A Number keeps a double and a signed 64-bit integer side by
// side; members are kept ordered by key. Typed accessors never convert. Only the
// container of the value's own type is stored. A parsed document keeps its
// containers' nodes in large blocks (JSONArena); copies and later additions use
// the heap.
class JSON : public lang::Object
{
public:
    enum Type
    {
        TYPE_NULL = 0,
        TYPE_BOOL = 1,
        TYPE_NUMBER = 2,
        TYPE_STRING = 3,
        TYPE_ARRAY = 4,
        TYPE_OBJECT = 5,
    };

    class JSONException : public lang::Exception
    {
    protected:
        explicit JSONException(const lang::Format& msg) : lang::Exception(msg) {}
    };

    class BadType : public JSONException
    {
    public:
        explicit BadType(const lang::Format& msg) : JSONException(msg) {}
    };

    class IndexOutOfBounds : public JSONException
    {
    public:
        explicit IndexOutOfBounds(const lang::Format& msg) : JSONException(msg) {}
    };

    class KeyNotFound : public JSONException
    {
    public:
        explicit KeyNotFound(const lang::Format& msg) : JSONException(msg) {}
    };

    class ParseError : public JSONException
    {
    public:
        ParseError(const lang::Format& msg, int line, const std::string& reason, const std::string& excerpt)
            : JSONException(msg), m_line(line), m_reason(reason), m_excerpt(excerpt)
        {
        }

        int line() const noexcept { return m_line; }
        const std::string& reason() const noexcept { return m_reason; }
        const std::string& excerpt() const noexcept { return m_excerpt; }

    private:
        int m_line;
        std::string m_reason;
        std::string m_excerpt;
    };

    // Receives a walk of a value. name is the member's key; empty for array
    // elements and for the top value unless one is given.
    class Visitor
    {
    public:
        virtual void visit(const std::string& name) = 0;
        virtual void visit(const std::string& name, bool value) = 0;
        virtual void visit(const std::string& name, double value, int64_t intValue) = 0;
        virtual void visit(const std::string& name, const std::string& value) = 0;
        virtual void startObject(const std::string& name) = 0;
        virtual void endObject() = 0;
        virtual void startArray(const std::string& name) = 0;
        virtual void endArray() = 0;

    protected:
        ~Visitor() = default;
    };

    // Byte-wise order of keys, a prefix first (as std::less of strings), with the
    // short keys of documents compared inline.
    struct KeyLess
    {
        bool operator()(const std::string& a, const std::string& b) const noexcept
        {
            const size_t n = a.size() < b.size() ? a.size() : b.size();
            const auto* x = reinterpret_cast<const unsigned char*>(a.data());
            const auto* y = reinterpret_cast<const unsigned char*>(b.data());
            const size_t head = n < 16 ? n : 16;
            for (size_t i = 0; i < head; ++i) {
                if (x[i] != y[i])
                    return x[i] < y[i];
            }
            if (n > head) {
                const int r = std::memcmp(x + head, y + head, n - head);
                if (r)
                    return r < 0;
            }
            return a.size() < b.size();
        }
    };

    using ObjectType = std::map<std::string, JSON, KeyLess, JSONAllocator<std::pair<const std::string, JSON>>>;
    using ArrayType = std::vector<JSON, JSONAllocator<JSON>>;

    JSON() noexcept : m_type(TYPE_NULL), m_num{0, 0} {}
    JSON(bool value) noexcept : m_type(TYPE_BOOL), m_num{0, value ? 1 : 0} {}
    JSON(double value) noexcept : m_type(TYPE_NUMBER), m_num{value, toInt64(value)} {}
    JSON(const char* value) : m_type(TYPE_STRING), m_str(value ? value : "") {}
    JSON(const std::string& value) : m_type(TYPE_STRING), m_str(value) {}
    JSON(const ArrayType& elements) : m_type(TYPE_ARRAY), m_arr(elements) {}
    JSON(const ObjectType& members);
    JSON(const std::vector<JSON>& elements);
    JSON(const std::map<std::string, JSON>& members);
    JSON(const JSON& other);
    JSON(JSON&& other) noexcept;
    ~JSON() override { clear(); }

    JSON& operator=(const JSON& other);
    JSON& operator=(JSON&& other) noexcept;
    JSON& operator=(double value);
    JSON& operator=(bool value);
    JSON& operator=(const char* value);
    JSON& operator=(const std::string& value);
    JSON& operator=(const ArrayType& elements);
    JSON& operator=(const ObjectType& members);
    JSON& operator=(const std::vector<JSON>& elements);
    JSON& operator=(const std::map<std::string, JSON>& members);
    // Replaces the value with the conversion of a scanned node tree.
    JSON& operator=(const json_value* root);

    Type getType() const noexcept { return m_type; }
    bool isNull() const noexcept { return m_type == TYPE_NULL; }
    bool isBool() const noexcept { return m_type == TYPE_BOOL; }
    bool isNumber() const noexcept { return m_type == TYPE_NUMBER; }
    bool isString() const noexcept { return m_type == TYPE_STRING; }
    bool isArray() const noexcept { return m_type == TYPE_ARRAY; }
    bool isObject() const noexcept { return m_type == TYPE_OBJECT; }

    bool has(unsigned index) const noexcept;
    bool hasNull(unsigned index) const noexcept { return hasType(index, TYPE_NULL); }
    bool hasBool(unsigned index) const noexcept { return hasType(index, TYPE_BOOL); }
    bool hasNumber(unsigned index) const noexcept { return hasType(index, TYPE_NUMBER); }
    bool hasString(unsigned index) const noexcept { return hasType(index, TYPE_STRING); }
    bool hasArray(unsigned index) const noexcept { return hasType(index, TYPE_ARRAY); }
    bool hasObject(unsigned index) const noexcept { return hasType(index, TYPE_OBJECT); }

    bool has(const std::string& key) const noexcept;
    bool hasNull(const std::string& key) const noexcept { return hasType(key, TYPE_NULL); }
    bool hasBool(const std::string& key) const noexcept { return hasType(key, TYPE_BOOL); }
    bool hasNumber(const std::string& key) const noexcept { return hasType(key, TYPE_NUMBER); }
    bool hasString(const std::string& key) const noexcept { return hasType(key, TYPE_STRING); }
    bool hasArray(const std::string& key) const noexcept { return hasType(key, TYPE_ARRAY); }
    bool hasObject(const std::string& key) const noexcept { return hasType(key, TYPE_OBJECT); }

    // Throws BadType "Expected type: {0}, got: {1}".
    void checkType(Type expected) const;

    const ObjectType& getObject() const;
    ObjectType& getObject();
    const ArrayType& getArray() const;
    ArrayType& getArray();
    const std::string& getString() const;
    std::string& getString();
    double getDouble() const;
    float getFloat() const;
    int64_t getInt64() const;
    uint64_t getUInt64() const;
    // The low 32 bits of the integer slot.
    int getInt() const;
    bool getBool() const;

    const ObjectType& getObject(unsigned index) const { return element(index).getObject(); }
    ObjectType& getObject(unsigned index) { return element(index).getObject(); }
    const ArrayType& getArray(unsigned index) const { return element(index).getArray(); }
    ArrayType& getArray(unsigned index) { return element(index).getArray(); }
    const std::string& getString(unsigned index) const { return element(index).getString(); }
    std::string& getString(unsigned index) { return element(index).getString(); }
    double getDouble(unsigned index) const { return element(index).getDouble(); }
    float getFloat(unsigned index) const { return element(index).getFloat(); }
    uint64_t getUInt64(unsigned index) const { return element(index).getUInt64(); }
    int64_t getInt64(unsigned index) const { return element(index).getInt64(); }
    int getInt(unsigned index) const { return element(index).getInt(); }
    bool getBool(unsigned index) const { return element(index).getBool(); }
    const JSON& get(unsigned index) const { return element(index); }
    const JSON& operator[](unsigned index) const { return element(index); }

    const ObjectType& getObject(const std::string& key) const { return member(key).getObject(); }
    ObjectType& getObject(const std::string& key) { return member(key).getObject(); }
    const ArrayType& getArray(const std::string& key) const { return member(key).getArray(); }
    ArrayType& getArray(const std::string& key) { return member(key).getArray(); }
    const std::string& getString(const std::string& key) const { return member(key).getString(); }
    std::string& getString(const std::string& key) { return member(key).getString(); }
    double getDouble(const std::string& key) const { return member(key).getDouble(); }
    float getFloat(const std::string& key) const { return member(key).getFloat(); }
    uint64_t getUInt64(const std::string& key) const { return member(key).getUInt64(); }
    int64_t getInt64(const std::string& key) const { return member(key).getInt64(); }
    int getInt(const std::string& key) const { return member(key).getInt(); }
    bool getBool(const std::string& key) const { return member(key).getBool(); }
    const JSON& get(const std::string& key) const { return member(key); }
    const JSON& operator[](const std::string& key) const { return member(key); }

    // Creating subscripts: a Null becomes an empty container, missing slots are
    // filled with Nulls.
    JSON& operator[](unsigned index);
    JSON& operator[](const std::string& key);

    // Missing elements and members are no error.
    void remove(unsigned index);
    void remove(const std::string& key);

    // Merges p in: a Null member or element of p deletes, others patch recursively.
    void patch(const JSON& p);

    void visit(Visitor& visitor) const;
    void visit(const std::string& name, Visitor& visitor) const;

    std::string toString(bool pretty) const;

    // Replaces the value with the document in text; an empty text gives Null.
    // Throws ParseError, leaving the value unchanged.
    JSON& parse(const std::string& text);

    // A Number whose integer slot holds value exactly.
    static JSON fromInt64(int64_t value) noexcept;
    // A Number whose integer slot holds value's bits and whose double is value.
    static JSON fromUInt64(uint64_t value) noexcept;

    // value truncated toward zero; the minimum for NaN and values out of range.
    static int64_t toInt64(double value) noexcept;

private:
    friend bool operator==(const JSON& a, const JSON& b);
    // Builds a parsed document in place (JSONParser.cpp).
    class Builder;
    friend class Builder;

    bool hasType(unsigned index, Type type) const noexcept;
    bool hasType(const std::string& key, Type type) const noexcept;
    const JSON& element(unsigned index) const;
    JSON& element(unsigned index);
    const JSON& member(const std::string& key) const;
    JSON& member(const std::string& key);
    void clear() noexcept;
    void patchFrom(JSON&& p);
    // Builds the value of a scanned node into out, a Null, each child in its place.
    static void fromNode(JSON& out, const json_value* node);

    // A Bool's or Number's slots.
    struct Scalar
    {
        double d;
        int64_t i;
    };

    // An Object's members, with the allocator that the box itself came from: the
    // members' own allocator may change when the map is moved or swapped.
    struct ObjectBox
    {
        template <class... Args>
        explicit ObjectBox(const JSONAllocator<ObjectBox>& s, Args&&... args)
            : storage(s), members(std::forward<Args>(args)...)
        {
        }

        JSONAllocator<ObjectBox> storage;
        ObjectType members;
    };

    template <class... Args>
    static ObjectBox* newObject(JSONArena* arena, Args&&... args);
    static void deleteObject(ObjectBox* box) noexcept;

    // Takes over other's content into this value's storage, which holds nothing;
    // m_type already names other's type. An Object leaves other a Null.
    void takeFrom(JSON& other) noexcept;
    // The value becomes an empty container or a String, its storage from arena (the
    // heap when null).
    ArrayType& becomeArray(JSONArena* arena = nullptr);
    ObjectType& becomeObject(JSONArena* arena = nullptr);
    void becomeString(const char* text, size_t length);

    // The storage of the value's type; call only when m_type names it.
    Scalar& num() noexcept { return m_num; }
    const Scalar& num() const noexcept { return m_num; }
    std::string& str() noexcept { return m_str; }
    const std::string& str() const noexcept { return m_str; }
    ArrayType& arr() noexcept { return m_arr; }
    const ArrayType& arr() const noexcept { return m_arr; }
    ObjectType& obj() noexcept { return m_obj->members; }
    const ObjectType& obj() const noexcept { return m_obj->members; }

    Type m_type;
    // Only the member of m_type lives; a Null keeps zero slots.
    union
    {
        Scalar m_num; // Null, Bool and Number
        std::string m_str;
        ArrayType m_arr;
        ObjectBox* m_obj; // boxed: members stay put when the value moves
    };
};

// Structural equality; Numbers compare both slots, so NaN equals nothing.
bool operator==(const JSON& a, const JSON& b);

// "Null", "Bool", "Number", "String", "Array", "Object"; "" for anything else.
const char* toString(JSON::Type type);

// An Object of String members; an empty map gives a Null.
JSON toJSON(const std::map<std::string, std::string>& values);

// Reads the stream to its end and parses it; ParseError passes through.
JSON toJSON(io::InputStream& in);

} // namespace util
