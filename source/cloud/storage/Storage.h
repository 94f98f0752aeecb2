#pragma once

#include "cloud/storage/StoredValue.h"

#include <map>
#include <string>

namespace cirrel {

class Identity;

// Blocking operations on the storage service's "state" endpoint, on the
// identity's behalf. Every failure is a CloudServiceException (a bad Base64
// value in an answer passes its lang::Exception out).
class Storage
{
public:
    using Values = std::map<std::string, StoredValue>;

    // Loads the keys of values; the answer is merged into values.
    static void get(Identity* identity, Values& values);
    static void get(Identity* identity, const std::string& targetAccountId, Values& values);
    // Saves values; the saved entries take the hashes the service reports.
    static void set(Identity* identity, Values& values);
    // The value member of the first answer entry as it arrived, "" for none.
    static std::string get(Identity* identity, const std::string& key);
    static void set(Identity* identity, const std::string& key, std::string value);
    // The transport has no DELETE: always fails with code -1.
    static void remove(Identity* identity, const std::string& key);

    static std::string toString(const Values& values);
};

} // namespace cirrel
