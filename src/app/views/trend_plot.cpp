/*
 * Draws one TrendSeries as a line chart in a rounded tile. The top row holds the title and the
 * newest value, and three labelled gridlines mark the low, middle and high of a rounded scale.
 * Below them come the line with its dots, dashed marks at each rise when the series asks for them,
 * and the first and last dates. scale(), layOut() and steps() are static and depend only on the
 * series and area, so painting, hovering and keyboard focus agree on where each point sits.
 * focused_ holds the keyboard-chosen point, or -1; focusPoint() clamps it, shows its tooltip and
 * announces it, and focus-out resets it.
 */
#include "app/views/trend_plot.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>
#include <algorithm>
#include <chrono>
#include <cmath>

#include "app/theme/qw_color.h"
#include "app/theme/qw_font.h"
#include "core/present/presentation.h"
#include "core/text/l10n.h"

namespace quenwick {

namespace {

constexpr int kPadding = 12;
constexpr qreal kPointRadius = 2.5;

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

// Compares the years of the first and last points only; an empty series counts as one year, so its
// dates go without a year.
bool spansYears(const TrendSeries& series) {
    if (series.points.empty()) return false;
    const auto year = [](const TrendPoint& p) {
        return std::chrono::year_month_day{std::chrono::floor<std::chrono::days>(p.date)}.year();
    };
    return year(series.points.front()) != year(series.points.back());
}

// The smallest of 1, 2 or 4 times a power of ten that reaches `value`, and at least `least`:
// halves of these are still round numbers to label a middle gridline with.
double roundTop(double value, double least) {
    // Example: value 37, least 1 climbs 1, 2, 4, 10, 20, 40 and returns 40, whose middle gridline
    // is 20. A value at or below `least` returns `least` unchanged.
    double top = least;
    while (top < value) {
        const double power = std::pow(10.0, std::floor(std::log10(top)));
        const double mantissa = top / power;
        top = (mantissa < 1.5 ? 2 : mantissa < 3 ? 4 : 10) * power;
    }
    return top;
}

// Room between a gridline label and the plotted area.
constexpr int kLabelGap = 6;

}  // namespace

// An empty series scales as if its values were all 0.
TrendPlot::Scale TrendPlot::scale(const TrendSeries& series) {
    double low = 0, high = 0;
    if (!series.points.empty()) {
        const auto [min, max] = std::minmax_element(
            series.points.begin(), series.points.end(),
            [](const TrendPoint& a, const TrendPoint& b) { return a.value < b.value; });
        low = min->value;
        high = max->value;
    }
    Scale out;
    if (series.unit == TrendSeries::Unit::percent && low >= 0 && high <= 100) {
        // The narrowest of 20, 50 and 100 points that holds the data, starting on a round value
        // and never leaving 0-100 %.
        for (const double size : {20.0, 50.0, 100.0}) {
            const double step = size / 2;
            // Example: low 83, high 97 gives a first size of 20, bottom 80, scale 80–100 with
            // lines at 80, 90 and 100. Low 5, high 30 fails at 20 (0–20) and takes 0–50. The min
            // with 100 − size keeps the top at 100: low 95 gives bottom 80, not 90.
            const double bottom = std::min(std::floor(low / step) * step, 100 - size);
            if (bottom + size >= high || size == 100) {
                out.low = bottom;
                out.high = bottom + size;
                break;
            }
        }
    } else if (series.unit == TrendSeries::Unit::percent) {
        // Wear past its rating goes on past 100 %.
        out.low = 0;
        // Example: a high of 130 gives 0–150. The max with 1 keeps the top at 50 or more when no
        // value is above zero.
        out.high = std::ceil(std::max(high, 1.0) / 50) * 50;
    } else {
        out.low = 0;
        // roundTop() never returns less than its least value, so every branch of this function
        // leaves high − low at 1 or more.
        out.high = roundTop(high, series.unit == TrendSeries::Unit::count ? 2 : 1);
    }
    out.lines = {out.low, (out.low + out.high) / 2, out.high};
    return out;
}

TrendPlot::TrendPlot(TrendSeries series, std::string locale, QWidget* parent)
    : QWidget(parent), series_(std::move(series)), locale_(std::move(locale)) {
    setObjectName(QStringLiteral("trend-") + qs(series_.key));
    // Worked out once: the series does not change after construction.
    withYear_ = spansYears(series_);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    // The height is fixed, and the layout takes it from sizeHint(), which is the minimum height.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The name is what the plot is, the description what it shows: a screen reader reads both,
    // and the same sentence twice says nothing more.
    setAccessibleName(qs(Presentation::trendTitle(series_)));
    setAccessibleDescription(qs(Presentation::trendDescription(series_, locale_)));
}

QSize TrendPlot::sizeHint() const {
    return {260, minimumSizeHint().height()};
}

QSize TrendPlot::minimumSizeHint() const {
    const QFontMetrics heading(QWFont::heading()), small(QWFont::secondary());
    // The parts match plotArea(): padding, heading row, 6 px gap, 56 px for the plot, 6 px gap,
    // date row, padding. At this height the drawing band is 56 − 2 × 2.5 = 51 px.
    return {160, kPadding + heading.height() + 6 + 56 + 6 + small.height() + kPadding};
}

QRectF TrendPlot::plotArea() const {
    const QFontMetrics heading(QWFont::heading()), small(QWFont::secondary());
    const qreal top = kPadding + heading.height() + 6;
    const qreal bottom = height() - kPadding - small.height() - 6;
    const qreal left = kPadding + labelWidth() + kLabelGap;
    // The area is inset by the dot radius on every side, so dots on the edges of the scale stay
    // whole. The gridlines reach back out by that radius.
    return QRectF(left + kPointRadius, top + kPointRadius,
                  width() - left - kPadding - 2 * kPointRadius, bottom - top - 2 * kPointRadius);
}

QString TrendPlot::scaleLabel(double value) const {
    return qs(Presentation::trendValue(series_, value, locale_));
}

// The widest of the three gridline labels sets the label column, so the plot starts just past it.
int TrendPlot::labelWidth() const {
    const QFontMetrics small(QWFont::secondary());
    int widest = 0;
    for (const double line : scale(series_).lines) {
        widest = std::max(widest, small.horizontalAdvance(scaleLabel(line)));
    }
    return widest;
}

std::vector<QPointF> TrendPlot::layOut(const TrendSeries& series, const QRectF& area) {
    std::vector<QPointF> out;
    if (series.points.empty()) return out;
    const auto first = series.points.front().date;
    const double span = std::chrono::duration<double>(series.points.back().date - first).count();
    const Scale axis = scale(series);
    const double range = axis.high - axis.low;
    for (const TrendPoint& p : series.points) {
        // x is the time since the first point as a share of the whole span. With one point, or all
        // points on one date, the span is 0 and each point sits at the middle.
        const double x =
            span > 0 ? std::chrono::duration<double>(p.date - first).count() / span : 0.5;
        // Clamped so a value outside the scale, such as a negative percentage, is drawn on the
        // edge instead of outside the tile.
        const double y = std::clamp((p.value - axis.low) / range, 0.0, 1.0);
        out.emplace_back(area.left() + x * area.width(), area.bottom() - y * area.height());
    }
    return out;
}

std::vector<int> TrendPlot::steps(const TrendSeries& series) {
    std::vector<int> out;
    if (!series.marksSteps) return out;
    // Each index whose value rises above the one before; values 3, 3, 5, 5, 6 give indices 2 and
    // 4.
    for (std::size_t i = 1; i < series.points.size(); ++i) {
        if (series.points[i].value > series.points[i - 1].value) out.push_back(int(i));
    }
    return out;
}

QString TrendPlot::pointText(int index) const {
    // An index outside the series gives an empty tooltip.
    if (index < 0 || index >= int(series_.points.size())) return {};
    const TrendPoint& p = series_.points[std::size_t(index)];
    QString text =
        qs(L10n::text("trend.point", {Presentation::shortDate(p.date, locale_, true),
                                      Presentation::trendValue(series_, p.value, locale_)}));
    const auto marked = steps(series_);
    if (std::find(marked.begin(), marked.end(), index) != marked.end()) {
        text += QStringLiteral("\n") + qs(L10n::text("trend.step"));
    }
    return text;
}

void TrendPlot::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QWColor::tileBackground());
    painter.drawRoundedRect(QRectF(rect()), 10, 10);
    if (hasFocus()) {
        painter.setPen(QPen(QWColor::barFill(), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 9, 9);
    }

    const QFontMetrics headingMetrics(QWFont::heading());
    const QRect text = rect().adjusted(kPadding, kPadding, -kPadding, -kPadding);
    painter.setFont(QWFont::heading());
    painter.setPen(QWColor::secondaryText());
    const QString title = qs(Presentation::trendTitle(series_));
    const QString last =
        series_.points.empty()
            ? QString()
            : qs(Presentation::trendValue(series_, series_.points.back().value, locale_));
    // The title takes what the newest value leaves of the row, less a gap between them.
    const int titleWidth =
        last.isEmpty() ? text.width() : text.width() - headingMetrics.horizontalAdvance(last) - 12;
    painter.drawText(text, Qt::AlignLeft | Qt::AlignTop,
                     headingMetrics.elidedText(title, Qt::ElideRight, std::max(0, titleWidth)));
    if (!last.isEmpty()) {
        painter.setPen(QWColor::primaryText());
        painter.drawText(text, Qt::AlignRight | Qt::AlignTop, last);
    }

    const QRectF area = plotArea();
    const Scale axis = scale(series_);
    const QFontMetrics smallMetrics(QWFont::secondary());
    painter.setFont(QWFont::secondary());
    for (const double line : axis.lines) {
        // The same mapping as layOut(), unclamped: the gridlines lie on scale values, so they stay
        // inside the area.
        const qreal y = area.bottom() - (line - axis.low) / (axis.high - axis.low) * area.height();
        painter.setPen(QPen(QWColor::cardBorder(), 1));
        painter.drawLine(QPointF(area.left() - kPointRadius, y),
                         QPointF(area.right() + kPointRadius, y));
        painter.setPen(QWColor::secondaryText());
        // Each label is right-aligned in the label column and centred on its gridline.
        const QRectF label(kPadding, y - smallMetrics.height() / 2.0, labelWidth(),
                           smallMetrics.height());
        painter.drawText(label, Qt::AlignRight | Qt::AlignVCenter, scaleLabel(line));
    }

    const auto points = layOut(series_, area);
    if (!points.empty()) {
        QPainterPath path(points.front());
        for (std::size_t i = 1; i < points.size(); ++i) path.lineTo(points[i]);
        painter.setPen(QPen(QWColor::barFill(), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(path);
        // Points only where they stay apart; sixty dots in a small plot are a smudge.
        if (points.size() <= 16) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(QWColor::barFill());
            for (const QPointF& p : points) painter.drawEllipse(p, kPointRadius, kPointRadius);
        }
        for (int index : steps(series_)) {
            // layOut() returns one position per series point, so each index from steps() names a
            // position.
            const QPointF p = points[std::size_t(index)];
            painter.setPen(QPen(QWColor::problemText(), 1.5, Qt::DashLine));
            painter.drawLine(QPointF(p.x(), area.top()), QPointF(p.x(), area.bottom()));
            painter.setPen(Qt::NoPen);
            painter.setBrush(QWColor::problemText());
            painter.drawEllipse(p, kPointRadius + 1.5, kPointRadius + 1.5);
        }
        // focused_ can be -1, or from before a change in the point count, so it is checked against
        // the positions.
        if (focused_ >= 0 && focused_ < int(points.size())) {
            painter.setPen(QPen(QWColor::primaryText(), 2));
            painter.setBrush(QWColor::cardBackground());
            painter.drawEllipse(points[std::size_t(focused_)], kPointRadius + 2.5,
                                kPointRadius + 2.5);
        }
    }

    painter.setFont(QWFont::secondary());
    painter.setPen(QWColor::secondaryText());
    if (!series_.points.empty()) {
        const Instant first = series_.points.front().date, last = series_.points.back().date;
        QString from = qs(Presentation::shortDate(first, locale_, withYear_));
        QString to = qs(Presentation::shortDate(last, locale_, withYear_));
        // Four plots in a row of a wide window leave too little room for two long dates.
        const QFontMetrics metrics(QWFont::secondary());
        const auto fits = [&] {
            return metrics.horizontalAdvance(from) + metrics.horizontalAdvance(to) + 12 <=
                   text.width();
        };
        // The short dates are tried first; when both do not fit with a 12 px gap, compact dates
        // are tried instead.
        if (!fits()) {
            from = qs(Presentation::compactDate(first, locale_, withYear_));
            to = qs(Presentation::compactDate(last, locale_, withYear_));
        }
        // Still too narrow: the newest date alone says how current the plot is.
        if (fits()) painter.drawText(text, Qt::AlignLeft | Qt::AlignBottom, from);
        painter.drawText(text, Qt::AlignRight | Qt::AlignBottom, to);
    }
}

// Only the horizontal distance counts, so hovering anywhere in a column picks its point. On a tie
// the earlier point wins, since only a strictly smaller distance replaces it. An empty series
// gives -1.
int TrendPlot::nearestPoint(qreal x) const {
    const auto points = layOut(series_, plotArea());
    int best = -1;
    qreal distance = 0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const qreal d = std::abs(points[i].x() - x);
        if (best < 0 || d < distance) {
            best = int(i);
            distance = d;
        }
    }
    return best;
}

void TrendPlot::focusPoint(int index) {
    if (series_.points.empty()) return;
    // Clamping makes Left on the first point and Right on the last point stay where they are.
    focused_ = std::clamp(index, 0, int(series_.points.size()) - 1);
    setToolTip(pointText(focused_));
    const auto points = layOut(series_, plotArea());
    QToolTip::showText(mapToGlobal(points[std::size_t(focused_)].toPoint()), toolTip(), this);
    // A tooltip is only seen: the point goes into the name too, whose change a screen reader
    // announces for the focused element.
    setAccessibleName(qs(L10n::text(
        "a11y.labelled", {Presentation::trendTitle(series_),
                          toolTip().replace(QLatin1Char('\n'), QLatin1Char(' ')).toStdString()})));
    // The event makes assistive technology read the new name for the focused plot.
    QAccessibleEvent event(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
    update();
}

void TrendPlot::mouseMoveEvent(QMouseEvent* event) {
    // Hovering only shows a tooltip; it leaves the keyboard's focused_ point and the accessible
    // name unchanged.
    const int index = nearestPoint(event->position().x());
    if (index < 0) return;
    setToolTip(pointText(index));
    QToolTip::showText(event->globalPosition().toPoint(), toolTip(), this);
}

void TrendPlot::keyPressEvent(QKeyEvent* event) {
    // For an empty series this is -1, and focusPoint() returns before using it.
    const int last = int(series_.points.size()) - 1;
    switch (event->key()) {
        case Qt::Key_Left:
            focusPoint(focused_ - 1);
            return;
        case Qt::Key_Right:
            focusPoint(focused_ + 1);
            return;
        case Qt::Key_Home:
            focusPoint(0);
            return;
        case Qt::Key_End:
            focusPoint(last);
            return;
        default:
            QWidget::keyPressEvent(event);
    }
}

void TrendPlot::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    // Focus arrives on the newest reading: the one a person asks about first.
    focusPoint(focused_ >= 0 ? focused_ : int(series_.points.size()) - 1);
}

void TrendPlot::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    // Resetting to -1 makes the next focus-in land on the newest point again.
    focused_ = -1;
    setAccessibleName(qs(Presentation::trendTitle(series_)));
    QToolTip::hideText();
    update();
}

}  // namespace quenwick
