#include "app/views/typesetting.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/uscript.h>

#include <memory>
#include <string_view>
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

bool isHan(UChar32 c) {
    // The iteration marks (々, 〻) and 〆 belong to the kanji beside them.
    if (c == 0x3005 || c == 0x3006 || c == 0x303B) return true;
    UErrorCode status = U_ZERO_ERROR;
    return uscript_getScript(c, &status) == USCRIPT_HAN && U_SUCCESS(status);
}

bool isHiragana(UChar32 c) {
    return c >= 0x3041 && c <= 0x3096;
}

bool isKatakana(UChar32 c) {
    return (c >= 0x30A1 && c <= 0x30FA) || c == 0x30FC || (c >= 0x31F0 && c <= 0x31FF) ||
           (c >= 0xFF66 && c <= 0xFF9D);
}

bool isOpeningBracket(UChar32 c) {
    return u_getIntPropertyValue(c, UCHAR_LINE_BREAK) == U_LB_OPEN_PUNCTUATION;
}

// A particle after a kanji ends the word (記録|を, 時間|の); any other kana after a kanji is
// its okurigana or an ending (読み, 出せなかった, 守って).
bool startsParticle(UChar32 c) {
    static constexpr std::u32string_view particles = U"のがをはにでともへや";
    return particles.find(static_cast<char32_t>(c)) != std::u32string_view::npos;
}

// A verb's ending is kept whole up to this many kana (出せなかった), so that a paragraph still
// has places to break.
constexpr int maxEnding = 5;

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

// A model number ("ST2000DM008-2FR102", "WD40EFRX-68N32N0"): letters and digits with hyphens.
// The line rules allow a break after its hyphen; it is one name.
void joinModelNumbers(const std::vector<UChar32>& chars, std::vector<bool>& glue) {
    const auto isPart = [](UChar32 c) {
        return c < 0x80 && (u_isalnum(c) || c == '-' || c == '_' || c == '.');
    };
    for (std::size_t start = 0; start < chars.size();) {
        if (!isPart(chars[start])) {
            ++start;
            continue;
        }
        std::size_t end = start;
        bool digit = false, letter = false;
        for (; end < chars.size() && isPart(chars[end]); ++end) {
            digit = digit || u_isdigit(chars[end]);
            letter = letter || u_isalpha(chars[end]);
        }
        if (digit && letter) {
            for (std::size_t i = start + 1; i + 1 < end; ++i)
                if (chars[i] == '-' && u_isalnum(chars[i - 1]) && u_isalnum(chars[i + 1]))
                    glue[i] = true;
        }
        start = end;
    }
}

// Where a break would split a Japanese word, a number from its unit or a date: the line rules
// allow a break between any two kanji or kana, and between a number and a kanji after it.
void joinWords(const std::vector<UChar32>& chars, std::vector<bool>& glue) {
    const std::size_t n = chars.size();
    // The kana of a verb or adjective after its kanji: how many so far, 0 for none. After て
    // and after an adjective's く a verb of its own begins (して|ください, 守って|います,
    // 多く|あります, 熱く|なりすぎる).
    std::vector<int> ending(n, 0);
    std::vector<bool> endingGoesOn(n, false);
    for (std::size_t i = 1; i < n; ++i) {
        const UChar32 c = chars[i];
        const UChar32 before = chars[i - 1];
        if (!isHiragana(c) || startsParticle(c)) continue;
        if (isHan(before)) {
            ending[i] = 1;
            endingGoesOn[i] = true;
        } else if (ending[i - 1] > 0 && (before == U'て' || before == U'く')) {
            ending[i] = 1;
        } else if (ending[i - 1] > 0 && ending[i - 1] < maxEnding) {
            ending[i] = ending[i - 1] + 1;
            endingGoesOn[i] = true;
        }
    }
    // A number with its unit: digits, the separators between them, a percent sign, and the
    // kanji or katakana right after (a space between them is a no-break space by now).
    std::vector<bool> number(n, false);
    for (std::size_t i = 0; i < n; ++i) {
        const UChar32 c = chars[i];
        const bool afterNumber =
            i > 0 && (number[i - 1] || (chars[i - 1] == noBreakSpace && i > 1 && number[i - 2]));
        const UChar32 before = afterNumber && number[i - 1] ? chars[i - 1] : 0;
        const bool unitGoesOn = !before || u_isdigit(before) || before == '%' || before == 0xFF05 ||
                                (isHan(c) && isHan(before)) ||
                                (isKatakana(c) && isKatakana(before));
        if (u_isdigit(c))
            number[i] = true;
        else if ((c == ',' || c == '.') && i > 0 && number[i - 1] && i + 1 < n &&
                 u_isdigit(chars[i + 1]))
            number[i] = true;
        else if ((c == '%' || c == 0xFF05) && i > 0 && number[i - 1])
            number[i] = true;
        else if ((isHan(c) || isKatakana(c)) && afterNumber && unitGoesOn)
            number[i] = true;
    }
    for (std::size_t i = 0; i + 1 < n; ++i) {
        const UChar32 a = chars[i];
        const UChar32 b = chars[i + 1];
        const bool compound = (isHan(a) && isHan(b)) || (isKatakana(a) && isKatakana(b));
        // 読み|出す, 書き|込む, 切り|替わる: a kanji, one kana, a kanji.
        const bool compoundVerb = ending[i] == 1 && isHan(b) && isHan(chars[i - 1]);
        const bool unit = number[i] && number[i + 1];
        // "40,211 時間（約 1,675 日）": the remark stays with its number.
        const bool remark = number[i] && isOpeningBracket(b);
        // お知らせ, ご確認: the polite prefix belongs to its word.
        const bool prefix =
            (a == U'お' || a == U'ご') && isHan(b) && (i == 0 || !isHiragana(chars[i - 1]));
        if (compound || endingGoesOn[i + 1] || compoundVerb || unit || remark || prefix)
            glue[i] = true;
    }
}

enum class Rules { Phrases, Strict, Words };

// Made once per thread and per kind: the Japanese rules load a dictionary.
icu::BreakIterator* iterator(Rules rules) {
    const auto make = [](Rules kind) {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> made(
            kind == Rules::Words
                ? icu::BreakIterator::createWordInstance(icu::Locale("ja"), status)
                : icu::BreakIterator::createLineInstance(
                      icu::Locale(kind == Rules::Phrases ? "ja@lw=phrase" : "ja@lb=strict"),
                      status));
        return U_SUCCESS(status) ? std::move(made) : nullptr;
    };
    thread_local const std::unique_ptr<icu::BreakIterator> phrases = make(Rules::Phrases);
    thread_local const std::unique_ptr<icu::BreakIterator> strict = make(Rules::Strict);
    thread_local const std::unique_ptr<icu::BreakIterator> words = make(Rules::Words);
    switch (rules) {
        case Rules::Phrases:
            return phrases.get();
        case Rules::Strict:
            return strict.get();
        case Rules::Words:
            break;
    }
    return words.get();
}

// The boundaries an iterator finds, as code point indexes (it answers in UTF-16 units).
std::vector<bool> boundaries(icu::BreakIterator* breaks, const icu::UnicodeString& text,
                             std::size_t count) {
    std::vector<bool> at(count + 1, false);
    if (!breaks) return at;
    breaks->setText(text);
    std::vector<int> indexOfUnit(static_cast<std::size_t>(text.length()) + 1, -1);
    for (int unit = 0, index = 0; unit < text.length(); ++index) {
        indexOfUnit[static_cast<std::size_t>(unit)] = index;
        unit += U16_LENGTH(text.char32At(unit));
    }
    indexOfUnit[static_cast<std::size_t>(text.length())] = static_cast<int>(count);
    for (int32_t unit = breaks->first(); unit != icu::BreakIterator::DONE; unit = breaks->next())
        if (int index = indexOfUnit[static_cast<std::size_t>(unit)]; index >= 0)
            at[static_cast<std::size_t>(index)] = true;
    return at;
}

// Japanese: the boundaries the chosen rules allow; every other boundary between two Japanese
// characters is joined.
void joinJapanese(const icu::UnicodeString& text, const std::vector<UChar32>& chars,
                  Breaking breaking, std::vector<bool>& glue) {
    const std::vector<bool> allowed =
        boundaries(iterator(breaking == Breaking::Phrases ? Rules::Phrases : Rules::Strict), text,
                   chars.size());
    // A short word of kana alone (です, もう, しきい) is not split either: the line rules allow
    // any break between kana. Only kana: a word that ends in kanji (もう一度) would join the
    // compound after it (もう一度確認して) into a run too long for a caption's line.
    const std::vector<bool> words = boundaries(iterator(Rules::Words), text, chars.size());
    std::size_t wordStart = 0;
    for (std::size_t i = 0; i + 1 < chars.size(); ++i) {
        if (words[i]) wordStart = i;
        const UChar32 a = chars[i];
        const UChar32 b = chars[i + 1];
        if (!allowed[i + 1]) glue[i] = true;
        if (breaking == Breaking::Phrases && isHiragana(a) && isHiragana(b)) glue[i] = true;
        if (!words[i + 1] && isHiragana(a) && isHiragana(b)) {
            std::size_t wordEnd = i + 1;
            while (wordEnd < chars.size() && !words[wordEnd]) ++wordEnd;
            bool shortWord = wordEnd - wordStart <= 4;
            for (std::size_t k = wordStart; shortWord && k < wordEnd; ++k)
                shortWord = isHiragana(chars[k]);
            if (shortWord) glue[i] = true;
        }
    }
}

}  // namespace

std::string guard(const std::string& utf8, Breaking breaking) {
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
    std::vector<bool> glue(chars.size(), false);
    joinModelNumbers(chars, glue);
    if (cjk) {
        joinWords(chars, glue);
        joinJapanese(text, chars, breaking, glue);
    }
    for (std::size_t i = 0; i + 1 < chars.size(); ++i) {
        const UChar32 a = chars[i];
        const UChar32 b = chars[i + 1];
        // A space is a break of its own (a no-break space holds already); elsewhere a joiner
        // is needed only where the layout's own rules would allow a break.
        if (!glue[i] || isSpace(a) || isSpace(b)) continue;
        if (isCjk(a) || isCjk(b) || a == '-') joinAfter[i] = true;
    }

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
