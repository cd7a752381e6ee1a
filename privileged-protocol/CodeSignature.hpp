#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// Our own code signatures. At packaging an executable gets a detached signature file
// beside it ("<executable>.sig"): the signing identifier, the executable's size, the
// signer's leaf certificate and its signature over the identifier, the size and the
// executable's SHA-256. A process is then
// vetted by its requirement text: the identifier it must carry and the SHA-1 of the
// certificate that must have signed it.
namespace quillfen::privileged {

struct Signer {
    std::string identifier;
    std::string certificateDer;
    // The SHA-256 (lower-case hexadecimal) of the executable's bytes that the signature covers.
    std::string sha256;
};

struct CodeRequirement;

class CodeSignature {
public:
    static std::filesystem::path signaturePath(const std::filesystem::path& executable);

    // Writes the signature file of the executable; throws std::runtime_error when the
    // identity cannot be read or the file cannot be written.
    static void sign(const std::filesystem::path& executable, std::string_view identifier,
                     const std::string& certificatePem, const std::string& keyPem);

    // The signer of an executable file whose signature file holds for its bytes; none for
    // an unsigned, altered or unreadable one. A link (/proc/<pid>/exe) is followed.
    static std::optional<Signer> verify(const std::filesystem::path& executable);
    // The same for bytes read from an open file, with the signature file given. With an
    // expected requirement, a signature by anyone else is refused before the executable
    // is read, so a foreign file costs no more than its small signature file; so is an
    // executable of another size than the signed one, whoever signed it.
    static std::optional<Signer> verify(int executableFd, const std::filesystem::path& signatureFile,
                                        const CodeRequirement* expected = nullptr);
    // The same with the signature file's text already read.
    static std::optional<Signer> verifyRecord(int executableFd, std::string_view record,
                                              const CodeRequirement* expected = nullptr);

    // A signature file's text. Only a regular file of a signature file's size is read; a
    // FIFO, a device or a link is never opened for reading, so this cannot block.
    static std::optional<std::string> readSignatureFile(const std::filesystem::path& path);

    static std::string sha256Hex(std::string_view bytes);

    // No executable of ours is anywhere near this; hashing a larger one is refused.
    static constexpr long long kMaxExecutable = 1LL << 30;
};

// A parsed requirement text `identifier "<id>" and certificate leaf = H"<40 hex>"`.
struct CodeRequirement {
    std::string identifier;
    std::string certificateSha1; // 40 upper-case hexadecimal digits

    // None for any other text.
    static std::optional<CodeRequirement> parse(std::string_view text);
    // Only the identifier and the certificate are compared.
    bool isSatisfiedBy(const Signer& signer) const;
};

} // namespace quillfen::privileged
