/*
 * Decodes big-endian values and length-prefixed text on top of another stream. The numeric reads
 * fetch exactly the bytes of their type and reverse them into native order, and the text reads
 * take a 16-bit length first. The exact-size reads go through readFully, which throws on a short
 * answer; bytes already taken are not put back.
 */
#include "io/DataInputStream.h"

#include "io/IOException.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace io {

DataInputStream::DataInputStream(InputStream& in) : InputStream(in) {}

DataInputStream::DataInputStream(const lang::Ptr<InputStream>& in) : InputStream(in) {}

int DataInputStream::read(void* buffer, int size)
{
    return getEmbeddedStream()->read(buffer, size);
}

int DataInputStream::skip(int count)
{
    return getEmbeddedStream()->skip(count);
}

bool DataInputStream::seek(int offset, SeekMode mode)
{
    return getEmbeddedStream()->seek(offset, mode);
}

void DataInputStream::readFully(void* buffer, int size)
{
    if (getEmbeddedStream()->read(buffer, size) != size)
        throw IOException(lang::Format("Unexpected end of file in {0}.", toString()));
}

void DataInputStream::readBE(void* buffer, int size)
{
    readFully(buffer, size);
    uint8_t* p = static_cast<uint8_t*>(buffer);
    std::reverse(p, p + size);
}

bool DataInputStream::readBoolean()
{
    return readByte() != 0;
}

uint8_t DataInputStream::readByte()
{
    uint8_t b;
    readFully(&b, 1);
    return b;
}

char DataInputStream::readChar()
{
    char c;
    readFully(&c, 1);
    return c;
}

std::string DataInputStream::readChars(int count)
{
    std::string s;
    if (count > 0) {
        s.resize(count);
        readFully(s.data(), count);
    }
    // A zero or negative count gives an empty string and leaves the stream alone.
    return s;
}

// The byte order of this machine is little-endian, so the reversed bytes are
// the value's own representation.
static_assert(std::endian::native == std::endian::little);

template <class T>
T DataInputStream::readValue()
{
    // For an int, the bytes 00 00 01 02 become 02 01 00 00, which is 258 in memory order. memcpy
    // moves them into T without alignment or aliasing trouble.
    uint8_t b[sizeof(T)];
    readBE(b, sizeof(T));
    T v;
    std::memcpy(&v, b, sizeof(T));
    return v;
}

double DataInputStream::readDouble()
{
    return readValue<double>();
}

float DataInputStream::readFloat()
{
    return readValue<float>();
}

int DataInputStream::readInt()
{
    return readValue<int32_t>();
}

int DataInputStream::readShort()
{
    // Sign-extended: FF FE reads as -2, not 65534.
    return readValue<int16_t>();
}

int DataInputStream::readLength()
{
    // The length is signed, so 32767 is the longest text and a prefix from 0x8000 up is refused as
    // negative.
    const int len = readShort();
    if (len < 0)
        throw IOException(lang::Format("Invalid UTF-8 data in {0}.", toString()));
    return len;
}

std::string DataInputStream::readUTF()
{
    return readChars(readLength());
}

int DataInputStream::readUTF(char* buffer, int size)
{
    const int len = readLength();
    // Equality is refused too, as the closing zero needs a byte: size 4 holds at most 3
    // characters. The length has been consumed by then.
    if (len >= size)
        throw IOException(lang::Format("Too small buffer ({0}) for UTF-8 data in {1}.", size, toString()));
    readFully(buffer, len);
    buffer[len] = 0;
    return len;
}

void DataInputStream::readUTF(std::vector<char>& buf)
{
    const int len = readLength();
    buf.resize(len + 1);
    readFully(buf.data(), len);
    buf[len] = 0;
}

} // namespace io
