// The grid keeps its answers for a width until something in it changes; every change that moves
// its items' heights or its columns must reach it, or the window would keep a stale layout.
#include <gtest/gtest.h>

#include <QFont>
#include <QLabel>
#include <QWidget>
#include <functional>
#include <memory>

#include "app/views/adaptive_grid_layout.h"

namespace quenwick {
namespace {

constexpr int kWidth = 230;  // two columns of 110

QLabel* wrapping(const QString& text) {
    auto* label = new QLabel(text);
    label->setWordWrap(true);
    return label;
}

struct Grid {
    std::unique_ptr<QWidget> owner = std::make_unique<QWidget>();
    AdaptiveGridLayout* layout = new AdaptiveGridLayout(100, 10, owner.get());
    QList<QLabel*> labels;

    explicit Grid(int count) {
        for (int i = 0; i < count; ++i) {
            labels.append(wrapping(QStringLiteral("Item %1").arg(i)));
            layout->addWidget(labels.back());
        }
    }
};

TEST(AdaptiveGridLayout, AnswersFollowEveryChangeAfterTheyWereAskedFor) {
    const QString longText = QStringLiteral(
        "A text long enough to wrap over several lines in a column of a hundred pixels");
    struct Case {
        const char* name;
        std::function<void(Grid&)> change;
    };
    const std::vector<Case> cases = {
        {"text of an item", [&](Grid& g) { g.labels[1]->setText(longText); }},
        {"an item hidden", [](Grid& g) { g.labels[2]->hide(); }},
        {"an item added", [&](Grid& g) { g.layout->addWidget(wrapping(longText)); }},
        {"an item taken out", [](Grid& g) { delete g.layout->takeAt(0); }},
        {"font of an item",
         [](Grid& g) {
             QFont font = g.labels[0]->font();
             font.setPixelSize(40);
             g.labels[0]->setFont(font);
         }},
        {"the columns that fit",
         [](Grid& g) { g.layout->setColumnFits([](int) { return false; }); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Grid asked(3);
        const int before = asked.layout->heightForWidth(kWidth);
        c.change(asked);

        // The same change made to a grid that was never asked: its answer is the truth.
        Grid fresh(3);
        c.change(fresh);
        const int expected = fresh.layout->heightForWidth(kWidth);
        EXPECT_NE(expected, before) << "the change must move the height for this to test anything";
        EXPECT_EQ(asked.layout->heightForWidth(kWidth), expected);
        EXPECT_EQ(asked.layout->columnsFor(kWidth), fresh.layout->columnsFor(kWidth));
    }
}

}  // namespace
}  // namespace quenwick
