#pragma once
#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

// The installer's front door for another program's signed downloads (the app's updater):
// HTTPS with the installer's limits and retries, base64, Ed25519 signatures, and the
// unpacker that keeps an archive's files inside their folder. The rest of the installer
// stays behind runtimes/src. Failures throw the installer's error, a std::exception
// whose what() is its message.
namespace quillfen::runtimes {

// The HTTPS client's time limits and the pauses of its retry loop.
struct HttpTiming {
    std::array<std::chrono::milliseconds, 3> pauses{std::chrono::milliseconds(200), std::chrono::milliseconds(1000),
                                                    std::chrono::milliseconds(4000)};
    std::chrono::milliseconds whole{std::chrono::seconds(1800)};
    std::chrono::milliseconds connect{std::chrono::seconds(30)};
    std::chrono::milliseconds head{std::chrono::seconds(30)};
    // Fewer than slowBelow bytes a second for slowFor ends an exchange as stalled; 0: never.
    long slowBelow = 1024;
    std::chrono::seconds slowFor{30};
};

enum class ArchiveFormat { tar_gz = 0, tar_xz = 1, zip = 2 };

class HttpClient;

namespace downloads {

// Whom the client trusts, how its requests wait, and what stops them.
struct Network {
    std::string caFile; // empty: the system's roots
    HttpTiming timing;
    // A stop request ends a running exchange within about a second.
    std::stop_token stop;
};

// An HTTPS client that tries a failed request as often as the installer does.
class Client {
public:
    explicit Client(Network network);
    ~Client();
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    // A GET's body; none for 404.
    std::optional<std::string> get(std::string_view url) const;
    // Downloads into path, at most cap bytes.
    void download(std::string_view url, const std::filesystem::path& path, std::uint64_t cap) const;

private:
    std::unique_ptr<HttpClient> http_;
};

// Standard base64: decode appends the bytes and is false on anything else.
bool base64Decode(std::string_view text, std::vector<std::uint8_t>& out);
std::string base64Encode(std::string_view bytes);

// Whether signature (base64 of 64 bytes) is the key's Ed25519 signature of the bytes.
bool verifyEd25519(const std::array<std::uint8_t, 32>& key, std::string_view signature, std::string_view bytes);

// Unpacks a checked archive into dest (an existing folder) so that nothing lands or links
// outside it and its files total at most cap bytes; leaves dest partly unpacked on failure.
void unpack(const std::filesystem::path& archive, ArchiveFormat format, const std::filesystem::path& dest,
            std::uint64_t cap);

} // namespace downloads
} // namespace quillfen::runtimes
