#pragma once
#include <QTest>
#include <functional>

#include "KitHarness.hpp"

namespace quillfen::kit::viewtest {

// A harness whose engine starts with animations off, so what it shows is settled.
struct QuietHarness : KitHarness {
    explicit QuietHarness(const QString& qml, const QVariantMap& properties = {})
        : KitHarness((KitEnvironment::setAnimationsOffByDefault(true), qml), properties) {
        KitEnvironment::setAnimationsOffByDefault(false);
    }
};

// Whether the condition comes true within a few seconds, events processed meanwhile.
// (QTest's own QTRY macros report to QTest, which these GoogleTest tests do not hear.)
inline bool eventually(const std::function<bool()>& condition) { return QTest::qWaitFor(condition, 5000); }

} // namespace quillfen::kit::viewtest
