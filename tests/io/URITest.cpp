/*
 * Checks how io::URI splits text into parts, reads ports, breaks up and normalises paths, and
 * combines one URI with another. The tests share no state: each builds its URIs from literals and
 * compares accessor results or toString() with the expected text. Table checks use EXPECT, so a
 * failing row is reported and the later rows still run.
 */
#include "io/URI.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using io::URI;

TEST(URI, Split)
{
    // Parts that are absent read as empty strings, and an absent port as -1. In these rows a URI
    // is opaque when it has a scheme but neither authority nor path: c:/x has its /x in the
    // scheme-specific part alone.
    struct Case
    {
        const char* text;
        const char* scheme;
        const char* authority;
        const char* userinfo;
        const char* host;
        int port;
        const char* path;
        const char* query;
        const char* fragment;
        const char* ssp;
        bool absolute;
        bool opaque;
    } cases[] = {
        {"bundle:///data/a.png", "bundle", "", "", "", -1, "/data/a.png", "", "", "///data/a.png", true, false},
        {"res://u@h:8080/p/q?x=1#top", "res", "u@h:8080", "u", "h", 8080, "/p/q", "x=1", "top", "//u@h:8080/p/q?x=1",
         true, false},
        {"appdata:settings.lua", "appdata", "", "", "", -1, "", "", "", "settings.lua", true, true},
        {"a/b:c", "", "", "", "", -1, "a/b:c", "", "", "a/b:c", false, false},
        {"c:/x", "c", "", "", "", -1, "", "", "", "/x", true, true},
        {"res://h", "res", "h", "", "h", -1, "", "", "", "//h", true, false},
        {"res://", "res", "", "", "", -1, "", "", "", "//", true, true},
        {"res://h?x=1", "res", "h?x=1", "", "h?x=1", -1, "", "x=1", "", "//h?x=1", true, false},
        {"res://h/p#f?g", "res", "h", "", "h", -1, "/p", "", "f?g", "//h/p", true, false},
        {"/levels/a.lua?x=1#y", "", "", "", "", -1, "/levels/a.lua", "x=1", "y", "/levels/a.lua?x=1", false, false},
        {"mailto:x?s=1", "mailto", "", "", "", -1, "", "s=1", "", "x?s=1", true, true},
        {"//h/p", "", "h", "", "h", -1, "/p", "", "", "//h/p", false, false},
        {"", "", "", "", "", -1, "", "", "", "", false, false},
    };
    for (const Case& c : cases) {
        const URI u(c.text);
        SCOPED_TRACE(c.text);
        EXPECT_EQ(u.toString(), c.text);
        EXPECT_EQ(u.scheme(), c.scheme);
        EXPECT_EQ(u.authority(), c.authority);
        EXPECT_EQ(u.userinfo(), c.userinfo);
        EXPECT_EQ(u.host(), c.host);
        EXPECT_EQ(u.port(), c.port);
        EXPECT_EQ(u.path(), c.path);
        EXPECT_EQ(u.query(), c.query);
        EXPECT_EQ(u.fragment(), c.fragment);
        // Runs from after the scheme's colon up to the #, so it keeps the query but not the
        // fragment.
        EXPECT_EQ(u.schemeSpecificPart(), c.ssp);
        EXPECT_EQ(u.isAbsolute(), c.absolute);
        EXPECT_EQ(u.isOpaque(), c.opaque);
    }
}

TEST(URI, Ports)
{
    // A colon with nothing after it gives port 0, while a non-number gives -1, the same as no
    // port. Too large a number is clamped to the int maximum. Colons inside brackets or before the
    // @ belong to the host or the user info.
    struct Case
    {
        const char* text;
        const char* host;
        int port;
    } cases[] = {
        {"res://h:", "h", 0},
        {"res://h:8x", "h", -1},
        {"res://[::1]:81/", "[::1]", 81},
        {"res://[::1]/", "[::1]", -1},
        {"res://u:pw@h/", "h", -1},
        {"res://h:99999999999/", "h", 2147483647},
        {"res://h:-1/", "h", -1},
    };
    for (const Case& c : cases) {
        const URI u(c.text);
        EXPECT_EQ(u.host(), c.host) << c.text;
        EXPECT_EQ(u.port(), c.port) << c.text;
    }
    EXPECT_EQ(URI("res://u:pw@h/").userinfo(), "u:pw");
}

TEST(URI, PathComponents)
{
    EXPECT_EQ(URI("/a/b/").pathComponents(), (std::vector<std::string>{"", "a", "b", ""}));
    // An opaque URI has an empty path, which still splits into one empty component, not into none.
    EXPECT_EQ(URI("x:y").pathComponents(), (std::vector<std::string>{""}));
}

TEST(URI, Normalize)
{
    // A .. cancels the segment before it and stays when none is left: in a/../../b the first
    // removes a, the second remains, giving ../b. Opaque URIs come back unchanged.
    struct Case
    {
        const char* in;
        const char* out;
    } cases[] = {
        {"res://h/a/./b/../c", "res://h/a/c"},
        {"a//b", "a/b"},
        {"/a/b/", "/a/b/"},
        {"../a", "../a"},
        {"a/../../b", "../b"},
        {"/a/.", "/a"},
        {"mailto:x?s=1", "mailto:x?s=1"},
        {"bundle:///d/../e?q#f", "bundle:///e?q#f"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(URI(c.in).normalize().toString(), c.out) << c.in;
}

TEST(URI, Resolve)
{
    // The last segment, c, is dropped before a relative path is appended, so ../d becomes
    // /a/b/../d and then /a/d.
    const URI base("res://h/a/b/c");
    struct Case
    {
        const char* ref;
        const char* out;
    } cases[] = {
        {"d", "res://h/a/b/d"},
        {"/x", "res://h/x"},
        {"../d", "res://h/a/d"},
        {"d?q=1#f", "res://h/a/b/d?q=1#f"},
        {"//other/p", "res://other/p"},
        {"file:///abs/x", "file:///abs/x"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(base.resolve(URI(c.ref)).toString(), c.out) << c.ref;
    EXPECT_EQ(URI("appdata:x").resolve(URI("y")).toString(), "y");
}

TEST(URI, Relativize)
{
    // The base path is matched as text, and a slash left at the front of the remainder is dropped.
    // If scheme, host or path do not match, or the URIs are opaque, the given URI comes back
    // whole.
    struct Case
    {
        const char* base;
        const char* uri;
        const char* out;
    } cases[] = {
        {"res://h/a/", "res://h/a/b/c?q", "b/c?q"},
        {"res://h/a", "res://h/a/b", "b"},
        {"res://h/a", "res://h/ab", "b"},
        {"res://h/a", "res://g/a/b", "res://g/a/b"},
        {"res://h/a", "file://h/a/b", "file://h/a/b"},
        {"res://h/a/b", "res://h/a", "res://h/a"},
        {"appdata:x", "appdata:x/y", "appdata:x/y"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(URI(c.base).relativize(URI(c.uri)).toString(), c.out) << c.base << " " << c.uri;
}
