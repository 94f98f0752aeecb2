#pragma once

#include <cstddef>
#include <string>

struct evp_md_ctx_st;

// One SHA-1 computation, fed piece by piece; the digest core is libcrypto's, as
// under util::SHA1.
class CSHA1
{
public:
    enum
    {
        REPORT_HEX = 0,
        REPORT_DIGIT = 1,
    };

    CSHA1();
    virtual ~CSHA1();
    CSHA1(const CSHA1&) = delete;
    CSHA1& operator=(const CSHA1&) = delete;

    void Reset();
    void Update(const unsigned char* data, unsigned int length);
    void Final();
    // The 20 bytes of the last Final.
    void GetHash(unsigned char* out) const;
    // Appends the digest to the text in text, which has room for capacity bytes
    // in all (the terminator included): REPORT_HEX as "%02x" numbers, REPORT_DIGIT
    // as "%u" numbers, separated by blanks. Never writes past capacity.
    void ReportHash(char* text, unsigned char type, size_t capacity) const;
    // Feeds a whole file in 8000-byte reads; false for a null path or a file
    // that cannot be opened or read. The caller calls Final.
    bool HashFile(const char* path);
    // The 20-byte digest of the bytes (resets this object).
    std::string getSHA1(const std::string& data);

private:
    evp_md_ctx_st* m_context;
    unsigned char m_digest[20];
};
