#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "QuillfenIcons/FontHelper.hpp"
#include "QuillfenIcons/TerminalFont.hpp"
#include "QuillfenIcons/TerminalIcons.hpp"
#include "QuillfenPrompt/ThemeValues.hpp"
#include "platform/ChangeSignal.hpp"

namespace quillfen::terminalpane {

using icons::FontHelper;
using icons::IconTerminal;
using icons::TerminalFontReport;
using icons::TerminalIcons;

// What the fonts model asks of the terminal icons feature, the font runner and the
// prompt theme. The reads (up to glyphs) run on a worker, one refresh at a time; the
// model side runs on the model's thread, so the icon-terminals file is written in the
// order the model takes what it shows; the work calls run on a worker, each over its own
// copy of the feature, and throw on failure.
class FontsBackend {
public:
    virtual ~FontsBackend() = default;
    // Worker side.
    virtual std::vector<std::string> installedFamilies() = 0;
    virtual std::vector<std::string> terminalFamilies() = 0;
    virtual std::optional<std::string> chosenFont() = 0;
    virtual std::vector<TerminalIcons::Report> iconReports() = 0;
    virtual std::vector<TerminalFontReport> fontReports() = 0;
    virtual std::optional<prompt::GlyphChoice> glyphs() = 0;

    // Model side.
    virtual bool hasHelper() = 0;
    // Writes the icon-terminals file from the reports and tells the shells when it changed.
    virtual void publishIconReports(const std::vector<TerminalIcons::Report>& reports) = 0;
    virtual void syncAfterChange(bool adjustGlyphs, bool postChanged) = 0;
    // False when no theme is selected.
    virtual bool useAutomaticGlyphs() = 0;

    // Worker side.
    virtual FontHelper::Release listRelease() = 0;
    virtual TerminalIcons::Outcome turnOnAll(const std::vector<IconTerminal>& terminals,
                                             const FontHelper::Progress& progress) = 0;
    virtual TerminalIcons::Outcome turnOn(const IconTerminal& terminal, const std::vector<std::string>& fonts,
                                          const FontHelper::Progress& progress) = 0;
    virtual std::vector<std::string> turnOff(const IconTerminal& terminal, const std::vector<std::string>& fonts) = 0;
    virtual std::vector<std::string> applyChosenFont(const IconTerminal& terminal) = 0;
    virtual std::vector<std::string> revertFont(const IconTerminal& terminal) = 0;
    virtual TerminalIcons::Outcome setFont(const std::optional<std::string>& family) = 0;
    virtual FontHelper::Installed install(const std::string& name, const FontHelper::Progress& progress) = 0;
    virtual std::vector<std::string> families(const std::vector<std::string>& files) = 0;
};

// The real backend over this user's settings.
std::shared_ptr<FontsBackend> systemFontsBackend(const platform::UserPaths& paths);

// The terminal fonts and icons behind the Font and Apps tabs: the reports, the Nerd
// Fonts installed and to download, the chosen font and the one operation that may run
// at a time with its progress, failure or summary. Lives on one thread.
class TerminalFontsModel {
public:
    enum class Field {
        reports, fontReports, fonts, textFonts, chosenFont, glyphs, release, releaseError, busy, progress, error, summary
    };

    struct Runner {
        // Runs a task on the model's thread later.
        std::function<void(std::function<void()>)> post;
        // Runs a task off the model's thread.
        std::function<void(std::function<void()>)> detach;
    };

    TerminalFontsModel(std::shared_ptr<FontsBackend> backend, Runner runner);
    ~TerminalFontsModel();
    TerminalFontsModel(const TerminalFontsModel&) = delete;
    TerminalFontsModel& operator=(const TerminalFontsModel&) = delete;

    platform::ChangeSignal<Field> changed;

    const std::vector<TerminalIcons::Report>& reports() const { return reports_; }
    const std::vector<TerminalFontReport>& fontReports() const { return fontReports_; }
    const std::vector<std::string>& fonts() const { return fonts_; }
    const std::vector<std::string>& textFonts() const { return textFonts_; }
    const std::optional<std::string>& chosenFont() const { return chosenFont_; }
    const std::optional<prompt::GlyphChoice>& glyphs() const { return glyphs_; }
    const std::optional<FontHelper::Release>& release() const { return release_; }
    // Why the release list could not be fetched; none while it loads or once it is known.
    const std::optional<std::string>& releaseError() const { return releaseError_; }
    const std::optional<std::string>& busy() const { return busy_; }
    const std::optional<std::string>& progress() const { return progress_; }
    const std::optional<std::string>& error() const { return error_; }
    const std::optional<std::string>& summary() const { return summary_; }
    std::vector<IconTerminal> followingTerminals() const;
    bool canUseInEveryTerminal() const;

    // Reads the fonts, the chosen font and the terminals' reports again, on the worker:
    // they walk the font folders and every terminal's settings. The fields change when the
    // answer comes back.
    void refresh();
    void setUpIcons();
    void useIconSwitches();
    void turnOnIcons(const IconTerminal& terminal);
    void turnOffIcons(const IconTerminal& terminal);
    void setUsesChosenFont(bool on, const IconTerminal& terminal);
    void choose(const std::optional<std::string>& family);
    void useInEveryTerminal();
    void install(const std::string& name);
    // Asks for the release list again after a failed listing.
    void retryRelease();

private:
    struct Reads;
    void take(Reads reads);
    void syncAfterChange(bool adjustGlyphs, bool postChanged);
    void askForRelease();
    using Work = std::function<TerminalIcons::Outcome(FontsBackend&, const FontHelper::Progress&)>;
    void start(const std::string& key, bool showSummary, bool adjustGlyphs, Work work);
    template <class Value>
    void assign(Value& field, Value value, Field which);

    std::shared_ptr<FontsBackend> backend_;
    Runner runner_;
    std::vector<TerminalIcons::Report> reports_;
    std::vector<TerminalFontReport> fontReports_;
    std::vector<std::string> fonts_;
    std::vector<std::string> textFonts_;
    std::optional<std::string> chosenFont_;
    std::optional<prompt::GlyphChoice> glyphs_;
    std::optional<FontHelper::Release> release_;
    std::optional<std::string> releaseError_;
    std::optional<std::string> busy_;
    std::optional<std::string> progress_;
    std::optional<std::string> error_;
    std::optional<std::string> summary_;
    bool askedForRelease_ = false;
    // A refresh's reads are on the worker; another asked meanwhile starts when they land.
    bool reading_ = false;
    bool readAgain_ = false;
    // Changes finished here, each followed by a refresh: an answer read before the latest
    // one is older than what the model shows and writes.
    std::uint64_t changes_ = 0;
    // Results that come back after the model is gone find this empty.
    std::shared_ptr<TerminalFontsModel*> alive_;
};

} // namespace quillfen::terminalpane
