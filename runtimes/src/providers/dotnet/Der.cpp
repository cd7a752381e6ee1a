/*
 * Walks DER bytes one element at a time and refuses encodings that are not the shortest form, so a
 * value has just one accepted spelling. A Reader holds the unread rest, which next shortens by one
 * whole element; nested structures are read by starting another Reader on an element's content.
 * Elements are views into the caller's bytes and copy nothing, so those bytes must outlive them.
 */
#include "runtimes/src/providers/dotnet/Der.hpp"

#include <fmt/format.h>

#include "runtimes/src/Error.hpp"

namespace quillfen::runtimes::providers::dotnet::der {

namespace {
[[noreturn]] void fail(std::string message) { throw Error::decode(std::move(message)); }
} // namespace

std::optional<uint8_t> Reader::peek() const {
    if (rest_.empty()) {
        return std::nullopt;
    }
    return static_cast<uint8_t>(rest_[0]);
}

Element Reader::next() {
    if (rest_.size() < 2) {
        fail("DER: truncated element");
    }
    const auto tag = static_cast<uint8_t>(rest_[0]);
    if ((tag & 0x1F) == 0x1F) {
        fail("DER: high tag numbers are not used here");
    }
    const auto first = static_cast<uint8_t>(rest_[1]);
    size_t header = 2;
    uint64_t length = first;
    // Refused before the long form, since its count would be 0 and the check of the first length
    // byte below needs at least one.
    if (first == 0x80) {
        fail("DER: indefinite length");
    }
    if (first > 0x80) {
        size_t count = first & 0x7F;
        // Eight bytes just fill the 64-bit length, so the shifts below lose no bits.
        if (count > 8) {
            fail("DER: length too long");
        }
        if (rest_.size() < 2 + count) {
            fail("DER: truncated length");
        }
        length = 0;
        // Big-endian: 82 01 00 has count 2, giving length 256 and a header of 4 bytes.
        for (size_t i = 0; i < count; ++i) {
            length = (length << 8) | static_cast<uint8_t>(rest_[2 + i]);
        }
        // Refuses 82 00 80 for its leading zero and 81 7F because 127 fits the one-byte form.
        if (static_cast<uint8_t>(rest_[2]) == 0 || length < 0x80) {
            fail("DER: length not in its shortest form");
        }
        header += count;
    }
    // The checks above keep header within the size, so the subtraction can't wrap, whereas header
    // + length could.
    if (length > rest_.size() - header) {
        fail("DER: element runs past the end of its container");
    }
    Element element;
    element.tag = tag;
    element.content = rest_.substr(header, static_cast<size_t>(length));
    element.encoding = rest_.substr(0, header + static_cast<size_t>(length));
    rest_.remove_prefix(element.encoding.size());
    if (tag == kNull && !element.content.empty()) {
        fail("DER: NULL with contents");
    }
    if (tag == kInteger) {
        checkInteger(element.content);
    }
    return element;
}

Element Reader::expect(uint8_t tag, std::string_view what) {
    if (!peek() || *peek() != tag) {
        fail(fmt::format("DER: expected {}", what));
    }
    return next();
}

void Reader::finish(std::string_view what) const {
    if (!rest_.empty()) {
        fail(fmt::format("DER: unexpected data after {}", what));
    }
}

Element readOne(std::string_view bytes, std::string_view what) {
    Reader reader(bytes);
    Element element = reader.next();
    reader.finish(what);
    return element;
}

void checkInteger(std::string_view content) {
    if (content.empty()) {
        fail("DER: empty INTEGER");
    }
    if (content.size() > 1) {
        auto a = static_cast<uint8_t>(content[0]);
        auto b = static_cast<uint8_t>(content[1]);
        // The first nine bits must not be all equal. 00 7F is refused, as 7F says the same; 00 80
        // stands, since 80 alone would be -128.
        if ((a == 0x00 && !(b & 0x80)) || (a == 0xFF && (b & 0x80))) {
            fail("DER: INTEGER not in its shortest form");
        }
    }
}

// Seven bits per byte, with the high bit meaning more follows: 2A 86 48 gives 42 and 6 * 128 + 72
// = 840, so "1.2.840".
std::string oidText(std::string_view content) {
    if (content.empty()) {
        fail("DER: empty OBJECT IDENTIFIER");
    }
    std::string out;
    uint64_t value = 0;
    bool first = true;
    bool fresh = true;
    for (size_t i = 0; i < content.size(); ++i) {
        auto byte = static_cast<uint8_t>(content[i]);
        if (fresh && byte == 0x80) {
            fail("DER: OBJECT IDENTIFIER not in its shortest form");
        }
        // Checked before shifting, so value stays below 2^63.
        if (value >> 56) {
            fail("DER: OBJECT IDENTIFIER component too large");
        }
        value = (value << 7) | (byte & 0x7F);
        fresh = false;
        if (byte & 0x80) {
            if (i + 1 == content.size()) {
                fail("DER: truncated OBJECT IDENTIFIER");
            }
            continue;
        }
        if (first) {
            // The first number packs two components as top * 40 + second: 42 is 1.2 and 85 is 2.5.
            // Only top 2 may have a second of 40 or more.
            uint64_t top = value < 40 ? 0 : value < 80 ? 1 : 2;
            out = fmt::format("{}.{}", top, value - top * 40);
            first = false;
        } else {
            out += fmt::format(".{}", value);
        }
        value = 0;
        fresh = true;
    }
    return out;
}

} // namespace quillfen::runtimes::providers::dotnet::der
