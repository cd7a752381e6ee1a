/*
 * Confirms that a .xip and an Xcode app are signed by Apple, by running the macOS signature tools
 * and reading their reports. Each of the two checks demands a zero exit status from its tools and
 * compares the parsed fields with fixed names and with values from config(). The first mismatch
 * throws an Error; success returns text describing what was checked. The reports are plain text,
 * so small helpers trim and normalize their lines before anything is compared.
 */
#include "runtimes/src/xcode/Signatures.hpp"

#include <fmt/format.h>

#include "platform/Strings.hpp"
#include "platform/Utf8.hpp"
#include "runtimes/src/Config.hpp"
#include "runtimes/src/Error.hpp"
#include "runtimes/src/Out.hpp"
#include "runtimes/src/Store.hpp"
#include "runtimes/src/xcode/Admin.hpp"

namespace quillfen::runtimes::xcode {

namespace {

// Leaf first, root last, as the tools list them. The comparison covers order and length, so an
// extra, missing or swapped certificate fails.
const std::vector<std::string> kXipChain = {"Software Update", "Apple Software Update Certification Authority",
                                            "Apple Root CA"};
const std::vector<std::string> kAppChain = {"Software Signing", "Apple Code Signing Certification Authority",
                                            "Apple Root CA"};
constexpr std::string_view kIdentifier = "com.apple.dt.Xcode";
constexpr std::string_view kRequirement = R"(identifier "com.apple.dt.Xcode" and anchor apple)";

std::string quotedList(const std::vector<std::string>& items) {
    std::string out = "[";
    for (size_t i = 0; i < items.size(); ++i) {
        if (i > 0) out += ", ";
        out += runtimes::quoted(items[i]);
    }
    return out + "]";
}

// Trimming removes the indentation, so the parsers can match from the first character of a line.
std::vector<std::string> reportLines(const std::string& bytes) {
    std::vector<std::string> lines;
    const std::string text = platform::repairUtf8(bytes);
    for (auto line : platform::splitLines(text, true)) {
        lines.emplace_back(platform::trimmedWhiteSpace(line));
    }
    return lines;
}

bool isHexPair(std::string_view word) {
    return word.size() == 2 && std::all_of(word.begin(), word.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; });
}

// "AB 0C" becomes "ab0c", the form in which the configured root digest must be written to match.
std::string hexDigits(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c != ' ') out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return out;
}

struct Certificate {
    std::string name;
    std::string fingerprint;
};

} // namespace

std::string checkXipSignature(const fs::path& xip) {
    auto run = runTool(platform::MacTool::pkgutil, {"--check-signature"}, xip);
    if (run.status != 0) {
        throw Error::message(
            fmt::format("pkgutil does not accept the signature of {}: {}", store::display(xip), toolOutput(run)));
    }
    std::optional<std::string> status;
    bool inChain = false;
    bool inFingerprint = false;
    std::vector<Certificate> chain;
    for (const auto& line : reportLines(run.out)) {
        // "Status:" is seven characters, so substr(7) starts right after the colon. A bare
        // "Status:" gives an empty status, which fails after the loop.
        if (line.size() > 6 && line.starts_with("Status:")) {
            if (status) throw Error::message("pkgutil reported more than one status");
            status = std::string(platform::trimmedWhiteSpace(std::string_view(line).substr(7)));
            continue;
        }
        if (line == "Certificate Chain:") {
            inChain = true;
            continue;
        }
        // Numbered lines ahead of the heading are not taken for certificates.
        if (!inChain) continue;
        size_t digits = 0;
        while (digits < line.size() && line[digits] >= '0' && line[digits] <= '9') ++digits;
        // The digits must run straight into ". ": in "1. Software Update" both digits and dot are
        // 1, and the name starts at index 3.
        size_t dot = line.find(". ");
        if (digits > 0 && dot == digits) {
            uint64_t n = 0;
            // Nineteen digits reach at most 10^19 - 1, which uint64_t holds; twenty could
            // overflow.
            bool fits = digits <= 19;
            for (size_t i = 0; fits && i < digits; ++i) n = n * 10 + static_cast<uint64_t>(line[i] - '0');
            // The numbers must count 1, 2, 3 without gaps or repeats, since chain.size() + 1 is
            // the one expected next.
            if (!fits || n != chain.size() + 1) throw Error::message("pkgutil's certificate chain is out of order");
            chain.push_back({std::string(platform::trimmedWhiteSpace(std::string_view(line).substr(dot + 2))), ""});
            inFingerprint = false;
            continue;
        }
        if (line.starts_with("SHA256 Fingerprint:")) {
            // The digest may follow the colon or fill the next lines; both are appended to the
            // latest certificate.
            if (!chain.empty()) chain.back().fingerprint += hexDigits(std::string_view(line).substr(19));
            inFingerprint = true;
            continue;
        }
        if (line.empty()) {
            inFingerprint = false;
            continue;
        }
        // A line extends the digest if each of its words is two hex digits, as in "3F 0A"; other
        // text ends the digest.
        if (inFingerprint && !chain.empty()) {
            auto words = platform::whiteSpaceWords(line);
            if (std::all_of(words.begin(), words.end(), isHexPair)) {
                chain.back().fingerprint += hexDigits(line);
                continue;
            }
        }
        inFingerprint = false;
    }
    if (!status || *status != "signed Apple Software") {
        throw Error::message(fmt::format("the .xip is not signed as Apple software (pkgutil: {})",
                                         runtimes::quoted(status.value_or("no status"))));
    }
    std::vector<std::string> names;
    for (const auto& c : chain) names.push_back(c.name);
    if (names != kXipChain) {
        throw Error::message(fmt::format("the .xip's certificate chain is {}, not Apple's {}", quotedList(names),
                                         quotedList(kXipChain)));
    }
    // Index 2 exists because the names just matched the three of kXipChain. Another certificate
    // can carry the same name, so the root is also held to its digest.
    if (chain[2].fingerprint != config().appleRootCaSha256) {
        throw Error::message(fmt::format("the .xip's root certificate is not Apple Root CA (SHA-256 {})",
                                         runtimes::quoted(chain[2].fingerprint)));
    }
    return "xip signed as Apple Software: Software Update \u2192 Apple Software Update Certification Authority \u2192 "
           "Apple Root CA (pkgutil --check-signature, root SHA-256 pinned)";
}

std::vector<std::string> checkAppSignature(const fs::path& app) {
    // The "=" tells codesign that requirement text follows, not a file name.
    const std::string requirement = "-R=" + std::string(kRequirement);
    auto verify = runTool(platform::MacTool::codesign, {"--verify", "--deep", "--strict", requirement}, app);
    if (verify.status != 0) {
        throw Error::message(fmt::format("codesign does not accept {}: {}", store::display(app), toolOutput(verify)));
    }
    auto details = runTool(platform::MacTool::codesign, {"-d", "-vv"}, app);
    if (details.status != 0) {
        throw Error::message(
            fmt::format("codesign cannot read the signature of {}: {}", store::display(app), toolOutput(details)));
    }
    std::string identifier;
    std::string team;
    std::vector<std::string> authorities;
    // codesign -d writes its details to standard error, so that stream is the one parsed.
    for (const auto& line : reportLines(details.err)) {
        // The split is at the first "=", so a value may hold more of them. Authority repeats, once
        // per certificate, and its order is kept for the comparison with kAppChain.
        size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        std::string key = line.substr(0, eq);
        std::string value = line.substr(eq + 1);
        if (key == "Identifier") identifier = value;
        else if (key == "TeamIdentifier") team = value;
        else if (key == "Authority") authorities.push_back(value);
    }
    const std::string& appleTeam = config().appleTeamId;
    if (identifier != kIdentifier) {
        throw Error::message(fmt::format("the app's code identifier is {}, not com.apple.dt.Xcode",
                                         runtimes::quoted(identifier)));
    }
    if (team != appleTeam) {
        throw Error::message(
            fmt::format("the app is signed by team {}, not Apple's {}", runtimes::quoted(team), appleTeam));
    }
    if (authorities != kAppChain) {
        throw Error::message(fmt::format("the app's signing chain is {}, not Apple's {}", quotedList(authorities),
                                         quotedList(kAppChain)));
    }
    auto assess = runTool(platform::MacTool::spctl, {"--assess", "--type", "execute", "-vv"}, app);
    std::string text = toolOutput(assess);
    bool accepted = false;
    bool apple = false;
    for (auto line : platform::splitLines(text)) {
        // A trailing space or "\r" would otherwise hide the ending. The app's path stands before
        // ": accepted", so just the ending is matched, while the source line must match whole.
        std::string_view l = line;
        while (!l.empty() && std::isspace(static_cast<unsigned char>(l.back()))) l.remove_suffix(1);
        accepted = accepted || l.ends_with(": accepted");
        apple = apple || platform::trimmedWhiteSpace(line) == "source=Apple System";
    }
    // Exit status, verdict and source must all agree: an app accepted from another source, such as
    // a notarized one, fails here.
    if (assess.status != 0 || !accepted || !apple) {
        throw Error::message("Gatekeeper does not accept the app as Apple's: " + text);
    }
    return {"codesign --verify --deep --strict: " + std::string(kRequirement),
            fmt::format("signed by Apple, team {}: Software Signing \u2192 Apple Code Signing Certification Authority "
                        "\u2192 Apple Root CA",
                        appleTeam),
            "Gatekeeper (spctl --assess): accepted, source Apple System"};
}

} // namespace quillfen::runtimes::xcode
