#pragma once

#include <cstdint>
#include <string>

namespace io {

// Typed reads in big-endian byte order.
class DataInput
{
public:
    virtual int skip(int count) = 0;
    virtual int read(void* buffer, int size) = 0;
    virtual void readFully(void* buffer, int size) = 0;
    virtual bool readBoolean() = 0;
    virtual uint8_t readByte() = 0;
    virtual char readChar() = 0;
    virtual std::string readChars(int count) = 0;
    virtual double readDouble() = 0;
    virtual float readFloat() = 0;
    virtual int readInt() = 0;
    virtual int readShort() = 0;
    virtual std::string readUTF() = 0;
    // Reads into buffer with a terminating zero; returns the length.
    virtual int readUTF(char* buffer, int size) = 0;

protected:
    // Not deleted through this interface.
    ~DataInput() = default;
};

} // namespace io
