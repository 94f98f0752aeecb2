#pragma once

#include "io/DataInput.h"
#include "io/InputStream.h"

#include <vector>

namespace io {

// Reads big-endian numbers and 16-bit-length-prefixed text from an embedded
// stream. Each typed read is one read of the exact size: a shorter answer is
// the end of the data. Messages name the embedded stream.
class DataInputStream : public InputStream, public DataInput
{
public:
    // Borrows in: it must outlive the reader.
    explicit DataInputStream(InputStream& in);
    explicit DataInputStream(const lang::Ptr<InputStream>& in);

    int read(void* buffer, int size) override;
    int skip(int count) override;
    bool seek(int offset, SeekMode mode) override;

    void readFully(void* buffer, int size) override;
    bool readBoolean() override;
    uint8_t readByte() override;
    char readChar() override;
    std::string readChars(int count) override;
    double readDouble() override;
    float readFloat() override;
    int readInt() override;
    int readShort() override;
    std::string readUTF() override;
    int readUTF(char* buffer, int size) override;
    // Resizes buf to length + 1 and ends it with a zero.
    void readUTF(std::vector<char>& buf);

private:
    void readBE(void* buffer, int size);
    // A big-endian value of T's size, as T.
    template <class T>
    T readValue();
    int readLength();
};

} // namespace io
