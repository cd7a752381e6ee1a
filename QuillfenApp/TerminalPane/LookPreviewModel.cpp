/*
 * Turns the shared look into the rows, title runs, colours and font that QML draws as the live
 * preview, and carries pointer events back to the look. There are two paths: a change of look,
 * hovered scheme or font family runs rebuild, which announces a new picture only if it differs,
 * while pointer changes run bump, which leaves the rows alone. The pointer object is built over
 * the look's model and so lives and dies with the look that was set. Without a look the picture is
 * empty and pointer events are dropped.
 */
#include "QuillfenApp/TerminalPane/LookPreviewModel.hpp"

#include <QFontMetricsF>

#include <algorithm>

#include "QuillfenApp/TerminalLookModel/TerminalWindowFrame.hpp"
#include "QuillfenApp/TerminalPane/QtColors.hpp"
#include "QuillfenApp/TerminalPaneModel/NerdFont.hpp"
#include "QuillfenUI/Qt/PopupPalette.hpp"

namespace quillfen::terminalpane {

namespace preview = terminallook::preview;
using terminallook::TerminalWindowFrame;

namespace {

QString text(std::string_view value) { return QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size())); }

// An empty family means none was given, and is passed to the font choice as absent rather than as
// a font with an empty name.
std::optional<std::string> optionalText(const QString& value) {
    if (value.isEmpty()) {
        return std::nullopt;
    }
    return value.toStdString();
}

// Each map has the same keys whatever the piece holds: a missing paper becomes transparent and a
// missing target an empty map, so views need no test for absent keys.
QVariantList pieceList(const std::vector<preview::Piece>& pieces) {
    QVariantList list;
    for (const auto& piece : pieces) {
        list.append(QVariantMap{
            {QStringLiteral("text"), QString::fromStdString(piece.text)},
            {QStringLiteral("ink"), toQColor(piece.ink)},
            {QStringLiteral("paper"), piece.paper ? toQColor(*piece.paper) : QColor(Qt::transparent)},
            {QStringLiteral("bold"), piece.bold},
            {QStringLiteral("italic"), piece.italic},
            {QStringLiteral("underline"), piece.underline},
            {QStringLiteral("target"), mapFromTarget(piece.target)},
            {QStringLiteral("anchor"), piece.anchor},
        });
    }
    return list;
}

} // namespace

// The installed Nerd Font is looked up once, here; a later change arrives only through
// setNerdFamily. Nothing is built until the first setter that changes something.
LookPreviewModel::LookPreviewModel(QObject* parent)
    : QObject(parent), nerdFamily_(QString::fromStdString(installedNerdFontFamily().value_or(""))) {}

void LookPreviewModel::setColorsTab(ColorsController* colorsTab) {
    if (colorsTab == colorsTab_) {
        return;
    }
    // The former tab has to be let go first, or its hovering would go on rebuilding this preview.
    disconnect(colorsTabConnection_);
    colorsTab_ = colorsTab;
    if (colorsTab) {
        colorsTabConnection_ = connect(colorsTab, &ColorsController::previewChanged, this, [this] { rebuild(); });
    }
    // Rebuilt before the signal, so handlers already find the new picture; with no tab it returns
    // to the look's own colours.
    rebuild();
    emit colorsTabChanged();
}

// The pointer's signal is not a Qt one, so it is disconnected by hand; Qt drops the other
// connections itself when the receiver is destroyed.
LookPreviewModel::~LookPreviewModel() {
    if (pointer_) {
        pointer_->changed.disconnect(pointerConnection_);
    }
}

void LookPreviewModel::setLook(LookController* look) {
    if (look == look_) {
        return;
    }
    disconnect(lookConnection_);
    // The old pointer was built over the old look's model, so it is disconnected and destroyed
    // before look_ moves on.
    if (pointer_) {
        pointer_->changed.disconnect(pointerConnection_);
        pointer_.reset();
    }
    look_ = look;
    if (look_) {
        pointer_ = std::make_unique<preview::Pointer>(look_->model());
        pointerConnection_ = pointer_->changed.connect([this] { bump(); });
        // Both steps are needed: opening a menu often leaves the picture equal, so rebuild stays
        // silent, yet light() depends on the open target and has to be asked again.
        lookConnection_ = connect(look_.data(), &LookController::changed, this, [this] {
            rebuild();
            bump();
        });
    }
    // Runs for a null look too, which clears the rows and title of the former one.
    rebuild();
    emit lookChanged();
    bump();
}

void LookPreviewModel::setFamily(const QString& family) {
    if (family != family_) {
        family_ = family;
        rebuild();
        emit familyChanged();
    }
}

void LookPreviewModel::setNerdFamily(const QString& family) {
    if (family != nerdFamily_) {
        nerdFamily_ = family;
        rebuild();
        // Shares its signal with setFamily, so a listener cannot tell from it which of the two
        // families changed.
        emit familyChanged();
    }
}

void LookPreviewModel::bump() {
    ++revision_;
    emit pointerChanged();
}

void LookPreviewModel::rebuild() {
    QVariantList rowList;
    QVariantList titleRuns;
    std::vector<preview::Row> rows;
    // These starting values are the whole picture when no look is set: no rows, a light frame and
    // an invalid background colour.
    bool dark = false;
    QColor background;
    QString previewingNote;
    if (look_) {
        const auto& model = look_->model();
        // The conditional yields a copy, so one and the same scheme serves the note, the rows and
        // the background throughout this run.
        const auto previewed = colorsTab_ ? colorsTab_->previewed() : std::nullopt;
        if (previewed) {
            previewingNote = QString::fromStdString(TerminalWindowFrame::previewingNote(previewed->name));
        }
        rows = preview::rows(preview::Inputs::of(model, previewed));
        // The scheme under the pointer wins; the look's own colours are used only when there is
        // none.
        const auto colors = terminallook::TerminalColors::make(previewed.value_or(model.colors()));
        dark = colors.isDark;
        background = toQColor(colors.background);
        const auto pieces = preview::titlePieces(model.title());
        // A run starts as plain text: no target, no tooltip, full opacity. Only a run whose id
        // matches a title piece takes that piece's values.
        for (const auto& [runText, id] : preview::titleRuns(model.title())) {
            QVariantMap run{{QStringLiteral("text"), QString::fromStdString(runText)},
                            {QStringLiteral("target"), QVariantMap()},
                            {QStringLiteral("tooltip"), QString()},
                            {QStringLiteral("opacity"), 1.0}};
            // A run without an id matches nothing, since the test for the id comes before it is
            // dereferenced.
            const auto piece = std::find_if(pieces.begin(), pieces.end(),
                                            [&](const preview::TitlePiece& p) { return id && p.id == *id; });
            if (piece != pieces.end()) {
                run[QStringLiteral("target")] = mapFromTarget(piece->target());
                run[QStringLiteral("tooltip")] = QString::fromStdString(piece->tooltip());
                run[QStringLiteral("opacity")] = piece->opacity();
            }
            titleRuns.append(run);
        }
    }
    for (const auto& row : rows) {
        rowList.append(QVariantMap{{QStringLiteral("left"), pieceList(row.left)},
                                   {QStringLiteral("right"), pieceList(row.right)}});
    }
    // The choice is given the rows as well as the two families, so it has to come after they are
    // built.
    const auto choice = preview::font(rows, optionalText(family_), optionalText(nerdFamily_));
    QFont font = ui::monospacedFont(choice.family, preview::textSize, false);
    // Most changes of the look (the open menu above all) leave the picture as it is: the
    // views keep their pieces, and with them the pointer's place.
    if (rowList == rowList_ && titleRuns == titleRuns_ && dark == dark_ && background == background_ &&
        font == font_ && choice.showsNote == showsNote_ && previewingNote == previewingNote_) {
        return;
    }
    previewingNote_ = previewingNote;
    rowList_ = std::move(rowList);
    titleRuns_ = std::move(titleRuns);
    // Counted from rows because rowList has just been moved from. The count and the line height
    // are left out of the comparison above, as they follow from the rows and the font.
    rowCount_ = rows.size();
    dark_ = dark;
    background_ = background;
    showsNote_ = choice.showsNote;
    font_ = font;
    // Measures the member, so the new font must be stored first.
    lineHeight_ = preview::lineHeight(QFontMetricsF(font_).lineSpacing());
    emit changed();
}

// The three frame colours follow dark_, so hovering a dark scheme over a light look darkens the
// frame as well.
QColor LookPreviewModel::titleBarColor() const { return toQColor(TerminalWindowFrame::make(dark_).titleBar); }
QColor LookPreviewModel::titleTextColor() const { return toQColor(TerminalWindowFrame::make(dark_).titleText); }
QColor LookPreviewModel::borderColor() const { return toQColor(TerminalWindowFrame::make(dark_).border); }

QVariantMap LookPreviewModel::hovered() const { return pointer_ ? mapFromTarget(pointer_->hovered()) : QVariantMap(); }

QPointF LookPreviewModel::windowPoint() const {
    return pointer_ ? QPointF(pointer_->windowPoint().x, pointer_->windowPoint().y) : QPointF();
}

QPointF LookPreviewModel::titleBarPoint() const {
    return pointer_ ? QPointF(pointer_->titleBarPoint().x, pointer_->titleBarPoint().y) : QPointF();
}

QString LookPreviewModel::help() const { return text(preview::help); }
QString LookPreviewModel::liveMark() const { return text(TerminalWindowFrame::liveMark); }
QString LookPreviewModel::nerdNote() const { return text(preview::nerdFontNote); }
QString LookPreviewModel::accessibleLabel() const { return text(preview::accessibleLabel); }
QString LookPreviewModel::accessibleHint() const { return text(preview::accessibleHint); }

// The map holds all four keys even without a look, then with the values of a default Light.
// Otherwise the result depends on the hovered and the open target, so it has to be asked for again
// after pointerChanged.
QVariantMap LookPreviewModel::light(const QVariantMap& target) const {
    preview::Light shown;
    if (look_ && pointer_) {
        shown = preview::light(targetFromMap(target), pointer_->hovered(), look_->model().open());
    }
    return {{QStringLiteral("lit"), shown.lit},
            {QStringLiteral("open"), shown.open},
            {QStringLiteral("cover"), shown.cover},
            {QStringLiteral("bottomBar"), shown.bottomBar}};
}

// Works from the row count and line height of the last rebuild, so an earlier answer is out of
// date once changed is emitted.
double LookPreviewModel::screenHeight(double maxHeight) const {
    return preview::screenHeight(rowCount_, lineHeight_, maxHeight);
}

void LookPreviewModel::enter(const QVariantMap& target) {
    // Both conditions must hold: a map that is no target, or an event arriving while no look is
    // set, is dropped. leave and click keep to the same rule.
    if (const auto piece = targetFromMap(target); piece && pointer_) {
        pointer_->enter(*piece);
    }
}

void LookPreviewModel::leave(const QVariantMap& target) {
    if (const auto piece = targetFromMap(target); piece && pointer_) {
        // Names the piece being left, not merely that the pointer went away.
        pointer_->leave(*piece);
    }
}

void LookPreviewModel::click(const QVariantMap& target) {
    if (const auto piece = targetFromMap(target); piece && pointer_) {
        pointer_->click(*piece);
    }
}

void LookPreviewModel::clickWindow(double x, double y) {
    // Window and title bar clicks carry a place instead of a target, so only the missing pointer
    // needs a test.
    if (pointer_) {
        pointer_->clickWindow({x, y});
    }
}

void LookPreviewModel::clickTitleBar(double x, double y) {
    if (pointer_) {
        pointer_->clickTitleBar({x, y});
    }
}

} // namespace quillfen::terminalpane
