#pragma once
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace quillfen::app {

// Why an update was not found or not installed: a whole sentence for the user.
class UpdateError : public std::runtime_error {
public:
    enum class Kind { insecureFeed, feed, insecureDownload, download, noSignature, badSignature, wrongLength, unpack, wrongVersion, install };
    UpdateError(Kind kind, const std::string& message) : std::runtime_error(message), kind_(kind) {}
    Kind kind() const { return kind_; }

    static UpdateError of(Kind kind);

private:
    Kind kind_;
};

// Where updates come from and the key they are signed with. The shipped app reads them
// from its own bundle's Info.plist; nothing in the environment changes them.
struct UpdateConfig {
    std::string feedURL;
    // Ed25519 public key, raw.
    std::array<std::uint8_t, 32> publicKey{};
    // Certificate authorities beside the system's; empty in the shipped app.
    std::string caFile;

    // The keys "QuillfenUpdateFeed" and "QuillfenUpdatePublicKey" (base64) of a bundle's
    // Info.plist; none when either is missing or the key is not 32 bytes.
    static std::optional<UpdateConfig> ofBundle(const std::filesystem::path& bundle);

    bool operator==(const UpdateConfig&) const = default;
};

// One release in the appcast: an RSS item with its enclosure.
struct UpdateItem {
    std::string version;        // the build version, compared with the app's
    std::string displayVersion; // shown to the user; the version when the feed gives none
    std::string url;
    std::uint64_t length = 0;
    std::optional<std::string> signature; // base64 Ed25519 over the archive
    std::string notes;                    // what is new, as plain text; may be empty

    bool operator==(const UpdateItem&) const = default;
};

// Writes a line about a skipped feed item to the app's log.
void logSkippedItem(const std::string& line);

// The items of an appcast in feed order; throws the feed error for text that is not
// one, and skips items without an enclosure or a version. An item whose version or
// display version is no version name is a bad entry: skipped, with a line to `skipped`.
std::vector<UpdateItem> readAppcast(std::string_view xml,
                                    const std::function<void(const std::string&)>& skipped = logSkippedItem);

// The newest item whose version is newer than the app's, if any.
std::optional<UpdateItem> newestUpdate(const std::vector<UpdateItem>& items, std::string_view appVersion);

} // namespace quillfen::app
