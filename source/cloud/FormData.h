#pragma once

#include <string>
#include <utility>
#include <vector>

namespace cirrel {

// Ordered (name, value) pairs of a URL-encoded form; names may repeat.
class FormData
{
public:
    void append(const std::string& name, const std::string& value);
    // Sets every pair of that name; appends one when none matched.
    void update(const std::string& name, const std::string& value);
    bool empty() const { return m_pairs.empty(); }
    std::string to_url_encoded_string() const;

    const std::vector<std::pair<std::string, std::string>>& pairs() const { return m_pairs; }

private:
    std::vector<std::pair<std::string, std::string>> m_pairs;
};

} // namespace cirrel
