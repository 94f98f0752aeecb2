/*
 * Converts between raw bytes and text over a caller-supplied alphabet. The constructor builds the
 * reverse table in which decode looks characters up, while encode indexes the alphabet directly.
 * Both gather one group in a 64-bit accumulator, first byte or character highest, then peel the
 * result off from the top.
 */
#pragma once

#include "lang/Exception.h"

#include <array>
#include <cstdint>
#include <string>

namespace util {

// Block codec turning B bytes into C characters of 8B/C bits each.
// Constant-initialised, so it is usable from any static initialiser.
template <int B, int C>
class BaseN
{
public:
    static constexpr int sm_encodedBlockSize = 8 * B / C;
    static constexpr char PAD = '=';

    // alphabet: 2^sm_encodedBlockSize characters, index order.
    explicit constexpr BaseN(const char* alphabet) : m_alphabet(alphabet), m_reverse{}
    {
        // -1 marks a character outside the alphabet; decode rejects on a negative entry.
        for (auto& e : m_reverse)
            e = -1;
        for (int v = 0; v < (1 << sm_encodedBlockSize); ++v)
            m_reverse[static_cast<unsigned char>(alphabet[v])] = v;
    }

    std::string encode(const std::string& bytes) const
    {
        constexpr int b = sm_encodedBlockSize;
        std::string out;
        out.reserve((bytes.size() + B - 1) / B * C);
        for (size_t i = 0; i < bytes.size(); i += B) {
            const size_t len = bytes.size() - i < size_t(B) ? bytes.size() - i : size_t(B);
            uint64_t value = 0;
            for (size_t k = 0; k < len; ++k)
                value = (value << 8) | static_cast<unsigned char>(bytes[i + k]);
            const int n = static_cast<int>(8 * len);
            const int k = (n + b - 1) / b;
            // Zero bits fill up the last character. With b = 6, one byte gives n = 8 and k = 2, so
            // the shift is 4 and 12 bits go out, followed by two PADs. The outer modulo makes the
            // shift 0 when n already divides evenly.
            value <<= (b - n % b) % b;
            for (int j = k - 1; j >= 0; --j)
                out += m_alphabet[(value >> (j * b)) & ((1u << b) - 1)];
            out.append(static_cast<size_t>(C - k), PAD);
        }
        return out;
    }

    // Lenient about padding, spaces and line breaks; strict about the alphabet.
    std::string decode(const std::string& text) const
    {
        constexpr int b = sm_encodedBlockSize;
        std::string out;
        size_t i = 0;
        const size_t size = text.size();
        while (i < size) {
            // A PAD ends the group below, and any further ones are skipped here, so text after
            // padding starts a fresh group.
            if (text[i] == PAD) {
                ++i;
                continue;
            }
            uint64_t acc = 0;
            int bits = 0;
            int chars = 0;
            while (i < size && chars < C) {
                const unsigned char ch = static_cast<unsigned char>(text[i++]);
                if (ch == '\r' || ch == '\n' || ch == ' ')
                    continue;
                if (ch == PAD)
                    break;
                const int v = m_reverse[ch];
                if (v < 0)
                    lang::throwError(lang::Exception(lang::Format("BaseN::decode: Bad character in input: {0}", ch)));
                acc = (acc << b) | static_cast<uint64_t>(v);
                bits += b;
                ++chars;
            }
            // Leftover bits that make no whole byte are dropped.
            for (int j = 0; j < bits / 8; ++j)
                out += static_cast<char>((acc >> (bits - 8 * (j + 1))) & 0xFF);
        }
        return out;
    }

private:
    // Only the pointer is kept, so the alphabet must outlive the codec.
    const char* m_alphabet;
    std::array<int32_t, 256> m_reverse;
};

} // namespace util
