/*
 * Checks how io::VFS turns a URI into a stream: links replace the front of a path until a scheme
 * other than vfs is reached, and the handler registered for that scheme opens the result. Fake
 * handlers return streams named after the URI they were given, so comparing one string shows the
 * whole route. Handlers and links belong to the process and outlast a test, so the tests use link
 * prefixes of their own and register the handlers they need. The VFSFresh tests run their checks
 * in a child process instead.
 */
#include "io/AppDataOutputStream.h"
#include "io/ByteArrayInputStream.h"
#include "io/ByteArrayOutputStream.h"
#include "io/IOException.h"
#include "io/RootFolders.h"
#include "io/VFS.h"
#include "support/Files.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

using io::URI;
using io::VFS;

namespace {

// Streams that only tell which URI their factory was given.
class Named : public io::ByteArrayInputStream
{
public:
    explicit Named(const std::string& name) : m_name(name) {}
    std::string toString() const override { return m_name; }

private:
    std::string m_name;
};

class NamedOut : public io::ByteArrayOutputStream
{
public:
    explicit NamedOut(const std::string& name) : m_name(name) {}
    std::string toString() const override { return m_name; }

private:
    std::string m_name;
};

// The prefix tells which handler ran, and the rest is the URI after links were followed. The bare
// pointer passes ownership to the caller.
io::InputStream* openRec(const URI& uri)
{
    return new Named("rec " + uri.toString());
}

io::OutputStream* openRecOut(const URI& uri)
{
    return new NamedOut("recout " + uri.toString());
}

// Opens another URI through the VFS from inside a factory: needs the recursive mutex.
io::InputStream* openNested(const URI& uri)
{
    // Runs while the outer openRead is still waiting for this factory. For nest:inner it opens
    // rec:inner, whose stream is called "rec rec:inner", and puts "nested " in front.
    lang::Ptr<io::InputStream> inner = VFS::openRead(URI("rec:" + uri.schemeSpecificPart()));
    return new Named("nested " + inner->toString());
}

// Folds the outcomes into one string: the stream's name, "(null)", or the text of an IOException.
// Any other exception escapes and fails the test.
std::string opened(const URI& uri)
{
    try {
        lang::Ptr<io::InputStream> in = VFS::openRead(uri);
        return in ? in->toString() : "(null)";
    } catch (const io::IOException& e) {
        return e.what();
    }
}

std::string openedForWrite(const URI& uri)
{
    try {
        lang::Ptr<io::OutputStream> out = VFS::openWrite(uri);
        return out ? out->toString() : "(null)";
    } catch (const io::IOException& e) {
        return e.what();
    }
}

} // namespace

TEST(VFS, BuiltinSchemes)
{
    testsupport::TempDir dir;
    // Has to come before the first appdata: URI is opened, as the expected paths lie in this
    // directory.
    io::detail::setAppdataPath(dir.path());
    testsupport::writeText(dir.file("settings.lua"), "x = 1");
    // Streams on real files are named by their path, so the name shows which file a URI led to.
    // The forms with and without slashes after the scheme must reach the same file.
    struct Case
    {
        std::string uri;
        std::string stream;
    } cases[] = {
        {"appdata:settings.lua", dir.file("settings.lua")},
        {"appdata:///settings.lua", dir.file("settings.lua")},
        {"file://" + dir.file("settings.lua"), dir.file("settings.lua")},
        {"file:" + dir.file("settings.lua"), dir.file("settings.lua")},
        {"file://" + dir.file("none"),
         "Failed to open " + dir.file("none") + " with errno 2 (No such file or directory)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(opened(c.uri), c.stream) << c.uri;
    // The table compares names; this also reads the content through the stream.
    lang::Ptr<io::InputStream> in = VFS::openRead("appdata:settings.lua");
    EXPECT_EQ(io::toString(*in), "x = 1");

    {
        // No saves directory exists here, so the .. must be worked out before the file is opened.
        // The block ends the stream's life before the file is read back.
        lang::Ptr<io::OutputStream> out = VFS::openWrite("appdata:///saves/../out.txt");
        EXPECT_EQ(out->toString(), dir.file("out.txt"));
        out->write("abc", 3);
    }
    EXPECT_EQ(testsupport::readText(dir.file("out.txt")), "abc");
    {
        lang::Ptr<io::OutputStream> out = VFS::openWrite("file://" + dir.file("plain.txt"));
        out->write("de", 2);
    }
    EXPECT_EQ(testsupport::readText(dir.file("plain.txt")), "de");
    // A scheme that can be read need not be writable: read and write handlers are looked up
    // separately.
    EXPECT_EQ(openedForWrite("bundle:///x"), "Unsupported write scheme: \"bundle\" while trying to open: \"bundle:///x\"");
}

TEST(VFS, Links)
{
    VFS::addSchemeReadHandler("rec", openRec);
    VFS::addSchemeWriteHandler("rec", openRecOut);
    // A link name ending in a slash covers everything below it, and the rest of the path is
    // appended to the target. Without the slash, as in /exact, it matches that one path.
    VFS::link(URI("rec:///data/levels/"), "/levels/");
    VFS::link(URI("rec:///data/w1special/"), "/levels/w1/special/");
    VFS::link(URI("rec:///one/file"), "/exact");
    VFS::link(URI("vfs:///levels/w1/"), "/alias/");       // followed through the links again
    VFS::link(URI("/levels/"), "/plain/");                 // a target without a scheme, too
    // Linking the same name again replaces the earlier target, so /twice/t goes to rec:second/t.
    VFS::link(URI("rec:first"), "/twice/");
    VFS::link(URI("rec:second/"), "/twice/");
    struct Case
    {
        const char* uri;
        const char* stream;
    } cases[] = {
        {"/levels/a.lua", "rec rec:///data/levels/a.lua"},
        {"vfs:///levels/a.lua", "rec rec:///data/levels/a.lua"},
        {"/levels/w1/l3.lua", "rec rec:///data/levels/w1/l3.lua"},
        {"/levels/w1/special/x", "rec rec:///data/w1special/x"},
        {"/levels/a.lua?x=1#frag", "rec rec:///data/levels/a.lua"},
        {"/exact", "rec rec:///one/file"},
        {"/alias/b.lua", "rec rec:///data/levels/w1/b.lua"},
        {"/plain/c", "rec rec:///data/levels/c"},
        {"/twice/t", "rec rec:second/t"},
        {"rec:///direct", "rec rec:///direct"},
        {"/levels", "Unable to resolve vfs path \"/levels\""},
        {"/exact/more", "Unable to resolve vfs path \"/exact/more\""},
        {"/unlinked/x", "Unable to resolve vfs path \"/unlinked/x\""},
        {"data/x.png", "Unable to resolve vfs path \"data/x.png\""},
        {"VFS:///levels/a.lua", "Unsupported read scheme: \"VFS\" while trying to open: \"VFS:///levels/a.lua\""},
        {"REC:///x", "Unsupported read scheme: \"REC\" while trying to open: \"REC:///x\""},
        {"none:x", "Unsupported read scheme: \"none\" while trying to open: \"none:x\""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(opened(c.uri), c.stream) << c.uri;
    EXPECT_EQ(openedForWrite("/levels/new.lua"), "recout rec:///data/levels/new.lua");
}

TEST(VFS, LinkCyclesEnd)
{
    // The first two links lead to each other. The third turns /grow/x into /grow/grow/x and so on
    // without ever repeating a path, so looking for paths already seen would not end it.
    VFS::link(URI("vfs:///cycle/b/"), "/cycle/a/");
    VFS::link(URI("/cycle/a/"), "/cycle/b/");
    VFS::link(URI("vfs:///grow/grow/"), "/grow/");  // every step makes the path longer
    // The error quotes the URI the caller asked for, not the one reached when following stopped.
    EXPECT_EQ(opened("/cycle/a/x"), "Unable to resolve vfs path \"/cycle/a/x\"");
    EXPECT_EQ(opened("vfs:///grow/x"), "Unable to resolve vfs path \"vfs:///grow/x\"");
    EXPECT_EQ(openedForWrite("/cycle/b/y"), "Unable to resolve vfs path \"/cycle/b/y\"");
}

TEST(VFS, Mappings)
{
    VFS::link(URI("rec:///m/a/"), "/map/a/");
    VFS::link(URI("rec:///m/b/"), "/map/b/");
    // Merges into the existing links: /map/a/ stays, /map/b/ is replaced and /map/c/ is added.
    VFS::setMappings({{"/map/b/", "rec://Host/./b2/"}, {"/map/c/", "rec:c/"}});
    // Looked up by key, since links made by tests run earlier in the process may be in the map
    // too.
    const std::map<std::string, std::string> m = VFS::getMappings();
    EXPECT_EQ(m.at("/map/a/"), "rec:///m/a/");
    EXPECT_EQ(m.at("/map/b/"), "rec://Host/./b2/");  // the text as given, not normalised
    EXPECT_EQ(m.at("/map/c/"), "rec:c/");
    VFS::addSchemeReadHandler("rec", openRec);
    EXPECT_EQ(opened("/map/b/z"), "rec rec://Host/./b2/z");
    EXPECT_EQ(opened("/map/a/z"), "rec rec:///m/a/z");
}

TEST(VFS, HandlersAndNesting)
{
    // The name is stored in lower case, but a URI's scheme is looked up as written. So mem: finds
    // this handler and MEM: does not.
    VFS::addSchemeReadHandler("MEM", openRec);
    VFS::addSchemeReadHandler("rec", openRec);
    VFS::addSchemeReadHandler("nest", openNested);
    EXPECT_EQ(opened("mem:///x"), "rec mem:///x");
    EXPECT_EQ(opened("MEM:///x"), "Unsupported read scheme: \"MEM\" while trying to open: \"MEM:///x\"");
    EXPECT_EQ(opened("nest:inner"), "nested rec rec:inner");
}

// The next two need a process in which the VFS has not been used yet.
TEST(VFSFresh, HandlerBeforeFirstUseReplacesBuiltin)
{
    // This style starts the test binary anew for the child, so the VFS there has not been touched
    // by earlier tests. A plain fork would inherit their links and handlers.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The built-in handlers, set up at first use, must not overwrite one that is already there.
    // The child can report back through its exit code; the file itself is never opened, because
    // openRec just records the URI.
    EXPECT_EXIT(
        {
            VFS::addSchemeReadHandler("FILE", openRec);
            const bool ok = opened("file:///etc/hostname") == "rec file:///etc/hostname";
            std::exit(ok ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST(VFSFresh, NoLinks)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Without links the map is empty and a lookup fails with the usual message.
    EXPECT_EXIT(
        {
            const bool ok = opened("/a/b") == "Unable to resolve vfs path \"/a/b\"" && VFS::getMappings().empty();
            std::exit(ok ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST(VFSFresh, RootLink)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A link for / catches whatever no longer link covers. The path /levels, lacking the final
    // slash, is not under /levels/ and so falls through to the plain file of that name. The child
    // prints the results itself on failure, as the parent sees just its exit code and stderr.
    EXPECT_EXIT(
        {
            testsupport::TempDir dir;
            io::detail::setAppdataPath(dir.path());
            testsupport::writeText(dir.file("s1"), "save");
            testsupport::writeText(dir.file("levels"), "a file");
            VFS::addSchemeReadHandler("rec", openRec);
            VFS::link(URI("appdata:///"), "/");
            VFS::link(URI("rec:///data/levels/"), "/levels/");
            const bool ok = opened("/levels/a.lua") == "rec rec:///data/levels/a.lua" &&
                            opened("/saves/../s1") == dir.file("s1") && opened("/levels") == dir.file("levels");
            if (!ok)
                std::fprintf(stderr, "%s\n%s\n", opened("/saves/../s1").c_str(), opened("/levels").c_str());
            std::exit(ok ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}
