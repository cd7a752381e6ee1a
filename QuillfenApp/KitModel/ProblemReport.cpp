#include "QuillfenApp/KitModel/ProblemReport.hpp"

#include <sys/utsname.h>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <vector>

#include "platform/Desktop/Text.hpp"

namespace quillfen::kit {

namespace {

std::string replacingAll(std::string text, const std::string& what, const std::string& with) {
    if (what.empty()) {
        return text;
    }
    std::string out;
    std::size_t pos = 0;
    for (;;) {
        std::size_t found = text.find(what, pos);
        if (found == std::string::npos) {
            out.append(text, pos, std::string::npos);
            return out;
        }
        out.append(text, pos, found - pos);
        out += with;
        pos = found + what.size();
    }
}

std::string query(const std::vector<std::pair<std::string, std::string>>& items) {
    std::string out;
    for (const auto& [key, value] : items) {
        if (!out.empty()) {
            out += '&';
        }
        out += percentEncoded(key);
        out += '=';
        out += percentEncoded(value);
    }
    return out;
}

} // namespace

std::string percentEncoded(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        auto c = static_cast<unsigned char>(ch);
        bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                          c == '.' || c == '_' || c == '~';
        if (unreserved) {
            out += ch;
        } else {
            out += fmt::format("%{:02X}", c);
        }
    }
    return out;
}

std::string systemDescription() {
    struct utsname name {};
    if (::uname(&name) != 0) {
        return "Linux";
    }
    return fmt::format("{} {}", name.sysname, name.release);
}

ProblemReport ProblemReport::fromInfo(const std::string& title, const std::string& details,
                                      const std::map<std::string, std::string>& bundleInfo,
                                      const platform::UserPaths& paths) {
    auto short_ = bundleInfo.find("CFBundleShortVersionString");
    std::string version = short_ != bundleInfo.end() ? short_->second : "?";
    std::vector<std::string> extra;
    for (const char* key : {"CFBundleVersion", "QuillfenCommit"}) {
        if (auto it = bundleInfo.find(key); it != bundleInfo.end()) {
            extra.push_back(it->second);
        }
    }
    if (!extra.empty()) {
        version += " (" + fmt::format("{}", fmt::join(extra, ", ")) + ")";
    }
    return make(title, details, version, systemDescription(), paths.home().string());
}

ProblemReport ProblemReport::make(const std::string& title, const std::string& details,
                                  const platform::Bundle& bundle, const platform::UserPaths& paths) {
    std::map<std::string, std::string> info;
    for (const char* key : {"CFBundleShortVersionString", "CFBundleVersion", "QuillfenCommit"}) {
        if (std::string value = bundle.infoValue(key); !value.empty()) {
            info[key] = value;
        }
    }
    return fromInfo(title, details, info, paths);
}

ProblemReport ProblemReport::make(const std::string& title, const std::string& details, const std::string& version,
                                  const std::string& system, const std::string& home) {
    ProblemReport report{std::string(platform::trimmedWhiteSpace(title)),
                         std::string(platform::trimmedWhiteSpace(details)), version, system};
    if (!home.empty()) {
        report.title = replacingAll(report.title, home, "~");
        report.details = replacingAll(report.details, home, "~");
    }
    return report;
}

std::string ProblemReport::text() const {
    std::vector<std::string> parts;
    for (const std::string* part : {&title, &details}) {
        if (!part->empty()) {
            parts.push_back(*part);
        }
    }
    parts.push_back("Quillfen " + version + ", " + system);
    return fmt::format("{}", fmt::join(parts, "\n\n"));
}

std::string ProblemReport::issueURL() const {
    std::string cut = details;
    if (platform::graphemeCount(details) > issueDetailsLimit) {
        cut = platform::graphemePrefix(details, issueDetailsLimit) + "\n\u2026 (cut: Copy Details in Quillfen has all of it)";
    }
    std::vector<std::pair<std::string, std::string>> items = {{"template", "bug.yml"}};
    if (!title.empty()) {
        items.emplace_back("title", title);
    }
    items.emplace_back("version", version);
    items.emplace_back("system", system);
    if (!cut.empty()) {
        items.emplace_back("details", cut);
    }
    return std::string(issuePage) + "?" + query(items);
}

std::string ProblemReport::mailURL() const {
    std::string subject = "Quillfen: " + (title.empty() ? std::string("a problem") : title);
    return std::string("mailto:") + supportAddress + "?" + query({{"subject", subject}, {"body", text()}});
}

} // namespace quillfen::kit
