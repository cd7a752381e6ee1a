#pragma once
// Test helper: makes installs through the store's own commit path, so every store
// command works on real install folders with manifests and runnable bin/ scripts.
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "platform/UserPaths.hpp"
#include "runtimes/src/Pins.hpp"
#include "runtimes/src/Provider.hpp"
#include "runtimes/src/Store.hpp"
#include "runtimes/src/providers/Registry.hpp"

namespace quillfen::runtimes::testkit {

namespace fs = std::filesystem;

// The user's folders from this process's environment, as the program builds them.
inline platform::UserPaths userPaths() { return platform::UserPaths::current(); }

inline void writeExecutable(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    ::chmod(path.c_str(), 0755);
}

// The probe program prints "<tool> <version>" and its arguments; it is the tool's
// main program (bin/node for node), so exec and the list repair see a real file.
inline fs::path fakeInstall(const fs::path& root, const std::string& tool, const std::string& version,
                            const std::vector<std::string>& aliases = {}) {
    ToolLock lock = store::lockTool(root, tool);
    fs::path staging = root / tool / (".tmp-" + store::randomSuffix());
    fs::create_directories(staging);
    std::string program(providers::providerFor(tool).info().probe.program);
    writeExecutable(staging / program, "#!/bin/sh\necho \"" + tool + " " + version + " $*\"\n");
    store::Manifest manifest{tool,
                             version,
                             aliases,
                             "https://downloads.test/" + tool + "-" + version + ".tar.gz",
                             std::string(64, 'a'),
                             {"sha256 " + std::string(64, 'a') + " matches the test listing"},
                             store::unixNow(quillfen::platform::SteadyClock())};
    fs::path folder = store::commitInstall(root, tool, staging, manifest);
    store::relink(root, tool, pins::globalPin(testkit::userPaths(), tool));
    return folder;
}

} // namespace quillfen::runtimes::testkit
