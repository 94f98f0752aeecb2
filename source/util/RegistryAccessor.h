#pragma once

#include "lang/Mutex.h"
#include "util/JSON.h"

#include <cstdint>
#include <vector>

namespace util {

// Scoped access to the process-wide registry kept encrypted in the app-data file
// "morvane.registry". Holds the registry mutex while it lives; the outermost
// accessor of a thread reloads the file, and every accessor's end writes it back.
class RegistryAccessor
{
public:
    // Never throws for a missing or bad file: a missing file gives an empty
    // Object; any other failure is logged, the file is moved aside to
    // "morvane.registry.bad" (then ".bad.2" to ".bad.5", the newest taking the
    // last when all are taken) and the registry starts empty.
    RegistryAccessor();
    ~RegistryAccessor();
    RegistryAccessor(const RegistryAccessor&) = delete;
    RegistryAccessor& operator=(const RegistryAccessor&) = delete;

    // Valid while an accessor lives on the calling thread.
    JSON& registry();

    // The 32-byte file key; an empty key restores the shipped one. Throws
    // lang::Exception for any other length.
    static void setRegistryKey(const std::vector<uint8_t>& key);
    // The key in use (the shipped one until set), for files the engine keeps
    // encrypted beside the registry.
    static std::vector<uint8_t> getRegistryKey();

private:
    lang::Mutex* m_mutex;
};

} // namespace util
