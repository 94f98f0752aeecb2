/*
 * Feeds hand-built and stored VX4M data to the sprite sheet, bitmap font and composite readers and
 * to the chunk reader itself, and compares the messages and the data that come out. Small builders
 * assemble chunks, and a single function runs whichever reader is asked for and turns its
 * exception into text, so that one table of bad input serves all three. Further tests pin down
 * when a chunk's size is used, how the header length is compared, and how text layouts are read by
 * hand from one shared stream position.
 */
#include "SpriteTestSupport.h"

#include "game/AssetChunkFile.h"
#include "game/BitmapFont.h"
#include "game/CompoSpriteSet.h"
#include "game/SpriteProvider.h"
#include "game/SpriteSheet.h"
#include "io/IOException.h"
#include "support/Files.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace {

using game::AssetChunkFile;
using gametest::Bytes;
using gametest::NamedStream;

// Gives the composite reader sprites from a sheet built in memory. The returned pointers come from
// that sheet, so the provider holds it for as long as it lives itself.
class SheetProvider : public game::SpriteProvider
{
public:
    SheetProvider() : sheet(new game::SpriteSheet(nullptr))
    {
        sheet->createSprite("a", 0, 0, 8, 6, 4, 3);
        sheet->createSprite("b", 0, 0, 2, 2, 1, 1);
    }
    game::Sprite* getSprite(const std::string& name) override { return sheet->getSprite(name); }
    lang::Ptr<game::SpriteSheet> sheet;
};

// The values index kReaderNames, kTags and the expected messages of each case, so all of them must
// keep this order. READERS is the count and stays last.
enum Reader
{
    SHEET,
    FONT,
    COMP,
    READERS
};
const char* const kReaderNames[READERS] = {"sheet", "font", "composite"};
const char* const kTags[READERS] = {"SPRT", "FONT", "COMP"};

// Runs one reader over the bytes; the message of what it threw, or "" when it returned.
std::string readWith(Reader reader, const Bytes& bytes)
{
    // The font and composite readers get no file name of their own, so the name in their messages
    // has to come from this stream.
    NamedStream in(bytes.b, "res/file.dat");
    try {
        switch (reader) {
        case SHEET: {
            lang::Ptr<game::SpriteSheet> sheet = new game::SpriteSheet(nullptr);
            sheet->loadSpriteDefinitions(nullptr, in, false, "res/file.dat");
            break;
        }
        case FONT: {
            gametest::FakeContext context;
            NamedStream image({}, "image");
            lang::Ptr<game::BitmapFont> font = new game::BitmapFont(&context, in, image);
            break;
        }
        default: {
            // Declared before the set, and so destroyed after it: the address handed over stays
            // valid for the set's whole life. The font case orders its context and image in the
            // same way.
            SheetProvider sprites;
            lang::Ptr<game::CompoSpriteSet> set = new game::CompoSpriteSet(in, &sprites);
            break;
        }
        }
    } catch (const lang::Exception& e) {
        return e.what();
    }
    // Data that was read and data that was quietly ignored both end here, so an empty result alone
    // does not tell them apart.
    return "";
}

// Messages are compared whole, so the final full stop counts: the first two have one, the
// malformed message has none.
const std::string kEnd = "Unexpected end of file in res/file.dat.";
const std::string kUtf = "Invalid UTF-8 data in res/file.dat.";
const std::string kMalformed = "Malformed VX4M file: res/file.dat";

// The reader's own chunk: version 1, then the start of its payload as given.
Bytes own(Reader reader, const Bytes& rest)
{
    Bytes payload;
    payload.i16(1);
    // The composite reader expects a count before its first string, the other two go straight to a
    // string. With the count added here, rest begins at a string's 16-bit length in all three.
    if (reader == COMP)
        payload.i16(1); // one composite; its name follows
    payload.append(rest);
    return Bytes().chunk(kTags[reader], payload);
}

// A whole payload of the reader's own tag, version 1 included, with no records.
Bytes complete(Reader reader)
{
    Bytes p;
    p.i16(1);
    // The zeros are record counts or fields that leave nothing more to read; the composite payload
    // holds one composite, "c", with a zero after its name.
    if (reader == SHEET)
        p.utf("a.png").i16(0);
    else if (reader == FONT)
        p.utf("a.png").i16(0).i16(0).i16(0);
    else
        p.i16(1).utf("c").i16(0);
    return p;
}

TEST(AssetChunkFileTest, BadDataGivesTheSameMessagesInEveryReader)
{
    struct Case
    {
        const char* what;
        // Takes the reader because most of the damaged data needs that reader's own tag and
        // payload start.
        std::function<Bytes(Reader)> bytes;
        std::string expected[READERS];
    };
    // Without the magic, the sheet and font readers return quietly and only the composite reader
    // throws. A foreign size of -8 is refused, yet 1000 with four bytes left is accepted. In the
    // last row version 7 is not accepted, so the loop takes the two bytes left for the start of a
    // chunk header and runs out; two rows' worth of negative own sizes pass because nothing is
    // skipped by them.
    const Case cases[] = {
        {"empty", [](Reader) { return Bytes(); }, {kEnd, kEnd, kEnd}},
        {"three bytes", [](Reader) { return Bytes().text("VX4"); }, {kEnd, kEnd, kEnd}},
        {"magic without length", [](Reader) { return Bytes().text("VX4M"); }, {kEnd, kEnd, kEnd}},
        {"magic and length 0", [](Reader) { return Bytes().text("VX4M").i32(0); }, {"", "", ""}},
        {"no magic", [](Reader) { return Bytes().text("VX4N").i32(0); }, {"", "", kMalformed}},
        {"length one too long",
         [](Reader r) {
             // For the sheet this is 12 bytes: tag 4, size 4, version 2 and an empty string's
             // length 2. The header then claims 13, one more than follows.
             const Bytes rest = own(r, Bytes().i16(0));
             return Bytes().text("VX4M").i32(int64_t(rest.b.size()) + 1).append(rest);
         },
         {kMalformed, kMalformed, kMalformed}},
        {"length with the top bit set",
         [](Reader r) { return Bytes().text("VX4M").i32(0x80000000LL).append(own(r, Bytes().i16(0))); },
         {kMalformed, kMalformed, kMalformed}},
        {"truncated string",
         [](Reader r) { return Bytes::container(own(r, Bytes().i16(10).text("abc"))); },
         {kEnd, kEnd, kEnd}},
        {"chunk header cut short", [](Reader) { return Bytes::container(Bytes().text("ZZZZ").i16(0)); },
         {kEnd, kEnd, kEnd}},
        {"negative string length", [](Reader r) { return Bytes::container(own(r, Bytes().i16(-1))); },
         {kUtf, kUtf, kUtf}},
        {"negative size of another chunk",
         [](Reader) { return Bytes::container(Bytes().text("ZZZZ").i32(-8).i32(0)); },
         {kMalformed, kMalformed, kMalformed}},
        {"size of another chunk beyond the data",
         [](Reader) { return Bytes::container(Bytes().text("ZZZZ").i32(1000).i32(0)); }, {"", "", ""}},
        // Only a skip uses a size.
        {"negative size of the own chunk",
         [](Reader r) { return Bytes::container(Bytes().text(kTags[r]).i32(-1).append(complete(r))); },
         {"", "", ""}},
        {"negative size of the own chunk of another version",
         [](Reader r) { return Bytes::container(Bytes().text(kTags[r]).i32(-1).i16(7)); }, {"", "", ""}},
        {"another version at the end, two bytes left",
         [](Reader r) { return Bytes::container(Bytes().text(kTags[r]).i32(4).i16(7).i16(0)); },
         {kEnd, kEnd, kEnd}},
    };
    for (const Case& c : cases)
        for (int r = 0; r < READERS; ++r) {
            SCOPED_TRACE(std::string(c.what) + ", " + kReaderNames[r]);
            EXPECT_EQ(readWith(Reader(r), c.bytes(Reader(r))), c.expected[r]);
        }
}

// A sheet read from the bytes: its sprite names.
std::vector<std::string> spriteNames(const Bytes& bytes)
{
    // The names come in the order of getSprites(), not in reading order: in the first check below
    // "inside" is read before "after" but listed behind it. An exception is not caught here and
    // fails the calling test.
    NamedStream in(bytes.b, "s.dat");
    lang::Ptr<game::SpriteSheet> sheet = new game::SpriteSheet(nullptr);
    sheet->loadSpriteDefinitions(nullptr, in, false, "s.dat");
    std::vector<std::string> names;
    for (const auto& [name, sprite] : sheet->getSprites())
        names.push_back(name);
    return names;
}

// Builds a SPRT chunk with one sprite: version, image name, a count of 1, the sprite's name and
// six 16-bit numbers. For "one" the payload is 2 + 7 + 2 + 5 + 12 = 28 bytes.
Bytes sprt(int version, const std::string& sprite)
{
    Bytes p;
    p.i16(version).utf("a.png").i16(1).utf(sprite);
    for (int i = 0; i < 6; ++i)
        p.i16(i);
    return Bytes().chunk("SPRT", p);
}

// In the foreign chunk check, "in-font" must not turn up, since the FONT chunk around it is
// stepped over by its size. "one" and "two" show that several accepted chunks add to the same
// sheet.
TEST(AssetChunkFileTest, ChunksOfOtherTagsAreSkippedBySizeOtherVersionsAreNot)
{
    // After the version field of a chunk of the reader's tag with a version it does not
    // accept, the loop reads on: a chunk in its payload is read in turn.
    EXPECT_EQ(spriteNames(Bytes::container(
                  Bytes().chunk("SPRT", Bytes().i16(2).append(sprt(1, "inside"))).append(sprt(1, "after")))),
              (std::vector<std::string>{"after", "inside"}));
    // Versions 0 and 3 are both refused, and each time reading goes on right behind the version
    // field, so the chunk two levels down is reached.
    EXPECT_EQ(spriteNames(Bytes::container(Bytes().chunk(
                  "SPRT", Bytes().i16(0).append(Bytes().chunk("SPRT", Bytes().i16(3).append(sprt(1, "deeper"))))))),
              std::vector<std::string>{"deeper"});
    // Foreign chunks of size 0 and more, before and between.
    EXPECT_EQ(spriteNames(Bytes::container(Bytes()
                                               .chunk("ZERO", Bytes())
                                               .append(sprt(1, "one"))
                                               .chunk("FONT", sprt(1, "in-font"))
                                               .append(sprt(1, "two")))),
              (std::vector<std::string>{"one", "two"}));
    // A shorter header length is accepted and the chunks after it are still read.
    EXPECT_EQ(spriteNames(Bytes().text("VX4M").i32(0).append(sprt(1, "beyond"))),
              std::vector<std::string>{"beyond"});
    // The size of a chunk whose version is not accepted is not used.
    EXPECT_EQ(spriteNames(Bytes::container(Bytes().text("SPRT").i32(1).i16(7).append(sprt(1, "next")))),
              std::vector<std::string>{"next"});
}

TEST(AssetChunkFileTest, TextReadersCompareTheLengthSigned)
{
    struct Case
    {
        // Wide enough to hold 0x80000000 as a positive number; the two checks differ only in how
        // they take its 32 bits.
        int64_t length;
        AssetChunkFile::LengthCheck check;
        bool accepted;
    };
    // Four bytes follow the header. Signed, 0x80000000 is -2147483648 and thus not above 4, so it
    // passes; unsigned it is 2147483648 and is refused. A length of 4 fits exactly, and 5 is one
    // too many.
    const Case cases[] = {
        {0x80000000LL, AssetChunkFile::LENGTH_SIGNED, true},
        {0x80000000LL, AssetChunkFile::LENGTH_UNSIGNED, false},
        {4, AssetChunkFile::LENGTH_SIGNED, true},
        {5, AssetChunkFile::LENGTH_SIGNED, false},
        {4, AssetChunkFile::LENGTH_UNSIGNED, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        const Bytes bytes = Bytes().text("VX4M").i32(c.length).i32(0);
        NamedStream in(bytes.b, "stream");
        // The name given here differs from the stream's, and the expected message uses this one.
        AssetChunkFile file(in, "texts/en.dat");
        if (c.accepted) {
            EXPECT_TRUE(file.readHeader(c.check));
        } else {
            try {
                file.readHeader(c.check);
                // Records the failure without leaving the test, so the remaining cases still run.
                ADD_FAILURE() << "accepted";
            } catch (const io::IOException& e) {
                EXPECT_STREQ(e.what(), "Malformed VX4M file: texts/en.dat");
            }
        }
    }
}

// The writer's TEXT chunk and headerless layout, read back with the chunk loop and the
// data reader, as the text readers will.
TEST(AssetChunkFileTest, WriterTextLayoutsReadBack)
{
    const std::vector<uint8_t> text = testsupport::readBytes(gametest::bundle() + "/kinds/text.dat");
    NamedStream in(text, "text.dat");
    AssetChunkFile file(in, "text.dat");
    ASSERT_TRUE(file.readHeader(AssetChunkFile::LENGTH_SIGNED));
    std::vector<std::string> locales, ids;
    std::vector<std::vector<std::string>> groups;
    // Shares its position with the chunk loop: whatever is read here moves the point where
    // nextChunk looks for the next header.
    io::DataInputStream& data = file.data();
    file.forEachChunk(AssetChunkFile::TAG_TEXT, {1}, [&](int) {
        AssetChunkFile::Chunk sub;
        while (file.nextChunk(sub)) {
            if (sub.tag == AssetChunkFile::TAG_LDAT || sub.tag == AssetChunkFile::TAG_LIDS) {
                std::vector<std::string>& list = sub.tag == AssetChunkFile::TAG_LDAT ? locales : ids;
                // A 16-bit count comes before the strings; zero or a negative count reads none.
                for (int n = data.readShort(); n > 0; --n)
                    list.push_back(data.readUTF());
            } else if (sub.tag == AssetChunkFile::TAG_TXGP) {
                groups.emplace_back();
                // A group carries no count of its own and holds one string per id, so the ids must
                // have been read before it. With none known, nothing would be consumed and the
                // next header would be read from the middle of the strings.
                for (size_t i = 0; i < ids.size(); ++i)
                    groups.back().push_back(data.readUTF());
            } else {
                // Unread content has to be stepped over, or it would be taken for the next chunk
                // header.
                file.skip(sub.size);
            }
        }
        return false;
    });
    EXPECT_EQ(locales, (std::vector<std::string>{"en_EN", "de_DE"}));
    EXPECT_EQ(ids, (std::vector<std::string>{"hello", "bye"}));
    EXPECT_EQ(groups, (std::vector<std::vector<std::string>>{{"Hello", "Bye"}, {"Hallo", "Tsch\xc3\xbcss"}}));
    EXPECT_TRUE(file.atEnd());

    const std::vector<uint8_t> old = testsupport::readBytes(gametest::bundle() + "/kinds/headerless.dat");
    NamedStream oldIn(old, "headerless.dat");
    io::DataInputStream d(oldIn);
    EXPECT_EQ(d.readByte(), 7);
    // Counts the bytes from the locale count to the end of the last code: 1 + 2 * (2 + 5) = 15 for
    // the two codes expected below.
    const int blockLength = d.readInt();
    const int before = d.available();
    std::vector<std::string> codes;
    // The count is one signed byte, so 0xFF becomes -1 and reads nothing.
    for (int n = int(int8_t(d.readByte())); n > 0; --n)
        codes.push_back(d.readUTF());
    EXPECT_EQ(before - d.available(), blockLength);
    EXPECT_EQ(codes, (std::vector<std::string>{"en_EN", "fr_FR"}));
    const int idCount = d.readShort();
    std::vector<std::string> oldIds;
    for (int i = 0; i < idCount; ++i)
        oldIds.push_back(d.readUTF());
    EXPECT_EQ(oldIds, (std::vector<std::string>{"a", "bb"}));
    // Absolute position of the offset table, which starts right behind the ids: the file's size
    // less what is still unread.
    const int offsetsAt = int(old.size()) - d.available();
    const std::vector<std::vector<std::string>> expected = {{"one", "two"}, {"un", "deux"}};
    for (size_t l = 0; l < codes.size(); ++l) {
        SCOPED_TRACE(codes[l]);
        // Each language has a four-byte entry, in the order of the codes. The seek is absolute
        // because reading the previous language's texts has moved the position.
        ASSERT_TRUE(d.seek(offsetsAt + int(l) * 4, io::InputStream::SEEK_FROM_START));
        const int offset = d.readInt();
        // The offset counts from the end of its own entry. For the second language the entry is at
        // offsetsAt + 4, so its texts start at offsetsAt + 8 + offset.
        d.skip(offset);
        std::vector<std::string> texts;
        for (int i = 0; i < idCount; ++i)
            texts.push_back(d.readUTF());
        EXPECT_EQ(texts, expected[l]);
    }
}

TEST(AssetChunkFileTest, WriterFaultsGiveTheReadersMessages)
{
    // An empty expected message means the reader returns without throwing, as it does for the file
    // with the wrong magic.
    const struct
    {
        const char* file;
        std::string expected;
    } cases[] = {
        {"faults/long.dat", "Malformed VX4M file: long.dat"},
        {"faults/truncated.dat", "Unexpected end of file in truncated.dat."},
        {"faults/magic.dat", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // Drops the seven characters of "faults/". The sheet is still passed the longer path, so
        // the expected messages show that the stream's name is the one reported.
        const std::string name = std::string(c.file).substr(7);
        NamedStream in(testsupport::readBytes(gametest::bundle() + "/" + c.file), name);
        lang::Ptr<game::SpriteSheet> sheet = new game::SpriteSheet(nullptr);
        std::string message;
        try {
            sheet->loadSpriteDefinitions(nullptr, in, false, c.file);
        } catch (const io::IOException& e) {
            message = e.what();
        }
        EXPECT_EQ(message, c.expected);
        // Holds for all three files: neither a failed read nor an ignored file leaves a sprite
        // behind.
        EXPECT_TRUE(sheet->getSprites().empty());
    }
}

} // namespace
