/*
 * Runs quillfen-runtimes once per operation and turns what it prints into return values or
 * exceptions. run does the work for all of them: it builds the command line, passes standard
 * output either raw to a sink or through LineReader as JSON objects, and returns normally when no
 * error event was read and the process succeeded. The font commands read events or an answer line,
 * while get, set and remove take the raw output. Nothing is kept between calls besides the
 * program's path and the user's environment.
 */
#include "QuillfenIcons/FontHelper.hpp"

#include <exception>
#include <nlohmann/json.hpp>

#include "QuillfenIcons/IconsError.hpp"
#include "QuillfenShellScripts/Disclaim.hpp"
#include "QuillfenShellScripts/RuntimesBinary.hpp"
#include "platform/Bundle.hpp"
#include "platform/Subprocess.hpp"
#include "platform/SystemError.hpp"
#include "platform/Desktop/Text.hpp"

namespace quillfen::icons {

using nlohmann::json;
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kNoReason = "It stopped before it finished, without saying why";
constexpr std::string_view kCouldNotRun = "Quillfen couldn't run one of its parts: ";
constexpr std::string_view kProgramPrefix = "quillfen-runtimes: ";

// The failure text of a run without an error event: its standard error, trimmed,
// without the program's own prefix.
std::string stderrMessage(const std::string& data) {
    // For example "quillfen-runtimes: no network\n" becomes "no network". Trimming comes first so
    // that leading blanks don't hide the prefix.
    std::string text(platform::trimmedWhiteSpace(platform::repairUtf8(data)));
    if (text.starts_with(kProgramPrefix)) {
        text.erase(0, kProgramPrefix.size());
    }
    return text.empty() ? std::string(kNoReason) : text;
}

// Splits standard output into lines and sorts them into error events and the rest.
class LineReader {
public:
    // The handler is kept by reference, so it must outlive the reader; run's parameter does.
    explicit LineReader(const FontHelper::EventHandler& handler) : handler_(handler) {}

    // A chunk may end in the middle of a line: after {"a":1}\n{"b" the first object is treated and
    // {"b" waits in pending_ for the next chunk. The erase comes last because the lines passed on
    // are views into pending_.
    void feed(std::string_view chunk) {
        pending_.append(chunk);
        size_t start = 0;
        for (size_t newline; (newline = pending_.find('\n', start)) != std::string::npos; start = newline + 1) {
            treat(std::string_view(pending_).substr(start, newline - start));
        }
        pending_.erase(0, start);
    }

    // A last line needs no newline.
    void finish() {
        treat(pending_);
        pending_.clear();
    }

    const std::optional<std::string>& errorMessage() const { return error_; }

private:
    // Blank lines, text that is not JSON and values that are not objects are dropped without
    // failing the run. An error event is recorded and not passed to the handler; a later one
    // replaces it.
    void treat(std::string_view line) {
        if (line.empty()) {
            return;
        }
        json value = json::parse(line, nullptr, false);
        if (value.is_discarded() || !value.is_object()) {
            return;
        }
        auto event = value.find("event");
        if (event != value.end() && event->is_string() && event->get<std::string>() == "error") {
            auto message = value.find("message");
            error_ = message != value.end() && message->is_string() ? message->get<std::string>()
                                                                    : std::string(kNoReason);
            return;
        }
        if (handler_) {
            handler_(value, line);
        }
    }

    const FontHelper::EventHandler& handler_;
    std::string pending_;
    std::optional<std::string> error_;
};

// at and get throw nlohmann's exceptions for a missing field or a wrong type; install catches
// them, whereas those of decodeRelease reach the caller of list.
FontHelper::Installed decodeInstalled(const json& value) {
    FontHelper::Installed installed{.name = value.at("name").get<std::string>(),
                                    .release = value.at("release").get<std::string>(),
                                    .files = value.at("files").get<std::vector<std::string>>()};
    return installed;
}

FontHelper::Release decodeRelease(const json& value) {
    FontHelper::Release release{.release = value.at("release").get<std::string>(), .fonts = {}};
    for (const auto& font : value.at("fonts")) {
        release.fonts.push_back({.name = font.at("name").get<std::string>(),
                                 .size = font.at("size").get<int64_t>(),
                                 .installed = font.at("installed").get<bool>()});
    }
    return release;
}

} // namespace

FontHelper FontHelper::fromEnvironment(const platform::UserPaths& paths) {
    return FontHelper(shell::RuntimesBinary::locate(platform::Bundle::currentExecutable(), paths), paths);
}

void FontHelper::run(const std::vector<std::string>& arguments, const OutputSink& output,
                     const EventHandler& event) const {
    std::vector<std::string> withJson{"--json"};
    withJson.insert(withJson.end(), arguments.begin(), arguments.end());
    std::pair<fs::path, std::vector<std::string>> launch;
    try {
        launch = shell::Disclaim::command(executable_, withJson, paths_);
    } catch (const std::exception& e) {
        throw IconsError(std::string(kCouldNotRun) + e.what());
    }

    LineReader reader(event);
    // An exception from a callback is held here until the process has exited, then thrown again;
    // it wins over an error event or a bad exit status.
    std::exception_ptr failure;
    platform::SubprocessOptions options;
    options.argv.push_back(launch.first.native());
    options.argv.insert(options.argv.end(), launch.second.begin(), launch.second.end());
    options.stdoutSink = [&](std::string_view chunk) {
        if (failure) {
            return; // keep draining so the installer never blocks on a full pipe
        }
        try {
            // Output given to a sink bypasses the reader, so errorMessage stays empty and a
            // failure shows through the exit status and standard error.
            if (output) {
                output(chunk);
            } else {
                reader.feed(chunk);
            }
        } catch (...) {
            failure = std::current_exception();
        }
    };
    platform::SubprocessResult result;
    try {
        result = platform::Subprocess::run(options);
    } catch (const platform::SystemError& e) {
        throw IconsError(std::string(kCouldNotRun) + e.what());
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
    if (!output) {
        reader.finish();
    }
    // An error event fails the run even if the exit status is 0, and its message is preferred to
    // standard error.
    if (reader.errorMessage()) {
        throw IconsError(*reader.errorMessage());
    }
    if (!result.succeeded()) {
        throw IconsError(stderrMessage(result.stderrData));
    }
}

std::string FontHelper::answer(const std::vector<std::string>& arguments) const {
    std::optional<std::string> kept;
    run(arguments, nullptr, [&](const json& object, std::string_view line) {
        if (!object.contains("event")) {
            // Copied because line is a view that ends with the call. A later answer line replaces
            // an earlier one.
            kept = std::string(line);
        }
    });
    if (!kept) {
        throw IconsError(std::string(kNoReason));
    }
    return *kept;
}

FontHelper::Release FontHelper::list(bool refresh) const {
    std::vector<std::string> arguments{"font", "list"};
    if (refresh) {
        arguments.push_back("--refresh");
    }
    return decodeRelease(json::parse(answer(arguments)));
}

FontHelper::Installed FontHelper::install(const std::string& name, const Progress& progress) const {
    std::optional<Installed> kept;
    run({"font", "install", name}, nullptr, [&](const json& object, std::string_view) {
        auto event = object.find("event");
        if (event == object.end() || !event->is_string()) {
            return;
        }
        if (*event == "progress") {
            auto bytes = object.find("bytes");
            auto total = object.find("total");
            // Missing bytes count as 0; a missing or null total is passed on as nullopt, so the
            // caller can tell an unknown size from 0.
            int64_t done = bytes != object.end() && bytes->is_number() ? bytes->get<int64_t>() : 0;
            std::optional<int64_t> size;
            if (total != object.end() && total->is_number()) {
                size = total->get<int64_t>();
            }
            if (progress) {
                progress(done, size);
            }
        } else if (*event == "font-installed") {
            // A malformed event leaves kept as it was. If no other event fills it, install throws
            // its own error below, although the run itself succeeded.
            try {
                kept = decodeInstalled(object);
            } catch (const json::exception&) {
            }
        }
    });
    if (!kept) {
        throw IconsError("The font was downloaded, but Quillfen couldn't tell which files it installed");
    }
    return *kept;
}

std::vector<std::string> FontHelper::uninstall(const std::string& name) const {
    std::vector<std::string> files;
    run({"font", "uninstall", name}, nullptr, [&](const json& object, std::string_view) {
        auto event = object.find("event");
        if (event == object.end() || *event != "font-removed") {
            return;
        }
        // The last font-removed event decides, and one with a malformed list leaves the result
        // empty.
        files.clear();
        auto list = object.find("files");
        if (list == object.end() || !list->is_array()) {
            return;
        }
        // Collected apart from files, so ["a", 5] gives an empty list rather than just "a".
        std::vector<std::string> texts;
        for (const auto& item : *list) {
            if (!item.is_string()) {
                return;
            }
            texts.push_back(item.get<std::string>());
        }
        files = std::move(texts);
    });
    return files;
}

std::optional<json> FontHelper::get(std::string_view format, const fs::path& file, const std::string& key) const {
    std::string buffer;
    run({std::string(format), "get", file.native(), key}, [&](std::string_view chunk) { buffer.append(chunk); },
        nullptr);
    // Blank output gives nullopt. A JSON null is different: "null\n" passes this test and comes
    // back as a json null inside the optional.
    if (buffer.find_first_not_of(" \n") == std::string::npos) {
        return std::nullopt;
    }
    return json::parse(buffer);
}

void FontHelper::set(std::string_view format, const fs::path& file, const std::string& key,
                     const json& value) const {
    // dump() refuses text that is not UTF-8 before anything runs; "/" is never escaped.
    std::string text = value.dump();
    // The empty lambda is not the same as nullptr: it selects the raw path in run, so whatever the
    // command prints is discarded instead of parsed. The value goes as JSON text, so a string is
    // passed with its quotes.
    run({std::string(format), "set", file.native(), key, text}, [](std::string_view) {}, nullptr);
}

void FontHelper::remove(std::string_view format, const fs::path& file, const std::string& key) const {
    run({std::string(format), "remove", file.native(), key}, [](std::string_view) {}, nullptr);
}

std::optional<json> FontHelper::jsoncGet(const fs::path& file, const std::string& key) const {
    return get("jsonc", file, key);
}
void FontHelper::jsoncSet(const fs::path& file, const std::string& key, const json& value) const {
    set("jsonc", file, key, value);
}
void FontHelper::jsoncRemove(const fs::path& file, const std::string& key) const { remove("jsonc", file, key); }
std::optional<json> FontHelper::tomlGet(const fs::path& file, const std::string& key) const {
    return get("toml", file, key);
}
void FontHelper::tomlSet(const fs::path& file, const std::string& key, const json& value) const {
    set("toml", file, key, value);
}
void FontHelper::tomlRemove(const fs::path& file, const std::string& key) const { remove("toml", file, key); }

} // namespace quillfen::icons
