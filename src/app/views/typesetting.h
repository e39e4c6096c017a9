// Line breaks a typesetter would allow, marked in a text before it is laid out: a number stays
// with its unit, a date and a model number stay whole, a command in quotes stays whole, and a
// Japanese word is not split. Marks are a no-break space (U+00A0) and the word joiner (U+2060),
// both invisible.
#pragma once

#include <string>

namespace quenwick::Typesetting {

// How Japanese may break.
enum class Breaking {
    // Between phrases (ICU's phrase line breaking): a heading, a title or a label of one or two
    // lines reads as a whole phrase per line, and a short ragged line does not show.
    Phrases,
    // Body text: between any two characters the kinsoku rules allow (no small kana, prolonged
    // sound mark, closing bracket or punctuation at a line start, no opening bracket at a line
    // end), so that the lines of a paragraph run to its edge as Japanese text does.
    Body,
};

// In both ways words are kept whole: a run of kanji (記憶領域), of katakana (セクター), a verb
// with its okurigana and endings (読み出せなかった, 書き込まれる), a number with its unit
// (40,211 時間, 10%) and the remark in brackets right after it, a date (2025年12月18日) and a
// model number (ST2000DM008-2FR102).
std::string guard(const std::string& text, Breaking breaking = Breaking::Phrases);

}  // namespace quenwick::Typesetting
