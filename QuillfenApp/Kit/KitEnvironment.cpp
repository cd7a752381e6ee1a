#include "QuillfenApp/Kit/KitEnvironment.hpp"

#include <QFontDatabase>
#include <QQmlEngine>
#include <atomic>
#include <cmath>

#include "QuillfenApp/Kit/SymbolCatalogue.hpp"
#include "QuillfenApp/KitModel/Motion.hpp"
#include "platform/Desktop/Appearance.hpp"

namespace quillfen::kit {

namespace {

std::atomic<bool> animationsOffByDefault{false};

// Sizes are points, drawn one to one as pixels like the rest of our views.
QFont systemFont(int size, QFont::Weight weight) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPixelSize(size);
    font.setWeight(weight);
    return font;
}

} // namespace

KitEnvironment::KitEnvironment(QObject* parent)
    : QObject(parent), animationsOff_(animationsOffByDefault.load()) {}

KitEnvironment* KitEnvironment::create(QQmlEngine* engine, QJSEngine*) { return &of(*engine); }

KitEnvironment& KitEnvironment::of(QQmlEngine& engine) {
    // Kept on the engine, so C++ and QML see the same one whichever asks first.
    constexpr const char* key = "quillfenKitEnvironment";
    auto* made = engine.property(key).value<KitEnvironment*>();
    if (!made) {
        made = new KitEnvironment(&engine);
        QQmlEngine::setObjectOwnership(made, QQmlEngine::CppOwnership);
        engine.setProperty(key, QVariant::fromValue(made));
    }
    return *made;
}

void KitEnvironment::setAnimationsOffByDefault(bool off) { animationsOffByDefault = off; }

void KitEnvironment::setMacOSDark(bool dark) {
    if (dark != macOSDark_) {
        macOSDark_ = dark;
        emit macOSDarkChanged();
    }
}

void KitEnvironment::setReduceMotion(bool reduce) {
    if (reduce != reduceMotion_) {
        reduceMotion_ = reduce;
        emit motionChanged();
    }
}

void KitEnvironment::setAnimationsOff(bool off) {
    if (off != animationsOff_) {
        animationsOff_ = off;
        emit motionChanged();
    }
}

void KitEnvironment::followDesktopMotion() { setReduceMotion(platform::desktopReducesMotion()); }

// Shared values made once; QFont copies share their data.
const QFont& KitEnvironment::fixedFont(FixedFont which) {
    static const QFont fonts[] = {
        systemFont(12, QFont::Normal),   systemFont(13, QFont::Medium), systemFont(13, QFont::DemiBold),
        systemFont(15, QFont::DemiBold), systemFont(20, QFont::Bold),   systemFont(34, QFont::Bold),
    };
    return fonts[static_cast<int>(which)];
}

static_assert(static_cast<int>(Motion::milestone) == KitEnvironment::Milestone, "the same order");

QList<int> KitEnvironment::durations() const {
    QList<int> all;
    for (Motion motion : allMotions) {
        all.append(duration(static_cast<MotionName>(motion)));
    }
    return all;
}

int KitEnvironment::duration(MotionName motion) const {
    if (animationsOff_) {
        return 0;
    }
    auto spring = animation(static_cast<Motion>(motion), reduceMotion_);
    // A spring this damped settles in about its response; an ease-out curve of that
    // length stands in for it.
    return spring ? static_cast<int>(std::lround(spring->response * 1000)) : 0;
}

bool KitEnvironment::hasSymbol(const QString& name) const { return symbols::has(name); }

} // namespace quillfen::kit
