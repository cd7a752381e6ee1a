#pragma once
#include <filesystem>

namespace quillfen::testing {

// A throwaway certificate authority and one server certificate it signed, for
// 127.0.0.1 and localhost, written as PEM files into a folder of the test's own.
class TestCa {
public:
    explicit TestCa(const std::filesystem::path& folder);

    const std::filesystem::path& caFile() const { return caFile_; }
    const std::filesystem::path& certFile() const { return certFile_; }
    const std::filesystem::path& keyFile() const { return keyFile_; }

private:
    std::filesystem::path caFile_;
    std::filesystem::path certFile_;
    std::filesystem::path keyFile_;
};

} // namespace quillfen::testing
