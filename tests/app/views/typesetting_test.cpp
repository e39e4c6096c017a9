// Break opportunities a typesetter would allow, marked in the texts before layout.
#include "app/views/typesetting.h"

#include <gtest/gtest.h>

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
        const std::string guarded = Typesetting::guard(c.text);
        EXPECT_EQ(unmarked(guarded), c.text) << c.text;
        EXPECT_FALSE(breakableBetween(guarded, c.left, c.right))
            << c.text << ": " << c.left << " | " << c.right;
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
        const std::string guarded = Typesetting::guard(c.text);
        EXPECT_EQ(unmarked(guarded), c.text);
        EXPECT_TRUE(breakableBetween(guarded, c.left, c.right))
            << c.text << ": " << c.left << " | " << c.right;
    }
}

}  // namespace
}  // namespace quenwick
