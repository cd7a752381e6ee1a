/*
 * Signs an executable into a small JSON record and later checks such a record against the bytes of
 * an open file. Both directions hash the file through one descriptor and build the signed text
 * with the same helper, so a record holds only while identifier, size and digest all come out as
 * they did at signing. Verification narrows from path to descriptor to record text, and does the
 * cheap refusals before hashing. A parsed requirement can be passed in to settle who may have
 * signed. No state is kept between calls; failed checks yield an empty optional, while signing
 * throws.
 */
#include "privileged-protocol/CodeSignature.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <fmt/format.h>
#include <memory>
#include <nlohmann/json.hpp>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/AtomicFile.hpp"
#include "platform/Posix.hpp"
#include "privileged-protocol/PrivilegedService.hpp"

namespace quillfen::privileged {

namespace fs = std::filesystem;

namespace {

using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using Cert = std::unique_ptr<X509, decltype(&X509_free)>;
using Bio = std::unique_ptr<BIO, decltype(&BIO_free)>;
using MdCtx = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;

// A signature file is small; anything larger is not one of ours.
constexpr size_t kMaxSignatureFile = 64 * 1024;

// Each byte gives exactly two digits, leading zero kept (0x0a becomes "0a"), so a SHA-256 digest
// is always 64 characters.
std::string hexOf(const unsigned char* digest, unsigned int length) {
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) hex += fmt::format("{:02x}", digest[i]);
    return hex;
}

// The size of a regular file below the cap; none for anything else.
std::optional<uint64_t> regularFileSize(int fd) {
    struct stat info {};
    // The cap is inclusive: a file of exactly kMaxExecutable bytes still passes. Directories,
    // devices and pipes are refused by type, since their size says nothing about what a read would
    // return.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0 ||
        info.st_size > CodeSignature::kMaxExecutable) {
        return std::nullopt;
    }
    return static_cast<uint64_t>(info.st_size);
}

// Only a regular file of the given size is hashed, and no more of it is read: a huge
// sparse file, or one that grows meanwhile, would hold the caller for as long as it
// takes to read it.
std::optional<std::string> fileSha256Hex(int fd, uint64_t size) {
    // An empty optional never equals a number, so this one comparison refuses both an unsuitable
    // file and one of another size.
    if (regularFileSize(fd) != size) {
        return std::nullopt;
    }
    MdCtx ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1) return std::nullopt;
    std::string buffer(1 << 16, '\0');
    uint64_t offset = 0;
    while (offset < size) {
        // The last chunk is cut to what remains: for 100000 bytes the reads ask for 65536 and then
        // 34464, so bytes appended meanwhile never enter the digest.
        size_t want = static_cast<size_t>(std::min<uint64_t>(buffer.size(), size - offset));
        // pread takes its own offset, so hashing starts at byte 0 wherever the descriptor stands
        // and leaves its position alone for the caller. A short read is fine, because the offset
        // advances by what was really read.
        ssize_t n = ::pread(fd, buffer.data(), want, static_cast<off_t>(offset));
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        if (n == 0) return std::nullopt; // shrunk meanwhile
        EVP_DigestUpdate(ctx.get(), buffer.data(), static_cast<size_t>(n));
        offset += static_cast<uint64_t>(n);
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(ctx.get(), digest, &length) != 1) return std::nullopt;
    return hexOf(digest, length);
}

// What is signed: a fixed tag, so a signature made for something else never counts,
// then the identifier, the executable's size and its digest. The size lets a checker
// refuse a program of another size before reading a byte of it.
std::string signedMessage(std::string_view identifier, uint64_t size, std::string_view sha256) {
    // sign and verifyRecord must produce this text byte for byte alike; changing the layout makes
    // every existing signature file fail.
    return fmt::format("quillfen code signature 2\n{}\n{}\n{}\n", identifier, size, sha256);
}

std::string base64(std::string_view bytes) {
    // Four characters for each started group of three bytes, plus one for the NUL that
    // EVP_EncodeBlock appends: 256 bytes need 344 + 1. The resize below drops the NUL.
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                            reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    out.resize(static_cast<size_t>(n));
    return out;
}

std::optional<std::string> unbase64(std::string_view text) {
    if (text.size() % 4 != 0) return std::nullopt;
    std::string out(text.size() / 4 * 3, '\0');
    int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                            reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    if (n < 0) return std::nullopt;
    // EVP_DecodeBlock counts padding as zero bytes, so its result is a multiple of three. "QQ=="
    // decodes to 3 bytes, of which the two padding ones are cut to leave the single byte "A".
    size_t padding = 0;
    if (!text.empty() && text.back() == '=') ++padding;
    if (text.size() > 1 && text[text.size() - 2] == '=') ++padding;
    out.resize(static_cast<size_t>(n) - padding);
    return out;
}

} // namespace

fs::path CodeSignature::signaturePath(const fs::path& executable) {
    fs::path path = executable;
    // += extends the file name itself, so "/opt/a/tool" becomes "/opt/a/tool.sig"; /= would name a
    // file inside it.
    path += ".sig";
    return path;
}

void CodeSignature::sign(const fs::path& executable, std::string_view identifier, const std::string& certificatePem,
                         const std::string& keyPem) {
    // The BIO reads the caller's string in place without copying it, so the PEM text must outlive
    // it.
    Bio certBio(BIO_new_mem_buf(certificatePem.data(), static_cast<int>(certificatePem.size())), BIO_free);
    Cert cert(PEM_read_bio_X509(certBio.get(), nullptr, nullptr, nullptr), X509_free);
    Bio keyBio(BIO_new_mem_buf(keyPem.data(), static_cast<int>(keyPem.size())), BIO_free);
    Key key(PEM_read_bio_PrivateKey(keyBio.get(), nullptr, nullptr, nullptr), EVP_PKEY_free);
    if (!cert || !key) throw std::runtime_error("the signing identity cannot be read");
    platform::UniqueFd file(::open(executable.c_str(), O_RDONLY | O_CLOEXEC));
    std::optional<uint64_t> size = file.get() >= 0 ? regularFileSize(file.get()) : std::nullopt;
    std::optional<std::string> digest = size ? fileSha256Hex(file.get(), *size) : std::nullopt;
    if (!digest) throw std::runtime_error("cannot read " + executable.native());
    std::string message = signedMessage(identifier, *size, *digest);
    MdCtx ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    size_t length = 0;
    // The call with a null buffer only reports the largest length the signature may have. The
    // second call stores the real length, which can be shorter for some key types such as ECDSA,
    // hence the resize after it.
    if (EVP_DigestSignInit(ctx.get(), nullptr, EVP_sha256(), nullptr, key.get()) != 1 ||
        EVP_DigestSign(ctx.get(), nullptr, &length, reinterpret_cast<const unsigned char*>(message.data()),
                       message.size()) != 1) {
        throw std::runtime_error("signing failed");
    }
    std::string signature(length, '\0');
    if (EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(signature.data()), &length,
                       reinterpret_cast<const unsigned char*>(message.data()), message.size()) != 1) {
        throw std::runtime_error("signing failed");
    }
    signature.resize(length);
    int derLength = i2d_X509(cert.get(), nullptr);
    std::string der(static_cast<size_t>(derLength), '\0');
    // i2d_X509 moves the pointer it is given past the bytes it wrote, so it gets a copy and not
    // the string's own pointer.
    auto* out = reinterpret_cast<unsigned char*>(der.data());
    i2d_X509(cert.get(), &out);
    // The digest is not stored, as the verifier computes it from the file. The size has to stay an
    // unsigned JSON number, the only kind verifyRecord accepts.
    nlohmann::json record = {{"identifier", std::string(identifier)},
                             {"size", *size},
                             {"certificate", base64(der)},
                             {"signature", base64(signature)}};
    platform::writeFileAtomically(signaturePath(executable), record.dump() + "\n", 0644);
}

std::string CodeSignature::sha256Hex(std::string_view bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
    return hexOf(digest, length);
}

std::optional<std::string> CodeSignature::readSignatureFile(const fs::path& path) {
    // An O_PATH descriptor opens nothing: the file's type and size are known before it is
    // opened for reading, through the descriptor, so it cannot be swapped in between.
    platform::UniqueFd handle(::open(path.c_str(), O_PATH | O_CLOEXEC | O_NOFOLLOW));
    struct stat info {};
    // O_PATH with O_NOFOLLOW opens a symbolic link itself instead of failing, so it is the regular
    // file test that refuses links here.
    if (handle.get() < 0 || ::fstat(handle.get(), &info) != 0 || !S_ISREG(info.st_mode) ||
        info.st_size > static_cast<off_t>(kMaxSignatureFile)) {
        return std::nullopt;
    }
    // The /proc/self/fd entry leads to the very file examined above, even if the path has since
    // been renamed or replaced.
    const std::string reopen = "/proc/self/fd/" + std::to_string(handle.get());
    platform::UniqueFd file(::open(reopen.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (file.get() < 0) return std::nullopt;
    // The spare byte reveals a file that grew after the size check: filling it makes used exceed
    // the cap, and the text is refused instead of being cut short.
    std::string text(kMaxSignatureFile + 1, '\0');
    size_t used = 0;
    while (used < text.size()) {
        ssize_t n = ::read(file.get(), text.data() + used, text.size() - used);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        if (n == 0) break;
        used += static_cast<size_t>(n);
    }
    if (used > kMaxSignatureFile) return std::nullopt;
    text.resize(used);
    return text;
}

std::optional<Signer> CodeSignature::verify(const fs::path& executable) {
    std::error_code ec;
    // Links are resolved first so that the signature is sought beside the real file: a link
    // /usr/bin/tool to /opt/app/tool leads to /opt/app/tool.sig.
    fs::path real = fs::canonical(executable, ec);
    if (ec) return std::nullopt;
    platform::UniqueFd file(::open(real.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0) return std::nullopt;
    return verify(file.get(), signaturePath(real));
}

std::optional<Signer> CodeSignature::verify(int executableFd, const fs::path& signatureFile,
                                            const CodeRequirement* expected) {
    auto text = readSignatureFile(signatureFile);
    if (!text) return std::nullopt;
    return verifyRecord(executableFd, *text, expected);
}

// The certificate comes from the record itself, so without an expected requirement a result says
// only that this certificate's key signed these bytes; the caller then has to compare the signer
// itself.
std::optional<Signer> CodeSignature::verifyRecord(int executableFd, std::string_view text,
                                                  const CodeRequirement* expected) {
    // With exceptions turned off, malformed text parses to a discarded value, which is not an
    // object and is refused by the next line.
    auto record = nlohmann::json::parse(text, nullptr, false);
    if (!record.is_object()) return std::nullopt;
    auto field = [&](const char* name) -> std::optional<std::string> {
        auto it = record.find(name);
        if (it == record.end() || !it->is_string()) return std::nullopt;
        return it->get<std::string>();
    };
    auto identifier = field("identifier");
    auto certificate = field("certificate");
    auto signature = field("signature");
    auto sizeField = record.find("size");
    // Negative and fractional sizes such as -1 or 1.5 are not unsigned numbers and are refused
    // here, before the conversion below.
    if (!identifier || !certificate || !signature || sizeField == record.end() || !sizeField->is_number_unsigned()) {
        return std::nullopt;
    }
    const auto size = sizeField->get<uint64_t>();
    auto der = unbase64(*certificate);
    auto signatureBytes = unbase64(*signature);
    if (!der || !signatureBytes) return std::nullopt;
    const auto* in = reinterpret_cast<const unsigned char*>(der->data());
    Cert cert(d2i_X509(nullptr, &in, static_cast<long>(der->size())), X509_free);
    // d2i_X509 leaves the pointer after the last byte it parsed. Requiring that to be the end
    // refuses trailing bytes, so certificateDer holds the certificate and nothing more.
    if (!cert || in != reinterpret_cast<const unsigned char*>(der->data()) + der->size()) return std::nullopt;
    // The digest is left empty because it is not computed yet and isSatisfiedBy does not look at
    // it.
    if (expected && !expected->isSatisfiedBy(Signer{.identifier = *identifier, .certificateDer = *der, .sha256 = {}})) {
        return std::nullopt;
    }
    // The key is borrowed from the certificate: it must not be freed and is valid only while cert
    // lives.
    EVP_PKEY* key = X509_get0_pubkey(cert.get());
    // A program of another size than the signed one is refused unread.
    auto digest = key != nullptr ? fileSha256Hex(executableFd, size) : std::nullopt;
    if (!digest) return std::nullopt;
    std::string message = signedMessage(*identifier, size, *digest);
    MdCtx ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    // Only 1 means a valid signature; a mismatch gives 0 and other errors may be negative, so a
    // plain truth test would let errors through.
    if (EVP_DigestVerifyInit(ctx.get(), nullptr, EVP_sha256(), nullptr, key) != 1 ||
        EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signatureBytes->data()),
                         signatureBytes->size(), reinterpret_cast<const unsigned char*>(message.data()),
                         message.size()) != 1) {
        return std::nullopt;
    }
    return Signer{.identifier = *identifier, .certificateDer = *der, .sha256 = *digest};
}

std::optional<CodeRequirement> CodeRequirement::parse(std::string_view text) {
    constexpr std::string_view head = "identifier \"";
    constexpr std::string_view middle = "\" and certificate leaf = H\"";
    if (!text.starts_with(head) || !text.ends_with("\"")) return std::nullopt;
    // Searching from the end keeps an identifier that itself contains the middle text in one
    // piece.
    size_t at = text.rfind(middle);
    // Head and middle can share a quote: in `identifier " and certificate leaf = H"...` the middle
    // starts at 11 while the head is 12 long, and the identifier's length would wrap around.
    if (at == std::string_view::npos || at < head.size()) return std::nullopt;
    std::string_view digits = text.substr(at + middle.size());
    digits.remove_suffix(1);
    if (digits.size() != 40) return std::nullopt;
    for (char c : digits) {
        // Lower-case digits are refused because the fingerprint is later compared as text, not as
        // a number.
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return std::nullopt;
    }
    return CodeRequirement{.identifier = std::string(text.substr(head.size(), at - head.size())),
                           .certificateSha1 = std::string(digits)};
}

bool CodeRequirement::isSatisfiedBy(const Signer& signer) const {
    // Both texts carry the same identifier, so their comparison decides on the certificate alone.
    // The format here must match requirementText exactly, or no signer would satisfy any
    // requirement.
    return signer.identifier == identifier &&
           PrivilegedService::requirementText(identifier, signer.certificateDer) ==
               fmt::format("identifier \"{}\" and certificate leaf = H\"{}\"", identifier, certificateSha1);
}

} // namespace quillfen::privileged
