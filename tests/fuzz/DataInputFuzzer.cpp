// Reads arbitrary bytes with io::DataInputStream: each step's first byte picks (low four bits) the
// typed read (numbers, text with a 16-bit length, skips and seeks) that takes the
// bytes after it, until the data ends.
#include "io/ByteArrayInputStream.h"
#include "io/DataInputStream.h"
#include "lang/Exception.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (size_t(1) << 16))
        return 0;
    io::ByteArrayInputStream bytes(data, int(size));
    io::DataInputStream in(bytes);
    std::vector<char> text;
    char buffer[64];
    for (int steps = 0; steps < 4096; ++steps) {
        try {
            if (in.available() <= 0)
                break;
            const uint8_t op = in.readByte();
            switch (op & 15) {
            case 0: in.readBoolean(); break;
            case 1: in.readChar(); break;
            case 2: in.readChars(int(op >> 4)); break;
            case 3: in.readDouble(); break;
            case 4: in.readFloat(); break;
            case 5: in.readInt(); break;
            case 6: in.readShort(); break;
            case 7: in.readUTF(); break;
            case 8: {
                // A buffer smaller than the text must be refused or cut, never overrun.
                const int n = 1 + int(op >> 4);
                const int len = in.readUTF(buffer, n);
                if (len < 0 || len >= n || buffer[len] != '\0' || std::strlen(buffer) > size_t(len)) {
                    std::fprintf(stderr, "fuzz fault: readUTF into %d bytes gave %d\n", n, len);
                    std::abort();
                }
                break;
            }
            case 9:
                in.readUTF(text);
                if (text.empty() || text.back() != '\0')
                    std::abort();
                break;
            case 10: in.skip(int(op >> 4) - 4); break;
            case 11: in.seek(int(op >> 4) - 8, io::InputStream::SEEK_FROM_CURRENT); break;
            case 12: {
                uint8_t b[16];
                in.readFully(b, int(op >> 4));
                break;
            }
            default: {
                uint8_t b[16];
                in.read(b, int(op >> 4));
                break;
            }
            }
        } catch (const lang::Exception&) {
            // The end of the data, or text longer than the buffer: the stream goes on.
        }
    }
    return 0;
}
