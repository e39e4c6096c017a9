/*
 * A QLabel that shows text run through the typesetter, with its invisible break marks, while
 * keeping the untouched text for plainText() and a mark-free version as the accessible name. The
 * breaking style is chosen once from the constructor's font. heightForWidth() answers from a
 * per-width cache filled by the virtual measureHeight(). setText() and font, style, contents-rect
 * and language changes empty that cache.
 */
#include "app/views/text_label.h"

#include <QEvent>
#include <algorithm>

#include "app/theme/appearance.h"
#include "app/views/typesetting.h"

namespace quenwick {

// The base label receives the typeset text, while plain_ keeps the text exactly as given.
TextLabel::TextLabel(const QString& text, const QFont& font, std::function<QColor()> color,
                     QWidget* parent)
    : QLabel(typeset(text, breakingFor(font)), parent),
      color_(std::move(color)),
      plain_(text),
      breaking_(breakingFor(font)) {
    setAccessibleName(spoken(plain_));
    // Plain-text format keeps the label from reading the text as rich text.
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    setFont(font);
    setAlignment(Qt::AlignLeading | Qt::AlignTop);
    // A vertical Minimum policy with height-for-width gives the label at least the height its
    // wrapped lines need at the width it gets.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // Inside a button a label would draw in the button's text role, whatever colour it was given.
    setForegroundRole(QPalette::WindowText);
    // Without a colour function the label keeps the palette's WindowText; with one, the colour is
    // set now and again on each appearance change, with this label as the connection's context.
    if (color_) {
        applyColor();
        connect(&Appearance::instance(), &Appearance::changed, this, &TextLabel::applyColor);
    }
}

TextLabel::TextLabel(const std::string& text, const QFont& font, std::function<QColor()> color,
                     QWidget* parent)
    : TextLabel(QString::fromStdString(text), font, std::move(color), parent) {}

QString TextLabel::spoken(const QString& text) {
    QString out = text;
    out.remove(QChar(0x2060));  // word joiner
    out.remove(QChar(0x200B));  // zero-width space, a break opportunity
    return out;
}

QString TextLabel::typeset(const QString& text, Typesetting::Breaking breaking) {
    return QString::fromStdString(Typesetting::guard(text.toStdString(), breaking));
}

Typesetting::Breaking TextLabel::breakingFor(const QFont& font) {
    // For example, Bold (700) and DemiBold (600) are heavier than Normal (400) and get Phrases;
    // Normal and lighter weights get Body.
    return font.weight() > QFont::Normal ? Typesetting::Breaking::Phrases
                                         : Typesetting::Breaking::Body;
}

void TextLabel::setText(const QString& text) {
    plain_ = text;
    setAccessibleName(spoken(plain_));
    // Cached heights belong to the old text, so they are dropped before the new text is set.
    heights_.clear();
    QLabel::setText(typeset(text, breaking_));
}

// Final, so subclasses change how a height is worked out through measureHeight() and always go
// through this cache.
int TextLabel::heightForWidth(int width) const {
    if (const auto it = heights_.constFind(width); it != heights_.constEnd()) return *it;
    const int height = measureHeight(width);
    heights_.insert(width, height);
    return height;
}

int TextLabel::measureHeight(int width) const {
    return QLabel::heightForWidth(width);
}

void TextLabel::changeEvent(QEvent* event) {
    switch (event->type()) {
        case QEvent::FontChange:
        case QEvent::StyleChange:
        case QEvent::ContentsRectChange:
        // A contents-rect change alters the room the text wraps in, so cached heights no longer
        // hold.
        case QEvent::LanguageChange:
            heights_.clear();
            break;
        default:
            break;
    }
    QLabel::changeEvent(event);
}

QSize TextLabel::minimumSizeHint() const {
    const QSize hint = QLabel::minimumSizeHint();
    // For example, a hint 240 wide becomes 96, while one 50 wide stays 50; the height is kept.
    return QSize(std::min(hint.width(), 96), hint.height());
}

void TextLabel::applyColor() {
    QPalette palette = this->palette();
    // color_() is called on each application, so the label gets the colour of the current
    // appearance. WindowText is the role set as foreground in the constructor.
    palette.setColor(QPalette::WindowText, color_());
    setPalette(palette);
    update();
}

}  // namespace quenwick
