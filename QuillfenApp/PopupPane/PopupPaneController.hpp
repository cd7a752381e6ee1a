#pragma once
#include <QColor>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "QuillfenApp/PopupPaneModel/PopupMenus.hpp"
#include "QuillfenApp/PopupPaneModel/PopupPane.hpp"
#include "QuillfenApp/TerminalLookModel/TerminalColors.hpp"
#include "QuillfenCompletion/Completion.hpp"
#include "QuillfenUI/PopupStyle.hpp"
#include "platform/ChangeSignal.hpp"

namespace quillfen::ui {
class PopupSettings;
class PopupViewState;
class IconStore;
} // namespace quillfen::ui

namespace quillfen::popuppane {

// What the Popup section binds to: the app's popup style read and edited in place (each
// change is saved at once by the settings), the part menus shared by the preview and the
// chips, the presets' hover preview and the preview popup itself. Main thread only.
class PopupPaneController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the settings window")
    Q_PROPERTY(QVariant style READ styleValue NOTIFY styleChanged)
    Q_PROPERTY(QVariantList chips READ chips NOTIFY styleChanged)
    Q_PROPERTY(QVariantList presets READ presets NOTIFY styleChanged)
    Q_PROPERTY(QVariantList iconRows READ iconRows NOTIFY styleChanged)
    // How many of each the views repeat: fixed, so a style change redraws their items
    // without making them again (and closing what they have open).
    Q_PROPERTY(int chipCount READ chipCount CONSTANT)
    Q_PROPERTY(int presetCount READ presetCount CONSTANT)
    Q_PROPERTY(int kindCount READ kindCount CONSTANT)
    Q_PROPERTY(QStringList commands READ commands NOTIFY styleChanged)
    Q_PROPERTY(QString previewing READ previewing NOTIFY previewChanged)
    Q_PROPERTY(QString openMenu READ openMenu NOTIFY menusChanged)
    Q_PROPERTY(QVariant openPart READ openPart NOTIFY menusChanged)
    Q_PROPERTY(QStringList hovering READ hovering NOTIFY menusChanged)
    Q_PROPERTY(QObject* preview READ preview CONSTANT)
    Q_PROPERTY(bool hasSuggestions READ hasSuggestions CONSTANT)
    Q_PROPERTY(QVariantList fontChoices READ fontChoices CONSTANT)
    Q_PROPERTY(QList<QString> emoji READ emoji CONSTANT)
    // The open dialog's filter for icon images: the formats Qt's image reader has.
    Q_PROPERTY(QStringList imageFilters READ imageFilters CONSTANT)
    Q_PROPERTY(bool macOSDark READ macOSDark NOTIFY darkChanged)
    // The mock terminal's colours: {dark, background, folder, arrow, typed, cursor}.
    Q_PROPERTY(QVariantMap terminal READ terminal NOTIFY terminalChanged)
public:
    // icons: where imported images go; none refuses imports and keeps every copy.
    PopupPaneController(ui::PopupSettings& popup, ui::IconStore* icons,
                        std::vector<completion::Suggestion> suggestions, QObject* parent = nullptr);
    ~PopupPaneController() override;

    popuppane::PopupMenus& menus() { return *menus_; }
    popuppane::PresetPreview& presetPreview() { return presetPreview_; }

    QVariantMap style() const;
    // The same as a plain value, for the views.
    QVariant styleValue() const { return style(); }
    QVariantList chips() const;
    QVariantList presets() const;
    QVariantList iconRows() const;
    int chipCount() const { return 6; }
    int presetCount() const { return static_cast<int>(ui::PopupPreset::all().size()); }
    int kindCount() const { return static_cast<int>(ui::allIconKinds().size()); }
    QStringList commands() const;
    QString previewing() const;
    QString openMenu() const;
    QVariant openPart() const;
    QStringList hovering() const;
    QObject* preview() const;
    bool hasSuggestions() const { return !suggestions_.empty(); }
    QVariantList fontChoices() const;
    QList<QString> emoji() const;
    QStringList imageFilters() const;
    bool macOSDark() const { return macOSDark_; }
    void setMacOSDark(bool dark);
    QVariantMap terminal() const;
    // The terminal colours the mock is painted with; none: the default look.
    void setTerminalColors(std::optional<terminallook::TerminalColors> colors);

    // One field of the style, by its name in the style's JSON.
    Q_INVOKABLE void set(const QString& field, const QVariant& value);
    // An optional colour field: an invalid colour clears it.
    Q_INVOKABLE void setColor(const QString& field, const QColor& color);
    Q_INVOKABLE void clearColor(const QString& field) { setColor(field, QColor()); }
    // The typed row count, rounded.
    Q_INVOKABLE void setTypedRows(double rows);

    // Presets.
    Q_INVOKABLE void hoverPreset(const QString& name, bool entered);
    Q_INVOKABLE void applyPreset(const QString& name);
    Q_INVOKABLE void clearPresetPreview();

    // Commands card: false (nothing changed) when the parser refuses the text.
    Q_INVOKABLE bool addCommands(const QString& typed);
    Q_INVOKABLE void removeCommand(const QString& name);
    Q_INVOKABLE bool canAdd(const QString& typed) const;

    // Kind icons.
    Q_INVOKABLE void resetIcon(const QString& kind);
    Q_INVOKABLE void setIconColor(const QString& kind, const QColor& color);
    Q_INVOKABLE void setIconSymbol(const QString& kind, const QString& name);
    // Trimmed, cut to two characters; blank stores nothing.
    Q_INVOKABLE void setIconText(const QString& kind, const QString& text);
    // The file chosen in the dialog. Empty on success, else the text to show.
    Q_INVOKABLE QString importIcon(const QString& kind, const QUrl& file);
    Q_INVOKABLE QStringList symbolMatches(const QString& query) const;
    // {mode, text, glyphKind, glyph} of the picker as it opens.
    Q_INVOKABLE QVariantMap pickerStart(const QString& kind) const;

    // Part menus. A part is the popup view's mark: {kind, iconKind, row}.
    Q_INVOKABLE QString menuOf(const QVariant& part) const;
    Q_INVOKABLE void toggle(const QString& menu, const QVariant& part);
    Q_INVOKABLE void close(const QString& menu, const QVariant& part);
    Q_INVOKABLE bool isHighlighted(const QString& menu) const;
    Q_INVOKABLE bool isMenuOpen(const QString& menu) const;
    Q_INVOKABLE bool isOpenAt(const QString& menu, const QVariant& part) const;
    Q_INVOKABLE void setHovering(const QString& menu, bool entered);

    // The mock terminal's measures for its frame's width and the height it may take.
    Q_INVOKABLE QVariantMap mock(double width, double maxHeight) const;

signals:
    void styleChanged();
    void previewChanged();
    void menusChanged();
    void darkChanged();
    void terminalChanged();

private:
    void edit(const std::function<void(ui::PopupStyle&)>& change);
    void styleDidChange();
    void refreshPreview();
    ui::PopupStyle shownStyle() const;

    ui::PopupSettings& popup_;
    ui::IconStore* icons_;
    std::vector<completion::Suggestion> suggestions_;
    std::unique_ptr<popuppane::PopupMenus> menus_;
    popuppane::PresetPreview presetPreview_;
    std::unique_ptr<ui::PopupViewState> preview_;
    std::map<ui::IconKind, ui::KindIcon> lastIcons_;
    bool macOSDark_ = false;
    std::optional<terminallook::TerminalColors> terminalColors_;
    platform::ChangeSignal<>::Id styleConnection_ = 0;
};

} // namespace quillfen::popuppane
