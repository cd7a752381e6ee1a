#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/UserPaths.hpp"

namespace quillfen::icons {

// The handle on quillfen-runtimes for Nerd Fonts and for format-keeping edits of one
// setting in a JSON-with-comments or TOML file. Every operation runs one installer
// command with --json and blocks until it exits; installer failures are IconsError,
// decoding and JSON errors come as nlohmann's exceptions.
class FontHelper {
public:
    static constexpr std::string_view symbolsOnlyFont = "NerdFontsSymbolsOnly";

    struct Release {
        struct Font {
            std::string name;
            int64_t size = 0;
            bool installed = false;
            bool operator==(const Font&) const = default;
        };
        std::string release;
        std::vector<Font> fonts;
        bool operator==(const Release&) const = default;
    };

    struct Installed {
        std::string name;
        std::string release;
        std::vector<std::string> files;
        bool operator==(const Installed&) const = default;
    };

    using Progress = std::function<void(int64_t bytes, std::optional<int64_t> total)>;
    // Raw pieces of standard output.
    using OutputSink = std::function<void(std::string_view chunk)>;
    // One parsed JSON object of standard output and the bytes of its line.
    using EventHandler = std::function<void(const nlohmann::json& object, std::string_view line)>;

    // The installer that belongs to this process, found through the user's environment;
    // throws RuntimesBinary::NotFound.
    static FontHelper fromEnvironment(const platform::UserPaths& paths);
    // paths: the user's environment, which names the installer the app starts it through.
    FontHelper(std::filesystem::path executable, platform::UserPaths paths)
        : executable_(std::move(executable)), paths_(std::move(paths)) {}

    const std::filesystem::path& executable() const { return executable_; }

    Release list(bool refresh) const;
    Installed install(const std::string& name, const Progress& progress) const;
    std::vector<std::string> uninstall(const std::string& name) const;

    std::optional<nlohmann::json> jsoncGet(const std::filesystem::path& file, const std::string& key) const;
    void jsoncSet(const std::filesystem::path& file, const std::string& key, const nlohmann::json& value) const;
    void jsoncRemove(const std::filesystem::path& file, const std::string& key) const;
    std::optional<nlohmann::json> tomlGet(const std::filesystem::path& file, const std::string& key) const;
    void tomlSet(const std::filesystem::path& file, const std::string& key, const nlohmann::json& value) const;
    void tomlRemove(const std::filesystem::path& file, const std::string& key) const;

    // The bytes of the last answer line (an object without "event").
    std::string answer(const std::vector<std::string>& arguments) const;
    // Runs "--json" and the arguments; standard output goes to the sink when one is
    // given, else is read as JSON lines for the handler.
    void run(const std::vector<std::string>& arguments, const OutputSink& output, const EventHandler& event) const;

private:
    std::optional<nlohmann::json> get(std::string_view format, const std::filesystem::path& file,
                                      const std::string& key) const;
    void set(std::string_view format, const std::filesystem::path& file, const std::string& key,
             const nlohmann::json& value) const;
    void remove(std::string_view format, const std::filesystem::path& file, const std::string& key) const;

    std::filesystem::path executable_;
    platform::UserPaths paths_;
};

} // namespace quillfen::icons
