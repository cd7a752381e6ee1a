/*
 * Orders version strings and tests them against a requested version. parts() cuts a string into
 * digit and letter runs, compare() walks two such lists side by side, and matches() works on the
 * raw text, asking isPrerelease() whether a version with letters may answer. Nothing is stored
 * between calls, and isValid() is a separate check that the others do not make.
 */
#include "QuillfenShellScripts/Migration/VersionRules.hpp"

namespace quillfen::shell::VersionRules {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

int sign(int value) { return value < 0 ? -1 : (value > 0 ? 1 : 0); }

} // namespace

std::vector<Part> parts(std::string_view version) {
    std::vector<Part> out;
    size_t i = 0;
    while (i < version.size()) {
        size_t start = i;
        if (isDigit(version[i])) {
            while (i < version.size() && isDigit(version[i])) {
                ++i;
            }
            size_t first = start;
            // Dropping leading zeros lets compare() rank numbers by length first; 007 becomes 7,
            // and 0 becomes an empty text.
            while (first < i && version[first] == '0') {
                ++first;
            }
            out.push_back({Part::Kind::number, std::string(version.substr(first, i - first))});
        } else if (isLetter(version[i])) {
            while (i < version.size() && isLetter(version[i])) {
                ++i;
            }
            out.push_back({Part::Kind::word, std::string(version.substr(start, i - start))});
        } else {
            ++i;
        }
    }
    return out;
}

int compare(std::string_view a, std::string_view b) {
    auto pa = parts(a);
    auto pb = parts(b);
    for (size_t i = 0; i < std::max(pa.size(), pb.size()); ++i) {
        if (i >= pa.size()) {
            // The longer version wins on an extra number but loses on an extra word: 1.2 is before
            // 1.2.1 and after 1.2-rc.
            return pb[i].kind == Part::Kind::word ? 1 : -1;
        }
        if (i >= pb.size()) {
            return pa[i].kind == Part::Kind::word ? -1 : 1;
        }
        const Part& x = pa[i];
        const Part& y = pb[i];
        if (x.kind != y.kind) {
            return x.kind == Part::Kind::number ? 1 : -1;
        }
        // With no leading zeros, more digits mean a larger number, so 10 beats 9 and a long run
        // cannot overflow an integer.
        if (x.kind == Part::Kind::number && x.text.size() != y.text.size()) {
            return x.text.size() < y.text.size() ? -1 : 1;
        }
        if (int c = x.text.compare(y.text); c != 0) {
            return sign(c);
        }
    }
    // Equal parts can still come from different strings, such as 1.02 and 1.2; the raw text then
    // settles the order.
    return sign(a.compare(b));
}

bool isPrerelease(std::string_view version) {
    for (char c : version) {
        if (isLetter(c)) {
            return true;
        }
    }
    return false;
}

bool matches(std::string_view request, std::string_view version) {
    if (request == "latest") {
        return !isPrerelease(version);
    }
    if (request == version) {
        return true;
    }
    if (version.size() > request.size() && version.starts_with(request)) {
        // A prefix counts only at a separator: 20 matches 20.1 but not 201.0.
        char next = version[request.size()];
        if (next == '.' || next == '-' || next == '+') {
            return isPrerelease(request) || !isPrerelease(version);
        }
    }
    return false;
}

bool isValid(std::string_view request) {
    if (request.empty() || request.size() > 64 || request[0] == '-' || request[0] == '.' ||
        request.find("..") != std::string_view::npos) {
        return false;
    }
    for (char c : request) {
        if (!isDigit(c) && !isLetter(c) && c != '_' && c != '+' && c != '-' && c != '.') {
            return false;
        }
    }
    return true;
}

} // namespace quillfen::shell::VersionRules
