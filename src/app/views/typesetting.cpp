#include "app/views/typesetting.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/uscript.h>

#include <memory>
#include <vector>

namespace quenwick::Typesetting {

namespace {

constexpr UChar32 noBreakSpace = 0x00A0;
constexpr UChar32 wordJoiner = 0x2060;

bool isCjk(UChar32 c) {
    UErrorCode status = U_ZERO_ERROR;
    const UScriptCode script = uscript_getScript(c, &status);
    if (U_FAILURE(status)) return false;
    if (script == USCRIPT_HAN || script == USCRIPT_HIRAGANA || script == USCRIPT_KATAKANA)
        return true;
    // The long vowel mark and the ideographic punctuation and brackets.
    return (c >= 0x3000 && c <= 0x303F) || (c >= 0xFF00 && c <= 0xFFEF) || c == 0x30FC;
}

bool isSpace(UChar32 c) {
    return c == ' ' || c == noBreakSpace;
}

// A number keeps the word after it ("173 GB", "1,675 日", "10% 未満"), and in Japanese the
// word before it too ("約 1,675").
void joinNumbers(std::vector<UChar32>& chars) {
    for (std::size_t i = 1; i + 1 < chars.size(); ++i) {
        if (chars[i] != ' ') continue;
        const UChar32 before = chars[i - 1];
        const UChar32 after = chars[i + 1];
        const bool numberBefore = u_isdigit(before) || before == '%';
        const bool numberAfter = u_isdigit(after) && isCjk(before);
        if (numberBefore && !isSpace(after)) chars[i] = noBreakSpace;
        if (numberAfter) chars[i] = noBreakSpace;
    }
}

// A command in quotes ("sudo quenwick --report") is typed as one: no break inside it.
void joinCommands(std::vector<UChar32>& chars, std::vector<bool>& joinAfter) {
    const auto isOpen = [](UChar32 c) { return c == 0x201C || c == 0x300C || c == '"'; };
    const auto isClose = [](UChar32 c) { return c == 0x201D || c == 0x300D || c == '"'; };
    for (std::size_t open = 0; open < chars.size(); ++open) {
        if (!isOpen(chars[open])) continue;
        std::size_t close = open + 1;
        bool ascii = true;
        while (close < chars.size() && !isClose(chars[close])) {
            if (chars[close] > 0x7E) ascii = false;
            ++close;
        }
        if (close >= chars.size()) return;
        const std::size_t length = close - open - 1;
        bool command = false;
        for (std::size_t i = open + 1; i + 1 < close; ++i)
            if (chars[i] == '-' && chars[i + 1] == '-') command = true;
        if (length >= 5 && chars[open + 1] == 's' && chars[open + 2] == 'u' &&
            chars[open + 3] == 'd' && chars[open + 4] == 'o')
            command = true;
        if (ascii && command) {
            for (std::size_t i = open; i < close; ++i) {
                if (chars[i] == ' ') chars[i] = noBreakSpace;
                joinAfter[i] = true;
            }
        }
        open = close;
    }
}

// Japanese: ICU's phrase line breaking; every other boundary between two Japanese characters
// is joined so the layout cannot split a word ("お / 知らせ", "警 / 告").
void joinPhrases(const icu::UnicodeString& text, const std::vector<UChar32>& chars,
                 std::vector<bool>& joinAfter) {
    // Made once per thread: the phrase rules load a dictionary.
    thread_local const std::unique_ptr<icu::BreakIterator> iterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> made(
            icu::BreakIterator::createLineInstance(icu::Locale("ja@lw=phrase"), status));
        return U_SUCCESS(status) ? std::move(made) : nullptr;
    }();
    if (!iterator) return;
    icu::BreakIterator* breaks = iterator.get();
    breaks->setText(text);
    std::vector<bool> allowed(chars.size() + 1, false);
    // Break positions are in UTF-16 units; map them to code point indexes.
    std::vector<int> indexOfUnit(static_cast<std::size_t>(text.length()) + 1, -1);
    for (int unit = 0, index = 0; unit < text.length(); ++index) {
        indexOfUnit[static_cast<std::size_t>(unit)] = index;
        unit += U16_LENGTH(text.char32At(unit));
    }
    indexOfUnit[static_cast<std::size_t>(text.length())] = static_cast<int>(chars.size());
    for (int32_t at = breaks->first(); at != icu::BreakIterator::DONE; at = breaks->next())
        if (int index = indexOfUnit[static_cast<std::size_t>(at)]; index >= 0)
            allowed[static_cast<std::size_t>(index)] = true;
    const auto isHiragana = [](UChar32 c) { return c >= 0x3041 && c <= 0x309F; };
    for (std::size_t i = 0; i + 1 < chars.size(); ++i) {
        const UChar32 a = chars[i];
        const UChar32 b = chars[i + 1];
        // The phrase rules sometimes split a run of kana ("くだ|さい"); phrases end at a
        // change of script, so two kana in a row stay together.
        if (allowed[i + 1] && !(isHiragana(a) && isHiragana(b))) continue;
        if (isSpace(a) || isSpace(b)) continue;
        if (isCjk(a) || isCjk(b)) joinAfter[i] = true;
    }
}

}  // namespace

std::string guard(const std::string& utf8) {
    const icu::UnicodeString text = icu::UnicodeString::fromUTF8(utf8);
    std::vector<UChar32> chars;
    bool cjk = false;
    for (int32_t i = 0; i < text.length();) {
        const UChar32 c = text.char32At(i);
        chars.push_back(c);
        cjk = cjk || isCjk(c);
        i += U16_LENGTH(c);
    }
    std::vector<bool> joinAfter(chars.size(), false);
    joinNumbers(chars);
    joinCommands(chars, joinAfter);
    if (cjk) joinPhrases(text, chars, joinAfter);

    icu::UnicodeString result;
    for (std::size_t i = 0; i < chars.size(); ++i) {
        result.append(chars[i]);
        if (joinAfter[i] && i + 1 < chars.size() && chars[i] != wordJoiner &&
            chars[i + 1] != wordJoiner)
            result.append(wordJoiner);
    }
    std::string out;
    result.toUTF8String(out);
    return out;
}

}  // namespace quenwick::Typesetting
