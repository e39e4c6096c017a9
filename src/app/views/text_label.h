// A label for the window's texts: plain text, wrapping onto as many lines as it needs, in one of
// the theme's fonts and optionally one of its colours, recoloured when the appearance changes.
#pragma once

#include <QColor>
#include <QHash>
#include <QLabel>
#include <functional>

#include "app/views/typesetting.h"

namespace quenwick {

class TextLabel : public QLabel {
    Q_OBJECT

  public:
    TextLabel(const QString& text, const QFont& font, std::function<QColor()> color = {},
              QWidget* parent = nullptr);
    TextLabel(const std::string& text, const QFont& font, std::function<QColor()> color = {},
              QWidget* parent = nullptr);

    // The text with the line breaks a typesetter would allow (numbers with their units,
    // commands and words whole, Japanese by the rules of its kind of text).
    void setText(const QString& text);
    static QString typeset(const QString& text, Typesetting::Breaking breaking);
    // Japanese in a bold font (a title, a heading, a value) breaks between phrases; text in the
    // regular weight is body text and fills its lines.
    static Typesetting::Breaking breakingFor(const QFont& font);
    // The text as given, without the typesetter's marks.
    const QString& plainText() const { return plain_; }
    // What screen readers are told: the text without any invisible typesetting mark, which a
    // reader would spell out or split a word at ("内\u2060蔵", "ST2000DM008-\u200b2FR102").
    static QString spoken(const QString& text);

    // Never wider than a short word: a long unbreakable text must not widen the whole window
    // beyond its size (it is cut at the label's edge instead).
    QSize minimumSizeHint() const override;
    // Remembered per width: nested layouts ask the same label the same question many times
    // while a window of cards settles, and each answer lays the whole text out again.
    int heightForWidth(int width) const final;

  protected:
    // The height the text needs at the width, worked out afresh.
    virtual int measureHeight(int width) const;
    void changeEvent(QEvent* event) override;

  private:
    void applyColor();
    mutable QHash<int, int> heights_;
    std::function<QColor()> color_;
    QString plain_;
    Typesetting::Breaking breaking_;
};

}  // namespace quenwick
