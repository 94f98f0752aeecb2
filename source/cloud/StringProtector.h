#pragma once

#include <string>
#include <utility>

namespace cirrel {

// Salts and signatures with which the device login proves that it knows the
// client secret without sending it. Byte strings travel in std::string; salts
// and signatures as 40 upper-case hexadecimal digits. Keys only pass through.
class StringProtector
{
public:
    // SHA-1 of a new random UUID text, upper-case hexadecimal.
    static std::string createRandomSaltBase16();
    // Upper-case hexadecimal to bytes; throws lang::Exception for another character.
    static std::string toBytes(const std::string& hex);
    static std::string runHMAC_SHA1(const std::string& key, const std::string& message);
    // SHA-1 applied n times (raw digests between passes); data itself for n <= 0.
    static std::string runSHA1ICTimes(const std::string& data, int n);
    // HMAC-SHA1 of message under runSHA1ICTimes(a + b, n).
    static std::string createProtection(const std::string& a, const std::string& b, const std::string& message,
                                        int n);
    static std::string createSignatureWithSalt(const std::string& secret, const std::string& message,
                                               const std::string& saltHex);
    // (signature, salt) with a fresh salt.
    static std::pair<std::string, std::string> createSignature(const std::string& secret,
                                                               const std::string& message);
};

} // namespace cirrel
