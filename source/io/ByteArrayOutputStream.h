#pragma once

#include "io/OutputStream.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace io {

// Output stream that appends to a byte vector, the caller's or its own.
class ByteArrayOutputStream : public OutputStream
{
public:
    // Writes into *target, emptied at once (capacity kept); the caller keeps it.
    explicit ByteArrayOutputStream(std::vector<uint8_t>* target);
    // Owns a new vector with capacity bytes reserved.
    explicit ByteArrayOutputStream(int capacity = 0);

    int write(const void* data, int size) override;
    std::string toString() const override;

    // Empties the vector; its capacity stays.
    void reset();
    const std::vector<uint8_t>& data() const { return *m_target; }
    size_t size() const { return m_target->size(); }

private:
    std::vector<uint8_t>* m_target;
    std::unique_ptr<std::vector<uint8_t>> m_own;
};

} // namespace io
