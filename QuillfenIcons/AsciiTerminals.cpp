/*
 * Works out whether the font that xterm's X resources select can draw the symbols of the shell
 * prompt, and lists xterm in the ascii-terminals file when it cannot. refresh is the driver: it
 * gathers resource texts from lowest to highest priority, fromResources merges them into a face or
 * a list of core fonts, promptSymbols collects the code points, and xtermDraws judges them through
 * two callbacks, one asking the X server and one the installed fonts. listsTerminalOf is the
 * reading side: it walks up the process tree and compares names in the same "process:" form that
 * xtermLines produces.
 */
#include "QuillfenIcons/AsciiTerminals.hpp"

#include "QuillfenShellScripts/IconTerminals.hpp"
#include "QuillfenShellScripts/ShellInstaller.hpp"
#include "QuillfenShellScripts/UserFile.hpp"
#include "platform/RegularFile.hpp"
#include "platform/Fonts/FontManager.hpp"
#include "platform/UserPaths.hpp"

#include <X11/Xlib.h>
#include <X11/Xresource.h>
#include <unicode/utf8.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <tuple>

namespace quillfen::icons {

namespace fs = std::filesystem;

namespace {

std::string lowercased(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// Owns one Xrm database and destroys it once, hence no copying. db stays null until a first merge
// fills it, and get answers nullopt in that state.
struct Database {
    XrmDatabase db = nullptr;
    Database() = default;
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;
    ~Database() {
        if (db != nullptr) {
            XrmDestroyDatabase(db);
        }
    }
    std::optional<std::string> get(const char* name, const char* className) const {
        char* type = nullptr;
        XrmValue value{};
        if (db == nullptr || !XrmGetResource(db, name, className, &type, &value) || value.addr == nullptr) {
            return std::nullopt;
        }
        return std::string(value.addr);
    }
};

bool isOff(const std::optional<std::string>& value) {
    if (!value) {
        return false;
    }
    const auto v = lowercased(*value);
    return v == "false" || v == "off" || v == "no" || v == "never";
}

} // namespace

XTermFont XTermFont::fromResources(const std::vector<std::string>& databases, bool utf8) {
    // Xlib's resource manager keeps process-wide tables that only XInitThreads would lock.
    static std::mutex resourceManager;
    const std::lock_guard lock(resourceManager);
    XrmInitialize();
    // Declared after the lock, so it is destroyed before the mutex is released; XrmDestroyDatabase
    // thus also runs under the lock.
    Database merged;
    for (const auto& text : databases) {
        XrmDatabase next = XrmGetStringDatabase(text.c_str());
        // A text that yields no database is skipped. XrmMergeDatabases consumes its source, so
        // next must not be destroyed here as well.
        if (next != nullptr) {
            // The later database's entries win.
            XrmMergeDatabases(next, &merged.db);
        }
    }
    XTermFont out;
    // The full instance and class paths let loose bindings match too: a line such as
    // "XTerm*faceName: Mono" or "*faceName: Mono" gives the face Mono here.
    const auto face = merged.get("xterm.vt100.faceName", "XTerm.VT100.FaceName");
    // An empty faceName, or a renderFont that is off, leads on to the core fonts. An unset
    // renderFont counts as on.
    if (face && !face->empty() && !isOff(merged.get("xterm.vt100.renderFont", "XTerm.VT100.RenderFont"))) {
        out.face = *face;
        return out;
    }
    if (utf8 && !isOff(merged.get("xterm.vt100.utf8Fonts", "XTerm.VT100.Utf8Fonts"))) {
        if (auto font = merged.get("xterm.vt100.utf8Fonts.font", "XTerm.VT100.Utf8Fonts.Font"); font && !font->empty()) {
            out.coreFonts.push_back(*font);
        }
    }
    if (auto font = merged.get("xterm.vt100.font", "XTerm.VT100.Font"); font && !font->empty()) {
        out.coreFonts.push_back(*font);
    }
    // xterm's own last resort.
    if (std::find(out.coreFonts.begin(), out.coreFonts.end(), "fixed") == out.coreFonts.end()) {
        // With no font resource set the list is just {"fixed"}, so it is not empty when face is
        // unset.
        out.coreFonts.emplace_back("fixed");
    }
    return out;
}

namespace AsciiTerminals {

std::vector<char32_t> promptSymbols(const platform::UserPaths& paths) {
    std::vector<char32_t> symbols;
    for (const auto& installer : {shell::ShellInstaller::zsh(paths), shell::ShellInstaller::bash(paths)}) {
        auto text = shell::UserFile(installer.plainPromptFile()).text();
        if (!text) {
            continue;
        }
        // Starts at the first newline: in "ab\ncd" the scan begins at 2. Without a newline find
        // gives npos, min turns that into the size, and the file adds nothing.
        const auto start = static_cast<int32_t>(std::min(text->find('\n'), text->size()));
        const auto length = static_cast<int32_t>(text->size());
        for (int32_t i = start; i < length;) {
            UChar32 c;
            U8_NEXT(text->data(), i, length, c);
            // U8_NEXT sets c to a negative value on malformed UTF-8; the signed comparison drops
            // that along with ASCII, so neither reaches the cast.
            if (c > 0x7F && std::find(symbols.begin(), symbols.end(), char32_t(c)) == symbols.end()) {
                symbols.push_back(char32_t(c));
            }
        }
    }
    return symbols;
}

bool xtermDraws(const XTermFont& font, const std::vector<char32_t>& codePoints, const CoreFontGlyphs& coreGlyphs,
                const std::function<bool(char32_t)>& anyFontHas) {
    if (font.face) {
        return std::all_of(codePoints.begin(), codePoints.end(), anyFontHas);
    }
    for (const auto& name : font.coreFonts) {
        // The first font that opens settles the answer, even when a later one has more glyphs:
        // nullopt, then {true, false}, gives false without asking further.
        if (auto has = coreGlyphs(name, codePoints)) {
            return std::all_of(has->begin(), has->end(), [](bool b) { return b; });
        }
    }
    return false;
}

std::vector<std::string> xtermLines() { return {"process:xterm"}; }

namespace {

// The name, parent and session of a process from its stat line; the name may hold blanks
// and parentheses, so the fields go on after the last ')'.
std::optional<std::tuple<std::string, long long, long long>> processFacts(const fs::path& proc, long long pid) {
    std::ifstream in(proc / std::to_string(pid) / "stat");
    std::string stat;
    if (!std::getline(in, stat)) {
        return std::nullopt;
    }
    // First '(' and last ')' bound the name: "42 (a) b) S 7 42 42" gives the name "a) b", then
    // state S, parent 7, group 42 and session 42.
    const auto open = stat.find('(');
    const auto close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open) {
        return std::nullopt;
    }
    std::istringstream fields(stat.substr(close + 1));
    std::string state;
    long long parent = 0;
    long long group = 0;
    long long session = 0;
    if (!(fields >> state >> parent >> group >> session)) {
        return std::nullopt;
    }
    return std::tuple{stat.substr(open + 1, close - open - 1), parent, session};
}

} // namespace

// Tests ancestors, not pid itself. Say 30 is in session 20, its parent 20 leads that session, and
// xterm is 10 above it: the first step tests 20, the second tests 10 and finds it. The walk goes
// no higher than 10, because 20 was the leader.
bool listsTerminalOf(const std::set<std::string>& lines, int pid, const std::string& proc) {
    long long current = pid;
    auto facts = processFacts(proc, current);
    for (int step = 0; facts && step < 64; ++step) {
        const auto& [name, parent, session] = *facts;
        // Worked out before the step up: name, parent and session are references into facts, which
        // is replaced below, and current changes as well.
        const bool leader = session == current;
        if (parent <= 0) {
            break;
        }
        current = parent;
        facts = processFacts(proc, current);
        if (!facts) {
            break;
        }
        if (lines.contains("process:" + std::get<0>(*facts))) {
            return true;
        }
        if (leader) {
            break;
        }
    }
    return false;
}

namespace {

// Owns one connection to the X server. The replies xcb hands out are malloc'ed, so each is held in
// a unique_ptr that calls free.
struct Connection {
    xcb_connection_t* c = nullptr;
    int screen = 0;
    explicit Connection(const std::string& display) : c(xcb_connect(display.c_str(), &screen)) {}
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection() {
        if (c != nullptr) {
            xcb_disconnect(c);
        }
    }
    // xcb_connect returns an object even when connecting fails, so the error state has to be asked
    // for; a null test alone would not notice.
    bool ok() const { return c != nullptr && xcb_connection_has_error(c) == 0; }

    xcb_atom_t atom(const char* name) const {
        std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, static_cast<uint16_t>(std::strlen(name)), name), nullptr),
            &std::free);
        return reply ? reply->atom : XCB_ATOM_NONE;
    }

    std::string atomName(xcb_atom_t atom) const {
        std::unique_ptr<xcb_get_atom_name_reply_t, decltype(&std::free)> reply(
            xcb_get_atom_name_reply(c, xcb_get_atom_name(c, atom), nullptr), &std::free);
        if (!reply) {
            return "";
        }
        return std::string(xcb_get_atom_name_name(reply.get()),
                           static_cast<size_t>(xcb_get_atom_name_name_length(reply.get())));
    }

    // The RESOURCE_MANAGER text xrdb loaded on the screen's root window, if any.
    std::optional<std::string> resourceManager() const {
        const xcb_setup_t* setup = xcb_get_setup(c);
        auto roots = xcb_setup_roots_iterator(setup);
        for (int i = 0; i < screen && roots.rem > 0; ++i) {
            xcb_screen_next(&roots);
        }
        if (roots.rem == 0) {
            return std::nullopt;
        }
        std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
            xcb_get_property_reply(c,
                                   xcb_get_property(c, 0, roots.data->root, XCB_ATOM_RESOURCE_MANAGER,
                                                    XCB_ATOM_STRING, 0, 1 << 24),
                                   nullptr),
            &std::free);
        // A property that is not set still brings a reply, with type None, so this check is what
        // sends refresh to ~/.Xdefaults.
        if (!reply || reply->type != XCB_ATOM_STRING || reply->format != 8) {
            return std::nullopt;
        }
        return std::string(static_cast<const char*>(xcb_get_property_value(reply.get())),
                           static_cast<size_t>(xcb_get_property_value_length(reply.get())));
    }

    // Answers nullopt for a font that could not be opened or queried, which makes xtermDraws try
    // the next name.
    std::optional<std::vector<bool>> coreGlyphs(const std::string& name, const std::vector<char32_t>& codePoints) const {
        const xcb_font_t font = xcb_generate_id(c);
        std::unique_ptr<xcb_generic_error_t, decltype(&std::free)> error(
            xcb_request_check(c, xcb_open_font_checked(c, font, static_cast<uint16_t>(name.size()), name.c_str())),
            &std::free);
        if (error) {
            return std::nullopt;
        }
        std::unique_ptr<xcb_query_font_reply_t, decltype(&std::free)> reply(
            xcb_query_font_reply(c, xcb_query_font(c, font), nullptr), &std::free);
        // The reply already holds the metrics and properties, so the font can be closed before
        // they are read, and it is closed even when the query failed.
        xcb_close_font(c, font);
        xcb_flush(c);
        if (!reply) {
            return std::nullopt;
        }
        // Indices are code points for ISO 10646 and Latin-1 fonts; another charset's
        // indices agree with Unicode in ASCII only.
        std::string registry;
        std::string encoding;
        const xcb_atom_t registryAtom = atom("CHARSET_REGISTRY");
        const xcb_atom_t encodingAtom = atom("CHARSET_ENCODING");
        const auto* props = xcb_query_font_properties(reply.get());
        for (int i = 0; i < xcb_query_font_properties_length(reply.get()); ++i) {
            if (props[i].name == registryAtom) {
                registry = lowercased(atomName(props[i].value));
            } else if (props[i].name == encodingAtom) {
                encoding = atomName(props[i].value);
            }
        }
        // A font that names no registry is taken as Unicode. iso8859 with encoding 1 also
        // qualifies, while iso8859 with encoding 2 counts for ASCII only.
        const bool unicodeIndices =
            registry.empty() || registry == "iso10646" || (registry == "iso8859" && encoding == "1");
        const auto* infos = xcb_query_font_char_infos(reply.get());
        const int infoCount = xcb_query_font_char_infos_length(reply.get());
        const unsigned columns = unsigned(reply->max_char_or_byte2) - reply->min_char_or_byte2 + 1;
        std::vector<bool> out;
        for (char32_t cp : codePoints) {
            // Core fonts are indexed by two bytes, row and column, which limits them to U+FFFF:
            // U+276F is row 0x27, column 0x6F.
            const unsigned byte1 = cp >> 8;
            const unsigned byte2 = cp & 0xFF;
            bool has = (unicodeIndices || cp < 0x80) && cp <= 0xFFFF && byte1 >= reply->min_byte1 &&
                       byte1 <= reply->max_byte1 && byte2 >= reply->min_char_or_byte2 &&
                       byte2 <= reply->max_char_or_byte2;
            // An empty table means that all characters in the range have the same metrics, so the
            // range test alone decides.
            if (has && infoCount > 0) {
                // The table runs row by row over the font's own range. With rows from 0 and
                // columns 32 to 255 there are 224 columns, so U+276F is at 39 * 224 + 79 = 8815.
                const unsigned index = (byte1 - reply->min_byte1) * columns + (byte2 - reply->min_char_or_byte2);
                if (index >= unsigned(infoCount)) {
                    has = false;
                } else {
                    // A character whose metrics are all zero does not exist.
                    const auto& info = infos[index];
                    has = info.left_side_bearing != 0 || info.right_side_bearing != 0 || info.character_width != 0 ||
                          info.ascent != 0 || info.descent != 0;
                }
            }
            out.push_back(has);
        }
        return out;
    }
};

// A resource file of the user's: a FIFO or a device in its place gives nothing rather
// than blocking or reading for ever.
std::string fileText(const fs::path& file) {
    auto contents = platform::RegularFile::read(file, 1 << 20);
    return contents ? std::move(contents->data) : std::string();
}

bool utf8Locale(const platform::UserPaths& paths) {
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        // The first variable that is set and not empty decides alone: LC_ALL=C gives false even
        // with LANG=en_US.UTF-8.
        if (auto value = paths.variable(name); value && !value->empty()) {
            const auto v = lowercased(*value);
            return v.find("utf-8") != std::string::npos || v.find("utf8") != std::string::npos;
        }
    }
    return false;
}

} // namespace

bool refresh(const platform::UserPaths& paths) {
    const auto display = paths.variable("DISPLAY");
    if (!display || display->empty()) {
        return false;
    }
    const Connection x(*display);
    if (!x.ok()) {
        return false;
    }
    // As Xlib builds an application's resources: its class's defaults, then the server's
    // resources (or ~/.Xdefaults without them), then XENVIRONMENT's file.
    std::vector<std::string> databases;
    std::vector<fs::path> defaults;
    if (auto dir = paths.variable("XAPPLRESDIR")) {
        defaults.push_back(fs::path(*dir) / "XTerm");
    }
    defaults.insert(defaults.end(), {"/etc/X11/app-defaults/XTerm", "/usr/share/X11/app-defaults/XTerm"});
    // The first of these that is a regular file is the one used; the others are not merged with
    // it.
    for (const auto& file : defaults) {
        std::error_code error;
        if (fs::is_regular_file(file, error)) {
            databases.push_back(fileText(file));
            break;
        }
    }
    if (auto server = x.resourceManager()) {
        databases.push_back(*server);
    } else {
        databases.push_back(fileText(paths.home() / ".Xdefaults"));
    }
    if (auto environment = paths.variable("XENVIRONMENT"); environment && !environment->empty()) {
        databases.push_back(fileText(*environment));
    }
    const auto font = XTermFont::fromResources(databases, utf8Locale(paths));
    const auto symbols = promptSymbols(paths);
    std::set<std::string> lines;
    // Without symbols no font is opened and lines stays empty. The core font callback uses x, so
    // the connection must stay open until this test is done.
    if (!symbols.empty() &&
        !xtermDraws(
            font, symbols, [&](const std::string& name, const std::vector<char32_t>& cps) { return x.coreGlyphs(name, cps); },
            [](char32_t cp) { return platform::FontManager::anyFontHas(cp); })) {
        const auto xterm = xtermLines();
        lines.insert(xterm.begin(), xterm.end());
    }
    // Called with an empty set too, when xterm draws all the symbols or there are none to draw.
    return shell::IconTerminals::write(lines, shell::ShellInstaller::zsh(paths).asciiTerminalsFile());
}

} // namespace AsciiTerminals

} // namespace quillfen::icons
