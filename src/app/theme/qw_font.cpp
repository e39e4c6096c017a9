#include "app/theme/qw_font.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QScreen>
#include <QStringList>
#include <algorithm>
#include <cmath>

namespace quenwick::QWFont {

namespace {

// Japanese text falls back to this family; without it the glyphs would be left to whatever
// fontconfig picks for Han characters, often a Chinese design.
const QString cjkFamily = QStringLiteral("Noto Sans CJK JP");

// The styles follow the desktop's default font size: a person who has made the desktop's text
// larger gets every style larger in proportion. The factor is 1 at Qt's own default, 9 points at
// 96 dots per inch, which the sizes below are drawn for.
qreal desktopScale() {
    constexpr qreal referencePixels = 12.0;
    const QFont font = QGuiApplication::font();
    qreal pixels = font.pixelSize();
    if (pixels <= 0) {
        const QScreen* screen = QGuiApplication::primaryScreen();
        const qreal dpi = screen ? screen->logicalDotsPerInchY() : 96.0;
        pixels = font.pointSizeF() * dpi / 72.0;
    }
    return pixels > 0 ? pixels / referencePixels : 1.0;
}

int scaled(int pixels) {
    return std::max(1, int(std::lround(pixels * desktopScale())));
}

QFont make(int pixels, QFont::Weight weight, const QString& family) {
    QFont font(family);
    font.setFamilies({family, cjkFamily});
    font.setPixelSize(scaled(pixels));
    font.setWeight(weight);
    return font;
}

QFont make(int pixels, QFont::Weight weight) {
    return make(pixels, weight, uiFamily());
}

}  // namespace

QString uiFamily() {
    static const QString family = QFontInfo(QGuiApplication::font()).family();
    return family;
}

bool hasTabularDigits(const QFont& font) {
    const QFontMetricsF metrics(font);
    const qreal zero = metrics.horizontalAdvance(QLatin1Char('0'));
    for (char digit = '1'; digit <= '9'; ++digit)
        if (metrics.horizontalAdvance(QLatin1Char(digit)) != zero) return false;
    return true;
}

QString tabularFamily() {
    static const QString family = [] {
        const QStringList candidates = {uiFamily(), QStringLiteral("Noto Sans"),
                                        QStringLiteral("DejaVu Sans"),
                                        QStringLiteral("Noto Sans Mono")};
        for (const QString& candidate : candidates) {
            QFont font(candidate);
            font.setPixelSize(24);
            font.setWeight(QFont::Bold);
            if (QFontInfo(font).family() == candidate && hasTabularDigits(font)) return candidate;
        }
        return QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
    }();
    return family;
}

QFont title() {
    return make(22, QFont::Bold);
}
QFont diskTitle() {
    return make(17, QFont::DemiBold);
}
QFont heading() {
    return make(15, QFont::DemiBold);
}
QFont body() {
    return make(15, QFont::Normal);
}
QFont secondary() {
    return make(14, QFont::Normal);
}
QFont verdict() {
    return make(15, QFont::Bold);
}
QFont button() {
    return make(15, QFont::DemiBold);
}
QFont verdictLarge() {
    return make(26, QFont::Bold);
}
QFont verdictSymbol() {
    return make(34, QFont::DemiBold);
}
QFont metricValue() {
    return make(24, QFont::Bold, tabularFamily());
}
QFont sectionSymbol() {
    return make(16, QFont::DemiBold);
}

}  // namespace quenwick::QWFont
