#include "app/views/summary_grid.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

#include "app/theme/qw_color.h"
#include "app/theme/qw_font.h"
#include "app/theme/symbols.h"
#include "app/views/adaptive_grid_layout.h"
#include "app/views/text_label.h"
#include "app/views/two_line_label.h"
#include "app/views/typesetting.h"
#include "core/health/health_judge.h"
#include "core/present/presentation.h"
#include "core/text/l10n.h"

namespace quenwick {

namespace {

constexpr qreal rowRadius = 10;
const std::string nbsp = "\u00A0";
const std::string middleDot = "\u00B7";

std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// The subtitle as the row shows it: breaks only after a separator, and none at a hyphen
// ("Built-in" is one word).
// A long list of volume names may also break after a list separator, rather than inside a name.
QString rowSubtitle(const std::string& subtitle) {
    const QString list = QString::fromStdString(L10n::text("list.separator"));
    QString joined = list;
    joined.replace(QLatin1Char(' '), QChar(0x00A0));
    const QString row = QString::fromStdString(SummaryRow::breakOnlyAtSeparators(subtitle))
                            .replace(QLatin1Char('-'), QStringLiteral("-\u2060"))
                            .replace(joined, list);
    return QString::fromStdString(Typesetting::guard(row.toStdString()));
}

// A model number breaks after a hyphen before it breaks anywhere ("ST2000DM008-" "2FR102").
QString rowTitle(const std::string& title) {
    return QString::fromStdString(title).replace(QLatin1Char('-'), QStringLiteral("-\u200B"));
}

}  // namespace

std::string SummaryRow::breakOnlyAtSeparators(const std::string& subtitle) {
    std::string text = replaceAll(subtitle, " ", nbsp);
    return replaceAll(text, nbsp + middleDot + nbsp, nbsp + middleDot + " ");
}

SummaryRow::SummaryRow(const DiskInfo& disk, QWidget* parent)
    : QAbstractButton(parent), id_(disk.id()), verdict_(HealthJudge::assess(disk).verdict) {
    setObjectName(QStringLiteral("summary-") + QString::fromStdString(disk.id()));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    // Buttons are fixed in height by default, which would cut off a second line of text.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    const Verdict verdict = verdict_;
    const auto verdictColor = [verdict] { return QWColor::verdictText(verdict); };

    symbol_ = new SymbolView(Symbols::forVerdict(verdict), QWFont::sectionSymbol().pixelSize() + 2,
                             verdictColor, this);
    const std::string title = Presentation::title(disk);
    title_ = new TwoLineLabel(rowTitle(title), QWFont::heading(), 0, {}, this);
    title_->setObjectName(QStringLiteral("summaryTitle"));
    // The size and the connection are never cut: only the volume names may be shortened.
    DiskInfo withoutVolumes = disk;
    withoutVolumes.volumeNames.clear();
    const QString subtitle = rowSubtitle(Presentation::subtitle(disk, L10n::currentLocale()));
    const QString tail = rowSubtitle(Presentation::subtitle(withoutVolumes, L10n::currentLocale()));
    const int protectedTail =
        disk.volumeNames.empty()
            ? int(subtitle.size())
            : int(tail.size()) + int(rowSubtitle(L10n::text("subtitle.separator")).size());
    subtitle_ = new TwoLineLabel(subtitle, QWFont::secondary(), protectedTail, {}, this);
    subtitle_->setObjectName(QStringLiteral("summarySubtitle"));
    verdictLabel_ =
        new TextLabel(Presentation::verdictTitle(verdict), QWFont::verdict(), verdictColor, this);
    verdictLabel_->setObjectName(QStringLiteral("summaryVerdict"));
    for (QWidget* child : {static_cast<QWidget*>(symbol_), static_cast<QWidget*>(title_),
                           static_cast<QWidget*>(subtitle_), static_cast<QWidget*>(verdictLabel_)})
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The whole row is one element for screen readers.
    setAccessibleName(QString::fromStdString(title + L10n::text("list.separator") +
                                             Presentation::verdictTitle(verdict)));
    setAccessibleDescription(
        QString::fromStdString(Presentation::subtitle(disk, L10n::currentLocale())));
}

int SummaryRow::verdictWidth(bool wrapped) const {
    int& known = verdictWidths_[wrapped ? 1 : 0];
    if (known >= 0) return known;
    const QFontMetrics metrics(verdictLabel_->font());
    const QString text = verdictLabel_->text();
    if (!wrapped) return known = metrics.horizontalAdvance(text) + 1;
    int widest = 0;
    for (const QString& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        widest = std::max(widest, metrics.horizontalAdvance(word) + 1);
    return known = widest;
}

void SummaryRow::changeEvent(QEvent* event) {
    // What a width holds depends on the glyphs.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        geometries_.clear();
        verdictWidths_[0] = verdictWidths_[1] = -1;
    }
    QAbstractButton::changeEvent(event);
}

SummaryRow::Geometry SummaryRow::geometryFor(int width) const {
    if (const auto it = geometries_.constFind(width); it != geometries_.constEnd()) return *it;
    const Geometry g = measure(width);
    geometries_.insert(width, g);
    return g;
}

SummaryRow::Geometry SummaryRow::measure(int width) const {
    Geometry g;
    const int symbol = symbol_->width();
    const int textArea = std::max(0, width - 2 * paddingX - symbol - 2 * spacing - minimumGap);
    // The verdict word keeps to one line while the title fits whole beside it; when the title
    // would have to be shortened, the verdict wraps first.
    int verdict = verdictWidth(false);
    const int wrapped = std::min(verdict, verdictWidth(true));
    const auto lines = [this](int width) {
        return TwoLineLabel::wrap(title_->shownText(width), title_->font(), width).lines.size() +
               TwoLineLabel::wrap(subtitle_->shownText(width), subtitle_->font(), width)
                   .lines.size();
    };
    if (wrapped < verdict &&
        (title_->isShortened(std::max(1, textArea - verdict)) ||
         lines(std::max(1, textArea - verdict)) > lines(std::max(1, textArea - wrapped))))
        verdict = wrapped;
    verdict = std::min(verdict, std::max(1, textArea / 2));
    const int names = std::max(1, textArea - verdict);
    const int titleHeight = title_->heightForWidth(names);
    const int subtitleHeight = subtitle_->heightForWidth(names);
    const int namesHeight = titleHeight + lineGap + subtitleHeight;
    const int verdictHeight = verdictLabel_->heightForWidth(verdict);
    const int content = std::max({symbol, namesHeight, verdictHeight});
    g.height = content + 2 * paddingY;
    g.namesWidth = names;
    g.verdictWidth = verdict;
    g.titleHeight = titleHeight;
    g.subtitleHeight = subtitleHeight;
    g.verdictHeight = verdictHeight;
    return g;
}

bool SummaryRow::showsNamesWhole(int width) const {
    const int textArea = width - 2 * paddingX - symbol_->width() - 2 * spacing - minimumGap;
    const int names = std::max(1, textArea - verdictWidth(true));
    return textArea > 0 && !title_->isShortened(names) && !subtitle_->breaksAWord(names) &&
           subtitle_->keepsFirstWord(names);
}

void SummaryRow::resizeEvent(QResizeEvent*) {
    const Geometry g = geometryFor(width());
    // Everything centred vertically in the row, which may be taller than its own content when
    // a neighbour in the grid row needs more.
    const int inner = height() - 2 * paddingY;
    const auto top = [&](int h) { return paddingY + std::max(0, (inner - h) / 2); };
    int x = paddingX;
    symbol_->move(x, top(symbol_->height()));
    x += symbol_->width() + spacing;
    const int namesTop = top(g.titleHeight + lineGap + g.subtitleHeight);
    title_->setGeometry(x, namesTop, g.namesWidth, g.titleHeight);
    subtitle_->setGeometry(x, namesTop + g.titleHeight + lineGap, g.namesWidth, g.subtitleHeight);
    verdictLabel_->setGeometry(width() - paddingX - g.verdictWidth, top(g.verdictHeight),
                               g.verdictWidth, g.verdictHeight);
}

int SummaryRow::heightForWidth(int width) const {
    return geometryFor(width).height;
}
QSize SummaryRow::sizeHint() const {
    const int width = 2 * paddingX + symbol_->width() + 2 * spacing + minimumGap +
                      title_->sizeHint().width() + verdictWidth(false);
    return QSize(width, heightForWidth(width));
}
QSize SummaryRow::minimumSizeHint() const {
    // The grid reads only the width. The height is the least a row needs, as at its preferred
    // width: at 120 pixels it would shorten every name, each try a layout of its own, for a
    // figure nothing reads.
    return QSize(120, sizeHint().height());
}

bool SummaryRow::hitButton(const QPoint& pos) const {
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), rowRadius, rowRadius);
    return path.contains(pos);
}

void SummaryRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = QWColor::verdictTint(verdict_);
    if (isDown()) fill = fill.darker(108);
    painter.setBrush(fill);
    painter.setPen(QPen(QWColor::cardBorder(), 1));
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), rowRadius - 0.5,
                            rowRadius - 0.5);
    if (hasFocus()) {
        painter.setPen(QPen(QWColor::focusRing(), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), rowRadius - 1,
                                rowRadius - 1);
    }
}

SummaryGrid::SummaryGrid(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("summary"));
    auto* grid = new AdaptiveGridLayout(260, 10, this);
    // No more columns than leave every title whole and every word of the subtitles in one
    // piece: four cramped columns that cut the names ("PCI Ex" "press") help nobody.
    grid->setColumnFits([this](int columnWidth) {
        for (SummaryRow* row : findChildren<SummaryRow*>())
            if (!row->showsNamesWhole(columnWidth)) return false;
        return true;
    });
}

void SummaryGrid::setDisks(const std::vector<DiskInfo>& disks) {
    while (QLayoutItem* item = layout()->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const DiskInfo& disk : disks) {
        auto* row = new SummaryRow(disk, this);
        layout()->addWidget(row);
        const QString id = QString::fromStdString(disk.id());
        connect(row, &QAbstractButton::clicked, this, [this, id] { emit diskChosen(id); });
    }
}

}  // namespace quenwick
