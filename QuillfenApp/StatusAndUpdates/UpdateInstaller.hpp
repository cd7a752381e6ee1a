#pragma once
#include "QuillfenApp/StatusAndUpdates/UpdateFeed.hpp"
#include "platform/Desktop/Defaults.hpp"
#include "runtimes/Downloads.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <system_error>
#include <optional>
#include <string>
#include <stop_token>
#include <string_view>

namespace quillfen::app {

// Finds, fetches, checks and puts in place a new app bundle. The archive's Ed25519
// signature is checked before a byte of it is unpacked, and the installed bundle is
// replaced by rename, the old one kept until the new one is in its place. Blocking:
// run it off the main thread.
class UpdateInstaller {
public:
    // The largest archive taken, and the most its files may unpack to.
    static constexpr std::uint64_t maxArchive = 512ull * 1024 * 1024;
    static constexpr std::uint64_t maxUnpacked = 2048ull * 1024 * 1024;

    // The one step of the swap that the disk may refuse; the real rename by default.
    using Rename = std::function<void(const std::filesystem::path& from, const std::filesystem::path& to, std::error_code&)>;

    // How its requests wait, and what stops them.
    struct Network {
        runtimes::HttpTiming timing; // the shipped limits; tests shorten them
        std::stop_token stop;
    };

    UpdateInstaller(UpdateConfig config, std::filesystem::path bundle, Rename rename = {}, Network network = {});
    ~UpdateInstaller();

    // The newest update for this app version, none when it is up to date. Throws
    // UpdateError.
    std::optional<UpdateItem> check(std::string_view appVersion) const;
    // Downloads the item's archive into the folder and checks its length and signature;
    // the archive's path. Throws UpdateError and leaves no file when a check fails.
    std::filesystem::path download(const UpdateItem& item, const std::filesystem::path& folder) const;
    // Unpacks a checked archive beside the bundle and swaps the bundle in when the
    // unpacked bundle is the version offered and newer than the running one. Throws
    // UpdateError with the installed bundle as it was.
    void install(const std::filesystem::path& archive, std::string_view offeredVersion,
                 std::string_view appVersion) const;
    // Both steps through a private folder made under `temporary`, removed afterwards.
    void downloadAndInstall(const UpdateItem& item, const std::filesystem::path& temporary,
                            std::string_view appVersion) const;

    // Whether the signature (base64) is the key's over the bytes.
    static bool verify(const std::array<std::uint8_t, 32>& key, std::string_view signature, std::string_view bytes);

private:
    UpdateConfig config_;
    std::filesystem::path bundle_;
    Rename rename_;
    std::unique_ptr<runtimes::downloads::Client> http_;
};

class Updater;

// The app's updater over its bundle: checks the feed for a version newer than
// `appVersion`, installs over the bundle, and keeps the skipped version in `defaults`.
std::unique_ptr<Updater> makeBundleUpdater(const UpdateConfig& config, const std::filesystem::path& bundle,
                                           const std::string& appVersion, const std::filesystem::path& temporary,
                                           std::optional<platform::Defaults> defaults);

} // namespace quillfen::app
