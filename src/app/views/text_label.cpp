#include "app/views/text_label.h"

#include <algorithm>

#include "app/theme/appearance.h"

namespace quenwick {

TextLabel::TextLabel(const QString& text, const QFont& font, std::function<QColor()> color,
                     QWidget* parent)
    : QLabel(text, parent), color_(std::move(color)) {
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    setFont(font);
    setAlignment(Qt::AlignLeading | Qt::AlignTop);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    if (color_) {
        applyColor();
        connect(&Appearance::instance(), &Appearance::changed, this, &TextLabel::applyColor);
    }
}

TextLabel::TextLabel(const std::string& text, const QFont& font, std::function<QColor()> color,
                     QWidget* parent)
    : TextLabel(QString::fromStdString(text), font, std::move(color), parent) {}

QSize TextLabel::minimumSizeHint() const {
    const QSize hint = QLabel::minimumSizeHint();
    return QSize(std::min(hint.width(), 96), hint.height());
}

void TextLabel::applyColor() {
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, color_());
    setPalette(palette);
}

}  // namespace quenwick
