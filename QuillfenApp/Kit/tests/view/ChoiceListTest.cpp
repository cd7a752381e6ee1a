#include <QTest>
#include <algorithm>

#include <gtest/gtest.h>

#include "QuietHarness.hpp"
#include "ViewTesting.hpp"

using namespace quillfen::kit;
using namespace quillfen::kit::viewtest;

namespace {

// A list in a loader its close action turns off, as a pop-over would; the owner applies
// each chosen entry and counts restores.
QString hostQml(const QString& options) {
    return QStringLiteral(R"(
Item {
    id: host
    property int count: 4
    property int listWidth: 300
    property list<var> sections: []
    property string value: "a"
    property string original: "a"
    property int restores: 0
    property int closes: 0
    property list<string> seen: []
    property bool open: true
    property alias list: loader.item
    Loader {
        id: loader
        active: host.open
        sourceComponent: ChoiceList {
            width: host.listWidth
            items: Array.from({ length: host.count }, (_, i) => ({
                id: String.fromCharCode(97 + i),
                title: "Entry " + String.fromCharCode(97 + i),
                section: host.sections.length > i ? host.sections[i] : undefined,
                isChosen: String.fromCharCode(97 + i) === host.value
            }))
            %1
            onChosen: id => { host.seen.push(id); host.value = id }
            onRestore: { host.restores++; host.value = host.original }
            onClose: { host.closes++; host.open = false }
        }
    }
}
)")
        .arg(options);
}

struct ListHost {
    explicit ListHost(const QString& options, const QVariantMap& properties = {})
        : harness(hostQml(options), properties, QSize(320, 460), QPoint(318, 458)) {}
    QObject* list() const { return harness.root()->property("list").value<QObject*>(); }
    QVariant get(const char* name) const { return harness.root()->property(name); }
    void key(Qt::Key key) { harness.key(key); }
    void type(const char* text) {
        for (const char* c = text; *c; ++c) {
            QTest::keyClick(&harness.window(), *c);
        }
    }
    // The loader lets its item go on a later turn of the event loop, as a pop-over does.
    void waitGone() {
        ASSERT_TRUE(QTest::qWaitFor([&] { return list() == nullptr; }));
        flushDeletions();
    }
    // Rows live under the list view's content, not among the list's QObject children.
    QQuickItem* find(const QString& name) const { return findItem(qobject_cast<QQuickItem*>(list()), name); }
    static QQuickItem* findItem(QQuickItem* item, const QString& name) {
        if (!item || item->objectName() == name) {
            return item;
        }
        for (QQuickItem* child : item->childItems()) {
            if (QQuickItem* found = findItem(child, name)) {
                return found;
            }
        }
        return nullptr;
    }

    ActiveHarness harness;
};

} // namespace

TEST(ChoiceListView, DownDownEscapeRestoresTheFirstValueOnce) {
    ListHost h(QStringLiteral("previews: true"));
    ASSERT_TRUE(h.list());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return h.find("entries")->hasActiveFocus() || qobject_cast<QQuickItem*>(h.list())->hasActiveFocus(); }));
    h.key(Qt::Key_Down);
    EXPECT_EQ(h.get("value").toString(), "b");
    h.key(Qt::Key_Down);
    EXPECT_EQ(h.get("value").toString(), "c");
    h.key(Qt::Key_Escape);
    EXPECT_EQ(h.get("closes").toInt(), 1);
    ASSERT_NO_FATAL_FAILURE(h.waitGone());
    EXPECT_EQ(h.get("value").toString(), "a");
    EXPECT_EQ(h.get("restores").toInt(), 1);
    EXPECT_EQ(h.get("seen").toStringList(), (QStringList{"b", "c"}));
}

TEST(ChoiceListView, ReturnCommitsAndNothingIsRestored) {
    ListHost h(QStringLiteral("previews: true"));
    ASSERT_TRUE(h.list());
    h.key(Qt::Key_Down);
    h.key(Qt::Key_Return);
    EXPECT_EQ(h.get("closes").toInt(), 1);
    ASSERT_NO_FATAL_FAILURE(h.waitGone());
    EXPECT_EQ(h.get("value").toString(), "b");
    EXPECT_EQ(h.get("restores").toInt(), 0);
    EXPECT_EQ(h.get("seen").toStringList(), (QStringList{"b", "b"}));
}

TEST(ChoiceListView, AClickCommitsTheRowUnderThePointer) {
    ListHost h(QStringLiteral("previews: true"));
    ASSERT_TRUE(h.list());
    QQuickItem* row = ListHost::findItem(h.find("entry:c"), "row");
    const QPoint centre = row->mapToScene(QPointF(row->width() / 2, row->height() / 2)).toPoint();
    // A pointer comes into the row and moves on inside it, as a hand's does.
    QTest::mouseMove(&h.harness.window(), centre - QPoint(4, 0));
    QTest::mouseMove(&h.harness.window(), centre);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return h.list()->property("model").value<QObject*>()->property("highlighted").toString() == "c"; }));
    // Hovering previews nothing.
    EXPECT_EQ(h.get("value").toString(), "a");
    QTest::mouseClick(&h.harness.window(), Qt::LeftButton, {}, centre);
    ASSERT_NO_FATAL_FAILURE(h.waitGone());
    EXPECT_EQ(h.get("value").toString(), "c");
    EXPECT_EQ(h.get("restores").toInt(), 0);
}

TEST(ChoiceListView, TheHighlightedRowAloneShowsItsFillAndBar) {
    ListHost h{QString()};
    ASSERT_TRUE(h.list());
    const Palette light(ColorScheme::light, AppTheme::standard());
    auto part = [&](const char* id, const char* name) {
        return ListHost::findItem(h.find(QStringLiteral("entry:") + QLatin1String(id)), QLatin1String(name));
    };
    h.key(Qt::Key_Down);
    // Ink at 0.07 behind the highlighted row and its accent bar; the others clear.
    for (const char* id : {"a", "b", "c"}) {
        const bool on = QByteArray(id) == "b";
        QQuickItem* fill = part(id, "fill");
        ASSERT_TRUE(fill) << id;
        EXPECT_EQ(colorOf(fill), toColor(light.ink)) << id;
        EXPECT_NEAR(fill->opacity(), on ? 0.07 : 0, 1e-6) << id;
        EXPECT_EQ(colorOf(part(id, "bar")), toColor(light.accent)) << id;
        EXPECT_NEAR(part(id, "bar")->opacity(), on ? 1 : 0, 1e-6) << id;
    }
}

TEST(ChoiceListView, ElevenEntriesScrollInA320PointViewEvenFiltered) {
    ListHost h(QStringLiteral(R"(filterPrompt: "Search entries")"), {{"count", 11}});
    ASSERT_TRUE(h.list());
    QQuickItem* entries = h.find("entries");
    EXPECT_EQ(entries->height(), 320);
    EXPECT_TRUE(entries->property("interactive").toBool());
    h.type("entry k");
    QObject* model = h.list()->property("model").value<QObject*>();
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->property("count").toInt() == 1; }));
    EXPECT_EQ(entries->height(), 320);
    EXPECT_TRUE(entries->property("interactive").toBool());
}

TEST(ChoiceListView, TheKeysScrollTheirEntryIntoView) {
    ListHost h(QString(), {{"count", 20}});
    ASSERT_TRUE(h.list());
    QQuickItem* entries = h.find("entries");
    const double top = entries->property("contentY").toDouble();
    for (int i = 0; i < 19; ++i) {
        h.key(Qt::Key_Down);
    }
    QQuickItem* last = h.find("entry:t");
    ASSERT_TRUE(last);
    EXPECT_GT(entries->property("contentY").toDouble(), top);
    const auto lastInView = [&] { return last->mapRectToItem(entries, QRectF(0, 0, last->width(), last->height())); };
    EXPECT_LE(lastInView().bottom(), entries->height());
    EXPECT_GE(lastInView().top(), 0);
}

TEST(ChoiceListView, TenEntriesHaveNoScrollView) {
    ListHost h(QString(), {{"count", 10}});
    ASSERT_TRUE(h.list());
    QQuickItem* entries = h.find("entries");
    EXPECT_FALSE(entries->property("interactive").toBool());
    EXPECT_EQ(entries->height(), entries->property("contentHeight").toDouble() + 12);
    EXPECT_TRUE(h.find("entry:j")->isVisible());
}

TEST(ChoiceListView, TypingFiltersAndANoMatchShowsTheNote) {
    ListHost h(QStringLiteral(R"(filterPrompt: "Search entries")"));
    ASSERT_TRUE(h.list());
    QQuickItem* search = h.find("search");
    ASSERT_TRUE(QTest::qWaitFor([&] { return search->hasActiveFocus(); }));
    QObject* model = h.list()->property("model").value<QObject*>();
    h.type("ry c");
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->property("count").toInt() == 1; }));
    EXPECT_FALSE(h.find("emptyNote")->isVisible());
    h.type("z");
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->property("count").toInt() == 0; }));
    QQuickItem* note = h.find("emptyNote");
    EXPECT_TRUE(note->isVisible());
    EXPECT_EQ(note->property("text").toString(), QStringLiteral("Nothing named like \u201Cry cz\u201D."));
    // Nothing to move to; Escape still closes.
    h.key(Qt::Key_Down);
    h.key(Qt::Key_Return);
    EXPECT_EQ(h.get("closes").toInt(), 0);
    h.key(Qt::Key_Escape);
    EXPECT_EQ(h.get("closes").toInt(), 1);
}

TEST(ChoiceListView, SectionsGetHeadersAndRulesWhereTheyChange) {
    ListHost h(QString(), {{"count", 5}, {"sections", QVariantList{"A", "A", "B", QVariant(), "A"}}});
    ASSERT_TRUE(h.list());
    QStringList headers;
    QStringList rules;
    for (const char* id : {"a", "b", "c", "d", "e"}) {
        QQuickItem* entry = h.find(QStringLiteral("entry:") + QLatin1String(id));
        ASSERT_TRUE(entry) << id;
        QQuickItem* header = ListHost::findItem(entry, "header");
        if (header->isVisible()) {
            headers << QLatin1String(id) + QLatin1Char('=') + header->property("text").toString();
            EXPECT_GT(header->height(), 0);
        }
        if (ListHost::findItem(entry, "separator")->isVisible()) {
            rules << QLatin1String(id);
        }
    }
    EXPECT_EQ(headers, (QStringList{"a=A", "c=B", "e=A"}));
    EXPECT_EQ(rules, (QStringList{"c", "d", "e"}));
}

TEST(ChoiceListView, FooterHintsFollowPreviewMode) {
    for (bool previews : {false, true}) {
        ListHost h(previews ? QStringLiteral("previews: true") : QString());
        ASSERT_TRUE(h.list());
        QStringList captions;
        for (QQuickItem* hint : h.find("footer")->findChildren<QQuickItem*>("hint")) {
            captions << hint->property("text").toString();
        }
        captions.sort();
        EXPECT_EQ(captions, previews ? (QStringList{"apply", "preview", "restore"})
                                     : (QStringList{"choose", "close", "move"}));
    }
}

namespace {

// What a footer hint draws, in the footer's coordinates: each key cap, then the caption's
// text as laid out (cut to its width).
QList<QRectF> drawnParts(QQuickItem* footer, QQuickItem* hint) {
    QList<QRectF> parts;
    for (QQuickItem* cap : hint->childItems().at(0)->childItems()) {
        parts << cap->mapRectToItem(footer, QRectF(0, 0, cap->width(), cap->height()));
    }
    QQuickItem* caption = hint->findChild<QQuickItem*>("caption");
    const double lead = caption->property("leftPadding").toDouble();
    const double shown = std::min(caption->property("contentWidth").toDouble(), caption->width() - lead);
    parts << caption->mapRectToItem(footer, QRectF(lead, 0, shown, caption->height()));
    return parts;
}

} // namespace

TEST(ChoiceListView, NarrowFootersCutCaptionsRatherThanOverlap) {
    for (int width : {230, 240}) {
        for (bool previews : {true, false}) {
            ListHost h(previews ? QStringLiteral("previews: true") : QString(), {{"listWidth", width}});
            ASSERT_TRUE(h.list());
            QQuickItem* footer = h.find("footer");
            ASSERT_TRUE(footer);
            QList<QRectF> parts;
            QStringList shown;
            for (QQuickItem* hint : footer->findChildren<QQuickItem*>("hint")) {
                const QList<QRectF> drawn = drawnParts(footer, hint);
                EXPECT_GT(drawn.last().width(), 0) << width << " " << hint->property("text").toString().toStdString();
                parts << drawn;
                shown << hint->property("text").toString();
            }
            ASSERT_EQ(parts.size(), 7) << width;  // four caps and three captions
            for (qsizetype i = 0; i < parts.size(); ++i) {
                EXPECT_GE(parts[i].left(), 12 - 1e-6) << width << " part " << i;
                EXPECT_LE(parts[i].right(), width - 12 + 1e-6) << width << " part " << i;
                for (qsizetype j = i + 1; j < parts.size(); ++j) {
                    EXPECT_FALSE(parts[i].intersects(parts[j]))
                        << width << (previews ? " previews" : "") << ": parts " << i << " and " << j << " overlap ("
                        << shown.join(' ').toStdString() << ")";
                }
            }
            if (previews) {
                saveArtefact(h.harness.render(320, 460), QStringLiteral("kit-choice-list-footer-%1.png").arg(width));
            }
        }
    }
}
