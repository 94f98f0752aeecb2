/*
 * Builds requests to the storage service's state URL, sends them through HttpCloudClient and hands
 * the answer to the caller. The map operations merge hashes and values into the caller's map
 * through JsonStorageDataParser, whereas the single-key ones work on plain strings without
 * compression. No state is kept between calls.
 */
#include "cloud/storage/Storage.h"

#include "cloud/Compression.h"
#include "cloud/FormData.h"
#include "cloud/FormDataBody.h"
#include "cloud/HttpCloudClient.h"
#include "cloud/Identity.h"
#include "cloud/Request.h"
#include "cloud/getServiceUrl.h"
#include "cloud/storage/JsonStorageDataParser.h"
#include "cloud/storage/JsonStorageParser.h"
#include "util/Base64.h"

namespace cirrel {

namespace {

Request stateRequest(Identity* identity)
{
    const std::string name = identity->getServiceConfiguration("storage").getName();
    return Request(getServiceUrl(*identity, name) + "state");
}

// The request is taken by value, so the keys join whatever parameters the caller has put in, one
// per map entry. A failed request throws before values is touched.
void load(Identity* identity, Request request, Storage::Values& values)
{
    for (const auto& entry : values)
        request << std::make_pair(std::string("key"), entry.first);
    const net::HttpResponse response = HttpCloudClient().get(*identity, request, Identity::OWN_TOKEN);
    JsonStorageDataParser().parse(response.body, &values);
}

// A save's answer reports hashes only: the bytes just stored stay in the map,
// or the next save of it would overwrite them with nothing.
void keepSentValues(const Storage::Values& sent, Storage::Values& values)
{
    // If "abc" is saved and the answer brings only the hash "h2", the parser leaves "h2" with an
    // empty value, and "abc" is put back here. at() finds each key because the parser replaces
    // entries but adds none.
    for (auto& [key, stored] : values)
        if (stored.value.empty())
            stored.value = sent.at(key).value;
}

} // namespace

void Storage::get(Identity* identity, Values& values)
{
    load(identity, stateRequest(identity), values);
}

void Storage::get(Identity* identity, const std::string& targetAccountId, Values& values)
{
    Request request = stateRequest(identity);
    request << std::make_pair(std::string("targetAccountId"), targetAccountId);
    load(identity, request, values);
}

void Storage::set(Identity* identity, Values& values)
{
    Request request = stateRequest(identity);
    FormData form;
    // Entries follow one another as groups of key, value, hash and force. Compressed bytes are
    // Base64-encoded to travel as text.
    for (const auto& [key, stored] : values) {
        form.append("key", key);
        form.append("value", stored.compress ? util::Base64::encode(Compression::compress(stored.value)) : stored.value);
        form.append("hash", stored.hash);
        form.append("force", stored.force ? "true" : "false");
    }
    request << FormDataBody(form);
    const net::HttpResponse response = HttpCloudClient().post(*identity, request, Identity::OWN_TOKEN);
    // The copy must be made before the parser starts to replace entries, as it is what the sent
    // values are restored from.
    const Values sent = values;
    try {
        JsonStorageDataParser().parse(response.body, &values);
    } catch (...) {
        // Entries merged before the failure may have lost their values too, so these are restored
        // before the exception goes on.
        keepSentValues(sent, values);
        throw;
    }
    keepSentValues(sent, values);
}

std::string Storage::get(Identity* identity, const std::string& key)
{
    Request request = stateRequest(identity);
    request << std::make_pair(std::string("key"), key);
    const net::HttpResponse response = HttpCloudClient().get(*identity, request, Identity::OWN_TOKEN);
    const std::vector<StorageObjects> objects = JsonStorageParser().parse(response.body);
    // The entry's key is not compared with the one asked for, and the value is neither
    // Base64-decoded nor uncompressed.
    return objects.empty() ? std::string() : objects.front().value;
}

void Storage::set(Identity* identity, const std::string& key, std::string value)
{
    Request request = stateRequest(identity);
    FormData form;
    form.append("key", key);
    form.append("value", value);
    form.append("hash", "");
    form.append("force", "true");
    request << FormDataBody(form);
    // The answer is not read, so the caller does not learn the hash it reports.
    HttpCloudClient().post(*identity, request, Identity::OWN_TOKEN);
}

void Storage::remove(Identity* identity, const std::string& key)
{
    Request request = stateRequest(identity);
    FormData form;
    form.append("key", key);
    form.append("hash", "");
    form.append("force", "true");
    request << FormDataBody(form);
    HttpCloudClient().del(*identity, request, Identity::OWN_TOKEN);
}

std::string Storage::toString(const Values& values)
{
    // The last entry also ends in a comma and a space: key a with value 1 and hash x gives
    // "Storage a=1 h:x, ".
    std::string text = "Storage ";
    for (const auto& [key, stored] : values)
        text += key + "=" + stored.value + " h:" + stored.hash + ", ";
    return text;
}

} // namespace cirrel
