// A text of at most two lines that wraps first and is shortened in the middle only when two
// lines are not enough. Lines are measured with the text's own glyphs (Japanese lines are
// taller than Latin ones in the same font), so what the layout asks for is what is painted.
#pragma once

#include <QFont>
#include <QHash>
#include <QString>
#include <QVector>

#include "app/views/text_label.h"

namespace quenwick {

class TwoLineLabel : public TextLabel {
    Q_OBJECT

  public:
    // The last `protectedTail` characters are never cut (a subtitle's size and connection).
    TwoLineLabel(const QString& text, const QFont& font, int protectedTail = 0,
                 std::function<QColor()> color = {}, QWidget* parent = nullptr);

    static constexpr int maxLines = 2;

    // The text shown at a width, and whether it had to be shortened.
    QString shownText(int width) const;
    bool isShortened(int width) const { return shownText(width) != full_; }
    // Whether the text shown at the width breaks a line inside a word: one word is wider than
    // a line.
    bool breaksAWord(int width) const;
    // Whether the text shown at the width keeps at least the first word whole: "B… · 500 GB"
    // says nothing of the volume "Backup" it was cut from.
    bool keepsFirstWord(int width) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    struct Line {
        int start;
        int length;
    };
    struct Lines {
        QVector<Line> lines;
        int height = 0;
    };
    // How the text wraps at the width: at break opportunities, inside a word only when the word
    // alone is wider than a line.
    static Lines wrap(const QString& text, const QFont& font, int width);
    // The text as shown in at most `maxLines` lines of the width: whole when it fits, otherwise
    // shortened in the middle with "…", never next to a line break, never cutting the tail.
    static QString fit(const QString& text, const QFont& font, int width, int protectedTail);

  protected:
    int measureHeight(int width) const override;
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    // The shown text's lines at the width, laid out once per width: the height, the word check
    // and the fit all ask for them, and each layout shapes the whole text again.
    const Lines& shownLines(int width) const;

    QString full_;
    int protectedTail_;
    mutable QHash<int, QString> shown_;
    mutable QHash<int, Lines> shownLines_;
    mutable int oneLineHeight_ = -1;  // the minimum: one line of the font
};

}  // namespace quenwick
