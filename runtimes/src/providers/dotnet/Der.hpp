#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A strict DER reader for the CMS and X.509 structures of .NET's metadata signatures.
// BER forms (indefinite lengths, lengths longer than needed, high tag numbers) are
// refused; every failure is an Error::decode with the reader's message.
namespace quillfen::runtimes::providers::dotnet::der {

// Identifier octets of the tags read here.
inline constexpr uint8_t kInteger = 0x02;
inline constexpr uint8_t kOctetString = 0x04;
inline constexpr uint8_t kNull = 0x05;
inline constexpr uint8_t kOid = 0x06;
inline constexpr uint8_t kUtf8String = 0x0C;
inline constexpr uint8_t kPrintableString = 0x13;
inline constexpr uint8_t kSequence = 0x30;
inline constexpr uint8_t kSet = 0x31;
inline constexpr uint8_t kContext0 = 0xA0; // [0] constructed
inline constexpr uint8_t kContext1 = 0xA1; // [1] constructed
inline constexpr uint8_t kContext0Primitive = 0x80;

// One element: its identifier octet, its contents and its whole encoding.
struct Element {
    uint8_t tag = 0;
    std::string_view content;
    std::string_view encoding;
    bool constructed() const { return (tag & 0x20) != 0; }
};

// Reads elements one after another from a byte range.
class Reader {
public:
    explicit Reader(std::string_view bytes) : rest_(bytes) {}
    bool empty() const { return rest_.empty(); }
    std::optional<uint8_t> peek() const;
    Element next();
    // The next element, which must carry this tag.
    Element expect(uint8_t tag, std::string_view what);
    // Throws unless every byte was read.
    void finish(std::string_view what) const;

private:
    std::string_view rest_;
};

// The single element of the bytes, with nothing after it.
Element readOne(std::string_view bytes, std::string_view what);
// An OBJECT IDENTIFIER's contents in dotted decimal.
std::string oidText(std::string_view content);
// An INTEGER's contents must be minimal.
void checkInteger(std::string_view content);

} // namespace quillfen::runtimes::providers::dotnet::der
