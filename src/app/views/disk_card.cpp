/*
 * Builds one disk's card as a single vertical column, always in this order: a title row, the
 * verdict panel, then either metric tiles (with history, if any, below a divider) or the reasons
 * it could not be read, then an optional self-test panel, and the next steps last. The card stores
 * its own DiskInfo copy in `disk_`, and every part is built from that copy rather than from the
 * caller's argument. The helpers in the anonymous namespace supply the hairline divider, the
 * titled section wrapper and the column of plain text lines that these parts share.
 */
#include "app/views/disk_card.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <algorithm>

#include "app/theme/qw_color.h"
#include "app/theme/qw_font.h"
#include "app/theme/symbols.h"
#include "app/views/adaptive_grid_layout.h"
#include "app/views/metric_tile.h"
#include "app/views/next_steps_view.h"
#include "app/views/section_title.h"
#include "app/views/self_test_panel.h"
#include "app/views/text_label.h"
#include "app/views/trend_section.h"
#include "app/views/verdict_panel.h"
#include "core/present/presentation.h"
#include "core/text/l10n.h"

namespace quenwick {

namespace {

// A hairline in the card border's colour.
class Divider : public RoundedPanel {
  public:
    Divider() : RoundedPanel(0, QWColor::cardBorder) {
        setObjectName(QStringLiteral("divider"));
        setFixedHeight(1);
    }
};

// One body-font label per string, in the given order, with no outer margins; an empty vector gives
// an empty box. `name` becomes the box's object name.
QWidget* linesColumn(const std::vector<std::string>& lines, int spacing, const char* name) {
    auto* box = new QWidget();
    box->setObjectName(QString::fromLatin1(name));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(spacing);
    for (const std::string& line : lines) column->addWidget(new TextLabel(line, QWFont::body()));
    return box;
}

// Places the titled heading 8 px above `content`; adding `content` to the layout reparents it into
// the returned box.
QWidget* section(const std::string& title, Symbol symbol, QWidget* content, const char* name) {
    auto* box = new QWidget();
    box->setObjectName(QString::fromLatin1(name));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(makeSectionTitle(title, symbol));
    column->addWidget(content);
    return box;
}

}  // namespace

// Keeps the first occurrence and drops later equal strings by a linear search of the kept ones, so
// the cost grows with the square of the count. Example: {"a", "b", "a", "c"} gives {"a", "b",
// "c"}.
std::vector<std::string> DiskCard::unique(const std::vector<std::string>& lines) {
    std::vector<std::string> result;
    for (const std::string& line : lines)
        if (std::find(result.begin(), result.end(), line) == result.end()) result.push_back(line);
    return result;
}

DiskCard::DiskCard(const DiskInfo& disk, SelfTestController* selfTests, QWidget* parent)
    : RoundedPanel(14, QWColor::cardBackground, QWColor::cardBorder, parent), disk_(disk) {
    // The object name is "card-" followed by the disk's id, so each card can be found by its disk.
    setObjectName(QStringLiteral("card-") + QString::fromStdString(disk.id()));
    setAccessibleName(QString::fromStdString(Presentation::title(disk)));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(16);

    column->addWidget(makeTitleRow());
    column->addWidget(new VerdictPanel(disk_));
    // Both kinds of successful read show metrics; any other outcome shows the reason section
    // instead.
    if (disk_.outcome.isRead() || disk_.outcome.isAtaRead()) {
        column->addWidget(makeMetricTiles(disk_.outcome));
        // The divider appears only when there is a history section for it to separate.
        if (disk_.history) {
            column->addWidget(new Divider());
            column->addWidget(makeHistorySection(*disk_.history));
        }
    } else {
        column->addWidget(makeReasonSection());
    }
    // A null controller means no self-test panel; the null check comes before `*selfTests` is
    // dereferenced.
    if (selfTests && SelfTestPanel::wanted(disk_, *selfTests)) {
        column->addWidget(new Divider());
        column->addWidget(new SelfTestPanel(disk_, *selfTests));
    }
    column->addWidget(new NextStepsView(disk_));
}

QWidget* DiskCard::makeTitleRow() {
    auto* row = new QWidget();
    row->setObjectName(QStringLiteral("titleRow"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    const int symbolSize = QWFont::verdictSymbol().pixelSize();
    auto* symbol = new SymbolView(disk_.isBuiltIn() ? Symbol::internalDrive : Symbol::externalDrive,
                                  symbolSize, QWColor::primaryText);
    symbol->setObjectName(QStringLiteral("driveSymbol"));
    auto* symbolBox = new QHBoxLayout();
    // Centres the symbol in a 40 px slot; the odd pixel goes to the right. Example: size 27 gives
    // a left margin of 6 and a right margin of 7.
    symbolBox->setContentsMargins((40 - symbolSize) / 2, 0, 40 - symbolSize - (40 - symbolSize) / 2,
                                  0);
    symbolBox->addWidget(symbol);
    layout->addLayout(symbolBox);

    auto* names = new QVBoxLayout();
    names->setSpacing(2);
    auto* title = new TextLabel(Presentation::title(disk_), QWFont::diskTitle());
    title->setObjectName(QStringLiteral("diskTitle"));
    // Not a Tab stop of its own; the summary row's action moves the focus here.
    title->setFocusPolicy(Qt::ClickFocus);
    names->addWidget(title);
    auto* subtitle = new TextLabel(Presentation::subtitle(disk_, L10n::currentLocale()),
                                   QWFont::secondary(), QWColor::secondaryText);
    subtitle->setObjectName(QStringLiteral("diskSubtitle"));
    names->addWidget(subtitle);
    // Stretch 1 lets the name column take all the width left after the symbol slot.
    layout->addLayout(names, 1);
    return row;
}

QWidget* DiskCard::makeReasonSection() {
    std::vector<std::string> lines;
    // The reason may be absent while details are still listed; `unique` drops any detail that
    // repeats the reason's text.
    if (const UnreadableReason* reason = disk_.outcome.reason())
        lines.push_back(Presentation::reason(*reason));
    for (const std::string& detail : Presentation::reasonDetails(disk_)) lines.push_back(detail);
    return section(L10n::text("label.whyUnreadable"), Symbol::questionCircle,
                   linesColumn(unique(lines), 6, "reasonLines"), "reasonSection");
}

QWidget* DiskCard::makeMetricTiles(const ReadOutcome& reading) {
    auto* grid = new QWidget();
    grid->setObjectName(QStringLiteral("metricTiles"));
    auto* layout = new AdaptiveGridLayout(250, 12, grid);
    // One tile per metric row; the disk's trends are passed along with the reading.
    for (const MetricRow& row : Presentation::metrics(reading, L10n::currentLocale(), disk_.trends))
        layout->addWidget(new MetricTile(row));
    return grid;
}

QWidget* DiskCard::makeHistorySection(const HistoryStatus& history) {
    QWidget* lines = linesColumn(unique(Presentation::history(history, L10n::currentLocale())), 4,
                                 "historyLines");
    QWidget* trends = makeTrendSection(disk_.trends, L10n::currentLocale());
    // When there is no trend section, the history lines alone form the section's content.
    if (trends == nullptr)
        return section(L10n::text("label.history"), Symbol::clockArrow, lines, "historySection");
    auto* content = new QWidget();
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    column->addWidget(lines);
    column->addWidget(trends);
    return section(L10n::text("label.history"), Symbol::clockArrow, content, "historySection");
}

}  // namespace quenwick
