#include "QuillfenApp/Kit/KitFoldState.hpp"

#include <QQmlEngine>

#include "QuillfenApp/Kit/KitEnvironment.hpp"
#include "QuillfenApp/KitModel/FoldState.hpp"
#include "QuillfenSettings/AppDefaults.hpp"

namespace quillfen::kit {

KitFoldState::KitFoldState(QObject* parent) : QObject(parent) {
    listening_ = FoldState::changes().connect([this](const std::string& key, std::optional<Spring> animation) {
        if (!state_ || key != state_->key()) {
            return;
        }
        // Each view turns by its own engine's switches; a jump stays a jump.
        auto* engine = qmlEngine(this);
        heard(animation && engine ? KitEnvironment::of(*engine).duration(KitEnvironment::Fold) : 0);
    });
}

KitFoldState::~KitFoldState() { FoldState::changes().disconnect(listening_); }

QString KitFoldState::key() const { return state_ ? QString::fromStdString(state_->key()) : QString(); }

void KitFoldState::setKey(const QString& key) {
    if (key == this->key()) {
        return;
    }
    state_ = std::make_unique<FoldState>(settings::appUserDefaults(), key.toStdString());
    emit keyChanged();
    emit openChanged();
}

void KitFoldState::setDefaultOpen(bool open) {
    if (open != defaultOpen_) {
        defaultOpen_ = open;
        emit openChanged();
    }
}

QString KitFoldState::stored() const { return state_ ? QString::fromStdString(state_->stored()) : QString(); }

bool KitFoldState::isOpen() const { return state_ ? state_->isOpen(defaultOpen_) : defaultOpen_; }

void KitFoldState::setOpen(bool open) {
    if (state_) {
        state_->setOpen(open);
    }
}

void KitFoldState::change(bool open) {
    if (!state_) {
        return;
    }
    auto* engine = qmlEngine(this);
    state_->change(open, engine && KitEnvironment::of(*engine).reduceMotion());
}

void KitFoldState::heard(int duration) {
    // The duration first: views that follow the state read it as they start to move.
    if (duration != duration_) {
        duration_ = duration;
        emit durationChanged();
    }
    emit openChanged();
}

} // namespace quillfen::kit
