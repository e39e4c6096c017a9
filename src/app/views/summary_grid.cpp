#include "app/views/summary_grid.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "app/views/adaptive_grid_layout.h"
#include "app/theme/qw_color.h"
#include "app/theme/qw_font.h"
#include "app/theme/symbols.h"
#include "app/views/text_label.h"
#include "core/health_judge.h"
#include "core/l10n.h"
#include "core/presentation.h"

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

// At most two lines, shortened in the middle when longer. The shortened text is a pure function
// of the width, so the height the layout asks for and what is painted always agree.
class TwoLineLabel : public TextLabel {
  public:
    TwoLineLabel(const std::string& text, const QFont& font)
        : TextLabel(text, font), full_(QString::fromStdString(text)) {}

    int heightForWidth(int width) const override {
        return measure(shortened(width), width).height();
    }
    QSize sizeHint() const override {
        const QFontMetrics metrics(font());
        const int width = metrics.horizontalAdvance(full_) + 1;
        return QSize(width, heightForWidth(width));
    }
    QSize minimumSizeHint() const override { return QSize(40, QFontMetrics(font()).height()); }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setPen(palette().color(QPalette::WindowText));
        painter.setFont(font());
        painter.drawText(rect(), Qt::TextWordWrap | Qt::AlignLeading | Qt::AlignTop,
                         shortened(width()));
    }

  private:
    QRect measure(const QString& text, int width) const {
        return QFontMetrics(font()).boundingRect(QRect(0, 0, width, 100000), Qt::TextWordWrap,
                                                 text);
    }
    QString shortened(int width) const {
        // Measured the way wrapped text is measured, so the two agree.
        const int limit = QFontMetrics(font())
                              .boundingRect(QRect(0, 0, 100000, 100000), 0, QStringLiteral("X\nX"))
                              .height();
        const auto fits = [&](const QString& text) {
            const QRect r = measure(text, width);
            return r.height() <= limit && r.width() <= width;
        };
        QString shown = full_;
        for (int keep = int(full_.size()) - 1; keep > 1 && !fits(shown); --keep)
            shown = full_.left(keep - keep / 2) + QStringLiteral("\u2026") + full_.right(keep / 2);
        return shown;
    }

    QString full_;
};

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

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 10, 14, 10);
    row->setSpacing(10);
    row->addWidget(new SymbolView(Symbols::forVerdict(verdict),
                                  QWFont::sectionSymbol().pixelSize() + 2, verdictColor),
                   0, Qt::AlignVCenter);
    auto* names = new QVBoxLayout();
    names->setSpacing(2);
    const std::string title = Presentation::title(disk);
    names->addWidget(new TwoLineLabel(title, QWFont::heading()));
    const std::string subtitle =
        breakOnlyAtSeparators(Presentation::subtitle(disk, L10n::currentLocale()));
    names->addWidget(new TwoLineLabel(subtitle, QWFont::secondary()));
    row->addLayout(names, 1);
    auto* verdictLabel = new QLabel(QString::fromStdString(Presentation::verdictTitle(verdict)));
    verdictLabel->setObjectName(QStringLiteral("summaryVerdict"));
    verdictLabel->setFont(QWFont::verdict());
    verdictLabel->setWordWrap(false);
    QPalette palette = verdictLabel->palette();
    palette.setColor(QPalette::WindowText, verdictColor());
    verdictLabel->setPalette(palette);
    row->addWidget(verdictLabel, 0, Qt::AlignVCenter);
    for (QObject* child : children())
        if (auto* widget = qobject_cast<QWidget*>(child))
            widget->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The whole row is one element for screen readers.
    setAccessibleName(QString::fromStdString(title + ", " + Presentation::verdictTitle(verdict)));
}

int SummaryRow::heightForWidth(int width) const {
    return layout()->totalHeightForWidth(width);
}
QSize SummaryRow::sizeHint() const {
    return layout()->totalSizeHint();
}
QSize SummaryRow::minimumSizeHint() const {
    return layout()->totalMinimumSize();
}

bool SummaryRow::hitButton(const QPoint& pos) const {
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), rowRadius, rowRadius);
    return path.contains(pos);
}

void SummaryRow::paintEvent(QPaintEvent*) {
    // The verdict label keeps its colour in step with the appearance.
    if (auto* label = findChild<QLabel*>(QStringLiteral("summaryVerdict"))) {
        const QColor color = QWColor::verdictText(verdict_);
        if (label->palette().color(QPalette::WindowText) != color) {
            QPalette palette = label->palette();
            palette.setColor(QPalette::WindowText, color);
            label->setPalette(palette);
        }
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = QWColor::verdictTint(verdict_);
    if (isDown()) fill = fill.darker(108);
    painter.setBrush(fill);
    painter.setPen(QPen(QWColor::cardBorder(), 1));
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), rowRadius - 0.5,
                            rowRadius - 0.5);
    if (hasFocus()) {
        painter.setPen(QPen(QWColor::buttonFill(), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), rowRadius - 1,
                                rowRadius - 1);
    }
}

SummaryGrid::SummaryGrid(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("summary"));
    new AdaptiveGridLayout(260, 10, this);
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
