#pragma once
#include <QFont>
#include <QObject>
#include <QtQml/qqmlregistration.h>

#include "QuillfenApp/Kit/KitPalette.hpp"

class QQmlEngine;
class QJSEngine;

namespace quillfen::kit {

// What every kit view reads from around it, one per engine: the palette, whether the
// system itself is dark, the fixed fonts and how the named springs run.
class KitEnvironment : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Kit)
    QML_SINGLETON
    Q_PROPERTY(quillfen::kit::KitPalette* palette READ palette CONSTANT)
    Q_PROPERTY(bool macOSDark READ macOSDark WRITE setMacOSDark NOTIFY macOSDarkChanged)
    Q_PROPERTY(bool reduceMotion READ reduceMotion WRITE setReduceMotion NOTIFY motionChanged)
    Q_PROPERTY(bool animationsOff READ animationsOff WRITE setAnimationsOff NOTIFY motionChanged)
    // How long a change watched with each motion animates, in milliseconds, by MotionName;
    // 0: it jumps. A property, so bindings follow the motion switches.
    Q_PROPERTY(QList<int> durations READ durations NOTIFY motionChanged)
    Q_PROPERTY(QFont regular12 READ regular12 CONSTANT)
    Q_PROPERTY(QFont medium13 READ medium13 CONSTANT)
    Q_PROPERTY(QFont semibold13 READ semibold13 CONSTANT)
    Q_PROPERTY(QFont semibold15 READ semibold15 CONSTANT)
    Q_PROPERTY(QFont bold20 READ bold20 CONSTANT)
    Q_PROPERTY(QFont bold34 READ bold34 CONSTANT)
public:
    // The named springs, as QML spells enumerators.
    enum MotionName { Feedback, State, Fold, Recolor, Milestone };
    Q_ENUM(MotionName)

    explicit KitEnvironment(QObject* parent);
    static KitEnvironment* create(QQmlEngine* engine, QJSEngine*);
    // The engine's instance, made on first use.
    static KitEnvironment& of(QQmlEngine& engine);
    // Every environment made afterwards starts with animations off: screenshots never
    // catch a control mid-flight.
    static void setAnimationsOffByDefault(bool off);

    KitPalette* palette() { return &palette_; }
    bool macOSDark() const { return macOSDark_; }
    void setMacOSDark(bool dark);
    bool reduceMotion() const { return reduceMotion_; }
    void setReduceMotion(bool reduce);
    bool animationsOff() const { return animationsOff_; }
    void setAnimationsOff(bool off);
    // Takes the desktop's reduce-motion wish.
    void followDesktopMotion();

    enum class FixedFont { regular12, medium13, semibold13, semibold15, bold20, bold34 };
    static const QFont& fixedFont(FixedFont which);
    QFont regular12() const { return fixedFont(FixedFont::regular12); }
    QFont medium13() const { return fixedFont(FixedFont::medium13); }
    QFont semibold13() const { return fixedFont(FixedFont::semibold13); }
    QFont semibold15() const { return fixedFont(FixedFont::semibold15); }
    QFont bold20() const { return fixedFont(FixedFont::bold20); }
    QFont bold34() const { return fixedFont(FixedFont::bold34); }

    QList<int> durations() const;
    int duration(MotionName motion) const;

    // Whether the symbol catalogue draws a symbol of this macOS name.
    Q_INVOKABLE bool hasSymbol(const QString& name) const;

signals:
    void macOSDarkChanged();
    void motionChanged();

private:
    KitPalette palette_;
    bool macOSDark_ = false;
    bool reduceMotion_ = false;
    bool animationsOff_ = false;
};

} // namespace quillfen::kit
