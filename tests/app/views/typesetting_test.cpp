// Break opportunities a typesetter would allow, marked in the texts before layout.
#include "app/views/typesetting.h"

#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QTextLayout>
#include <algorithm>

#include "app/theme/qw_font.h"
#include "app/views/text_label.h"

namespace quenwick {
namespace {

const std::string nbsp = "\u00A0";
const std::string wj = "\u2060";

std::string unmarked(std::string text) {
    for (const std::string& mark : {wj}) {
        for (std::size_t at = text.find(mark); at != std::string::npos; at = text.find(mark))
            text.erase(at, mark.size());
    }
    for (std::size_t at = text.find(nbsp); at != std::string::npos; at = text.find(nbsp))
        text.replace(at, nbsp.size(), " ");
    return text;
}

// Whether the guarded text still allows a break between the two given neighbours, found by
// their text: only a plain space, or nothing at all, may stand between them.
bool breakableBetween(const std::string& guarded, const std::string& left,
                      const std::string& right) {
    // The text without word joiners, and where each joiner stood.
    std::string text;
    std::vector<bool> joinedBefore;
    for (std::size_t i = 0; i < guarded.size();) {
        if (guarded.compare(i, wj.size(), wj) == 0) {
            joinedBefore.resize(text.size() + 1, false);
            joinedBefore[text.size()] = true;
            i += wj.size();
            continue;
        }
        text.push_back(guarded[i++]);
    }
    joinedBefore.resize(text.size() + 1, false);
    const std::size_t at = text.find(left);
    EXPECT_NE(at, std::string::npos) << left;
    if (at == std::string::npos) return false;
    const std::size_t end = at + left.size();
    const std::size_t next = text.find(right, end);
    const std::string between = text.substr(end, next - end);
    if (between == " ") return true;
    return between.empty() && !joinedBefore[end];
}

TEST(Typesetting, KeepsNumbersUnitsCommandsAndJapaneseWordsTogether) {
    struct Case {
        std::string text;
        std::string left, right;  // must not be broken apart
    };
    const std::vector<Case> cases = {
        {"On average 173 GB per day", "173", "GB"},
        {"run “sudo quenwick --report” in a terminal", "--", "report"},
        {"run “sudo quenwick --report” in a terminal", "sudo", "quenwick"},
        {"「sudo quenwick --report」を実行してください。", "--", "report"},
        {"予備領域が 10% 未満で警告します。", "10%", "未満"},
        {"予備領域が 10% 未満で警告します。", "警", "告"},
        {"お知らせ", "お", "知らせ"},
        {"（約 1,675 日）", "1,675", "日"},
        {"（約 1,675 日）", "約", "1,675"},
        {"実行してください。", "さ", "い。"},
        {"実行してください。", "くだ", "さい"},
    };
    for (const Case& c : cases) {
        for (const auto breaking : {Typesetting::Breaking::Phrases, Typesetting::Breaking::Body}) {
            const std::string guarded = Typesetting::guard(c.text, breaking);
            EXPECT_EQ(unmarked(guarded), c.text) << c.text;
            EXPECT_FALSE(breakableBetween(guarded, c.left, c.right))
                << c.text << ": " << c.left << " | " << c.right << " " << int(breaking);
        }
    }
}

TEST(Typesetting, LeavesOrdinaryBreaksAlone) {
    struct Case {
        std::string text;
        std::string left, right;  // a break between them stays allowed
    };
    const std::vector<Case> cases = {
        {"Reading the health log needs administrator rights.", "the", "health"},
        {"One 1 TB disk", "One", "1"},
        {"健康状態の記録を読むには管理者の権限が必要です。", "読むには", "管理者の"},
        {"デスクトップのアプリ一覧から Quenwick を開き", "から", "Quenwick"},
    };
    for (const Case& c : cases) {
        for (const auto breaking : {Typesetting::Breaking::Phrases, Typesetting::Breaking::Body}) {
            const std::string guarded = Typesetting::guard(c.text, breaking);
            EXPECT_EQ(unmarked(guarded), c.text);
            EXPECT_TRUE(breakableBetween(guarded, c.left, c.right))
                << c.text << ": " << c.left << " | " << c.right << " " << int(breaking);
        }
    }
}

TEST(Typesetting, BodyTextBreaksBetweenWordsWherePhrasesWouldNot) {
    struct Case {
        std::string text;
        std::string left, right;
        bool breakable;  // in body text
    };
    const std::vector<Case> cases = {
        {"熱くなりすぎる前に速度を落とします。", "熱く", "なりすぎる", true},
        {"熱くなりすぎる前に速度を落とします。", "なり", "すぎる", false},
        {"もう一度確認してください。", "もう", "一度", true},
        {"確認してください。", "して", "ください", true},
        {"問題なく動き続けるディスクも多くあります。", "多く", "あります", true},
        {"これまでにディスクへ書き込まれたデータの総量です。", "データの", "総量", true},
        {"これまでにディスクへ書き込まれたデータの総量です。", "ディ", "スク", false},
    };
    for (const Case& c : cases) {
        const std::string guarded = Typesetting::guard(c.text, Typesetting::Breaking::Body);
        EXPECT_EQ(unmarked(guarded), c.text);
        EXPECT_EQ(breakableBetween(guarded, c.left, c.right), c.breakable)
            << c.text << ": " << c.left << " | " << c.right;
    }
}

// One laid-out line, in indexes of the text without word joiners.
struct Line {
    int start, length;
    qreal width;
};

// The lines of a typeset text as a label lays them out (QLabel wraps at break opportunities).
std::vector<Line> linesOf(const QString& typeset, const QFont& font, int width) {
    QTextLayout layout(typeset, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    std::vector<Line> lines;
    const auto plainIndex = [&](int at) { return at - int(typeset.left(at).count(QChar(0x2060))); };
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        const int start = plainIndex(line.textStart());
        lines.push_back({start, plainIndex(line.textStart() + line.textLength()) - start,
                         line.naturalTextWidth()});
    }
    layout.endLayout();
    return lines;
}

// What the kinsoku rules keep from the start of a line: small kana, the prolonged sound mark,
// closing brackets and punctuation; and from its end: opening brackets.
const QString noLineStart =
    QStringLiteral("ぁぃぅぇぉっゃゅょゎァィゥェォッャュョヮヵヶー、。，．）」』】・：；？！");
const QString noLineEnd = QStringLiteral("（「『【");

TEST(JapaneseLineBreaking, WordsDatesNumbersAndModelNumbersAreNeverBrokenInside) {
    const struct {
        const char* text;
        const char* whole;  // never broken inside
    } cases[] = {
        {"これまでにディスクへ書き込まれたデータの総量です。ディスクは一定量の書き込みに耐える"
         "ように作られています。",
         "一定量"},
        {"消耗した部分の代わりに使われる予備の記憶領域です。バーの目盛りは、ディスクが警告を出す"
         "水準です。",
         "記憶領域"},
        {"ディスクの電源が入っていた累計時間です。", "累計時間"},
        {"ディスクが訂正できず、正しく読み出せなかったデータの件数です。", "読み出せなかった"},
        {"読み取れなかったため、次に書き込まれるときに置き換えられる箇所の数です。",
         "書き込まれる"},
        {"Quenwick がこのディスクの状態をいつも見守っています。", "見守って"},
        {"データを守るため、ディスクが読み取り専用に切り替わっています。", "切り替わって"},
        {"2025年12月18日以降は 1 日あたり約 173 GB です。", "2025年12月18日"},
        {"電源が入っていた時間は 40,211 時間（約 1,675 日）です。", "40,211 時間（約 1,675 日）"},
        {"予備領域が 10% 未満になると警告します。", "10%"},
        {"ST2000DM008-2FR102 の健康状態の記録を読み取れませんでした。", "ST2000DM008-2FR102"},
    };
    const struct {
        Typesetting::Breaking breaking;
        QFont font;
    } ways[] = {{Typesetting::Breaking::Body, QWFont::secondary()},
                {Typesetting::Breaking::Body, QWFont::body()},
                {Typesetting::Breaking::Phrases, QWFont::heading()}};
    for (const auto& way : ways) {
        for (const auto& c : cases) {
            const QString text = QString::fromUtf8(c.text);
            const QString whole = QString::fromUtf8(c.whole);
            const QString typeset = TextLabel::typeset(text, way.breaking);
            ASSERT_EQ(TextLabel::spoken(typeset).replace(QChar(0x00A0), QLatin1Char(' ')), text);
            const int at = int(text.indexOf(whole));
            ASSERT_GE(at, 0);
            const QFontMetricsF metrics(way.font);
            // From the narrowest line that holds the whole run to one that holds the text.
            const int narrowest = int(std::ceil(metrics.horizontalAdvance(whole))) + 2;
            const int widest = int(std::ceil(metrics.horizontalAdvance(text))) + 2;
            for (int width = narrowest; width <= widest; width += 3) {
                const std::vector<Line> lines = linesOf(typeset, way.font, width);
                for (std::size_t i = 1; i < lines.size(); ++i) {
                    const int start = lines[i].start;
                    SCOPED_TRACE(c.text);
                    SCOPED_TRACE(width);
                    EXPECT_FALSE(start > at && start < at + whole.size())
                        << text.left(start).toStdString() << " | " << text.mid(start).toStdString();
                    EXPECT_FALSE(noLineStart.contains(text.at(start)))
                        << text.mid(start).toStdString();
                    EXPECT_FALSE(noLineEnd.contains(text.at(start - 1)))
                        << text.left(start).toStdString();
                }
            }
        }
    }
}

TEST(JapaneseLineBreaking, BodyTextFillsItsLinesPhrasesAreForHeadings) {
    // Tile captions and findings: the lines of a paragraph run to its edge.
    const QString paragraph = QStringLiteral(
        "読み取れなかったため、次に書き込まれるときに置き換えられる箇所の数です。0 "
        "より多い場合、一部のデータがすでに失われている可能性があります。ディスクの電源が入って"
        "いた累計時間です。消耗した部分の代わりに使われる予備の記憶領域です。バーの目盛りは、ディス"
        "クが警告を出す水準です。");
    const QFont font = QWFont::secondary();
    const QString body = TextLabel::typeset(paragraph, Typesetting::Breaking::Body);
    const QString phrases = TextLabel::typeset(paragraph, Typesetting::Breaking::Phrases);
    // How much of the width the lines before the last fill, on average and at the least.
    const auto fill = [&](const QString& typeset, int width) {
        const std::vector<Line> lines = linesOf(typeset, font, width);
        EXPECT_GT(lines.size(), 2u) << width;
        double sum = 0, least = 1;
        for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
            sum += lines[i].width / width;
            least = std::min(least, lines[i].width / width);
        }
        return std::pair{sum / double(lines.size() - 1), least};
    };
    double bodyTotal = 0, phrasesTotal = 0;
    for (int width = 200; width <= 620; width += 30) {
        const auto [mean, least] = fill(body, width);
        // A whole word that does not fit leaves its room at a line's end: up to eight
        // characters (読み出せなかった) in a caption of fourteen.
        EXPECT_GE(mean, 0.85) << width;
        EXPECT_GE(least, 0.6) << width;
        bodyTotal += mean;
        phrasesTotal += fill(phrases, width).first;
    }
    EXPECT_GT(bodyTotal, phrasesTotal + 0.2);
    // The label picks the way from its font: regular text is body text, bold is a heading.
    EXPECT_EQ(TextLabel::breakingFor(QWFont::secondary()), Typesetting::Breaking::Body);
    EXPECT_EQ(TextLabel::breakingFor(QWFont::body()), Typesetting::Breaking::Body);
    EXPECT_EQ(TextLabel::breakingFor(QWFont::heading()), Typesetting::Breaking::Phrases);
    EXPECT_EQ(TextLabel::breakingFor(QWFont::title()), Typesetting::Breaking::Phrases);
    TextLabel caption(paragraph, QWFont::secondary());
    EXPECT_EQ(caption.text(), body);
    TextLabel heading(paragraph, QWFont::heading());
    EXPECT_EQ(heading.text(), TextLabel::typeset(paragraph, Typesetting::Breaking::Phrases));
    EXPECT_NE(heading.text(), body);
}

}  // namespace
}  // namespace quenwick
