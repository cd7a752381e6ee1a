/*
 * Keeps the state behind terminal font and icon settings on one thread and does the slow reading
 * and changing on a worker. Work goes out through the runner with the shared backend, and its
 * answer is posted back to the model's thread, where fields are assigned and listeners told. A
 * refresh lands a whole set of reads together; a change made on the worker goes through start,
 * which runs one at a time, then syncs and refreshes. The changes_ count drops reads begun before
 * a change finished, and posted code reaches the model only through alive_, which the destructor
 * empties.
 */
#include "QuillfenApp/TerminalPaneModel/TerminalFontsModel.hpp"

#include <algorithm>
#include <exception>
#include <utility>

#include "QuillfenApp/TerminalPaneModel/TerminalPaneText.hpp"
#include "QuillfenIcons/IconTerminal.hpp"
#include "QuillfenIcons/IconsError.hpp"
#include "QuillfenIcons/NerdFonts.hpp"
#include "QuillfenIcons/TerminalFont.hpp"
#include "QuillfenLook/IconsSetup.hpp"
#include "QuillfenPrompt/ThemeStore.hpp"
#include "platform/Strings.hpp"

namespace quillfen::terminalpane {

namespace {

// Lowers both names with the same function, so "Abc Mono" and "abc mono" count as one family.
bool sameIgnoringCase(const std::string& a, const std::string& b) {
    return icons::NerdFonts::lowercased(a) == icons::NerdFonts::lowercased(b);
}

// Forwards to the icons, font and prompt features. It is called from the worker and from the
// model's thread, so icons_ is const and the calls that change icons or use the helper work on a
// copy.
class SystemBackend final : public FontsBackend {
public:
    explicit SystemBackend(TerminalIcons icons) : icons_(std::move(icons)) {}

    std::vector<std::string> installedFamilies() override { return icons::NerdFonts::installedFamilies(); }
    std::vector<std::string> terminalFamilies() override { return icons::NerdFonts::terminalFamilies(); }
    std::optional<std::string> chosenFont() override { return font().chosenFont(); }
    std::vector<TerminalIcons::Report> iconReports() override { return look::IconsSetup::iconReports(icons_); }
    // Gives one report for each installed terminal, in the order the terminals are listed.
    std::vector<TerminalFontReport> fontReports() override {
        std::vector<TerminalFontReport> out;
        for (const auto& terminal : IconTerminal::installed(icons_.paths)) {
            out.push_back(font().fontReport(terminal));
        }
        return out;
    }
    // A theme store that can't be read gives the same answer as no selection. Catching here
    // matters: a throw would reach the catch in refresh and lose the fonts and reports read beside
    // it.
    std::optional<prompt::GlyphChoice> glyphs() override {
        try {
            const prompt::ThemeStore themes(icons_.paths);
            if (auto selection = themes.library().readSelection()) {
                return selection->glyphs;
            }
        } catch (const std::exception&) {
        }
        return std::nullopt;
    }
    bool hasHelper() override { return icons_.helper.has_value(); }
    void publishIconReports(const std::vector<TerminalIcons::Report>& reports) override {
        look::IconsSetup::publishIconReports(icons_, reports);
    }
    void syncAfterChange(bool adjustGlyphs, bool postChanged) override {
        look::IconsSetup::syncAfterChange(icons_, adjustGlyphs, postChanged);
    }
    // Writes the selection back with only its glyph choice changed; theme, transient and instant
    // are passed through as read. With no selection nothing is written. A failure is thrown to the
    // caller, unlike in glyphs.
    bool useAutomaticGlyphs() override {
        const prompt::ThemeStore themes(icons_.paths);
        auto selection = themes.library().readSelection();
        if (!selection) {
            return false;
        }
        themes.set(selection->theme, prompt::GlyphChoice::automatic, selection->transient, selection->instant);
        return true;
    }

    // The temporary copy lives until the end of the full expression, so the helper reference taken
    // from it stays valid for the whole call. The same holds for install.
    FontHelper::Release listRelease() override { return copy().helperOrThrow().list(false); }
    TerminalIcons::Outcome turnOnAll(const std::vector<IconTerminal>& terminals,
                                     const FontHelper::Progress& progress) override {
        return copy().icons.turnOnAll(terminals, progress);
    }
    TerminalIcons::Outcome turnOn(const IconTerminal& terminal, const std::vector<std::string>& fonts,
                                  const FontHelper::Progress& progress) override {
        return copy().icons.turnOn(terminal, fonts, progress);
    }
    std::vector<std::string> turnOff(const IconTerminal& terminal, const std::vector<std::string>& fonts) override {
        return copy().icons.turnOff(terminal, fonts);
    }
    std::vector<std::string> applyChosenFont(const IconTerminal& terminal) override {
        return font().applyChosenFont(terminal);
    }
    std::vector<std::string> revertFont(const IconTerminal& terminal) override { return font().revertFont(terminal); }
    TerminalIcons::Outcome setFont(const std::optional<std::string>& family) override {
        return font().setFont(family);
    }
    FontHelper::Installed install(const std::string& name, const FontHelper::Progress& progress) override {
        return copy().helperOrThrow().install(name, progress);
    }
    std::vector<std::string> families(const std::vector<std::string>& files) override {
        std::vector<std::filesystem::path> paths(files.begin(), files.end());
        return icons::NerdFonts::families(paths);
    }

private:
    // Owns the icons value for one call. helperOrThrow turns an absent helper into an IconsError,
    // whose text ends up in the model's error or releaseError field.
    struct Copy {
        TerminalIcons icons;
        const FontHelper& helperOrThrow() const {
            if (!icons.helper) {
                throw icons::IconsError(TerminalIcons::missingHelper);
            }
            return *icons.helper;
        }
    };
    // Each piece of work has its own value, so nothing is shared with the model's thread.
    Copy copy() const { return Copy{icons_}; }
    icons::TerminalFont font() const { return {icons_}; }

    const TerminalIcons icons_;
};

// Runs work over the backend on the worker and hands its answer to land on the model's
// thread, unless the model is gone by then.
template <class Work, class Land>
void onWorker(const TerminalFontsModel::Runner& runner, std::shared_ptr<TerminalFontsModel*> alive,
              std::shared_ptr<FontsBackend> backend, Work work, Land land) {
    // Work must catch its own failures: nothing here does, and after a throw no answer would be
    // posted. The captured backend pointer keeps the backend alive even if the model goes first.
    runner.detach([alive, backend, post = runner.post, work = std::move(work), land = std::move(land)] {
        // The answer is computed on the worker while this capture is being built, before post is
        // called; only the body below runs on the model's thread.
        post([alive, land, answer = work(*backend)]() mutable {
            if (*alive) {
                // The model pointer is read here, on the thread where the destructor empties it,
                // so the test and the call can't be split by the model's end.
                land(**alive, std::move(answer));
            }
        });
    });
}

} // namespace

std::shared_ptr<FontsBackend> systemFontsBackend(const platform::UserPaths& paths) {
    return std::make_shared<SystemBackend>(TerminalIcons::system(paths));
}

// alive_ is a shared cell holding this pointer. Queued tasks copy the shared pointer, not the
// address, so the cell outlives the model and can tell them it is gone.
TerminalFontsModel::TerminalFontsModel(std::shared_ptr<FontsBackend> backend, Runner runner)
    : backend_(std::move(backend)), runner_(std::move(runner)), alive_(std::make_shared<TerminalFontsModel*>(this)) {}

// Must run on the model's thread, as posted tasks read the cell there without a lock.
TerminalFontsModel::~TerminalFontsModel() { *alive_ = nullptr; }

// Sets a field and notifies only when the value differs, so a refresh that finds nothing new stays
// silent. The field is set before the signal, so listeners read the new value. Value is deduced
// from both arguments, which is why callers wrap plain strings in std::optional.
template <class Value>
void TerminalFontsModel::assign(Value& field, Value value, Field which) {
    if (field == value) {
        return;
    }
    field = std::move(value);
    changed.notify(which);
}

std::vector<IconTerminal> TerminalFontsModel::followingTerminals() const {
    std::vector<IconTerminal> out;
    for (const auto& report : fontReports_) {
        if (report.status == TerminalFontReport::Status::following) {
            out.push_back(report.terminal);
        }
    }
    return out;
}

// Needs a chosen font, no operation running and at least one terminal that could follow but
// doesn't yet.
bool TerminalFontsModel::canUseInEveryTerminal() const {
    return chosenFont_ && !busy_ &&
           std::any_of(fontReports_.begin(), fontReports_.end(),
                       [](const auto& r) { return r.status == TerminalFontReport::Status::canFollow; });
}

// One refresh's answers, carried from the worker to take as a unit so that the fields shown come
// from the same pass.
struct TerminalFontsModel::Reads {
    std::vector<std::string> fonts;
    std::vector<std::string> textFonts;
    std::optional<std::string> chosenFont;
    std::vector<TerminalIcons::Report> reports;
    std::vector<TerminalFontReport> fontReports;
    std::optional<prompt::GlyphChoice> glyphs;
};

// Only one read runs at a time. Calls made meanwhile fold into one repeat: three calls during a
// read cause a single further read once it lands.
void TerminalFontsModel::refresh() {
    askForRelease();
    if (reading_) {
        readAgain_ = true;
        return;
    }
    reading_ = true;
    // Remembered before the read begins. If changes_ is 4 here and an operation finishes
    // meanwhile, it becomes 5, the landing answer is dropped, and the refresh that operation asked
    // for reads again.
    const auto changes = changes_;
    onWorker(
        runner_, alive_, backend_,
        [](FontsBackend& backend) {
            // Stays empty when any read throws, so a partial set never lands. An empty answer is
            // still posted, since the landing has to clear reading_.
            std::optional<Reads> reads;
            try {
                reads = Reads{.fonts = backend.installedFamilies(),
                              .textFonts = backend.terminalFamilies(),
                              .chosenFont = backend.chosenFont(),
                              .reports = backend.iconReports(),
                              .fontReports = backend.fontReports(),
                              .glyphs = backend.glyphs()};
            } catch (const std::exception&) {
                // What is shown stays; the next refresh reads again.
            }
            return reads;
        },
        [changes](TerminalFontsModel& self, std::optional<Reads> reads) {
            self.reading_ = false;
            // Read before a change finished: that change's own refresh is asked already.
            if (reads && changes == self.changes_) {
                self.take(std::move(*reads));
            }
            // Both flags are cleared before the repeat; with reading_ still set, refresh would
            // only mark another repeat and return.
            if (self.readAgain_) {
                self.readAgain_ = false;
                self.refresh();
            }
        });
}

// Runs on the model's thread with reads known to be no older than the last finished change.
void TerminalFontsModel::take(Reads reads) {
    // Here rather than on the worker: a change's sync writes the same file on this thread.
    backend_->publishIconReports(reads.reports);
    assign(fonts_, std::move(reads.fonts), Field::fonts);
    assign(textFonts_, std::move(reads.textFonts), Field::textFonts);
    // A choice marked while its work runs stays until that work's own refresh.
    if (!busy_) {
        assign(chosenFont_, std::move(reads.chosenFont), Field::chosenFont);
    }
    assign(reports_, std::move(reads.reports), Field::reports);
    assign(fontReports_, std::move(reads.fontReports), Field::fontReports);
    assign(glyphs_, reads.glyphs, Field::glyphs);
}

// The count goes up before the backend call, so reads already under way are outdated even if the
// sync throws. Callers follow it with refresh.
void TerminalFontsModel::syncAfterChange(bool adjustGlyphs, bool postChanged) {
    ++changes_;
    backend_->syncAfterChange(adjustGlyphs, postChanged);
}

// Lists the release once: the flag is set before the work goes out, so refreshes during or after
// the listing don't ask again. A failed listing leaves the flag set too, and retryRelease clears
// it.
void TerminalFontsModel::askForRelease() {
    if (askedForRelease_) {
        return;
    }
    // Without the runtimes installer nothing can list the release; the next refresh looks again.
    if (!backend_->hasHelper()) {
        assign(releaseError_, std::optional<std::string>(TerminalIcons::missingHelper), Field::releaseError);
        return;
    }
    askedForRelease_ = true;
    using Listing = std::pair<std::optional<FontHelper::Release>, std::optional<std::string>>;
    onWorker(
        runner_, alive_, backend_,
        [](FontsBackend& backend) {
            try {
                return Listing{backend.listRelease(), std::nullopt};
            } catch (const std::exception& error) {
                // Failure travels as a value, since onWorker catches nothing. Landing assigns both
                // halves, so a success also clears an earlier error and a failure clears an
                // earlier release.
                return Listing{std::nullopt, error.what()};
            }
        },
        [](TerminalFontsModel& self, Listing listing) {
            self.assign(self.release_, std::move(listing.first), Field::release);
            self.assign(self.releaseError_, std::move(listing.second), Field::releaseError);
        });
}

// Does nothing without an error, which also keeps a second listing from starting while the first
// is loading.
void TerminalFontsModel::retryRelease() {
    if (!releaseError_) {
        return;
    }
    assign(releaseError_, std::optional<std::string>(), Field::releaseError);
    askedForRelease_ = false;
    askForRelease();
}

// Runs one operation on the worker and lands its result. The key is kept in busy_ so that a view
// can tell which row is working. A call made while another operation runs is dropped, not queued.
void TerminalFontsModel::start(const std::string& key, bool showSummary, bool adjustGlyphs, Work work) {
    if (busy_) {
        return;
    }
    assign(busy_, std::optional<std::string>(key), Field::busy);
    assign(error_, std::optional<std::string>(), Field::error);
    assign(summary_, std::optional<std::string>(), Field::summary);
    auto alive = alive_;
    auto backend = backend_;
    auto post = runner_.post;
    runner_.detach([alive, backend, post, work = std::move(work), showSummary, adjustGlyphs] {
        // Called on the worker, so it formats the text there and posts only the assignment.
        FontHelper::Progress progress = [alive, post](int64_t bytes, std::optional<int64_t> total) {
            std::string text = FontTabText::downloadProgress(bytes, total);
            post([alive, text] {
                // Progress that arrives after the operation has ended is ignored, so it can't
                // bring back a cleared text.
                if (*alive && (*alive)->busy_) {
                    (*alive)->assign((*alive)->progress_, std::optional<std::string>(text), Field::progress);
                }
            });
        };
        // Empty means the work threw, and failure then holds the message.
        std::optional<TerminalIcons::Outcome> outcome;
        std::string failure;
        try {
            outcome = work(*backend, progress);
        } catch (const std::exception& error) {
            failure = error.what();
        }
        post([alive, outcome, failure, showSummary, adjustGlyphs] {
            TerminalFontsModel* self = *alive;
            if (!self) {
                return;
            }
            if (!outcome) {
                self->assign(self->error_, std::optional<std::string>(failure), Field::error);
                // Work that threw may have got part of the way, so it counts as a change too, but
                // without adjusting glyphs or passing on a prompt change.
                self->syncAfterChange(false, false);
            } else {
                if (showSummary) {
                    self->assign(self->summary_, std::optional<std::string>(platform::joined(outcome->lines, "\n")),
                                 Field::summary);
                }
                self->syncAfterChange(adjustGlyphs, outcome->promptChanged);
            }
            // Cleared before the refresh, because take leaves chosenFont_ alone while busy_ is
            // set.
            self->assign(self->busy_, std::optional<std::string>(), Field::busy);
            self->assign(self->progress_, std::optional<std::string>(), Field::progress);
            self->refresh();
        });
    });
}

// The terminals are copied out here, so the worker never touches reports_.
void TerminalFontsModel::setUpIcons() {
    std::vector<IconTerminal> terminals;
    for (const auto& report : reports_) {
        terminals.push_back(report.terminal);
    }
    start("all", true, true, [terminals](FontsBackend& b, const FontHelper::Progress& progress) {
        return b.turnOnAll(terminals, progress);
    });
}

// Runs directly on the model's thread, not through start, so it neither checks nor sets busy_.
// With no theme selected it returns without a refresh; after success or failure it refreshes.
void TerminalFontsModel::useIconSwitches() {
    try {
        if (!backend_->useAutomaticGlyphs()) {
            return;
        }
        syncAfterChange(false, false);
        assign(error_, std::optional<std::string>(), Field::error);
    } catch (const std::exception& failure) {
        assign(error_, std::optional<std::string>(failure.what()), Field::error);
    }
    refresh();
}

void TerminalFontsModel::turnOnIcons(const IconTerminal& terminal) {
    start(terminal.id, false, true, [terminal, fonts = fonts_](FontsBackend& b, const FontHelper::Progress& progress) {
        return b.turnOn(terminal, fonts, progress);
    });
}

void TerminalFontsModel::turnOffIcons(const IconTerminal& terminal) {
    // The fonts list is captured by value, as fonts_ may be replaced while the work runs. Turning
    // off reports no prompt change and leaves glyphs unadjusted.
    start(terminal.id, false, false, [terminal, fonts = fonts_](FontsBackend& b, const FontHelper::Progress&) {
        return TerminalIcons::Outcome{b.turnOff(terminal, fonts), false};
    });
}

// The prefix keeps this apart from the icon switch of the same terminal: for id "x", busy_ is
// "font:x" here and "x" there. Glyphs are adjusted only when turning on.
void TerminalFontsModel::setUsesChosenFont(bool on, const IconTerminal& terminal) {
    start("font:" + terminal.id, false, on, [on, terminal](FontsBackend& b, const FontHelper::Progress&) {
        return TerminalIcons::Outcome{on ? b.applyChosenFont(terminal) : b.revertFont(terminal), false};
    });
}

// An empty family clears the choice. If the work fails, the refresh that ends it replaces the
// early mark with the font the backend then reports.
void TerminalFontsModel::choose(const std::optional<std::string>& family) {
    if (family == chosenFont_) {
        return;
    }
    // The row is marked at once; the work follows.
    assign(chosenFont_, family, Field::chosenFont);
    // A summary is shown only if some terminal already follows the chosen font, judged from the
    // last reports read.
    const bool showSummary = !followingTerminals().empty();
    start("choose", showSummary, family.has_value(),
          [family](FontsBackend& b, const FontHelper::Progress&) { return b.setFont(family); });
}

void TerminalFontsModel::useInEveryTerminal() {
    std::vector<IconTerminal> terminals;
    for (const auto& report : fontReports_) {
        if (report.status == TerminalFontReport::Status::canFollow) {
            terminals.push_back(report.terminal);
        }
    }
    start("all", true, true, [terminals](FontsBackend& b, const FontHelper::Progress&) {
        std::vector<std::string> lines;
        for (const auto& terminal : terminals) {
            // Each terminal is tried on its own: a failure becomes a line such as "Name: reason"
            // and the rest still get the font. The operation as a whole then lands as a success
            // with a summary.
            try {
                auto more = b.applyChosenFont(terminal);
                lines.insert(lines.end(), more.begin(), more.end());
            } catch (const std::exception& failure) {
                lines.push_back(terminal.name + ": " + failure.what());
            }
        }
        if (lines.empty()) {
            lines.emplace_back("Every terminal draws with it already");
        }
        return TerminalIcons::Outcome{lines, false};
    });
}

// Installs a font, then chooses the first terminal family that matches one found in the installed
// files.
void TerminalFontsModel::install(const std::string& name) {
    // Asked here because hasHelper belongs to the model's side; the throw waits for the worker so
    // that start shows it as an ordinary error.
    const bool helper = backend_->hasHelper();
    start(name, true, true, [name, helper](FontsBackend& b, const FontHelper::Progress& progress) {
        if (!helper) {
            throw icons::IconsError(TerminalIcons::missingHelper);
        }
        const auto installed = b.install(name, progress);
        const auto families = b.families(installed.files);
        // Goes through the terminal's own list so that setFont gets the spelling used there, even
        // where the files differ in case.
        for (const auto& family : b.terminalFamilies()) {
            const bool fits = std::any_of(families.begin(), families.end(),
                                          [&](const std::string& f) { return sameIgnoringCase(f, family); });
            if (fits) {
                auto outcome = b.setFont(family);
                std::vector<std::string> lines = {"Installed " + icons::NerdFonts::baseFamily(family) + " and chose it"};
                lines.insert(lines.end(), outcome.lines.begin(), outcome.lines.end());
                return TerminalIcons::Outcome{lines, outcome.promptChanged};
            }
        }
        // No installed family is one a terminal can use for text, so the font stays installed and
        // the choice is untouched.
        return TerminalIcons::Outcome{{"Installed " + name}, false};
    });
    // Fetched again with fresh installed marks by the next refresh.
    assign(release_, std::optional<FontHelper::Release>(), Field::release);
    askedForRelease_ = false;
}

} // namespace quillfen::terminalpane
