#pragma once
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

#include "testing/TempHome.hpp"

namespace quillfen::runtimes::testkit {

// Runs the fixture maker (fixtures/sigstore/make.py) with a spec of its mode:
// "bundles" writes trusted_root.json and <name>.json per bundle into spec["out"];
// "tuf" writes a TUF repository there.
inline void runFixtureMaker(const std::string& mode, const std::filesystem::path& folder, nlohmann::json spec) {
    std::filesystem::create_directories(folder);
    spec["out"] = folder.string();
    auto specFile = folder.parent_path() / (folder.filename().string() + "-spec.json");
    quillfen::testing::writeFile(specFile, spec.dump());
    std::string command = "python3 '" + std::string(QUILLFEN_FIXTURES) + "/sigstore/make.py' " + mode + " '" +
                          specFile.string() + "'";
    if (std::system(command.c_str()) != 0) {
        throw std::runtime_error("the fixture maker failed: " + command);
    }
}

inline void makeSigstoreFixtures(const std::filesystem::path& folder, const std::filesystem::path& artifact,
                                 const nlohmann::json& bundles) {
    runFixtureMaker("bundles", folder, {{"artifact", artifact.string()}, {"bundles", bundles}});
}

} // namespace quillfen::runtimes::testkit
