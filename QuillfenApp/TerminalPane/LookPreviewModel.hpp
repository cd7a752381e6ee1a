#pragma once
#include <QColor>
#include <QFont>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <vector>

#include "QuillfenApp/TerminalLookModel/TerminalLookPreview.hpp"
#include "QuillfenApp/TerminalPane/ColorsController.hpp"
#include "QuillfenApp/TerminalPane/LookController.hpp"

namespace quillfen::terminalpane {

// The live terminal picture above the Terminal pages, for its view: the transcript's rows
// and the title bar's runs as the look draws them now, the frame's shades, the text font,
// and the pointer state (hovered piece, click points). Clicks change only the look's
// open target.
class LookPreviewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(quillfen::terminalpane::LookController* look READ look WRITE setLook NOTIFY lookChanged)
    // The chosen terminal font family; empty: the system's monospaced font.
    Q_PROPERTY(QString family READ family WRITE setFamily NOTIFY familyChanged)
    // The Colors tab, whose scheme under the pointer is drawn in place of the look's own.
    Q_PROPERTY(quillfen::terminalpane::ColorsController* colorsTab READ colorsTab WRITE setColorsTab NOTIFY colorsTabChanged)
    // An installed Nerd Font family, used for Nerd glyphs when no family is chosen.
    Q_PROPERTY(QString nerdFamily READ nerdFamily WRITE setNerdFamily NOTIFY familyChanged)
    // Each row {left, right}; each piece {text, ink, paper (transparent: none), bold,
    // italic, underline, target (empty: none), anchor}.
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
    // The title bar's middle, each run {text, target (empty: a separator or the default
    // title), tooltip, opacity}.
    Q_PROPERTY(QVariantList titleRuns READ titleRuns NOTIFY changed)
    Q_PROPERTY(bool dark READ dark NOTIFY changed)
    Q_PROPERTY(QColor background READ background NOTIFY changed)
    Q_PROPERTY(QColor titleBarColor READ titleBarColor NOTIFY changed)
    Q_PROPERTY(QColor titleTextColor READ titleTextColor NOTIFY changed)
    Q_PROPERTY(QColor borderColor READ borderColor NOTIFY changed)
    Q_PROPERTY(QFont textFont READ textFont NOTIFY changed)
    Q_PROPERTY(double lineHeight READ lineHeight NOTIFY changed)
    Q_PROPERTY(bool showsNerdNote READ showsNerdNote NOTIFY changed)
    // "Previewing <scheme> · click to use" while the Colors tab previews a scheme; else empty.
    Q_PROPERTY(QString previewingNote READ previewingNote NOTIFY changed)
    Q_PROPERTY(QVariantMap hovered READ hovered NOTIFY pointerChanged)
    Q_PROPERTY(QPointF windowPoint READ windowPoint NOTIFY pointerChanged)
    Q_PROPERTY(QPointF titleBarPoint READ titleBarPoint NOTIFY pointerChanged)
    // Grows on every change of the look or the pointer: bindings of light() read it.
    Q_PROPERTY(int revision READ revision NOTIFY pointerChanged)
    Q_PROPERTY(QString help READ help CONSTANT)
    Q_PROPERTY(QString liveMark READ liveMark CONSTANT)
    Q_PROPERTY(QString nerdNote READ nerdNote CONSTANT)
    Q_PROPERTY(QString accessibleLabel READ accessibleLabel CONSTANT)
    Q_PROPERTY(QString accessibleHint READ accessibleHint CONSTANT)
public:
    explicit LookPreviewModel(QObject* parent = nullptr);
    ~LookPreviewModel() override;

    LookController* look() const { return look_; }
    void setLook(LookController* look);
    QString family() const { return family_; }
    void setFamily(const QString& family);
    QString nerdFamily() const { return nerdFamily_; }
    ColorsController* colorsTab() const { return colorsTab_; }
    void setColorsTab(ColorsController* colorsTab);
    void setNerdFamily(const QString& family);

    QVariantList rows() const { return rowList_; }
    QVariantList titleRuns() const { return titleRuns_; }
    bool dark() const { return dark_; }
    QColor background() const { return background_; }
    QColor titleBarColor() const;
    QColor titleTextColor() const;
    QColor borderColor() const;
    QFont textFont() const { return font_; }
    double lineHeight() const { return lineHeight_; }
    bool showsNerdNote() const { return showsNote_; }
    QString previewingNote() const { return previewingNote_; }
    QVariantMap hovered() const;
    QPointF windowPoint() const;
    QPointF titleBarPoint() const;
    int revision() const { return revision_; }
    QString help() const;
    QString liveMark() const;
    QString nerdNote() const;
    QString accessibleLabel() const;
    QString accessibleHint() const;

    // How a piece (or title piece) with this target shows now: {lit, open, cover, bottomBar}.
    Q_INVOKABLE QVariantMap light(const QVariantMap& target) const;
    // The screen area's height under the caller's limit for the whole picture.
    Q_INVOKABLE double screenHeight(double maxHeight) const;
    Q_INVOKABLE void enter(const QVariantMap& target);
    Q_INVOKABLE void leave(const QVariantMap& target);
    Q_INVOKABLE void click(const QVariantMap& target);
    Q_INVOKABLE void clickWindow(double x, double y);
    Q_INVOKABLE void clickTitleBar(double x, double y);

signals:
    void lookChanged();
    void colorsTabChanged();
    void familyChanged();
    void changed();
    void pointerChanged();

private:
    void rebuild();
    void bump();

    QPointer<LookController> look_;
    QMetaObject::Connection lookConnection_;
    QPointer<ColorsController> colorsTab_;
    QMetaObject::Connection colorsTabConnection_;
    std::unique_ptr<terminallook::preview::Pointer> pointer_;
    platform::ChangeSignal<>::Id pointerConnection_ = 0;
    QString family_;
    QString nerdFamily_;
    QVariantList rowList_;
    QVariantList titleRuns_;
    bool dark_ = false;
    QColor background_;
    QFont font_;
    double lineHeight_ = 0;
    std::size_t rowCount_ = 0;
    bool showsNote_ = false;
    QString previewingNote_;
    int revision_ = 0;
};

} // namespace quillfen::terminalpane
