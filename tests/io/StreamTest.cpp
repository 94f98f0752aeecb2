/*
 * Tests the in-memory input and output streams, the helpers that read a whole stream into a vector
 * or string, and streams that wrap another. CountingStream stands in as a source: it logs the size
 * of each read and can hide or overstate its length, which shows how the helpers ask for data.
 * Wrapper adds nothing to InputStream, so calls on it exercise the base class's forwarding to the
 * embedded stream.
 */
#include "io/ByteArrayInputStream.h"
#include "io/ByteArrayOutputStream.h"
#include "io/InputStream.h"
#include "io/OutputStream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

using io::ByteArrayInputStream;
using io::InputStream;

namespace {

// A source that records its reads and can hide its length.
class CountingStream : public InputStream
{
public:
    // The null pointer tells the base class that there is no embedded stream, so the virtual
    // methods below must answer for themselves. The flag behind destroyed has to outlive the
    // stream.
    CountingStream(int size, bool tellsLength, bool* destroyed = nullptr)
        : InputStream(lang::Ptr<InputStream>()), m_size(size), m_tells(tellsLength), m_destroyed(destroyed)
    {
    }
    // Announces more than it holds and delivers at most perRead bytes a call.
    CountingStream(int size, int announced, int perRead)
        : CountingStream(size, true)
    {
        m_announced = announced;
        m_perRead = perRead;
    }
    ~CountingStream() override
    {
        if (m_destroyed)
            *m_destroyed = true;
    }
    int read(void* buffer, int size) override
    {
        // Logs the size asked for, before it is cut down to what is delivered.
        reads.push_back(size);
        int n = std::min({size, m_size - m_pos, m_perRead});
        // Each byte is its position modulo 256, so a lost or repeated block shows up in the
        // content.
        for (int i = 0; i < n; ++i)
            static_cast<uint8_t*>(buffer)[i] = static_cast<uint8_t>(m_pos + i);
        m_pos += n;
        return n;
    }
    int skip(int) override { return 0; }
    bool seek(int, SeekMode) override { return false; }
    int available() const override
    {
        // Based on the announced size, so this stays above zero after the real data has run out:
        // 10 announced and 6 held leaves 4.
        if (m_announced >= 0)
            return m_announced - m_pos;
        return m_tells ? m_size - m_pos : -1;
    }
    std::string toString() const override { return "counting"; }

    std::vector<int> reads;

private:
    int m_size;
    int m_pos = 0;
    bool m_tells;
    bool* m_destroyed;
    // Negative means that no separate length is announced.
    int m_announced = -1;
    int m_perRead = 1 << 30;
};

class Wrapper : public InputStream
{
public:
    // A reference only borrows the stream; the Ptr form below shares ownership of it.
    explicit Wrapper(InputStream& in) : InputStream(in) {}
    explicit Wrapper(const lang::Ptr<InputStream>& in) : InputStream(in) {}
};

} // namespace

TEST(ByteArrayInputStream, ReadSkipStopAtEnd)
{
    const uint8_t bytes[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    ByteArrayInputStream in(bytes, 10);
    uint8_t buf[16] = {};
    EXPECT_EQ(in.read(buf, 4), 4);
    EXPECT_EQ(buf[3], 3);
    EXPECT_EQ(in.available(), 6);
    // Skipping past the end moves by what is left and returns that amount.
    EXPECT_EQ(in.skip(100), 6);
    EXPECT_EQ(in.read(buf, 4), 0);
    EXPECT_EQ(in.available(), 0);
}

TEST(ByteArrayInputStream, NegativeCountsMoveNothing)
{
    // Found by fuzzing: a skip of -3 after the first byte put the next read two bytes
    // before the buffer.
    const uint8_t bytes[] = {0x1a, 0x00, 0x01, 0x00, 0x01, 0x09, 0x78};
    ByteArrayInputStream in(bytes, sizeof(bytes));
    uint8_t buf[4] = {};
    ASSERT_EQ(in.read(buf, 1), 1);
    EXPECT_EQ(in.skip(-3), 0);
    EXPECT_EQ(in.read(buf, -2), 0);
    // One of the seven bytes has been read, and neither negative call has moved the position.
    EXPECT_EQ(in.available(), 6);
    ASSERT_EQ(in.read(buf, 2), 2);
    EXPECT_EQ(buf[0], 0x00);
    EXPECT_EQ(buf[1], 0x01);
}

// Positions stay within 0 and 10, and an offset from the end is added to it: -4 gives 6, while 3
// is cut back to 10. The unknown mode 7 leaves the position at 5, yet seek still returns true.
TEST(ByteArrayInputStream, SeekIsClamped)
{
    struct Case
    {
        int start, offset, mode, expectedPos;
    } cases[] = {
        {5, -5, InputStream::SEEK_FROM_START, 0},  {5, -6, InputStream::SEEK_FROM_START, 0},
        {5, 3, InputStream::SEEK_FROM_START, 3},   {5, 11, InputStream::SEEK_FROM_START, 10},
        {5, 2, InputStream::SEEK_FROM_CURRENT, 7}, {5, -9, InputStream::SEEK_FROM_CURRENT, 0},
        {5, 3, InputStream::SEEK_FROM_END, 10},    {5, -4, InputStream::SEEK_FROM_END, 6},
        {5, 1, 7, 5},
        // Far offsets must not overflow the position.
        {5, 0x7fffffff, InputStream::SEEK_FROM_CURRENT, 10},
        {5, 0x7fffffff, InputStream::SEEK_FROM_END, 10},
    };
    const uint8_t bytes[10] = {};
    for (const Case& c : cases) {
        ByteArrayInputStream in(bytes, 10);
        in.skip(c.start);
        EXPECT_TRUE(in.seek(c.offset, static_cast<InputStream::SeekMode>(c.mode)));
        // The stream's position is derived from the bytes remaining.
        EXPECT_EQ(10 - in.available(), c.expectedPos) << c.offset << " mode " << c.mode;
    }
}

TEST(ByteArrayInputStream, NamesAndData)
{
    ByteArrayInputStream empty;
    EXPECT_EQ(empty.toString(), "ByteArrayInputStream");
    EXPECT_EQ(empty.data(), nullptr);
    ByteArrayInputStream fromBuf("ab", 2);
    EXPECT_EQ(fromBuf.toString(), "ByteArrayInputStream");

    CountingStream src(3, true);
    // Building from a stream drains it and takes over its name.
    ByteArrayInputStream copy(src);
    EXPECT_EQ(copy.toString(), "counting");
    EXPECT_EQ(copy.available(), 3);
    EXPECT_EQ(src.available(), 0);

    copy.skip(1);
    // Only the unread rest is taken, so after the skip of one the bytes are 1 and 2.
    ByteArrayInputStream rest(copy);
    EXPECT_EQ(rest.toString(), "counting");
    EXPECT_EQ(io::toVector(rest), (std::vector<uint8_t>{1, 2}));
}

TEST(ByteArrayInputStream, ResetKeepsPrefixAndRewinds)
{
    ByteArrayInputStream in("wxyz", 4);
    in.skip(3);
    // With a null source, reset resizes the stream's own bytes: the first four stay, even those
    // already skipped, and the new four are zero.
    in.reset(nullptr, 8);
    EXPECT_EQ(in.available(), 8);
    EXPECT_EQ(std::memcmp(in.data(), "wxyz\0\0\0\0", 8), 0);
    in.reset("pq", 2);
    EXPECT_EQ(io::toString(in), "pq");
}

TEST(ByteArrayOutputStream, CallersVector)
{
    std::vector<uint8_t> v = {9, 9, 9};
    {
        io::ByteArrayOutputStream out(&v);
        // Attaching to a caller's vector clears it first, so the old nines are not kept in front
        // of the output.
        EXPECT_TRUE(v.empty());
        EXPECT_EQ(out.write("abc", 3), 3);
        EXPECT_EQ(out.write("defgh", 5), 5);
        EXPECT_EQ(out.write("x", 0), 0);
        EXPECT_EQ(out.size(), 8);
        EXPECT_EQ(out.toString(), "ByteArrayOutputStream");
    }
    // The bytes belong to the caller's vector and outlast the stream.
    EXPECT_EQ(std::string(v.begin(), v.end()), "abcdefgh");

    io::ByteArrayOutputStream own(16);
    own.write("abc", 3);
    EXPECT_EQ(own.data().size(), 3u);
    own.reset();
    EXPECT_EQ(own.size(), 0);
}

// A known length is fetched in one read, or none if it is zero. An unknown one is read 1024 bytes
// at a time until a read comes up short: 1500 ends on the second read, which yields 476, but 2048
// needs a third that yields nothing.
TEST(WholeStream, ReadPattern)
{
    struct Case
    {
        int size;
        bool tells;
        std::vector<int> reads;
    } cases[] = {
        {5000, true, {5000}},
        {0, true, {}},
        {2048, false, {1024, 1024, 1024}},
        {1500, false, {1024, 1024}},
        {0, false, {1024}},
    };
    for (const Case& c : cases) {
        CountingStream s(c.size, c.tells);
        std::vector<uint8_t> v = io::toVector(s);
        EXPECT_EQ(s.reads, c.reads) << c.size;
        ASSERT_EQ(v.size(), static_cast<size_t>(c.size));
        for (int i = 0; i < c.size; ++i)
            ASSERT_EQ(v[i], static_cast<uint8_t>(i));
    }

    // Streams that break the contract never leave unread zero bytes in the result.
    CountingStream slow(10, 10, 4);
    EXPECT_EQ(io::toVector(slow).size(), 10u);
    // Each request is for what is still missing: 10, then 10 - 4 = 6, then 2.
    EXPECT_EQ(slow.reads, (std::vector<int>{10, 6, 2}));
    CountingStream shortOne(6, 10, 100);
    const std::vector<uint8_t> got = io::toVector(shortOne);
    // Ten bytes were announced but six arrived, so the result is cut to six.
    EXPECT_EQ(got, (std::vector<uint8_t>{0, 1, 2, 3, 4, 5}));

    ByteArrayInputStream z("a\0b", 3);
    // Both lengths are explicit, because a plain C string would end at the embedded zero.
    EXPECT_EQ(io::toString(z), std::string("a\0b", 3));
}

TEST(EmbeddedStream, BorrowedAndOwned)
{
    ByteArrayInputStream base("hello", 5);
    Wrapper borrowed(base);
    EXPECT_EQ(borrowed.available(), 5);
    EXPECT_EQ(borrowed.toString(), "ByteArrayInputStream");
    EXPECT_EQ(borrowed.getEmbeddedStream(), &base);
    // The base lives on the stack, so a borrowing wrapper must hold no counted reference to it.
    EXPECT_EQ(base.references(), 0);

    bool destroyed = false;
    lang::Ptr<InputStream> inner = new CountingStream(4, true, &destroyed);
    lang::Ptr<InputStream> outer = new Wrapper(inner);
    // The wrapper now holds the last reference, so the source has to survive until outer is
    // released.
    inner = nullptr;
    EXPECT_FALSE(destroyed);
    uint8_t buf[4];
    EXPECT_EQ(outer->read(buf, 4), 4);
    EXPECT_EQ(outer->toString(), "counting");
    outer = nullptr;
    EXPECT_TRUE(destroyed);
}
