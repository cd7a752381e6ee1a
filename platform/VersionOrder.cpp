/*
 * Orders, matches and checks version names. Ordering splits both names into digit and letter runs
 * and compares these pair by pair, while matching compares the raw text and uses the runs' letter
 * test to tell pre-releases apart: one ASCII letter anywhere makes a version a pre-release. The
 * parts are views, so the parsed text must outlive them.
 */
#include "platform/VersionOrder.hpp"
#include "platform/Strings.hpp"

#include <algorithm>

namespace quillfen::platform {

namespace {

bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

int compareBytes(std::string_view a, std::string_view b) {
    int c = a.compare(b);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

} // namespace

std::vector<VersionPart> versionParts(std::string_view version) {
    std::vector<VersionPart> parts;
    size_t i = 0;
    while (i < version.size()) {
        size_t start = i;
        if (isDigit(version[i])) {
            while (i < version.size() && isDigit(version[i])) {
                ++i;
            }
            // A run of zeros alone becomes an empty text, which still counts as a number part and
            // is less than any other number.
            while (start < i && version[start] == '0') {
                ++start;
            }
            parts.push_back({VersionPart::Kind::number, version.substr(start, i - start)});
        } else if (isLetter(version[i])) {
            while (i < version.size() && isLetter(version[i])) {
                ++i;
            }
            parts.push_back({VersionPart::Kind::letters, version.substr(start, i - start)});
        } else {
            ++i;
        }
    }
    return parts;
}

int compareVersions(std::string_view a, std::string_view b) {
    const auto pa = versionParts(a);
    const auto pb = versionParts(b);
    for (size_t i = 0; i < std::max(pa.size(), pb.size()); ++i) {
        if (i >= pa.size()) {
            // "1.0" against "1.0rc1" gives 1, so a release sorts after its pre-releases; against
            // "1.0.1" it gives -1.
            return pb[i].kind == VersionPart::Kind::letters ? 1 : -1;
        }
        if (i >= pb.size()) {
            return pa[i].kind == VersionPart::Kind::letters ? -1 : 1;
        }
        const VersionPart& x = pa[i];
        const VersionPart& y = pb[i];
        if (x.kind != y.kind) {
            return x.kind == VersionPart::Kind::letters ? -1 : 1;
        }
        // Without leading zeros the longer number is the larger, so "10" beats "9" with no
        // conversion that could overflow.
        if (x.kind == VersionPart::Kind::number && x.text.size() != y.text.size()) {
            return x.text.size() < y.text.size() ? -1 : 1;
        }
        if (int c = compareBytes(x.text, y.text); c != 0) {
            return c;
        }
    }
    // "1.0" and "1.00" have equal parts; comparing the texts leaves 0 for identical names only, so
    // sorting is definite.
    return compareBytes(a, b);
}

bool isPrereleaseVersion(std::string_view version) { return std::any_of(version.begin(), version.end(), isLetter); }

bool versionPrefixMatches(std::string_view request, std::string_view version) {
    if (request == version) {
        return true;
    }
    if (version.size() <= request.size() || !version.starts_with(request)) {
        return false;
    }
    const char next = version[request.size()];
    // The request must end at a separator: "3.1" takes "3.1.4" but not "3.14".
    if (next != '.' && next != '-' && next != '+') {
        return false;
    }
    // "3.13" passes over "3.13.0rc1", while a request with a letter, such as "1.0-beta", takes
    // "1.0-beta.2".
    return isPrereleaseVersion(request) || !isPrereleaseVersion(version);
}

bool versionMatches(std::string_view request, std::string_view version) {
    if (request == "latest") {
        return !isPrereleaseVersion(version);
    }
    return versionPrefixMatches(request, version);
}

VersionNameProblem versionNameProblem(std::string_view text) {
    if (text.empty() || text.size() > 64) {
        return VersionNameProblem::length;
    }
    for (char c : text) {
        if (!isDigit(c) && !isLetter(c) && c != '.' && c != '_' && c != '+' && c != '-') {
            return VersionNameProblem::characters;
        }
    }
    // The length check has already refused an empty text, which front() requires.
    if (text.front() == '-' || text.front() == '.' || text.find("..") != std::string_view::npos) {
        return VersionNameProblem::shape;
    }
    return VersionNameProblem::none;
}

} // namespace quillfen::platform
