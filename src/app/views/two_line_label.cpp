#include "app/views/two_line_label.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

namespace quenwick {

namespace {

const QChar ellipsis(0x2026);

bool startsBadly(QChar c) {
    // A line that starts with a separator or a space reads as a fragment.
    return c == QChar(0x00B7) || c == QChar(0x00A0) || c == QLatin1Char(' ');
}

// The shortened text reads well at this layout: within the lines, no line ending or starting
// at the ellipsis (a break there splits a word around the gap) and none starting with a separator.
bool readsWell(const QString& text, const TwoLineLabel::Lines& lines, int ellipsisAt) {
    if (lines.lines.size() > TwoLineLabel::maxLines) return false;
    for (int i = 1; i < lines.lines.size(); ++i) {
        const int start = lines.lines[i].start;
        if (start == ellipsisAt || start == ellipsisAt + 1) return false;
        if (start < text.size() && startsBadly(text.at(start))) return false;
    }
    return true;
}

}  // namespace

TwoLineLabel::TwoLineLabel(const QString& text, const QFont& font, int protectedTail,
                           std::function<QColor()> color, QWidget* parent)
    : TextLabel(text, font, std::move(color), parent),
      full_(text),
      protectedTail_(std::clamp(protectedTail, 0, int(text.size()))) {}

TwoLineLabel::Lines TwoLineLabel::wrap(const QString& text, const QFont& font, int width) {
    Lines result;
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    qreal y = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(std::max(1, width));
        line.setPosition(QPointF(0, y));
        y += line.height();
        result.lines.append({line.textStart(), line.textLength()});
    }
    layout.endLayout();
    result.height = int(std::ceil(y));
    return result;
}

QString TwoLineLabel::fit(const QString& text, const QFont& font, int width, int protectedTail) {
    if (wrap(text, font, width).lines.size() <= maxLines) return text;
    const int length = int(text.size());
    const int tail = std::clamp(protectedTail, 0, length);
    // Shorter and shorter, cut in the middle of what may be cut; a few neighbouring cut places
    // are tried for each length so the ellipsis can stay clear of a line break.
    for (int keep = length - 1; keep >= tail; --keep) {
        const int balanced = std::max(tail, keep / 2);
        for (int shift : {0, 1, -1, 2, -2, 3, -3}) {
            const int right = balanced + shift;
            const int left = keep - right;
            if (right < tail || left < 0 || right > keep) continue;
            // Never split a surrogate pair.
            if (left > 0 && text.at(left - 1).isHighSurrogate()) continue;
            if (right > 0 && text.at(length - right).isLowSurrogate()) continue;
            const QString candidate = text.left(left) + ellipsis + text.right(right);
            if (readsWell(candidate, wrap(candidate, font, width), left)) return candidate;
        }
    }
    // Even the tail alone needs more lines: it is shown whole rather than cut.
    return tail > 0 ? (tail < length ? ellipsis + text.right(tail) : text) : text;
}

QString TwoLineLabel::shownText(int width) const {
    auto found = shown_.constFind(width);
    if (found != shown_.constEnd()) return *found;
    // Most texts fit whole: their lines are the shown lines, kept for the height.
    Lines whole = wrap(full_, font(), width);
    if (whole.lines.size() <= maxLines) {
        shownLines_.insert(width, std::move(whole));
        shown_.insert(width, full_);
        return full_;
    }
    const QString shown = fit(full_, font(), width, protectedTail_);
    shown_.insert(width, shown);
    return shown;
}

const TwoLineLabel::Lines& TwoLineLabel::shownLines(int width) const {
    const QString shown = shownText(width);
    auto found = shownLines_.constFind(width);
    if (found == shownLines_.constEnd())
        found = shownLines_.insert(width, wrap(shown, font(), width));
    return *found;
}

bool TwoLineLabel::breaksAWord(int width) const {
    const QString shown = shownText(width);
    // The same line-breaking rules as the layout's own.
    QTextBoundaryFinder opportunities(QTextBoundaryFinder::Line, shown);
    const Lines& lines = shownLines(width);
    for (int i = 1; i < lines.lines.size(); ++i) {
        opportunities.setPosition(lines.lines[i].start);
        if (!opportunities.isAtBoundary()) return true;
    }
    return false;
}

bool TwoLineLabel::keepsFirstWord(int width) const {
    const QString shown = shownText(width);
    if (shown == full_) return true;
    qsizetype wordEnd = 0;
    while (wordEnd < full_.size() && !startsBadly(full_.at(wordEnd)) &&
           full_.at(wordEnd) != QChar(0x3001) && full_.at(wordEnd) != QLatin1Char(','))
        ++wordEnd;
    return shown.indexOf(ellipsis) >= wordEnd;
}

int TwoLineLabel::measureHeight(int width) const {
    return shownLines(width).height;
}

void TwoLineLabel::changeEvent(QEvent* event) {
    // What fits at a width depends on the glyphs.
    if (event->type() == QEvent::FontChange) {
        shown_.clear();
        shownLines_.clear();
        oneLineHeight_ = -1;
    }
    TextLabel::changeEvent(event);
}

QSize TwoLineLabel::sizeHint() const {
    const int width = int(std::ceil(QFontMetricsF(font()).horizontalAdvance(full_))) + 1;
    return QSize(width, heightForWidth(width));
}

QSize TwoLineLabel::minimumSizeHint() const {
    if (oneLineHeight_ < 0) oneLineHeight_ = wrap(QStringLiteral("X"), font(), 100).height;
    return QSize(40, oneLineHeight_);
}

void TwoLineLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(palette().color(foregroundRole()));
    QTextLayout layout(shownText(width()), font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setTextDirection(layoutDirection());
    layout.setTextOption(option);
    layout.beginLayout();
    qreal y = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(std::max(1, width()));
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout.endLayout();
    layout.draw(&painter, QPointF(0, 0));
}

}  // namespace quenwick
