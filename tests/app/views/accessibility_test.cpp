// What a screen reader finds in the window: every text and value a sighted person reads, each
// with a role and a name, in English and Japanese; and Tab in reading order.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QApplication>
#include <QLabel>
#include <QSet>
#include <QTest>
#include <cmath>

#include "app/main_window.h"
#include "app/views/content_view.h"
#include "app/views/gauge_bar.h"
#include "app/views/metric_tile.h"
#include "app_test_support.h"
#include "core/present/presentation.h"
#include "fixture_disks.h"

namespace quenwick {
namespace {

// A snapshot of one accessible interface: its role, its Name and Value texts, whether its
// invisible state is set, and whether it has no children.
struct Node {
    QAccessible::Role role;
    QString name;
    QString value;
    bool hidden;
    bool leaf;
};

// Walks the accessibility tree depth-first, keyed by the QObject behind each interface, so an
// object reached twice keeps its last snapshot. At 64 levels the ASSERT fails and returns from
// this call only, which turns a cycle into a failure instead of endless recursion.
void walk(QAccessibleInterface* node, QHash<QObject*, Node>& found, int depth = 0) {
    ASSERT_LT(depth, 64);
    const QAccessible::State state = node->state();
    found.insert(node->object(),
                 {node->role(), node->text(QAccessible::Name), node->text(QAccessible::Value),
                  bool(state.invisible), node->childCount() == 0});
    for (int i = 0; i < node->childCount(); ++i)
        if (QAccessibleInterface* child = node->child(i)) walk(child, found, depth + 1);
}

// Waits until the scan is over and ContentView has no pending cards, so every card exists before
// the tree is walked. The extra 50 ms gives the layout time to settle.
struct Shown {
    explicit Shown(std::vector<DiskInfo> disks)
        : store(testing::returning(std::move(disks))), window(store) {
        testing::makeQuiet(store);
        window.resize(720, 760);
        window.show();
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        store.rescan();
        EXPECT_TRUE(testing::waitFor([&] {
            return !store.isScanning() && !window.findChild<ContentView*>()->hasPendingCards();
        }));
        QTest::qWait(50);
    }
    DiskStore store;
    MainWindow window;
};

// Parameterised by a language code; the instantiation below runs each test in "en" and "ja".
class ScreenReader : public ::testing::TestWithParam<const char*> {};

TEST_P(ScreenReader, EveryVisibleTextAndValueIsReachableWithARoleAndAName) {
    testing::LanguageScope language(GetParam());
    Shown shown(fixtures::all());
    QHash<QObject*, Node> found;
    walk(QAccessible::queryAccessibleInterface(&shown.window), found);

    // Every visible label with text must appear in the tree as StaticText, with a non-blank name
    // and without the invisible state.
    for (QLabel* label : shown.window.findChildren<QLabel*>()) {
        if (!label->isVisibleTo(&shown.window) || label->text().isEmpty()) continue;
        ASSERT_TRUE(found.contains(label)) << label->text().toStdString();
        const Node& node = found[label];
        EXPECT_EQ(node.role, QAccessible::StaticText) << label->text().toStdString();
        EXPECT_FALSE(node.name.trimmed().isEmpty()) << label->objectName().toStdString();
        EXPECT_FALSE(node.hidden) << label->text().toStdString();
    }
    int gauges = 0, pastEnd = 0;
    for (GaugeBar* gauge : shown.window.findChildren<GaugeBar*>()) {
        ++gauges;
        ASSERT_TRUE(found.contains(gauge));
        const Node& node = found[gauge];
        EXPECT_EQ(node.role, QAccessible::ProgressBar);
        EXPECT_FALSE(node.name.isEmpty());
        EXPECT_FALSE(node.value.isEmpty());
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(gauge);
        ASSERT_NE(iface->valueInterface(), nullptr);
        // The value interface reports the fill as a rounded percentage; a fraction of 0.374 reads
        // as 37.
        EXPECT_EQ(iface->valueInterface()->currentValue().toInt(),
                  int(std::round(gauge->gauge().fraction * 100)));
        // The marker's place is said in words when there is one.
        const QString marker = QString::fromStdString(L10n::text("a11y.gauge.marker"));
        // The part of the localised template before "%@" identifies the marker sentence in either
        // language. It must not be empty, because an empty string is found in every value.
        const QString markerWords = marker.left(marker.indexOf(QStringLiteral("%@")));
        ASSERT_FALSE(markerWords.isEmpty());
        EXPECT_EQ(node.value.contains(markerWords), gauge->gauge().marker.has_value())
            << node.value.toStdString();
        // Wear past its rating is not read out as "filled to 100 %".
        if (const auto past = gauge->gauge().pastEnd) {
            ++pastEnd;
            // The percentage is formatted in the current locale, so the test finds the same digits
            // the reader would hear.
            const std::string percent =
                Presentation::number(std::round(*past * 100), L10n::currentLocale());
            EXPECT_TRUE(node.value.contains(QString::fromStdString(percent)))
                << node.value.toStdString();
            // The whole value must be exactly the pastEnd sentence, not merely contain the number.
            EXPECT_EQ(node.value.toStdString(), L10n::text("a11y.gauge.pastEnd", {percent}));
        }
    }
    EXPECT_GT(gauges, 0);
    EXPECT_GT(pastEnd, 0);  // the danger fixture's wear is 104 %
    // The typesetter's invisible marks (word joiners, break opportunities) stay on screen; a
    // screen reader would spell them out or split the word.
    for (const Node& node : found) {
        for (const QString& text : {node.name, node.value}) {
            EXPECT_FALSE(text.contains(QChar(0x2060)) || text.contains(QChar(0x200B)))
                << text.toStdString() << " role " << int(node.role);
        }
    }
    // Each tile is one group, named by the label of its row, so a reader hears what the figures
    // inside it belong to.
    for (MetricTile* tile : shown.window.findChildren<MetricTile*>()) {
        ASSERT_TRUE(found.contains(tile));
        EXPECT_EQ(found[tile].role, QAccessible::Grouping);
        EXPECT_EQ(found[tile].name.toStdString(), tile->row().label);
    }
    // Nothing visible reads as an unnamed fragment: every leaf a reader lands on has a name.
    for (auto it = found.cbegin(); it != found.cend(); ++it) {
        const Node& node = it.value();
        auto* widget = qobject_cast<QWidget*>(it.key());
        // Only visible leaf widgets are checked; containers take their meaning from their
        // children.
        if (!widget || !node.leaf || node.hidden || !widget->isVisibleTo(&shown.window)) continue;
        // Separators and scroll bars carry no text of their own, so they may stay unnamed.
        if (node.role == QAccessible::Separator || node.role == QAccessible::ScrollBar) continue;
        EXPECT_FALSE(node.name.trimmed().isEmpty())
            << widget->metaObject()->className() << " " << widget->objectName().toStdString()
            << " role " << int(node.role);
    }
}

// A reader's list of buttons shows each without its surroundings: every NVMe disk inside the
// computer is "Built-in SSD", and each card has its "Open Backups".
TEST_P(ScreenReader, EveryButtonReadsApartFromTheOthers) {
    testing::LanguageScope language(GetParam());
    Shown shown(fixtures::all());
    // Buttons are keyed by name and description together, so two buttons may share a name as long
    // as their descriptions tell them apart.
    QHash<QPair<QString, QString>, QString> seen;
    int buttons = 0;
    for (QAbstractButton* button : shown.window.findChildren<QAbstractButton*>()) {
        if (!button->isVisibleTo(&shown.window)) continue;
        ++buttons;
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(button);
        ASSERT_NE(iface, nullptr);
        const QPair<QString, QString> said{iface->text(QAccessible::Name),
                                           iface->text(QAccessible::Description)};
        EXPECT_FALSE(said.first.trimmed().isEmpty()) << button->objectName().toStdString();
        EXPECT_FALSE(seen.contains(said))
            << said.first.toStdString() << " / " << said.second.toStdString() << ": "
            << button->objectName().toStdString() << " and " << seen[said].toStdString();
        seen.insert(said, button->objectName());
    }
    // More visible buttons than fixture disks, so the uniqueness check has something to compare
    // and cannot pass on a nearly empty window.
    EXPECT_GT(buttons, int(fixtures::all().size()));
}

INSTANTIATE_TEST_SUITE_P(Languages, ScreenReader, ::testing::Values("en", "ja"));

TEST(TabOrder, FollowsTheReadingOrder) {
    Shown shown(fixtures::all());
    // Expected order: the two toolbar buttons, one summary row per disk in fixture order, each
    // card's Tab-focusable widgets disk by disk, then help.
    QStringList expected = {QStringLiteral("copyButton"), QStringLiteral("rescanButton")};
    for (const DiskInfo& disk : fixtures::all())
        expected << QStringLiteral("summary-") + QString::fromStdString(disk.id());
    for (const DiskInfo& disk : fixtures::all()) {
        QWidget* card = shown.window.findChild<QWidget*>(QStringLiteral("card-") +
                                                         QString::fromStdString(disk.id()));
        ASSERT_NE(card, nullptr);
        for (QWidget* widget : card->findChildren<QWidget*>())
            if (widget->focusPolicy() & Qt::TabFocus) expected << widget->objectName();
    }
    expected << QStringLiteral("helpButton");

    auto* first = shown.window.findChild<QWidget*>(QStringLiteral("copyButton"));
    // Tabbing starts at the first widget, and each later stop is recorded; a lost focus is
    // recorded as "(none)" instead of stopping the walk.
    first->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(testing::waitFor([&] { return QApplication::focusWidget() == first; }));
    QStringList visited = {first->objectName()};
    for (int i = 1; i < expected.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        visited << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName()
                                                : QStringLiteral("(none)"));
    }
    // Comparing the joined strings prints both whole sequences on failure, which shows where they
    // part.
    EXPECT_EQ(visited.join(u' ').toStdString(), expected.join(u' ').toStdString());
}

}  // namespace
}  // namespace quenwick
