#pragma once

#include "io/InputStream.h"
#include "io/OutputStream.h"
#include "io/URI.h"
#include "lang/Ptr.h"

#include <map>
#include <string>

namespace io {

// Opens streams by URI. Schemes map to stream factories; a URI without a scheme
// or with "vfs" names a path in the virtual tree, mapped through the links (the
// longest linked prefix ending in '/', or an exact path) to a real URI. Built in:
// "file", "bundle" and "appdata". The tables are kept under one recursive mutex;
// a stream is created after it is released, so opens run side by side.
class VFS
{
public:
    // Return a new, not yet referenced stream.
    using ReadFactory = InputStream* (*)(const URI& uri);
    using WriteFactory = OutputStream* (*)(const URI& uri);

    VFS() = delete;

    static lang::Ptr<InputStream> openRead(const URI& uri);
    static lang::Ptr<OutputStream> openWrite(const URI& uri);

    // Stored under the lower-case scheme, replacing any earlier factory.
    static void addSchemeReadHandler(const std::string& scheme, ReadFactory factory);
    static void addSchemeWriteHandler(const std::string& scheme, WriteFactory factory);

    // Links the virtual path to target, replacing an earlier link of that path.
    static void link(const URI& target, const std::string& path);
    // Links each path to its parsed target; other links stay.
    static void setMappings(const std::map<std::string, std::string>& mappings);
    // Every link with its target's text.
    static std::map<std::string, std::string> getMappings();

    // Lists nothing.
    static void enumerate(const URI& uri);
};

} // namespace io
