#pragma once

#include "lang/Object.h"
#include "lang/Ptr.h"

#include <cstddef>
#include <string>

namespace io {

// Byte sink, with an owned or borrowed embedded stream as io::InputStream has.
class OutputStream : public lang::Object
{
public:
    // Borrows embedded: it must outlive this stream.
    explicit OutputStream(OutputStream& embedded) noexcept : lang::Object(), m_sel(&embedded) {}
    // Keeps a reference to embedded; sinks pass null.
    explicit OutputStream(const lang::Ptr<OutputStream>& embedded) noexcept : m_owned(embedded), m_sel(this) {}
    OutputStream(const OutputStream&) = delete;
    OutputStream& operator=(const OutputStream&) = delete;
    ~OutputStream() override = default;

    // Returns the number of bytes written. A negative size throws io::IOException.
    virtual int write(const void* data, int size)
    {
        requireSize(size);
        return getEmbeddedStream()->write(data, size);
    }
    // All size bytes, in as many writes as their int sizes need.
    void writeAll(const void* data, size_t size);
    virtual std::string toString() const { return getEmbeddedStream()->toString(); }
    // Ends the writing: a stream that buffers reports here what only its last flush can
    // tell. Throws io::IOException; writes after it fail. Nothing to do by default.
    virtual void close() {}
    // Hands on what a buffering stream holds back, and throws io::IOException when that
    // loses data. By default the stream holds nothing itself and asks the one it wraps.
    virtual void flush()
    {
        if (OutputStream* embedded = getEmbeddedStream())
            embedded->flush();
    }

    OutputStream* getEmbeddedStream() const noexcept { return m_sel == this ? m_owned.ptr() : m_sel; }

protected:
    // A negative size is no request to write nothing: it is refused with io::IOException
    // naming the stream, so that no caller takes a size cast from a larger type as done.
    void requireSize(int size) const;

private:
    lang::Ptr<OutputStream> m_owned;
    OutputStream* m_sel;
};

} // namespace io
