/*
 * Signs a message with a key derived from a secret and a salt. createSignature() makes the salt,
 * createSignatureWithSalt() decodes it, and createProtection() hashes secret and salt repeatedly
 * into the key for the HMAC. Hexadecimal appears only at the edges; the steps between pass raw
 * bytes. The same secret, salt and message give the same signature, so the salt has to be kept
 * with it.
 */
#include "cloud/StringProtector.h"

#include "cloud/CHMAC_SHA1.h"
#include "lang/Ptr.h"
#include "pf/UUID.h"
#include "util/Base16.h"
#include "util/SHA1.h"

namespace cirrel {

namespace {

const unsigned char* bytes(const std::string& s)
{
    return reinterpret_cast<const unsigned char*>(s.data());
}

} // namespace

std::string StringProtector::createRandomSaltBase16()
{
    lang::Ptr<pf::UUID> uuid(new pf::UUID);
    return util::SHA1::hash(uuid->generateUUID());
}

std::string StringProtector::toBytes(const std::string& hex)
{
    return util::Base16::decode(hex);
}

std::string StringProtector::runHMAC_SHA1(const std::string& key, const std::string& message)
{
    // A SHA-1 digest is 20 bytes, hence the 40 digits once encoded.
    unsigned char digest[20];
    CHMAC_SHA1 hmac;
    hmac.HMAC_SHA1(bytes(message), static_cast<int>(message.size()), bytes(key), static_cast<int>(key.size()), digest);
    // The length is given because a digest may contain zero bytes, where a plain C string would
    // end.
    return std::string(reinterpret_cast<const char*>(digest), sizeof digest);
}

std::string StringProtector::runSHA1ICTimes(const std::string& data, int n)
{
    std::string result = data;
    CSHA1 sha;
    // Each pass hashes the digest of the one before: n = 2 gives SHA1(SHA1(data)).
    for (int i = 0; i < n; ++i)
        result = sha.getSHA1(result);
    return result;
}

std::string StringProtector::createProtection(const std::string& a, const std::string& b, const std::string& message,
                                              int n)
{
    return runHMAC_SHA1(runSHA1ICTimes(a + b, n), message);
}

std::string StringProtector::createSignatureWithSalt(const std::string& secret, const std::string& message,
                                                     const std::string& saltHex)
{
    // The salt enters the key as its decoded bytes, not its digits. The pass count shapes the key
    // too, so changing 32 changes every signature.
    return util::Base16::encode(createProtection(secret, toBytes(saltHex), message, 32));
}

std::pair<std::string, std::string> StringProtector::createSignature(const std::string& secret,
                                                                     const std::string& message)
{
    const std::string salt = createRandomSaltBase16();
    return {createSignatureWithSalt(secret, message, salt), salt};
}

} // namespace cirrel
