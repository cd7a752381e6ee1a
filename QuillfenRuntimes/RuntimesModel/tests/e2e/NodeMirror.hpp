#pragma once
// A Node.js download site on a loopback HTTPS server, with checksums signed by a key the
// installer's test build trusts, and the settings that point quillfen-runtimes-testbed at
// it. Shared by the model's end-to-end tests and its benchmark.
#include <cstring>
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "runtimes/src/Provider.hpp"
#include "runtimes/tests/ArchiveKit.hpp"
#include "runtimes/tests/GpgKit.hpp"
#include "testing/HttpsServer.hpp"
#include "testing/TempHome.hpp"

namespace quillfen::runtimesclient::testkit {

class NodeMirror {
public:
    // folder: where the CA, the settings and the store go.
    explicit NodeMirror(const std::filesystem::path& folder)
        : folder_(folder), ca_(folder / "ca"), server_(ca_), trusted_(gpg_.genKey("Release <release@example.test>", "ed25519", "sign")) {
        nlohmann::json config = {{"base", server_.base()},
                                 {"ca_file", ca_.caFile().string()},
                                 {"pause_ms", 1},
                                 {"head_timeout_ms", 5000},
                                 {"install_target", runtimes::targets::host()},
                                 {"node_keys", gpg_.exportArmored(trusted_)},
                                 {"node_key_versions", nlohmann::json::array({nlohmann::json::array({trusted_, "20.0.0-22.20.0"})})}};
        testing::writeFile(settings(), config.dump());
        server_.serve("/node/dist/index.json",
                      testing::Reply::ok(nlohmann::json::array({
                                             {{"version", "v22.11.0"}, {"files", {platform()}}, {"lts", "Jod"}, {"date", "2024-10-29"}},
                                             {{"version", "v20.18.1"}, {"files", {platform()}}, {"lts", "Iron"}},
                                         })
                                             .dump()));
    }

    // The variables that point the testbed at this mirror and its own store.
    std::filesystem::path settings() const { return folder_ / "testbed.json"; }
    std::filesystem::path store() const { return folder_ / "store"; }
    testing::HttpsServer& server() { return server_; }

    static std::string platform() { return runtimes::targets::isArm64(runtimes::targets::host()) ? "linux-arm64" : "linux-x64"; }
    static std::string file() { return "node-v22.11.0-" + platform() + ".tar.gz"; }
    static std::string dir() { return "/node/dist/v22.11.0/"; }

    // Publishes 22.11.0 with a payload of the given size (random bytes, so the download is
    // about that big), or the given archive bytes with the checksums of the good one.
    std::string makeArchive(size_t payload) {
        std::string top = "node-v22.11.0-" + platform();
        std::string blob;
        blob.resize(payload);
        uint64_t x = 0x9e3779b97f4a7c15ull;
        for (size_t i = 0; i < payload; i += 8) {
            x ^= x << 13;
            x ^= x >> 7;
            x ^= x << 17;
            std::memcpy(blob.data() + i, &x, std::min<size_t>(8, payload - i));
        }
        std::filesystem::path path = archivePath();
        runtimes::testkit::writeArchive(path,
                                        {{'d', top + "/"},
                                         {'f', top + "/bin/node", "#!/bin/sh\necho v22.11.0\n", 0755},
                                         {'f', top + "/lib/payload", blob}},
                                        runtimes::ArchiveFormat::tar_gz);
        return testing::readFile(path);
    }

    void publish(const std::string& archive, const std::string& listed) {
        server_.serve(dir() + file(), testing::Reply::ok(archive));
        sign(runtimes::testkit::sha256Hex(listed));
    }
    // The archive served from its file, for sizes better not held in memory twice.
    void publishFile(const std::filesystem::path& archive) {
        testing::Reply reply;
        reply.file = archive;
        server_.serve(dir() + file(), reply);
        sign(runtimes::testkit::sha256Hex(testing::readFile(archive)));
    }
    std::filesystem::path archivePath() const { return folder_ / "node.tar.gz"; }

private:
    void sign(const std::string& sha) {
        std::string sums = sha + "  " + file() + "\n";
        server_.serve(dir() + "SHASUMS256.txt", testing::Reply::ok(sums));
        server_.serve(dir() + "SHASUMS256.txt.sig",
                      testing::Reply::ok(runtimes::testkit::textOf(
                          gpg_.sign(trusted_, runtimes::testkit::bytesOf(sums), runtimes::testkit::kSignTime, {}))));
    }

    std::filesystem::path folder_;
    testing::TestCa ca_;
    testing::HttpsServer server_;
    runtimes::testkit::Gpg gpg_;
    std::string trusted_;
};

} // namespace quillfen::runtimesclient::testkit
