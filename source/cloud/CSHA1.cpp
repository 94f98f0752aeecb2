/*
 * Wraps a libcrypto digest context as a reusable SHA-1 computation. Bytes go in through Update or
 * HashFile, Final moves the result into m_digest, and GetHash and ReportHash read only that copy.
 * Reset must come between a Final and the next Update.
 */
#include "cloud/CSHA1.h"

#include <openssl/evp.h>

#include <cstdio>
#include <cstring>
#include <new>

CSHA1::CSHA1() : m_context(EVP_MD_CTX_new()), m_digest{}
{
    if (!m_context)
        throw std::bad_alloc();
    Reset();
}

CSHA1::~CSHA1()
{
    EVP_MD_CTX_free(m_context);
}

void CSHA1::Reset()
{
    // Until the next Final, the stored digest reads as twenty zero bytes.
    std::memset(m_digest, 0, sizeof m_digest);
    if (EVP_DigestInit_ex(m_context, EVP_sha1(), nullptr) != 1)
        throw std::bad_alloc();
}

void CSHA1::Update(const unsigned char* data, unsigned int length)
{
    if (length > 0)
        EVP_DigestUpdate(m_context, data, length);
}

void CSHA1::Final()
{
    unsigned int length = 0;
    EVP_DigestFinal_ex(m_context, m_digest, &length);
}

void CSHA1::GetHash(unsigned char* out) const
{
    std::memcpy(out, m_digest, sizeof m_digest);
}

void CSHA1::ReportHash(char* text, unsigned char type, size_t capacity) const
{
    if (!text || capacity == 0)
        return;
    // No terminator within capacity means there is no end to append to, so the buffer stays
    // untouched.
    size_t used = strnlen(text, capacity);
    if (used == capacity)
        return;
    auto append = [&](const char* piece) {
        const size_t n = std::strlen(piece);
        // One byte is held back for the terminator: with capacity 4 and "ab" already there, room
        // is 1, so " cd" adds only its blank.
        const size_t room = capacity - 1 - used;
        const size_t take = n < room ? n : room;
        std::memcpy(text + used, piece, take);
        used += take;
        text[used] = '\0';
    };
    if (type != REPORT_HEX && type != REPORT_DIGIT) {
        append("Error: Unknown report type!");
        return;
    }
    char piece[8];
    for (size_t i = 0; i < sizeof m_digest; ++i) {
        std::snprintf(piece, sizeof piece, type == REPORT_HEX ? "%s%02x" : "%s%u", i ? " " : "",
                      static_cast<unsigned>(m_digest[i]));
        append(piece);
    }
}

bool CSHA1::HashFile(const char* path)
{
    if (!path)
        return false;
    FILE* file = std::fopen(path, "rb");
    if (!file)
        return false;
    unsigned char buffer[8000];
    size_t n;
    // Bytes join whatever was fed since the last Reset, and those read before a failure stay in.
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        Update(buffer, static_cast<unsigned int>(n));
    const bool ok = !std::ferror(file);
    std::fclose(file);
    return ok;
}

std::string CSHA1::getSHA1(const std::string& data)
{
    Reset();
    Update(reinterpret_cast<const unsigned char*>(data.data()), static_cast<unsigned int>(data.size()));
    Final();
    return std::string(reinterpret_cast<const char*>(m_digest), sizeof m_digest);
}
