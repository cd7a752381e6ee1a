#pragma once
// A stand-in for quillfen-runtimes: a shell script that answers each command from files
// in its folder and logs every call, for the runner's and the model's unit tests.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/Strings.hpp"
#include "testing/Process.hpp"
#include "testing/TempHome.hpp"

namespace quillfen::runtimesclient::testkit {

namespace fs = std::filesystem;
namespace qtest = quillfen::testing;

// The answer key of a call is its first word after "--json", and for xcode the second
// too ("xcode-session", "xcode-platform"). For a key K: K.sh, when present, is sourced and
// decides everything; else K.out and K.err are printed and K.status is the exit status.
// While K.hold exists the call waits. "calls" gets one line per call: all its arguments.
// Standard input of "xcode session set" is kept in xcode-session.input.
class FakeInstaller {
public:
    explicit FakeInstaller(fs::path folder) : folder_(std::move(folder)) {
        fs::create_directories(folder_);
        qtest::writeFile(script(), "#!/bin/sh\n"
                                   "dir='" + folder_.string() + "'\n"
                                   "printf '%s\\n' \"$*\" >> \"$dir/calls\"\n"
                                   "shift\n"
                                   "key=\"$1\"\n"
                                   "[ \"$1\" = xcode ] && key=\"$1-$2\"\n"
                                   "while [ -e \"$dir/$key.hold\" ]; do sleep 0.01; done\n"
                                   "[ \"$key\" = xcode-session ] && [ \"$3\" = set ] && cat > \"$dir/$key.input\"\n"
                                   "if [ -f \"$dir/$key.sh\" ]; then . \"$dir/$key.sh\"; fi\n"
                                   "[ -f \"$dir/$key.out\" ] && cat \"$dir/$key.out\"\n"
                                   "[ -f \"$dir/$key.err\" ] && cat \"$dir/$key.err\" >&2\n"
                                   "exit $(cat \"$dir/$key.status\" 2>/dev/null || echo 0)\n");
        ::chmod(script().c_str(), 0755);
    }

    fs::path script() const { return folder_ / "quillfen-runtimes"; }
    const fs::path& folder() const { return folder_; }

    void answer(const std::string& key, const std::string& out, int status = 0, const std::string& err = "") {
        qtest::writeFile(folder_ / (key + ".out"), out);
        qtest::writeFile(folder_ / (key + ".err"), err);
        qtest::writeFile(folder_ / (key + ".status"), std::to_string(status));
    }
    void program(const std::string& key, const std::string& shell) { qtest::writeFile(folder_ / (key + ".sh"), shell); }
    void hold(const std::string& key) { qtest::writeFile(folder_ / (key + ".hold"), ""); }
    void release(const std::string& key) { fs::remove(folder_ / (key + ".hold")); }

    std::vector<std::string> calls() const {
        std::vector<std::string> out;
        if (!fs::exists(folder_ / "calls")) {
            return out;
        }
        std::string text = qtest::readFile(folder_ / "calls");
        for (auto line : platform::fileLines(text)) {
            out.emplace_back(line);
        }
        return out;
    }
    // Calls whose arguments begin with the given text.
    size_t count(const std::string& prefix) const {
        size_t n = 0;
        for (const auto& call : calls()) {
            n += call.starts_with(prefix) ? 1 : 0;
        }
        return n;
    }

private:
    fs::path folder_;
};

} // namespace quillfen::runtimesclient::testkit
