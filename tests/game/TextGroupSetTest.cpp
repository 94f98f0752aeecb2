// Text files of both layouts: container files from the writer in the game bundle, and
// files of the older headerless layout assembled here.
#include "ResourceFixture.h"
#include "SpriteTestSupport.h"

#include "game/TextFormatter.h"
#include "game/TextGroup.h"
#include "game/TextGroupSet.h"
#include "io/IOException.h"
#include "lang/Exception.h"
#include "support/Files.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using game::TextGroup;
using game::TextGroupSet;
using gametest::Bytes;

const std::vector<std::string> kMenuLocales = {"en_EN", "de_DE", "fr_FR"};

// The headerless layout: lead byte, locale block, ids, one offset per locale counted
// from the end of its own entry, then the texts of each locale.
Bytes headerless(const std::vector<std::string>& locales, const std::vector<std::string>& ids,
                 const std::vector<std::vector<std::string>>& texts, std::vector<int> offsets = {})
{
    Bytes block;
    block.raw({uint8_t(locales.size())});
    for (const std::string& code : locales)
        block.utf(code);
    std::vector<Bytes> groups(texts.size());
    for (size_t i = 0; i < texts.size(); ++i)
        for (const std::string& t : texts[i])
            groups[i].utf(t);
    if (offsets.empty()) {
        int before = 0;
        for (size_t i = 0; i < texts.size(); ++i) {
            offsets.push_back(int(4 * (texts.size() - 1 - i)) + before);
            before += int(groups[i].b.size());
        }
    }
    Bytes out;
    out.raw({0x2A}).i32(int64_t(block.b.size())).append(block).i16(int(ids.size()));
    for (const std::string& id : ids)
        out.utf(id);
    for (int o : offsets)
        out.i32(o);
    for (const Bytes& g : groups)
        out.append(g);
    return out;
}

class TextGroupSetTest : public restest::ResourceTest
{
protected:
    void SetUp() override
    {
        restest::ResourceTest::SetUp();
        testjvm::setBundleFolder(gametest::bundle());
    }

    // A set over bytes written into a bundle folder of this test.
    lang::Ptr<TextGroupSet> assembled(const Bytes& bytes)
    {
        testsupport::writeBytes(m_folder.file("old.dat"), bytes.b);
        testjvm::setBundleFolder(m_folder.path());
        lang::Ptr<TextGroupSet> set = new TextGroupSet("old.dat");
        set->loadLocaleCodes();
        return set;
    }

    static lang::Ptr<TextGroupSet> written(const std::string& file)
    {
        lang::Ptr<TextGroupSet> set = new TextGroupSet(file);
        set->loadLocaleCodes();
        return set;
    }

    static std::string error(const std::function<void()>& f)
    {
        try {
            f();
        } catch (const lang::Exception& e) {
            return e.what();
        }
        return "no exception";
    }

    static std::vector<std::string> ids(const TextGroup& g)
    {
        std::vector<std::string> out;
        g.getIDs(out);
        return out;
    }

private:
    testsupport::TempDir m_folder;
};

TEST_F(TextGroupSetTest, BothLayoutsGiveEachLocaleItsTexts)
{
    lang::Ptr<TextGroupSet> menu = written("text/menu.dat");
    EXPECT_EQ(kMenuLocales, menu->getLocales());
    // The second locale is read after skipping the first's texts by their size; a
    // repeated id keeps its last text.
    TextGroup* de = menu->loadTextGroup("de_DE");
    ASSERT_NE(nullptr, de);
    EXPECT_EQ("Servus", de->get("hello"));
    EXPECT_EQ("Tsch\xC3\xBCss", de->get("bye"));
    EXPECT_EQ((std::vector<std::string>{"bye", "hello", "name"}), ids(*de));
    EXPECT_EQ(de, menu->getTextGroup("de_DE"));

    lang::Ptr<TextGroupSet> old =
        assembled(headerless({"en_EN", "fr_FR", "it_IT"}, {"a", "bb"}, {{"one", "two"}, {"un", "deux"}, {"uno", ""}}));
    EXPECT_EQ((std::vector<std::string>{"en_EN", "fr_FR", "it_IT"}), old->getLocales());
    for (const auto& [locale, a, bb] : std::vector<std::tuple<std::string, std::string, std::string>>{
             {"fr_FR", "un", "deux"}, {"it_IT", "uno", ""}, {"en_EN", "one", "two"}}) {
        SCOPED_TRACE(locale);
        TextGroup* g = old->loadTextGroup(locale);
        ASSERT_NE(nullptr, g);
        EXPECT_EQ(a, g->get("a"));
        EXPECT_EQ(bb, g->get("bb"));
    }
}

TEST_F(TextGroupSetTest, TextChunkOfAnotherVersionOrSizeIsReadOn)
{
    // A TEXT chunk of version 2 is not skipped: the TEXT chunk in its payload is read.
    // The size of the TEXT chunk being read is never used, even when negative.
    for (const char* file : {"text/nested.dat", "text/sizes.dat"}) {
        SCOPED_TRACE(file);
        lang::Ptr<TextGroupSet> set = written(file);
        EXPECT_EQ((std::vector<std::string>{"en_EN", "de_DE"}), set->getLocales());
        TextGroup* de = set->loadTextGroup("de_DE");
        ASSERT_NE(nullptr, de);
        EXPECT_EQ("Ja", de->get("yes"));
        ASSERT_NE(nullptr, set->loadTextGroup("en_EN"));
        EXPECT_EQ("Yes", set->getTextGroup("en_EN")->get("yes"));
    }
}

TEST_F(TextGroupSetTest, LoadingAndReleasingByLocale)
{
    lang::Ptr<TextGroupSet> menu = written("text/menu.dat");
    const std::string notLoaded = "Trying to get TextGroup for language which is not loaded. Language: \"fr_FR\"";
    // Fewer text groups than locales: the last locale has none.
    EXPECT_EQ(nullptr, menu->loadTextGroup("fr_FR"));
    EXPECT_EQ(notLoaded, error([&] { menu->getTextGroup("fr_FR"); }));
    EXPECT_EQ("Trying to load TextGroup for language not present in data file. Language: \"xx_XX\"",
              error([&] { menu->loadTextGroup("xx_XX"); }));
    EXPECT_EQ("Trying to get TextGroup for language not present in data file. Language: \"xx_XX\"",
              error([&] { menu->getTextGroup("xx_XX"); }));

    // ALL loads every locale and gives the first.
    TextGroup* en = menu->loadTextGroup("ALL");
    ASSERT_NE(nullptr, en);
    EXPECT_EQ("Hi", en->get("hello"));
    EXPECT_EQ(en, menu->getTextGroup("en_EN"));
    EXPECT_EQ("Spieler", menu->getTextGroup("de_DE")->get("name"));

    // A loaded group is replaced by a new load and outlives the release for its holder.
    lang::Ptr<TextGroup> held = en;
    TextGroup* again = menu->loadTextGroup("en_EN");
    EXPECT_NE(held.ptr(), again);
    menu->releaseTextGroup("en_EN");
    EXPECT_EQ("Trying to get TextGroup for language which is not loaded. Language: \"en_EN\"",
              error([&] { menu->getTextGroup("en_EN"); }));
    EXPECT_EQ("Player", held->get("name"));
    menu->releaseTextGroup("fr_FR");
    EXPECT_EQ("Trying to release TextGroup for language not present in data file. Language: \"xx_XX\"",
              error([&] { menu->releaseTextGroup("xx_XX"); }));
    EXPECT_NE(nullptr, menu->getTextGroup("de_DE"));
    menu->releaseTextGroup("ALL");
    EXPECT_EQ("Trying to get TextGroup for language which is not loaded. Language: \"de_DE\"",
              error([&] { menu->getTextGroup("de_DE"); }));
    menu->releaseTextGroup("ALL");

    // A file without locale codes loads nothing for ALL.
    lang::Ptr<TextGroupSet> none = written("text/nocodes.dat");
    EXPECT_TRUE(none->getLocales().empty());
    EXPECT_EQ(nullptr, none->loadTextGroup("ALL"));
}

TEST_F(TextGroupSetTest, BrokenFilesFailAndKeepWhatWasLoaded)
{
    const std::string missingIds = "Missing LIDS chunk before TXGP chunk in file text/";
    EXPECT_EQ(missingIds + "early.dat", error([] { written("text/early.dat")->loadTextGroup("en_EN"); }));
    EXPECT_EQ(missingIds + "noids.dat", error([] { written("text/noids.dat")->loadTextGroup("en_EN"); }));
    EXPECT_EQ("Malformed VX4M file: text/negative.dat",
              error([] { written("text/negative.dat")->loadTextGroup("en_EN"); }));
    // A negative size that a skip would use.
    EXPECT_EQ("Malformed VX4M file: text/negskip.dat", error([] { written("text/negskip.dat"); }));

    // A negative offset in the older layout: the locale before it still loads.
    lang::Ptr<TextGroupSet> old = assembled(headerless({"en_EN", "fr_FR"}, {"a"}, {{"one"}, {"un"}}, {4, -1}));
    ASSERT_NE(nullptr, old->loadTextGroup("en_EN"));
    EXPECT_EQ("Malformed VX4M file: old.dat", error([&] { old->loadTextGroup("fr_FR"); }));
    EXPECT_EQ("Malformed VX4M file: old.dat", error([&] { old->loadTextGroup("ALL"); }));
    EXPECT_EQ("one", old->getTextGroup("en_EN")->get("a"));
    EXPECT_EQ("Trying to get TextGroup for language which is not loaded. Language: \"fr_FR\"",
              error([&] { old->getTextGroup("fr_FR"); }));

    // Cut short: the end of the data names the file.
    Bytes cut = headerless({"en_EN"}, {"a", "b"}, {{"one", "two"}});
    cut.b.resize(cut.b.size() - 2);
    lang::Ptr<TextGroupSet> shortSet = assembled(cut);
    EXPECT_EQ("Unexpected end of file in old.dat.", error([&] { shortSet->loadTextGroup("en_EN"); }));
}

TEST_F(TextGroupSetTest, FormattingWithTheTextsOfAGroup)
{
    lang::Ptr<TextGroupSet> menu = written("text/menu.dat");
    const TextGroup* en = menu->loadTextGroup("en_EN");
    game::TextFormatter f;
    f.addPair("{who}", "name", true);
    f.addPair("{n}", "3", false);
    EXPECT_EQ("Player has 3", f.format("{who} has {n}", en));
    EXPECT_EQ("name has 3", f.format("{who} has {n}", nullptr));
    f.addPair("{greeting}", "hello", true);
    EXPECT_EQ("Hi, Player", f.format("{greeting}, {who}", en));
}

} // namespace
