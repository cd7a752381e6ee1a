/*
 * Finds the image file for an icon name in freedesktop-style icon themes on disk. The lookup goes
 * from the chosen theme through its parents to hicolor, and last to loose files in the base
 * folders. Reading a theme's index.theme is done once per name and cached by theme(), so themes
 * installed later are not seen by an object that has already looked for them. Within a theme, the
 * folder nearest to the wanted size that really contains the icon wins.
 */
#include "QuillfenApp/TerminalPaneModel/IconTheme.hpp"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

#include "platform/Strings.hpp"

namespace fs = std::filesystem;

namespace quillfen::terminalpane {

namespace {

// The order is the preference: within one folder a PNG is taken before an SVG or XPM of the same
// name.
constexpr std::string_view extensions[] = {".png", ".svg", ".xpm"};

int number(std::string_view text, int otherwise) {
    int value = otherwise;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be a number that fits an int. "48" gives 48, while "48px", an empty text
    // or an overflow gives the fallback.
    return error == std::errc() && end == text.data() + text.size() ? value : otherwise;
}

std::vector<std::string> commaList(std::string_view text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start <= text.size()) {
        // Bounding the missing-comma case by the size makes the last item end at the text's end
        // and moves start past it, which stops the loop. "a,,b" gives a and b, as empty items are
        // dropped.
        const std::size_t end = std::min(text.find(',', start), text.size());
        const std::string_view item = platform::trimBlanks(text.substr(start, end - start));
        if (!item.empty()) {
            out.emplace_back(item);
        }
        start = end + 1;
    }
    return out;
}

// The groups of an index.theme file: group name → key → value.
std::map<std::string, std::map<std::string, std::string>> readIndex(const fs::path& file) {
    std::map<std::string, std::map<std::string, std::string>> groups;
    std::ifstream in(file);
    std::stringstream buffer;
    buffer << in.rdbuf();
    const std::string text = buffer.str();
    // Points into the outer map. Its elements do not move when further groups are inserted, so the
    // pointer stays valid. It is null until the first header, and key lines before that are
    // skipped.
    std::map<std::string, std::string>* group = nullptr;
    for (std::string_view line : platform::splitLines(text, true)) {
        line = platform::trimBlanks(line);
        if (line.empty() || line.front() == '#') {
            continue;
        }
        if (line.front() == '[' && line.back() == ']') {
            // A repeated header continues the same group, and a repeated key takes the later
            // value.
            group = &groups[std::string(line.substr(1, line.size() - 2))];
            continue;
        }
        const auto eq = line.find('=');
        if (group && eq != std::string_view::npos) {
            (*group)[std::string(platform::trimBlanks(line.substr(0, eq)))] =
                std::string(platform::trimBlanks(line.substr(eq + 1)));
        }
    }
    return groups;
}

std::optional<fs::path> imageIn(const fs::path& folder, std::string_view name) {
    std::error_code error;
    for (const auto extension : extensions) {
        fs::path file = folder / (std::string(name) + std::string(extension));
        // The overload with an error code reports a missing or unreadable path as false instead of
        // throwing.
        if (fs::is_regular_file(file, error)) {
            return file;
        }
    }
    return std::nullopt;
}

} // namespace

std::vector<fs::path> IconTheme::baseFolders(const platform::UserPaths& paths) {
    // The user's own folder goes first, so its themes and icons come before the system's.
    std::vector<fs::path> out{paths.xdgData() / "icons"};
    const std::string dirs = paths.variable("XDG_DATA_DIRS").value_or("");
    std::size_t start = 0;
    bool any = false;
    while (start <= dirs.size()) {
        const std::size_t end = std::min(dirs.find(':', start), dirs.size());
        const fs::path folder(dirs.substr(start, end - start));
        // Relative and empty entries are dropped. An unset variable is one empty entry, so it also
        // leads to the default folders below.
        if (folder.is_absolute()) {
            out.push_back(folder / "icons");
            any = true;
        }
        start = end + 1;
    }
    if (!any) {
        out.insert(out.end(), {"/usr/local/share/icons", "/usr/share/icons"});
    }
    out.emplace_back("/usr/share/pixmaps");
    return out;
}

IconTheme::IconTheme(std::vector<fs::path> bases, std::string theme) : bases_(std::move(bases)), theme_(std::move(theme)) {}

// How far the wanted size lies outside what the folder serves, 0 meaning a fit. A scalable folder
// for 16 to 64 asked for 80 gives 16; a threshold folder of size 48 with threshold 2 asked for 52
// also gives 2.
int IconTheme::Folder::distance(int wanted) const {
    switch (type) {
    case Type::fixed:
        return std::abs(size - wanted);
    case Type::scalable:
        return wanted < minSize ? minSize - wanted : wanted > maxSize ? wanted - maxSize : 0;
    case Type::threshold:
        return wanted < size - threshold ? size - threshold - wanted
               : wanted > size + threshold ? wanted - size - threshold
                                           : 0;
    }
    return INT_MAX;
}

const IconTheme::Theme* IconTheme::theme(const std::string& name) const {
    // A name that was not found is cached too, as an empty entry, so its folders are not probed
    // again.
    if (auto known = themes_.find(name); known != themes_.end()) {
        return known->second ? &*known->second : nullptr;
    }
    std::optional<Theme> made;
    for (const auto& base : bases_) {
        std::error_code error;
        const fs::path index = base / name / "index.theme";
        if (!fs::is_regular_file(index, error)) {
            // Only the first base with an index.theme for this name describes the theme; the loop
            // ends there. The images themselves may still come from the other bases, as inTheme
            // searches them all.
            continue;
        }
        auto groups = readIndex(index);
        Theme theme;
        const auto& main = groups["Icon Theme"];
        theme.inherits = commaList(main.contains("Inherits") ? main.at("Inherits") : "");
        for (const auto& path : commaList(main.contains("Directories") ? main.at("Directories") : "")) {
            auto& keys = groups[path];
            // Missing keys read as empty text, so number() supplies the default: the minimum and
            // maximum fall back to Size, the threshold to 2, and Type to threshold. A folder
            // without a valid Size gets 0 and is left out below.
            Folder folder{.path = path, .size = number(keys["Size"], 0)};
            folder.minSize = number(keys["MinSize"], folder.size);
            folder.maxSize = number(keys["MaxSize"], folder.size);
            folder.threshold = number(keys["Threshold"], 2);
            const std::string& type = keys["Type"];
            folder.type = type == "Fixed"      ? Folder::Type::fixed
                          : type == "Scalable" ? Folder::Type::scalable
                                               : Folder::Type::threshold;
            // Doubled folders are for screens of twice the pixels.
            if (folder.size > 0 && number(keys["Scale"], 1) == 1) {
                theme.folders.push_back(std::move(folder));
            }
        }
        made = std::move(theme);
        break;
    }
    // The pointer returned refers to the cached entry. chain walks a theme's parents while its
    // recursion adds more entries, so the container must keep its elements in place on insertion.
    const auto& stored = themes_[name] = std::move(made);
    return stored ? &*stored : nullptr;
}

std::optional<fs::path> IconTheme::inTheme(const std::string& name, std::string_view icon, int size) const {
    const Theme* found = theme(name);
    if (!found) {
        return std::nullopt;
    }
    std::optional<fs::path> best;
    int bestDistance = INT_MAX;
    for (const auto& folder : found->folders) {
        const int distance = folder.distance(size);
        // On a tie the folder listed first stays, and the disk is not searched for one that cannot
        // win.
        if (distance >= bestDistance) {
            continue;
        }
        for (const auto& base : bases_) {
            if (auto file = imageIn(base / name / folder.path, icon)) {
                best = std::move(file);
                // Recorded only once a file is found, so a well-fitting folder that lacks this
                // icon does not shut out one further off.
                bestDistance = distance;
                break;
            }
        }
    }
    return best;
}

void IconTheme::chain(const std::string& name, std::vector<std::string>& order, std::set<std::string>& seen) const {
    // Ends the recursion when themes inherit from each other, and keeps a shared parent at its
    // first place.
    if (!seen.insert(name).second) {
        return;
    }
    order.push_back(name);
    if (const Theme* found = theme(name)) {
        for (const auto& parent : found->inherits) {
            chain(parent, order, seen);
        }
    }
}

std::optional<fs::path> IconTheme::find(std::string_view name, int size) const {
    if (name.empty()) {
        return std::nullopt;
    }
    std::error_code error;
    // An absolute path is checked as it stands, without a theme search or regard to size.
    if (fs::path(name).is_absolute()) {
        return fs::is_regular_file(fs::path(name), error) ? std::optional(fs::path(name)) : std::nullopt;
    }
    // The theme and what it inherits, depth first, then hicolor; each looked in once.
    std::vector<std::string> order;
    std::set<std::string> seen;
    chain(theme_.empty() ? "hicolor" : theme_, order, seen);
    // Adds nothing if hicolor was already reached as the theme itself or as a parent.
    chain("hicolor", order, seen);
    // Theme order outranks size: a poorly fitting image in the chosen theme is returned before an
    // exact fit in a parent.
    for (const auto& theme : order) {
        if (auto file = inTheme(theme, name, size)) {
            return file;
        }
    }
    // Files lying directly in a base folder, such as those in /usr/share/pixmaps, belong to no
    // theme and are tried last.
    for (const auto& base : bases_) {
        if (auto file = imageIn(base, name)) {
            return file;
        }
    }
    return std::nullopt;
}

} // namespace quillfen::terminalpane
