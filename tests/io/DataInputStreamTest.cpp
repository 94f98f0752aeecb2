/*
 * Checks DataInputStream over bytes in memory: big-endian numbers, single bytes and characters,
 * and text with a two-byte length in front. The wrapper reads from the stream it was given, so the
 * tests use available() to see how far a read, or a failed read, moved it. Expected messages name
 * that inner stream and not the wrapper.
 */
#include "io/ByteArrayInputStream.h"
#include "io/DataInputStream.h"
#include "io/IOException.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using io::ByteArrayInputStream;
using io::DataInputStream;

namespace {

// v ends with this function, so callers rely on the returned stream having its own copy of the
// bytes.
ByteArrayInputStream bytes(std::initializer_list<int> b)
{
    std::vector<uint8_t> v(b.begin(), b.end());
    return ByteArrayInputStream(v.data(), static_cast<int>(v.size()));
}

std::string failure(std::function<void()> f)
{
    try {
        f();
    } catch (const io::IOException& e) {
        return e.what();
    }
    return "(no failure)";
}

} // namespace

TEST(DataInputStream, BigEndianNumbers)
{
    // The 36 bytes match the reads below in order, highest byte first: FF FE is -2 as a signed
    // short, 80 00 00 00 is INT32_MIN, and 3F 80 00 00 is the float 1.0.
    ByteArrayInputStream in = bytes({0x01, 0x02, 0xFF, 0xFE, 0x00, 0x00, 0x01, 0x00, 0x80, 0x00, 0x00, 0x00,
                                     0x3F, 0x80, 0x00, 0x00, 0xC0, 0x49, 0x0F, 0xDB, 0x40, 0x00, 0x00, 0x00,
                                     0x00, 0x00, 0x00, 0x00, 0x3F, 0xB9, 0x99, 0x99, 0x99, 0x99, 0x99, 0x9A});
    DataInputStream d(in);
    EXPECT_EQ(d.readShort(), 258);
    EXPECT_EQ(d.readShort(), -2);
    EXPECT_EQ(d.readInt(), 256);
    EXPECT_EQ(d.readInt(), INT32_MIN);
    EXPECT_EQ(d.readFloat(), 1.0f);
    EXPECT_EQ(d.readFloat(), -3.14159274f);
    EXPECT_EQ(d.readDouble(), 2.0);
    EXPECT_EQ(d.readDouble(), 0.1);
    EXPECT_EQ(d.available(), 0);
}

TEST(DataInputStream, BytesAndChars)
{
    ByteArrayInputStream in = bytes({0x02, 0x00, 0xE9, 0x7F, 'x', 'y', 'z'});
    DataInputStream d(in);
    EXPECT_TRUE(d.readBoolean());
    EXPECT_FALSE(d.readBoolean());
    // 0xE9 is 233, which as a signed 8-bit value is 233 - 256 = -23.
    EXPECT_EQ(d.readChar(), static_cast<char>(-23));
    EXPECT_EQ(d.available(), 4);
    EXPECT_EQ(d.readByte(), 0x7F);
    EXPECT_EQ(d.readChars(0), "");
    EXPECT_EQ(d.readChars(-3), "");
    EXPECT_EQ(d.available(), 3);
    EXPECT_EQ(d.readChars(3), "xyz");
}

TEST(DataInputStream, UTF)
{
    ByteArrayInputStream in = bytes({0x00, 0x03, 'a', 'b', 'c', 0x00, 0x00, 0x00, 0x02, 'h', 'i'});
    DataInputStream d(in);
    EXPECT_EQ(d.readUTF(), "abc");
    EXPECT_EQ(d.readUTF(), "");
    EXPECT_EQ(d.available(), 4);
    // Ten old elements must shrink to three: the text "hi" and a closing zero.
    std::vector<char> v(10, 'q');
    d.readUTF(v);
    EXPECT_EQ(v, (std::vector<char>{'h', 'i', 0}));

    ByteArrayInputStream in2 = bytes({0x00, 0x04, 'a', 'b', 'c', 'd', 0x00, 0x04, 'a', 'b', 'c', 'd'});
    DataInputStream d2(in2);
    char buf[5];
    // Four characters need five bytes with the closing zero, so a size of 4 is refused once the
    // length has been read. The caller can then skip the four text bytes and go on with the next
    // string, which fits in 5 and returns 4, its length without the zero.
    EXPECT_EQ(failure([&] { d2.readUTF(buf, 4); }), "Too small buffer (4) for UTF-8 data in ByteArrayInputStream.");
    EXPECT_EQ(d2.available(), 10);  // prefix consumed, text left
    d2.skip(4);
    EXPECT_EQ(d2.readUTF(buf, 5), 4);
    EXPECT_STREQ(buf, "abcd");
}

TEST(DataInputStream, Failures)
{
    struct Case
    {
        std::initializer_list<int> data;
        std::function<void(DataInputStream&)> op;
        std::string message;
        // Bytes still available after the failed read. A length with the top bit set is refused
        // before any text is read, so 80 00 'a' leaves 1; a read that runs out of data has used up
        // what there was.
        int leftAfter;
    } cases[] = {
        {{0x80, 0x00, 'a'}, [](DataInputStream& d) { d.readUTF(); }, "Invalid UTF-8 data in named.", 1},
        {{0xFF, 0xFF}, [](DataInputStream& d) { char b[8]; d.readUTF(b, 8); }, "Invalid UTF-8 data in named.", 0},
        {{0x80, 0x01}, [](DataInputStream& d) { std::vector<char> v; d.readUTF(v); }, "Invalid UTF-8 data in named.", 0},
        {{0x01}, [](DataInputStream& d) { d.readShort(); }, "Unexpected end of file in named.", 0},
        {{0x01, 0x02, 0x03}, [](DataInputStream& d) { d.readInt(); }, "Unexpected end of file in named.", 0},
        {{0x00, 0x05, 'a', 'b'}, [](DataInputStream& d) { d.readUTF(); }, "Unexpected end of file in named.", 0},
        {{}, [](DataInputStream& d) { d.readBoolean(); }, "Unexpected end of file in named.", 0},
        {{0x01}, [](DataInputStream& d) { d.readDouble(); }, "Unexpected end of file in named.", 0},
    };
    for (const Case& c : cases) {
        // Named the way a file stream is, so the message shows whose name it takes.
        struct Named : ByteArrayInputStream
        {
            using ByteArrayInputStream::ByteArrayInputStream;
            std::string toString() const override { return "named"; }
        };
        std::vector<uint8_t> v(c.data.begin(), c.data.end());
        Named named(v.data(), static_cast<int>(v.size()));
        DataInputStream d(named);
        EXPECT_EQ(failure([&] { c.op(d); }), c.message);
        EXPECT_EQ(d.available(), c.leftAfter) << c.message;
    }
}

TEST(DataInputStream, AnswersForEmbeddedStream)
{
    lang::Ptr<io::InputStream> src = new ByteArrayInputStream("abcd", 4);
    DataInputStream d(src);
    // The test gives up its own reference, so from here on the inner stream lives through the one
    // d holds.
    src = nullptr;
    EXPECT_EQ(d.available(), 4);
    EXPECT_EQ(d.toString(), "ByteArrayInputStream");
    EXPECT_EQ(d.skip(1), 1);
    EXPECT_TRUE(d.seek(-1, io::InputStream::SEEK_FROM_END));
    EXPECT_EQ(d.readChar(), 'd');
}
