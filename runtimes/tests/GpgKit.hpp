/*
 * Runs the real gpg program in a throwaway home directory and rebuilds its output byte by byte. A
 * test creates keys through the wrapper, signs, revokes or changes usage at chosen clock times,
 * and exports the result as binary. That output can be split into packets, have its bodies edited
 * or subpackets dropped, then be joined again and armored for the code under test. The editing
 * helpers are pure functions over byte vectors. The key operations share one keyring per wrapper
 * object, so their order matters: a key must exist before it can sign or be revoked.
 */
#pragma once
// Real OpenPGP fixtures for the signature tests: keys and signatures made by gpg in a
// private GNUPGHOME, with a fixed fake clock so creation times are known, and a small
// packet editor for the shapes gpg refuses to make.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fmt/format.h>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "runtimes/src/Base64.hpp"
#include "runtimes/src/pgp/Packets.hpp"
#include "testing/Process.hpp"
#include "testing/TempHome.hpp"

namespace quillfen::runtimes::testkit {

namespace qtest = quillfen::testing;
using Bytes = std::vector<uint8_t>;

inline Bytes bytesOf(const std::string& s) { return Bytes(s.begin(), s.end()); }
inline std::string textOf(const Bytes& b) { return std::string(b.begin(), b.end()); }

// gpg's fake clock: "YYYYMMDDThhmmss", frozen.
inline constexpr const char* kKeyTime = "20200101T000000";
// The four times lie one year apart. By default keys are made at the first, signatures at the
// second, and revocations and usage changes at the third, so a default signature predates a
// default revocation.
inline constexpr const char* kSignTime = "20210101T000000";
inline constexpr const char* kLaterTime = "20220101T000000";
inline constexpr const char* kLatestTime = "20230101T000000";

// gpg's menu numbers for revocation reasons differ from the codes in the packet.
enum class RevokeReason { None = 0, Compromised = 1, Superseded = 2, Retired = 3 };

// An instance owns its home directory and deletes it when destroyed, so share one by reference.
// Methods that change a key leave the result in the keyring, and a later export shows it.
class Gpg {
public:
    // The process id and the counter keep homes apart between processes and within one. A leftover
    // from an earlier process with the same id is removed first. Access is limited to the owner
    // because gpg warns about a home directory that others can reach.
    Gpg() : home_(std::filesystem::path(::testing::TempDir()) / fmt::format("gpg-{}-{}", ::getpid(), counter()++)) {
        std::filesystem::remove_all(home_);
        std::filesystem::create_directories(home_);
        std::filesystem::permissions(home_, std::filesystem::perms::owner_all);
    }
    ~Gpg() {
        qtest::Process::Options options;
        options.argv = {"/usr/bin/gpgconf", "--kill", "gpg-agent"};
        options.environment = {{"GNUPGHOME", home_.string()}};
        // gpg starts the agent as a daemon that outlives the command, so it is stopped before its
        // home directory disappears.
        qtest::Process(options).finish();
        std::error_code ec;
        // The overload with an error code does not throw on a file system error; an exception
        // leaving a destructor would end the test program.
        std::filesystem::remove_all(home_, ec);
    }

    // Returns what gpg wrote to standard output. A non-zero exit marks the test as failed but does
    // not stop it, so the caller still gets whatever output there was.
    std::string run(std::vector<std::string> args, const std::string& input = "", const char* time = nullptr) {
        // Loopback mode with a passphrase on the command line keeps gpg from opening a pinentry
        // dialog, which would hang an unattended test.
        std::vector<std::string> argv = {"/usr/bin/gpg", "--batch", "--no-tty", "--pinentry-mode", "loopback",
                                         "--passphrase", ""};
        if (time != nullptr) {
            argv.push_back("--faked-system-time");
            // Without the exclamation mark gpg would start at this time and let the clock run on.
            argv.push_back(std::string(time) + "!");
        }
        argv.insert(argv.end(), args.begin(), args.end());
        qtest::Process::Options options;
        options.argv = argv;
        options.environment = {{"GNUPGHOME", home_.string()}};
        options.input = qtest::Process::Input::pipe;
        qtest::Process p(options);
        if (!input.empty()) {
            p.write(input);
        }
        auto outcome = p.finish();
        if (outcome.exitCode != 0) {
            ADD_FAILURE() << "gpg " << fmt::format("{}", fmt::join(args, " ")) << " failed: " << outcome.err;
        }
        return outcome.out;
    }

    // A new primary key; returns its fingerprint.
    std::string genKey(const std::string& uid, const std::string& algo, const std::string& usage,
                       const std::string& expire = "never", const char* time = kKeyTime) {
        run({"--quick-gen-key", uid, algo, usage, expire}, "", time);
        // The uid doubles as the search term, so it should match no other key in this home: the
        // first fingerprint listed is taken.
        return fingerprints(uid).front();
    }
    // A new subkey; returns its fingerprint.
    std::string addSubkey(const std::string& fpr, const std::string& algo, const std::string& usage,
                          const char* time = kKeyTime) {
        run({"--quick-add-key", fpr, algo, usage, "never"}, "", time);
        // gpg lists subkeys in keyring order with the newest added at the end, so the last
        // fingerprint is the new one.
        return fingerprints(fpr).back();
    }
    // Primary first, then the subkeys.
    std::vector<std::string> fingerprints(const std::string& who) {
        std::string listing = run({"--with-colons", "--list-keys", who});
        std::vector<std::string> out;
        size_t pos = 0;
        // A fingerprint record starts its line with "fpr:" and has empty fields before the value.
        // The search skips the five characters matched and the run of colons, then takes 40 hex
        // digits, the length of a version 4 fingerprint. Moving on by one character is enough to
        // find the next record.
        while ((pos = listing.find("\nfpr:", pos)) != std::string::npos) {
            size_t start = listing.find_first_not_of(':', pos + 5);
            out.push_back(listing.substr(start, 40));
            ++pos;
        }
        return out;
    }
    std::string exportArmored(const std::string& fpr) { return run({"--armor", "--export", fpr}); }
    Bytes exportBinary(const std::string& fpr) { return bytesOf(run({"--export", fpr})); }

    // A detached binary signature by exactly this key or subkey.
    Bytes sign(const std::string& fpr, const Bytes& data, const char* time = kSignTime,
               std::vector<std::string> extra = {}) {
        auto file = home_ / fmt::format("data-{}", counter()++);
        qtest::writeFile(file, textOf(data));
        // The exclamation mark after the fingerprint stops gpg from choosing another subkey of the
        // same key. Output "-" sends the signature to standard output, where run() collects it.
        std::vector<std::string> args = {"--local-user", fpr + "!", "--detach-sign", "--output", "-"};
        // Extra options go before the file name, since gpg expects options ahead of its operands.
        args.insert(args.end(), extra.begin(), extra.end());
        args.push_back(file.string());
        return bytesOf(run(args, "", time));
    }

    // Revokes the primary key (index 0) or a subkey.
    void revoke(const std::string& fpr, int index, RevokeReason reason, const char* time = kLaterTime) {
        // Feeds the answers to gpg's edit prompts in order: select, revoke, confirm, reason
        // number, empty line to end the description, confirm, save. Index 1 with Compromised sends
        // "key 1", "revkey", "y", "1", "", "y", "save". With index 0 nothing is selected, and
        // revkey then applies to the whole key.
        std::string select = index == 0 ? "" : fmt::format("key {}\n", index);
        run({"--command-fd", "0", "--edit-key", fpr},
            fmt::format("{}revkey\ny\n{}\n\ny\nsave\n", select, static_cast<int>(reason)), time);
    }
    // Toggles usage letters (S, E, A) on the primary key (index 0) or a subkey.
    void changeUsage(const std::string& fpr, int index, const std::string& toggles, const char* time = kLaterTime) {
        // A letter flips a capability, so naming one that is already on turns it off. Index 2 with
        // "SE" sends "key 2", "change-usage", "S", "E", "Q", "save"; Q leaves the usage menu.
        std::string commands = index == 0 ? "" : fmt::format("key {}\n", index);
        commands += "change-usage\n";
        for (char c : toggles) {
            commands += fmt::format("{}\n", c);
        }
        commands += "Q\nsave\n";
        run({"--expert", "--command-fd", "0", "--edit-key", fpr}, commands, time);
    }

private:
    // One counter serves both home directories and data files, so names do not repeat within a
    // process.
    static int& counter() {
        static int n = 0;
        return n;
    }
    std::filesystem::path home_;
};

// A packet of a binary OpenPGP stream, as the editor sees it.
struct RawPacket {
    // The bare packet number without the format bits, so old and new style headers of the same
    // packet kind give the same value.
    uint8_t tag;
    Bytes body;
};

// Accepts both header styles; bit 0x40 of the first octet marks the new one. Lengths are taken as
// read, so the input has to be a complete stream.
inline std::vector<RawPacket> splitRaw(const Bytes& data) {
    std::vector<RawPacket> out;
    size_t i = 0;
    while (i < data.size()) {
        uint8_t head = data[i++];
        uint8_t tag = 0;
        size_t len = 0;
        if (head & 0x40) {
            tag = head & 0x3F;
            uint8_t o = data[i++];
            if (o < 192) {
                len = o;
            } else if (o < 224) {
                // Two-octet lengths begin where one-octet lengths end: octets 192 and 0 mean 192,
                // and 193 and 44 mean 256 + 44 + 192 = 492.
                len = ((o - 192) << 8) + data[i++] + 192;
            } else {
                len = (size_t(data[i]) << 24) | (size_t(data[i + 1]) << 16) | (size_t(data[i + 2]) << 8) | data[i + 3];
                i += 4;
            }
        } else {
            tag = (head >> 2) & 0x0F;
            // In an old style header the low two bits give the size of the length field. For 0x89
            // the tag is 2 and the bits are 1, so two length octets follow.
            int n = (head & 3) == 0 ? 1 : (head & 3) == 1 ? 2 : 4;
            for (int k = 0; k < n; ++k) {
                len = (len << 8) | data[i++];
            }
        }
        out.push_back({tag, Bytes(data.begin() + static_cast<ptrdiff_t>(i), data.begin() + static_cast<ptrdiff_t>(i + len))});
        i += len;
    }
    return out;
}

// Writes a new style header with a four-octet length whatever the body size, so an edited body
// needs no header work. A 300-byte body with tag 2 starts C2 FF 00 00 01 2C. Headers may therefore
// differ from gpg's own even for packets left unedited.
inline Bytes joinRaw(const std::vector<RawPacket>& packets) {
    Bytes out;
    for (const auto& p : packets) {
        out.push_back(static_cast<uint8_t>(0xC0 | p.tag));
        out.push_back(0xFF);
        size_t n = p.body.size();
        for (int s = 24; s >= 0; s -= 8) {
            out.push_back(static_cast<uint8_t>(n >> s));
        }
        out.insert(out.end(), p.body.begin(), p.body.end());
    }
    return out;
}

// Drops subpackets of the given types from a version 4 signature packet body.
inline Bytes dropSubpackets(const Bytes& body, const std::set<uint8_t>& hashedTypes,
                            const std::set<uint8_t>& unhashedTypes) {
    // Walks one subpacket area. A subpacket is a length, a type octet and data, and the length
    // counts the type octet, so after the header i stands on the type and i + len is the next
    // subpacket.
    auto filter = [](const uint8_t* p, size_t n, const std::set<uint8_t>& drop) {
        Bytes kept;
        size_t i = 0;
        while (i < n) {
            size_t start = i;
            size_t len = p[i] < 192 ? p[i] : p[i] < 255 ? ((p[i] - 192) << 8) + p[i + 1] + 192 : 0;
            i += p[i] < 192 ? 1 : 2;
            // The top bit of the type octet is the critical flag; masking it off lets a type match
            // whether or not it is marked critical.
            if (!drop.contains(p[i] & 0x7F)) {
                kept.insert(kept.end(), p + start, p + i + len);
            }
            i += len;
        }
        return kept;
    };
    // Octets 0 to 3 hold version, signature type and the two algorithms. The hashed area's length
    // follows in octets 4 and 5 and its content starts at 6.
    size_t hashedLen = (size_t(body[4]) << 8) | body[5];
    // The signature covers the hashed area, so dropping something here makes it stop verifying;
    // the unhashed area can be changed without that effect.
    Bytes hashed = filter(body.data() + 6, hashedLen, hashedTypes);
    size_t u = 6 + hashedLen;
    size_t unhashedLen = (size_t(body[u]) << 8) | body[u + 1];
    Bytes unhashed = filter(body.data() + u + 2, unhashedLen, unhashedTypes);
    Bytes out(body.begin(), body.begin() + 4);
    out.push_back(static_cast<uint8_t>(hashed.size() >> 8));
    out.push_back(static_cast<uint8_t>(hashed.size()));
    out.insert(out.end(), hashed.begin(), hashed.end());
    out.push_back(static_cast<uint8_t>(unhashed.size() >> 8));
    out.push_back(static_cast<uint8_t>(unhashed.size()));
    out.insert(out.end(), unhashed.begin(), unhashed.end());
    // What follows the two areas, the hash prefix and the signature numbers, is copied unchanged.
    out.insert(out.end(), body.begin() + static_cast<ptrdiff_t>(u + 2 + unhashedLen), body.end());
    return out;
}

inline std::string armor(const std::string& label, const Bytes& data) {
    static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    auto encode = [&](const Bytes& in) {
        std::string out;
        for (size_t i = 0; i < in.size(); i += 3) {
            // Three bytes become 24 bits, read as four groups of six. A single byte 0x4D gives
            // groups 19 and 16, so the output is "TQ==".
            uint32_t v = uint32_t(in[i]) << 16;
            if (i + 1 < in.size()) v |= uint32_t(in[i + 1]) << 8;
            if (i + 2 < in.size()) v |= in[i + 2];
            out += alphabet[(v >> 18) & 63];
            out += alphabet[(v >> 12) & 63];
            out += i + 1 < in.size() ? alphabet[(v >> 6) & 63] : '=';
            out += i + 2 < in.size() ? alphabet[v & 63] : '=';
        }
        return out;
    };
    std::string body = encode(data);
    std::string out = fmt::format("-----BEGIN PGP {}-----\n\n", label);
    for (size_t i = 0; i < body.size(); i += 64) {
        out += body.substr(i, 64) + "\n";
    }
    // The checksum is taken over the binary data, not the base64 text. Its three bytes encode to
    // exactly four characters without padding.
    uint32_t crc = pgp::crc24(data);
    out += "=" + encode(Bytes{uint8_t(crc >> 16), uint8_t(crc >> 8), uint8_t(crc)}) + "\n";
    return out + fmt::format("-----END PGP {}-----\n", label);
}

} // namespace quillfen::runtimes::testkit
