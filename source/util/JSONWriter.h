#pragma once

#include "util/JSON.h"

#include <cstdint>
#include <deque>
#include <string>

namespace util {

// Writes the walk of a util::JSON as text: compact (no white space) or pretty
// (one item per line, tab indentation).
class JSONWriter : public JSON::Visitor
{
public:
    struct Entry
    {
        int type; // JSON::TYPE_ARRAY, JSON::TYPE_OBJECT, or 0 for the root
        bool first; // nothing written in this container yet
    };

    explicit JSONWriter(bool pretty);

    void visit(const std::string& name) override;
    void visit(const std::string& name, bool value) override;
    // An integer from the integer slot (signed, or unsigned when the double holds
    // its bits' unsigned value), any other number with the digits that read back as
    // the same double; a non-finite number is written as null.
    void visit(const std::string& name, double value, int64_t intValue) override;
    void visit(const std::string& name, const std::string& value) override;
    void startObject(const std::string& name) override;
    void endObject() override;
    void startArray(const std::string& name) override;
    void endArray() override;

    std::string getText() const { return m_text; }
    // Hands the text over, leaving the writer empty.
    std::string takeText() { return std::move(m_text); }

    // Appends s in double quotes, escaped per UTF-16 code unit.
    static void appendEscapedString(std::string& out, const std::string& s);

private:
    void prefix(const std::string& name);
    void newLine();

    std::deque<Entry> m_stack;
    std::string m_text;
    bool m_pretty;
};

} // namespace util
