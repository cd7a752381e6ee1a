#pragma once
#include <algorithm>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "QuillfenShellScripts/PrivateFile.hpp"
#include "QuillfenShellScripts/ResourceBundle.hpp"
#include "QuillfenShellScripts/ShellInstaller.hpp"
#include "QuillfenShellScripts/UserFile.hpp"
#include "platform/MessageError.hpp"
#include "platform/PathChecks.hpp"

namespace quillfen::shell {

// The error a library raises when its kind brings no error of its own.
class ConfigLibraryError : public platform::MessageError {
public:
    using MessageError::MessageError;
};

namespace configlibrary {
// Not empty, and every character a Unicode letter or number, "-", "_" or ".".
bool isValidName(std::string_view name);
// A reference is a path when it holds "/" or ends with ".json".
bool isPath(std::string_view reference);
// A path made absolute and standardised (links kept); a name unchanged.
std::string canonicalReference(std::string_view reference);
// The first 60 characters, for messages.
std::string cutReference(std::string_view reference);
void removeFile(const std::filesystem::path& path);
} // namespace configlibrary

// A library of named JSON items (prompt themes, colour schemes): built-in items from a
// resource folder, the user's items from a folder of the configuration folder (shadowing
// built-ins of the same name), and the selection file with the compiled files derived
// from it. No cache: every operation reads the disk.
template <typename Item, typename Selection>
class ConfigLibrary {
public:
    struct Kind {
        std::string noun;
        std::string listCommand;
        std::string userFolder;
        std::string selectionFile;
        ResourceBundle bundle;
        std::string bundleFolder;
        std::function<Item(const std::string& bytes)> decode;
        // Makes the store's own error from a message.
        std::function<std::exception_ptr(const std::string& message)> error = [](const std::string& message) {
            return std::make_exception_ptr(ConfigLibraryError(message));
        };
    };

    struct Entry {
        std::string id;
        bool builtIn = false;
        std::optional<Item> item;
        std::optional<std::string> problem;
        bool operator==(const Entry&) const = default;
    };

    ConfigLibrary(Kind kind, std::filesystem::path configDirectory)
        : kind_(std::move(kind)), configDirectory_(std::move(configDirectory)) {}

    const Kind& kind() const { return kind_; }
    const std::filesystem::path& configDirectory() const { return configDirectory_; }
    std::filesystem::path userDirectory() const { return configDirectory_ / kind_.userFolder; }
    std::filesystem::path selectionFileURL() const { return configDirectory_ / kind_.selectionFile; }

    static std::vector<Entry> builtInEntries(const Kind& kind) {
        std::vector<Entry> result;
        for (const auto& url : kind.bundle.urls("json", kind.bundleFolder)) {
            result.push_back(readEntry(kind, url, true));
        }
        std::sort(result.begin(), result.end(), [](const Entry& a, const Entry& b) { return a.id < b.id; });
        return result;
    }

    std::vector<Entry> entries() const {
        std::map<std::string, Entry> table;
        for (auto& entry : builtInEntries(kind_)) {
            table.insert_or_assign(entry.id, std::move(entry));
        }
        std::error_code ec;
        for (std::filesystem::directory_iterator it(userDirectory(), ec), end; !ec && it != end; it.increment(ec)) {
            if (it->path().extension() == ".json") {
                Entry entry = readEntry(kind_, it->path(), false);
                table.insert_or_assign(entry.id, std::move(entry));
            }
        }
        std::vector<Entry> result;
        for (auto& [id, entry] : table) {
            result.push_back(std::move(entry));
        }
        // std::string orders by bytes, which is code-point order for UTF-8.
        std::stable_sort(result.begin(), result.end(), [](const Entry& a, const Entry& b) {
            if (a.builtIn != b.builtIn) {
                return a.builtIn;
            }
            return a.id < b.id;
        });
        return result;
    }

    Item load(std::string_view reference) const {
        std::filesystem::path file;
        if (configlibrary::isPath(reference)) {
            file = std::filesystem::path(reference);
        } else {
            if (auto problem = nameProblem(kind_, reference)) {
                fail(*problem);
            }
            const std::string name(reference);
            std::filesystem::path user = userDirectory() / (name + ".json");
            if (platform::existsNoFollow(user)) {
                file = user;
            } else if (auto builtIn = kind_.bundle.url(name, "json", kind_.bundleFolder)) {
                file = *builtIn;
            } else {
                fail("no " + kind_.noun + " named " + name + " (see `" + kind_.listCommand + "`)");
            }
        }
        std::string bytes;
        try {
            bytes = readFileBytes(file);
        } catch (const std::exception&) {
            fail("can't read " + file.string());
        }
        return kind_.decode(bytes);
    }

    // Why `load` does not look the name up as an item's name; none when it does.
    static std::optional<std::string> nameProblem(const Kind& kind, std::string_view name) {
        if (configlibrary::isValidName(name) && !configlibrary::isPath(name)) {
            return std::nullopt;
        }
        return "not a " + kind.noun + " name: " + configlibrary::cutReference(name);
    }

    static bool isPath(std::string_view reference) { return configlibrary::isPath(reference); }
    static std::string canonicalReference(std::string_view reference) {
        return configlibrary::canonicalReference(reference);
    }

    std::optional<Selection> readSelection() const {
        try {
            return nlohmann::json::parse(readFileBytes(selectionFileURL())).template get<Selection>();
        } catch (const std::exception&) {
            return std::nullopt;
        }
    }

    // Why a selection file that is there cannot be used (broken JSON, a wrong value, not
    // readable), naming the file; nothing when it is missing or reads well.
    std::optional<std::string> selectionProblem() const {
        const std::filesystem::path file = selectionFileURL();
        if (!platform::existsNoFollow(file)) {
            return std::nullopt;
        }
        try {
            nlohmann::json::parse(readFileBytes(file)).template get<Selection>();
            return std::nullopt;
        } catch (const std::exception& error) {
            std::string why = error.what();
            // nlohmann's "[json.exception.parse_error.101] " says nothing to a person.
            if (why.starts_with("[json.exception.") && why.find("] ") != std::string::npos) {
                why.erase(0, why.find("] ") + 2);
            }
            return file.string() + " is corrupt (" + why + ")";
        }
    }

    bool withSelection(const std::function<void(const Selection&)>& action) const {
        auto selection = readSelection();
        if (!selection) {
            return false;
        }
        action(*selection);
        return true;
    }

    std::filesystem::path writeUserItem(std::string_view bytes, const std::string& name) const {
        std::filesystem::path url = userDirectory() / (name + ".json");
        PrivateFile::write(bytes, url);
        return url;
    }

    void saveSelection(const std::vector<std::pair<std::filesystem::path, std::string>>& compiled,
                       const Selection& selection, Date date) const {
        for (const auto& [url, text] : compiled) {
            PrivateFile::write(text, url);
        }
        if (!compiled.empty()) {
            ShellInstaller::bumpGeneration(compiled.front().first.parent_path(), date);
        }
        PrivateFile::writeJSON(selection, selectionFileURL());
    }

    void removeSelection(const std::vector<std::filesystem::path>& compiled, Date date) const {
        std::vector<std::filesystem::path> doomed = compiled;
        doomed.push_back(selectionFileURL());
        for (const auto& url : doomed) {
            if (platform::existsNoFollow(url)) {
                configlibrary::removeFile(url);
            }
        }
        if (!compiled.empty()) {
            ShellInstaller::bumpGeneration(compiled.front().parent_path(), date);
        }
    }

private:
    [[noreturn]] void fail(const std::string& message) const { std::rethrow_exception(kind_.error(message)); }

    static Entry readEntry(const Kind& kind, const std::filesystem::path& url, bool builtIn) {
        Entry entry{url.stem().string(), builtIn, std::nullopt, std::nullopt};
        std::string bytes;
        try {
            bytes = readFileBytes(url);
        } catch (const std::exception&) {
            entry.problem = "can't read the file";
            return entry;
        }
        try {
            entry.item = kind.decode(bytes);
        } catch (const std::exception& error) {
            entry.problem = error.what();
        }
        return entry;
    }

    Kind kind_;
    std::filesystem::path configDirectory_;
};

// What the theme and colour stores adopt: Derived gives `static Library::Kind kind()`
// and `const Library& library() const`; the rest comes from here.
template <typename Derived, typename Item, typename Selection>
class ConfigLibraryStore {
public:
    using Library = ConfigLibrary<Item, Selection>;

    std::filesystem::path configDirectory() const { return self().library().configDirectory(); }
    std::filesystem::path userDirectory() const { return self().library().userDirectory(); }
    std::optional<Selection> readSelection() const { return self().library().readSelection(); }
    std::optional<std::string> selectionProblem() const { return self().library().selectionProblem(); }
    std::vector<typename Library::Entry> entries() const { return self().library().entries(); }
    Item load(std::string_view reference) const { return self().library().load(reference); }
    static std::vector<typename Library::Entry> builtInEntries() { return Library::builtInEntries(Derived::kind()); }

private:
    const Derived& self() const { return static_cast<const Derived&>(*this); }
};

} // namespace quillfen::shell
