/*
 * Checks that AccessKeys::mark and AccessKeys::plain undo each other over a table of English and
 * Japanese labels. mark puts '&' before the first case-insensitive match of the key and doubles
 * any '&' already in the text. When the key letter is not in the text, it appends "(&F)" with the
 * letter uppercased, placed before a trailing ellipsis, as "Quenwick ヘルプ" shows.
 */
#include "app/views/access_keys.h"

#include <gtest/gtest.h>

namespace quenwick {
namespace {

TEST(AccessKeys, MarkALetterOrAddItTheJapaneseWay) {
    const struct {
        const char* text;
        char key;
        const char* marked;
    } cases[] = {
        {"File", 'F', "&File"},
        {"Copy Report", 'e', "Copy R&eport"},
        {"Check Disks Again", 'a', "Check Disks &Again"},
        {"Send Feedback…", 'F', "Send &Feedback…"},
        {"Save & Quit", 'q', "Save && &Quit"},
        {"ファイル", 'F', "ファイル(&F)"},
        {"フィードバックを送信…", 'f', "フィードバックを送信(&F)…"},
        {"Quenwick ヘルプ", 'h', "Quenwick ヘルプ(&H)"},
    };
    for (const auto& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        const QString marked = AccessKeys::mark(text, QLatin1Char(c.key));
        EXPECT_EQ(marked, QString::fromUtf8(c.marked)) << c.text;
        EXPECT_EQ(AccessKeys::plain(marked), text) << c.text;
    }
}

}  // namespace
}  // namespace quenwick
