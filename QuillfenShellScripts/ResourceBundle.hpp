#pragma once
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace quillfen::shell {

// A folder of shipped resources answering the two queries the libraries need.
class ResourceBundle {
public:
    explicit ResourceBundle(std::filesystem::path root) : root_(std::move(root)) {}
    // The bundle's Resources folder of the running program.
    static ResourceBundle main();

    const std::filesystem::path& root() const { return root_; }
    // subfolder/name.extension when it exists.
    std::optional<std::filesystem::path> url(std::string_view name, std::string_view extension,
                                             std::string_view subfolder) const;
    // Every regular file of subfolder with that extension (unordered).
    std::vector<std::filesystem::path> urls(std::string_view extension, std::string_view subfolder) const;

private:
    std::filesystem::path root_;
};

} // namespace quillfen::shell
