// Titles and subtitles of the summary rows: wrapped first, shortened in the middle last, never
// with the ellipsis beside a line break, never losing the protected end.
#include "app/views/two_line_label.h"

#include <gtest/gtest.h>

#include "app/theme/qw_font.h"
#include "app/views/summary_grid.h"

namespace quenwick {
namespace {

// U+2026, the single-character ellipsis that fit inserts where it cuts text out of the middle.
const QChar ellipsis(0x2026);

// Passes test text through the same separator handling the summary rows use. This lets expected
// strings and protected-tail lengths be measured on what a row really shows.
QString subtitle(const char* text) {
    return QString::fromStdString(SummaryRow::breakOnlyAtSeparators(text));
}

// The sweep runs from 300 down to 60 in steps of 3. Only widths where wrap yields exactly two
// lines are checked: at each one, fit with no protected tail must keep the text whole, and the
// label's height must match wrap's height.
TEST(TwoLineLabel, AJapaneseSubtitleThatTakesTwoLinesIsShownWhole) {
    // Two lines holding Japanese glyphs are taller than two Latin lines of the same font.
    const QFont font = QWFont::secondary();
    const QString text = subtitle("Filesystem root、home · 1 TB · 内蔵");
    int twoLineWidths = 0;
    for (int width = 300; width >= 60; width -= 3) {
        if (TwoLineLabel::wrap(text, font, width).lines.size() != 2) continue;
        ++twoLineWidths;
        EXPECT_EQ(TwoLineLabel::fit(text, font, width, 0), text) << width;
        TwoLineLabel label(text, font);
        EXPECT_EQ(label.heightForWidth(width), TwoLineLabel::wrap(text, font, width).height);
    }
    // Without this, a font whose glyphs never land on exactly two lines would let the test pass
    // vacuously.
    ASSERT_GT(twoLineWidths, 0) << "no width wraps the text onto exactly two lines";
}

TEST(TwoLineLabel, AnotherFontIsMeasuredAnew) {
    // The lines of each width are kept once laid out; a new font must not find the old ones.
    const QString text = subtitle("Backup drive · 2 TB · USB");
    TwoLineLabel label(text, QWFont::secondary());
    const int width = 400;
    // All three values are taken before setFont, so each can be compared against what the label
    // reports afterwards.
    const int before = label.heightForWidth(width);
    const int shortestBefore = label.minimumSizeHint().height();
    const bool shortenedBefore = label.isShortened(width);
    QFont larger = QWFont::secondary();
    // Tripling the pixel size guarantees that both the height at 400 and the minimum height grow,
    // which is what the later comparisons rely on.
    larger.setPixelSize(larger.pixelSize() * 3);
    label.setFont(larger);
    EXPECT_EQ(label.heightForWidth(width),
              TwoLineLabel::wrap(label.shownText(width), larger, width).height);
    EXPECT_GT(label.heightForWidth(width), before);
    EXPECT_GT(label.minimumSizeHint().height(), shortestBefore);
    EXPECT_FALSE(shortenedBefore);
    EXPECT_EQ(label.shownText(width), TwoLineLabel::fit(text, larger, width, 0));
}

struct Case {
    const char* name;
    QString text;
    int protectedTail;  // characters at the end that must stay whole
};

class TwoLineLabelShortening : public ::testing::TestWithParam<Case> {};

TEST_P(TwoLineLabelShortening, WrapsFirstShortensInTheMiddleAndKeepsTheEnd) {
    const Case c = GetParam();
    // With protectedTail 0, right(0) is empty, so the endsWith check below holds for every result.
    const QString tail = c.text.right(c.protectedTail);
    for (const QFont& font : {QWFont::heading(), QWFont::secondary()}) {
        bool sawShortened = false;
        for (int width = 48; width <= 420; width += 7) {
            const QString shown = TwoLineLabel::fit(c.text, font, width, c.protectedTail);
            const auto lines = TwoLineLabel::wrap(shown, font, width);
            const std::string where =
                std::string(c.name) + " at " + std::to_string(width) + ": " + shown.toStdString();
            EXPECT_TRUE(shown.endsWith(tail)) << where;
            if (shown == c.text) {
                // Shown whole only when it fits, or when all of it is protected.
                EXPECT_TRUE(lines.lines.size() <= 2 || c.protectedTail == c.text.size()) << where;
                continue;
            }
            sawShortened = true;
            // Whole when two lines would hold it.
            EXPECT_GT(TwoLineLabel::wrap(c.text, font, width).lines.size(), 2) << where;
            // Exactly one ellipsis must be added beyond any already in the text. The ASSERT stops
            // here so that indexOf below points at the inserted one.
            ASSERT_EQ(shown.count(ellipsis), c.text.count(ellipsis) + 1) << where;
            const int at = int(shown.indexOf(ellipsis));
            // The text before and after the ellipsis must be an unchanged start and end of the
            // original, which shows the cut was made in the middle.
            EXPECT_TRUE(c.text.startsWith(shown.left(at))) << where;
            EXPECT_TRUE(c.text.endsWith(shown.mid(at + 1))) << where;
            // If more than the protected tail survives after the ellipsis, fit had room to trade,
            // so the result must fit in two lines. When only the tail remains, it may still
            // overflow.
            if (shown.mid(at + 1) != tail) {
                EXPECT_LE(lines.lines.size(), 2) << where;
            }
            for (int i = 1; i < lines.lines.size(); ++i) {
                const int start = lines.lines[i].start;
                EXPECT_NE(start, at) << "a line starts with the ellipsis: " << where;
                EXPECT_NE(start, at + 1) << "a line ends with the ellipsis: " << where;
                // U+00B7, the middle dot that separates subtitle fields.
                EXPECT_NE(shown.at(start), QChar(0x00B7))
                    << "a line starts with a separator: " << where;
            }
        }
        EXPECT_TRUE(sawShortened) << c.name << ": never needed shortening, so nothing was tested";
    }
}

// Each case's name becomes the test name suffix. Each protected tail is measured through
// subtitle() so its length counts the same characters as the transformed text.
INSTANTIATE_TEST_SUITE_P(
    Texts, TwoLineLabelShortening,
    ::testing::Values(
        Case{"model", QStringLiteral("WDC WD40EFRX-68N32N0"), 0},
        Case{"modelNoSpace", QStringLiteral("ST2000DM008-2FR102"), 0},
        Case{"sixty",
             QStringLiteral("SAMSUNG-MZVL21T0HCLR-00BH1-ENTERPRISE-EDITION-WITH-HEATSINK1"), 0},
        Case{"subtitle", subtitle("Photo Library · 2 TB · USB"),
             int(subtitle(" · 2 TB · USB").size())},
        Case{"volumes",
             subtitle("Filesystem root, home, Backup, Photo Library, Music, Projects · 1 TB · "
                      "Thunderbolt or PCI Express"),
             int(subtitle(" · 1 TB · Thunderbolt or PCI Express").size())},
        Case{"japanese",
             subtitle("写真ライブラリ、バックアップ、音楽、仕事用の書類 · 2 TB · USB 接続"),
             int(subtitle(" · 2 TB · USB 接続").size())}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quenwick
