/*
 * Converts between raw bytes and base64 text. Decoding shifts six-bit values through an
 * accumulator, while encoding packs three bytes at a time.
 */
#include "runtimes/src/Base64.hpp"

namespace quillfen::runtimes {
namespace {

int valueOf(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

} // namespace

bool base64Decode(std::string_view text, std::vector<uint8_t>& out) {
    if (text.size() % 4 != 0) {
        return false;
    }
    uint32_t acc = 0;
    int bits = 0;
    size_t padding = 0;
    for (char c : text) {
        if (c == '=') {
            ++padding;
            continue;
        }
        int v = valueOf(c);
        // After the first '=' only more '=' may follow, so "AA=A" fails. Bytes appended before a
        // failure stay in out.
        if (v < 0 || padding > 0) {
            return false;
        }
        acc = (acc << 6) | static_cast<uint32_t>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            // The cast keeps the low eight bits, so older bits left in acc don't matter. "TQ=="
            // gives 19 and 16: acc is 1232, bits drops to 4, and 1232 >> 4 is 77, 'M'.
            out.push_back(static_cast<uint8_t>(acc >> bits));
        }
    }
    return padding <= 2;
}

std::string base64Encode(std::string_view b) {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Each started group of three bytes makes four characters: 4 bytes give (4 + 2) / 3 * 4 = 8.
    out.reserve((b.size() + 2) / 3 * 4);
    for (size_t i = 0; i < b.size(); i += 3) {
        uint32_t n = static_cast<uint32_t>(static_cast<uint8_t>(b[i])) << 16;
        if (i + 1 < b.size()) n |= static_cast<uint32_t>(static_cast<uint8_t>(b[i + 1])) << 8;
        if (i + 2 < b.size()) n |= static_cast<uint8_t>(b[i + 2]);
        out += kAlphabet[(n >> 18) & 63];
        out += kAlphabet[(n >> 12) & 63];
        out += i + 1 < b.size() ? kAlphabet[(n >> 6) & 63] : '=';
        out += i + 2 < b.size() ? kAlphabet[n & 63] : '=';
    }
    return out;
}

} // namespace quillfen::runtimes
