/*
 * Opens streams by URI: a plain path or a vfs: URI is rewritten through the link table until it
 * has another scheme, and that scheme picks the factory that creates the stream. Threads share the
 * tables, which are read and changed under one mutex; the factories run after it is released. The
 * built-in schemes are entered by the first call that opens, links or adds a handler, but a vfs
 * path must be linked before it is opened.
 */
#include "io/VFS.h"

#include "io/AppDataInputStream.h"
#include "io/AppDataOutputStream.h"
#include "io/BundleInputStream.h"
#include "io/FileInputStream.h"
#include "io/FileOutputStream.h"
#include "io/IOException.h"
#include "lang/Mutex.h"
#include "lang/string.h"

namespace io {

namespace {

struct Tables
{
    std::map<std::string, VFS::ReadFactory> read;
    std::map<std::string, VFS::WriteFactory> write;
    // Keyed by path. A key ending in '/' covers everything below it; any other key matches only
    // that exact path.
    std::map<std::string, URI> links;
    bool builtin = false;
    lang::Mutex mutex;
};

Tables& tables()
{
    static Tables t;
    return t;
}

// The tables and their mutex exist from load time on.
const bool initVfsTables = (tables(), true);

// A chain of links longer than this is taken for a cycle.
constexpr int MAX_LINK_HOPS = 64;

// Opaque URIs (appdata:name) carry their path in the scheme-specific part.
const std::string& streamPath(const URI& uri)
{
    return uri.isOpaque() ? uri.schemeSpecificPart() : uri.path();
}

InputStream* openFileInput(const URI& uri)
{
    return new FileInputStream(streamPath(uri));
}

InputStream* openBundleInput(const URI& uri)
{
    return new BundleInputStream(streamPath(uri), BundleInputStream::READ_MODE_WHOLE);
}

InputStream* openAppDataInput(const URI& uri)
{
    return new AppDataInputStream(streamPath(uri));
}

OutputStream* openFileOutput(const URI& uri)
{
    return new FileOutputStream(streamPath(uri));
}

OutputStream* openAppDataOutput(const URI& uri)
{
    return new AppDataOutputStream(streamPath(uri));
}

// Runs under the VFS mutex.
void registerBuiltinSchemes()
{
    Tables& t = tables();
    if (t.builtin)
        return;
    // Set before the handlers are added, because each add calls this function again and would
    // otherwise recurse without end. Each add also locks the mutex the caller already holds, so
    // that mutex must let its holder lock it again.
    t.builtin = true;
    VFS::addSchemeReadHandler("file", openFileInput);
    VFS::addSchemeReadHandler("bundle", openBundleInput);
    VFS::addSchemeReadHandler("appdata", openAppDataInput);
    VFS::addSchemeWriteHandler("file", openFileOutput);
    VFS::addSchemeWriteHandler("appdata", openAppDataOutput);
}

// Runs under the VFS mutex.
URI resolveVfsUri(const URI& given)
{
    const std::map<std::string, URI>& links = tables().links;
    URI uri = given;
    // Each pass follows one link, and a target may itself be a vfs path. After 64 links the result
    // must have a scheme of its own, or the call throws.
    for (int hop = 0; hop <= MAX_LINK_HOPS; ++hop) {
        if (uri.isAbsolute() && uri.scheme() != "vfs")
            return uri;
        const std::string& path = uri.path();
        std::string key = path;
        const URI* target = nullptr;
        // Tries the whole path, then each folder above it, so the longest link wins: "/a/b/c"
        // looks up "/a/b/c", "/a/b/", "/a/" and "/". An empty path, as in the opaque "vfs:name",
        // matches nothing.
        while (!key.empty()) {
            auto it = links.find(key);
            if (it != links.end()) {
                target = &it->second;
                break;
            }
            // Drops a trailing slash first; without this the search would find that same slash
            // again and never move up.
            key.pop_back();
            const size_t slash = key.rfind('/');
            if (slash == std::string::npos)
                break;
            key.resize(slash + 1);
        }
        if (!target)
            break;
        uri = URI(target->toString() + path.substr(key.size()));
    }
    throw IOException(lang::Format("Unable to resolve vfs path \"{0}\"", given.toString()));
}

template <class Table>
auto findFactory(const Table& table, const URI& uri, const char* message)
{
    auto it = table.find(uri.scheme());
    if (it == table.end())
        throw IOException(lang::Format(message, uri.scheme(), uri.toString()));
    // Returned by value, so the caller can use the factory after unlocking, even if another thread
    // replaces the entry.
    return it->second;
}

} // namespace

lang::Ptr<InputStream> VFS::openRead(const URI& uri)
{
    URI resolved;
    ReadFactory factory;
    {
        lang::MutexLock lock(tables().mutex);
        registerBuiltinSchemes();
        resolved = resolveVfsUri(uri);
        factory = findFactory(tables().read, resolved,
                              "Unsupported read scheme: \"{0}\" while trying to open: \"{1}\"");
    }
    // Opened outside the lock: a bundle open copies the whole file, and loader
    // threads must not wait on each other's copies.
    return lang::Ptr<InputStream>(factory(resolved));
}

lang::Ptr<OutputStream> VFS::openWrite(const URI& uri)
{
    URI resolved;
    WriteFactory factory;
    {
        lang::MutexLock lock(tables().mutex);
        registerBuiltinSchemes();
        resolved = resolveVfsUri(uri);
        // "bundle" has no built-in write handler, so writing there throws unless one has been
        // added.
        factory = findFactory(tables().write, resolved,
                              "Unsupported write scheme: \"{0}\" while trying to open: \"{1}\"");
    }
    return lang::Ptr<OutputStream>(factory(resolved));
}

void VFS::addSchemeReadHandler(const std::string& scheme, ReadFactory factory)
{
    lang::MutexLock lock(tables().mutex);
    // The built-ins go in first, so that a caller's handler for "file" replaces the built-in one
    // instead of being overwritten by it later.
    registerBuiltinSchemes();
    tables().read[lang::string::tolower(scheme)] = factory;
}

void VFS::addSchemeWriteHandler(const std::string& scheme, WriteFactory factory)
{
    lang::MutexLock lock(tables().mutex);
    registerBuiltinSchemes();
    tables().write[lang::string::tolower(scheme)] = factory;
}

void VFS::link(const URI& target, const std::string& path)
{
    lang::MutexLock lock(tables().mutex);
    registerBuiltinSchemes();
    tables().links[path] = target;
}

void VFS::setMappings(const std::map<std::string, std::string>& mappings)
{
    lang::MutexLock lock(tables().mutex);
    registerBuiltinSchemes();
    // Merges: a path already linked gets the new target, and links not named here stay.
    for (const auto& [path, target] : mappings)
        tables().links[path] = URI(target);
}

std::map<std::string, std::string> VFS::getMappings()
{
    lang::MutexLock lock(tables().mutex);
    std::map<std::string, std::string> out;
    // Gives each target's text as it was linked, so the result can be passed back to setMappings.
    for (const auto& [path, target] : tables().links)
        out[path] = target.toString();
    return out;
}

void VFS::enumerate(const URI&) {}

} // namespace io
