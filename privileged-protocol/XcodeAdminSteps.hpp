#pragma once
#include <exception>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ToolPaths.hpp"

// The two Xcode steps the daemon runs as root, the check every Xcode path passes before
// anything runs for it, and the runner that turns a program's failure into a text.
namespace quillfen::privileged {

struct XcodeAdminSteps {
    // A step's failure; description() is the text the client shows.
    class Failure : public std::exception {
    public:
        explicit Failure(std::string description) : description_(std::move(description)) {}
        const std::string& description() const { return description_; }
        const char* what() const noexcept override { return description_.c_str(); }

    private:
        std::string description_;
    };

    static constexpr std::string_view xcodeRequirement = R"(identifier "com.apple.dt.Xcode" and anchor apple)";
    static const std::string& firstLaunchScript();

    // xcode-select -s <app>/Contents/Developer for an Xcode directly inside `applications`.
    static void select(const std::string& app, const platform::ToolPaths& tools,
                       const std::string& applications = "/Applications");
    // The first-launch script for an Xcode directly inside `folder`.
    static void firstLaunch(const std::string& app, const std::string& folder);
    // The path as a checked app path, or Failure.
    static std::filesystem::path checkApp(const std::string& path, const std::string& folder);
    // Whether any scalar is a control or format character (Cc, Cf); ill-formed UTF-8
    // counts as one.
    static bool hasControlCharacters(std::string_view text);
    // Runs a program with a fixed environment; throws Failure with the tail of its
    // standard error when it fails, platform::SystemError when it cannot start.
    static void run(const std::string& executable, const std::vector<std::string>& arguments);
};

} // namespace quillfen::privileged
