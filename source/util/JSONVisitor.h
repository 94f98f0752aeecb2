#pragma once

namespace util {

// Receives the content of a JSON text as events. name is the member's key, or
// null for an array element.
class JSONVisitor
{
public:
    virtual ~JSONVisitor() = default;

    virtual void visit(const char* name, const char* value) = 0;
    virtual void visit(const char* name, double value) = 0;
    virtual void visit(const char* name, bool value) = 0;
    virtual void visit(const char* name) = 0;
    virtual void startObject(const char* name) = 0;
    virtual void endObject() = 0;
    virtual void startArray(const char* name) = 0;
    virtual void endArray() = 0;
};

} // namespace util
