#pragma once
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <memory>

#include <cstdint>

namespace quillfen::kit {

class FoldState;

// A foldable section's remembered state for QML: whether the section under `key` is
// open (`defaultOpen` until the user first changes it), and how long the latest change
// animates, so the list and its chevron move together. Every holder of the same key
// follows a change made through any of them.
class KitFoldState : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(FoldState)
    Q_PROPERTY(QString key READ key WRITE setKey NOTIFY keyChanged)
    Q_PROPERTY(bool defaultOpen READ defaultOpen WRITE setDefaultOpen NOTIFY openChanged)
    Q_PROPERTY(QString stored READ stored NOTIFY openChanged)
    Q_PROPERTY(bool isOpen READ isOpen NOTIFY openChanged)
    // Milliseconds; 0 when the latest change jumps.
    Q_PROPERTY(int duration READ duration NOTIFY durationChanged)
public:
    explicit KitFoldState(QObject* parent = nullptr);
    ~KitFoldState() override;

    QString key() const;
    void setKey(const QString& key);
    bool defaultOpen() const { return defaultOpen_; }
    void setDefaultOpen(bool open);
    QString stored() const;
    bool isOpen() const;
    int duration() const { return duration_; }

    // Stores the state; the section jumps.
    Q_INVOKABLE void setOpen(bool open);
    // Stores the state with the fold spring (none when motion is reduced or off).
    Q_INVOKABLE void change(bool open);

signals:
    void keyChanged();
    void openChanged();
    void durationChanged();

private:
    void heard(int duration);

    std::unique_ptr<FoldState> state_;
    bool defaultOpen_ = false;
    int duration_ = 0;
    std::uint64_t listening_ = 0;
};

} // namespace quillfen::kit
