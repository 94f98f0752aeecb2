#pragma once

#include "lang/Object.h"
#include "lang/Ptr.h"

#include <cstdint>
#include <string>
#include <vector>

namespace io {

// Byte source. A stream may wrap an embedded stream, owned through a lang::Ptr or
// borrowed by reference; the base operations forward to it, so a wrapper overrides
// only what it changes. Sources with no embedded stream override all five.
class InputStream : public lang::Object
{
public:
    enum SeekMode
    {
        SEEK_FROM_START = 0,
        SEEK_FROM_CURRENT = 1,
        SEEK_FROM_END = 2,
    };

    // Borrows embedded: it must outlive this stream.
    explicit InputStream(InputStream& embedded) noexcept : lang::Object(), m_sel(&embedded) {}
    // Keeps a reference to embedded; sources pass null.
    explicit InputStream(const lang::Ptr<InputStream>& embedded) noexcept : m_owned(embedded), m_sel(this) {}
    InputStream(const InputStream&) = delete;
    InputStream& operator=(const InputStream&) = delete;
    ~InputStream() override = default;

    // Copies up to size bytes; 0 at the end. A stream of known length delivers
    // everything asked for, up to its end, in one call.
    virtual int read(void* buffer, int size) { return getEmbeddedStream()->read(buffer, size); }
    virtual int skip(int count) { return getEmbeddedStream()->skip(count); }
    // False when the stream cannot move; never throws for that.
    virtual bool seek(int offset, SeekMode mode) { return getEmbeddedStream()->seek(offset, mode); }
    // Bytes left; negative when the stream cannot tell.
    virtual int available() const { return getEmbeddedStream()->available(); }
    // Name used in messages.
    virtual std::string toString() const { return getEmbeddedStream()->toString(); }

    InputStream* getEmbeddedStream() const noexcept { return m_sel == this ? m_owned.ptr() : m_sel; }

private:
    lang::Ptr<InputStream> m_owned;
    InputStream* m_sel;
};

// Everything from the current position to the end: one read of the announced
// length when the stream can tell it (more only when it delivers less), otherwise
// 1024-byte chunks.
std::vector<uint8_t> toVector(InputStream& in);
// The bytes of toVector as a string, zero bytes included.
std::string toString(InputStream& in);

} // namespace io
