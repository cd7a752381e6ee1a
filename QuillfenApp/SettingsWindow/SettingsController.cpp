/*
 * Stands between the settings window's models and its Qt front end: it gives out section, look,
 * glow and reset button as Qt values, and takes choices back as raw text or numbers. A setter
 * changes a model or the store; the look's own change signal then comes back through
 * lookDidChange, which sets the shared palette and emits lookChanged. Glow and reset button are
 * worked out on each read and not kept, so that signal also has to go out when the section, the
 * popup's style or the prompt changes.
 */
#include "QuillfenApp/SettingsWindow/SettingsController.hpp"

#include <QUrl>
#include <QVariantMap>

#include "QuillfenApp/Kit/DesktopOpen.hpp"
#include "QuillfenApp/Kit/KitPalette.hpp"
#include "QuillfenApp/SettingsModel/SettingsRoot.hpp"
#include "QuillfenApp/TerminalPane/TerminalPaneController.hpp"
#include "QuillfenUI/PopupSettings.hpp"
#include "platform/Desktop/Log.hpp"
#include "platform/UserPaths.hpp"

namespace quillfen::settingswindow {

namespace {

QString text(std::string_view view) { return QString::fromUtf8(view.data(), static_cast<qsizetype>(view.size())); }

kit::ColorScheme schemeOf(bool dark) { return dark ? kit::ColorScheme::dark : kit::ColorScheme::light; }

} // namespace

void SettingsController::setUpdates(std::optional<UpdateChecks> updates) {
    updates_ = std::move(updates);
    emit updatesChanged();
}

void SettingsController::setAutomaticallyChecks(bool on) {
    // An unchanged value sends no signal, so a switch bound to it cannot set off a loop.
    if (updates_ && updates_->automatic() != on) {
        updates_->setAutomatic(on);
        emit updatesChanged();
    }
}

// section_ is read from defaults_, which must therefore be declared before it in the class. popup
// may be null; then the popup counts as being at its default. The menu is given a callback that
// moves the window to the App section.
SettingsController::SettingsController(kit::AppLook& look, platform::Defaults defaults, ui::PopupSettings* popup,
                                       kit::KitPalette& palette, QObject* parent)
    : QObject(parent),
      look_(look),
      defaults_(std::move(defaults)),
      popup_(popup),
      palette_(palette),
      section_(storedSection(defaults_)),
      menu_(look, [this] { setSection(text(rawValue(SettingsSection::app))); }) {
    lookConnection_ = look_.changed.connect([this](kit::AppLook::Field) {
        lookDidChange();
        recheckStore();
    });
    if (popup_) {
        popupConnection_ = popup_->styleChanged.connect([this] {
            emit lookChanged();
            recheckStore();
        });
    }
    // No change has been signalled yet, so the first problem text and the first palette have to be
    // set by hand.
    recheckStore();
    palette_.setPalette(kit::Palette(schemeOf(dark()), theme()));
}

SettingsController::~SettingsController() {
    // The lambdas hold this, and the look and the popup are only referred to and may live on, so a
    // later signal would call into a destroyed object.
    look_.changed.disconnect(lookConnection_);
    if (popup_) {
        popup_->styleChanged.disconnect(popupConnection_);
    }
}

void SettingsController::recheckStore() {
    const auto problem = defaults_.problem();
    const QString now =
        problem ? QString::fromStdString(platform::UserPaths::current().abbreviated(*problem)) : QString();
    // Empty text stands for no problem, so the one comparison notices a problem that appears,
    // changes or goes away, and repeated checks stay silent.
    if (now != storeProblem_) {
        storeProblem_ = now;
        emit storeProblemChanged();
    }
}

void SettingsController::showStoreFolder() {
    kit::openWithDesktop(QUrl::fromLocalFile(QString::fromStdString(defaults_.file().parent_path().string())).toString(),
                         nullptr);
}

QString SettingsController::section() const { return text(rawValue(section_)); }

void SettingsController::setSection(const QString& raw) {
    const auto section = settingsSectionFromRaw(raw.toStdString());
    if (!section) {
        return;
    }
    // Written even when the section is already shown: with nothing stored the window shows the
    // first section, and choosing it then saves it. Unknown text has returned above, so only raw
    // values reach the store.
    storeSection(defaults_, *section);
    if (*section != section_) {
        section_ = *section;
        emit sectionChanged();
        // The glow and the reset button depend on the section too.
        emit lookChanged();
    }
}

// Takes over a section written to the store from elsewhere. It writes nothing itself, and an
// unknown or missing name gives the first section.
void SettingsController::reloadSection() {
    const auto stored = storedSection(defaults_);
    if (stored != section_) {
        section_ = stored;
        emit sectionChanged();
        emit lookChanged();
    }
}

QVariantList SettingsController::sections() const {
    QVariantList list;
    for (auto section : allSettingsSections) {
        list.append(QVariantMap{{"value", text(rawValue(section))},
                                {"title", text(settingswindow::title(section))},
                                {"symbol", text(symbol(section))}});
    }
    return list;
}

// Qualified, because inside the class the member of the same name hides the free function.
QString SettingsController::title() const { return text(settingswindow::title(section_)); }
QString SettingsController::subtitle() const { return text(settingswindow::subtitle(section_)); }

kit::AppTheme SettingsController::theme() const { return look_.theme(); }

QColor SettingsController::glowLead() const { return kit::toColor(windowGlow(theme(), section_).lead); }
QColor SettingsController::glowTrail() const { return kit::toColor(windowGlow(theme(), section_).trail); }
double SettingsController::glowStrength() const { return windowGlowStrength(schemeOf(dark())); }

namespace {

// Turns the live models into the plain inputs of resetButton. A missing model counts as unchanged
// and not in use: with no popup the button shows but is disabled, with no terminal look the
// Terminal section has none.
std::optional<ResetButton> buttonFor(SettingsSection section, const kit::AppLook& look, const ui::PopupSettings* popup,
                                     const terminalpane::TerminalPaneController* terminal) {
    const auto* terminalLook = terminal && terminal->look() ? &terminal->look()->model() : nullptr;
    return resetButton(section,
                       {.popupIsDefault = !popup || popup->style() == ui::PopupStyle{},
                        .onPromptTab = terminal && terminal->tab() == QLatin1String("prompt"),
                        .promptInUse = terminalLook && terminalLook->promptInUse(),
                        .promptIsDefault = !terminalLook || terminalLook->design() == prompt::PromptDesign::defaultDesign(),
                        .lookIsDefault = look.isDefault()});
}

} // namespace

bool SettingsController::resetShown() const { return buttonFor(section_, look_, popup_, terminal_).has_value(); }

QString SettingsController::resetLabel() const {
    const auto button = buttonFor(section_, look_, popup_, terminal_);
    return button ? text(button->label) : QString();
}

bool SettingsController::resetEnabled() const {
    const auto button = buttonFor(section_, look_, popup_, terminal_);
    return button && button->enabled;
}

void SettingsController::reset() {
    const auto button = buttonFor(section_, look_, popup_, terminal_);
    // Asked again here, since the models can change between drawing the button and the click. An
    // enabled popup button means a popup exists, and a prompt button means the terminal and its
    // look do, so the cases below use the pointers unchecked.
    if (!button || !button->enabled) {
        return;
    }
    switch (button->action) {
    case ResetAction::popup:
        popup_->setStyle(ui::PopupStyle{});
        break;
    case ResetAction::appLook:
        // The custom colours stay for a later return to Custom.
        look_.setMode(settings::AppAppearance::system);
        look_.setColors(settings::AppThemeChoice::rose);
        break;
    case ResetAction::prompt:
        // Closes any open look menu, then puts the first design back.
        terminal_->look()->model().resetDesign();
        break;
    }
}

// The reset button depends on the terminal's tab and prompt, so their changes are passed on as
// lookChanged. The look must exist at this point for its changes to be heard.
void SettingsController::setTerminal(terminalpane::TerminalPaneController* terminal) {
    terminal_ = terminal;
    if (!terminal) {
        return;
    }
    connect(terminal, &terminalpane::TerminalPaneController::tabChanged, this, &SettingsController::lookChanged);
    if (terminal->look()) {
        connect(terminal->look(), &terminalpane::LookController::changed, this, &SettingsController::lookChanged);
    }
}

QString SettingsController::mode() const { return QString::fromStdString(settings::rawValue(look_.mode())); }
QString SettingsController::colors() const { return QString::fromStdString(settings::rawValue(look_.colors())); }

bool SettingsController::dark() const {
    switch (look_.mode()) {
    case settings::AppAppearance::light:
        return false;
    case settings::AppAppearance::dark:
        return true;
    case settings::AppAppearance::system:
        break;
    }
    return macOSDark_;
}

// In a fixed light or dark mode the scheme stays as it is, since dark() reads macOSDark_ only in
// system mode.
void SettingsController::setMacOSDark(bool dark) {
    if (dark == macOSDark_) {
        return;
    }
    macOSDark_ = dark;
    lookDidChange();
}

QString SettingsController::modeName() const { return text(settingswindow::modeName(look_.mode())); }
QString SettingsController::modeSymbol() const { return text(settingswindow::modeSymbol(look_.mode())); }
QString SettingsController::lookLabel() const { return QString::fromStdString(menu_.accessibleLabel()); }

QVariantList SettingsController::modes() const {
    QVariantList list;
    for (auto mode : settings::allAppAppearances) {
        list.append(QVariantMap{{"value", QString::fromStdString(settings::rawValue(mode))},
                                {"title", text(settingswindow::modeName(mode))},
                                {"symbol", text(settingswindow::modeSymbol(mode))}});
    }
    return list;
}

QVariantList SettingsController::colorChoices() const {
    QVariantList list;
    for (auto choice : settings::allAppThemeChoices) {
        list.append(QVariantMap{
            {"value", QString::fromStdString(settings::rawValue(choice))},
            {"title", QString::fromStdString(settings::title(choice))},
            {"symbol", choice == settings::AppThemeChoice::custom ? QStringLiteral("paintbrush.pointed.fill") : QString()}});
    }
    return list;
}

QVariantList SettingsController::customRows() const {
    // The colours of the choice in use, in custom form: a preset's own, or the custom ones.
    const auto shown = settings::AppCustomColors::fromPreset(look_.colors()).value_or(look_.custom());
    struct Row {
        settings::AppCustomColor which;
        const char* title;
        const char* subtitle;
    };
    static const Row rows[] = {
        {settings::AppCustomColor::accent, "Accent", "Buttons, switches and selected items"},
        {settings::AppCustomColor::lead, "Glow, top left", "Tints the page from the top-left corner"},
        {settings::AppCustomColor::trail, "Glow, bottom right", "Tints the page from the bottom-right corner"},
    };
    QVariantList list;
    for (const auto& row : rows) {
        // The colour is sent out as a number, which setCustomColor casts back to the same value.
        list.append(QVariantMap{{"which", static_cast<int>(row.which)},
                                {"title", QString::fromUtf8(row.title)},
                                {"subtitle", QString::fromUtf8(row.subtitle)},
                                {"color", kit::toColor(shown[row.which])},
                                {"hex", QString::fromStdString(shown[row.which].hex())}});
    }
    return list;
}

// Unknown text is ignored. A valid choice needs no signal here, since the look's change signal
// leads to lookDidChange.
void SettingsController::setMode(const QString& raw) {
    if (const auto mode = settings::appAppearanceFromRaw(raw.toStdString())) {
        look_.setMode(*mode);
    }
}

void SettingsController::setColors(const QString& raw) {
    if (const auto choice = settings::appThemeChoiceFromRaw(raw.toStdString())) {
        look_.setColors(*choice);
    }
}

void SettingsController::setCustomColor(int which, const QColor& color) {
    // The number comes from outside, so it is checked before the cast. trail serves as the upper
    // end: a value placed after it in the enum would be refused.
    if (which < 0 || which > static_cast<int>(settings::AppCustomColor::trail) || !color.isValid()) {
        return;
    }
    const QColor rgb = color.toRgb();
    auto& store = look_.store();
    try {
        // The store is written before the look is touched, so when saving throws the look still
        // has the old colours to show.
        store.setCustomColor(static_cast<settings::AppCustomColor>(which),
                             color::RGBA{rgb.redF(), rgb.greenF(), rgb.blueF(), rgb.alphaF()});
    } catch (const std::exception& error) {
        // Not saved: the rows show the stored colours again.
        platform::Log("dev.quillfen", "settings").error("the app's colours not saved: {}", error.what());
        emit lookChanged();
        recheckStore();
        return;
    }
    // The look follows the store without writing back.
    look_.loading = true;
    // All three are read back, so the look ends up with what the store holds and not with what was
    // asked for.
    look_.apply(store.appearance(), store.themeChoice(), store.customColors());
    look_.loading = false;
}

void SettingsController::setCustomHex(int which, const QString& hex) {
    // Text that does not parse changes nothing; the rest takes the same path as a picked colour,
    // at full opacity.
    if (const auto color = color::RGBA::fromHex(hex.toStdString(), 1)) {
        setCustomColor(which, kit::toColor(*color));
    }
}

void SettingsController::toggleLookMenu() {
    menu_.toggle();
    emit lookMenuChanged();
}

void SettingsController::closeLookMenu() {
    if (menu_.isOpen()) {
        menu_.close();
        emit lookMenuChanged();
    }
}

void SettingsController::restoreLook() { menu_.restore(); }

QVariantList SettingsController::lookItems() {
    // The entries with their actions stay here and the front end gets only ids and looks.
    // chooseLookItem searches this list, so lookItems has to be called before it.
    items_ = menu_.items();
    QVariantList list;
    for (const auto& item : items_) {
        QVariantMap entry{{"id", QString::fromStdString(item.id)}, {"title", QString::fromStdString(item.title)},
                          {"isChosen", item.isChosen}, {"isAction", item.isAction}};
        // An entry without a section or mark lacks the key altogether instead of holding an empty
        // value.
        if (item.section) {
            entry.insert("section", QString::fromStdString(*item.section));
        }
        if (item.mark) {
            if (const auto* symbol = std::get_if<kit::ChoiceMark::Symbol>(&item.mark->mark)) {
                entry.insert("symbol", QString::fromStdString(symbol->name));
            } else if (const auto* dot = std::get_if<kit::ChoiceMark::Dot>(&item.mark->mark)) {
                entry.insert("dot", kit::toColor(dot->color));
            }
        }
        list.append(entry);
    }
    return list;
}

void SettingsController::chooseLookItem(const QString& id) {
    const auto wanted = id.toStdString();
    for (const auto& item : items_) {
        if (item.id == wanted && item.choose) {
            // The entries' actions may replace items_: run a copy.
            auto choose = item.choose;
            // items_ may hold other entries after this, so the loop must end here.
            choose();
            return;
        }
    }
}

QVariantMap SettingsController::columns(double available, double minimum, double maximum, double spacing) const {
    const auto grid = adaptiveColumns(available, minimum, maximum, spacing);
    return {{"count", grid.count}, {"width", grid.width}};
}

QVariantMap SettingsController::thumb(const QString& colors, bool dark) const {
    // Unknown text falls back to the colours in use. dark is the caller's and not the window's, so
    // a thumb can show either scheme.
    const auto choice = settings::appThemeChoiceFromRaw(colors.toStdString()).value_or(look_.colors());
    const auto theme = kit::AppTheme::forChoice(choice, look_.custom());
    const kit::Palette palette(schemeOf(dark), theme);
    // A theme without glows shows the first section's pair.
    const auto glows = theme.glows.value_or(tint(SettingsSection::appearance));
    return {{"paper", kit::toColor(palette.paper)},   {"ink", kit::toColor(palette.ink)},
            {"muted", kit::toColor(palette.muted)},   {"accent", kit::toColor(palette.accent)},
            {"surface", kit::toColor(palette.surface)}, {"edge", kit::toColor(palette.edge)},
            {"lead", kit::toColor(glows.lead)},        {"trail", kit::toColor(glows.trail)},
            {"strength", dark ? 0.4 : 0.26}};
}

void SettingsController::lookDidChange() {
    // The palette is set before the signal, so whoever reads it on lookChanged gets the new
    // colours.
    palette_.setPalette(kit::Palette(schemeOf(dark()), theme()));
    emit lookChanged();
}

} // namespace quillfen::settingswindow
