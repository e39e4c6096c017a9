/*
 * Checks and orders version texts such as "1.2.10". sanitized is the gate: it measures the text in
 * grapheme clusters with ICU, or in code points if ICU fails. It then splits the text at every
 * dot, keeping empty pieces, and accepts only 1 to 4 non-empty pieces of 1 to 4 ASCII digits.
 * isNewer passes both sides through sanitized, turns them into numbers with components and
 * compares them piece by piece, padding the shorter side with zeros. current applies the same gate
 * to the build's version.
 */
#include "core/update/app_version.h"

#include <unicode/brkiter.h>
#include <unicode/utext.h>

#include <algorithm>
#include <charconv>
#include <memory>

#include "core/base/build_info.h"

namespace quenwick::AppVersion {

namespace {

bool isAsciiDigit(char c) {
    return c >= '0' && c <= '9';
}

// Splits at every "." and keeps empty pieces, so "1..2" and ".1" show their empty pieces.
std::vector<std::string> piecesKeepingEmpty(const std::string& text) {
    // Examples: "1..2" gives "1", "", "2"; ".1" gives "", "1"; "" gives one empty piece. The tail
    // after the last dot is always pushed, so n dots yield n+1 pieces.
    std::vector<std::string> pieces;
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = text.find('.', start);
        if (dot == std::string::npos) {
            pieces.push_back(text.substr(start));
            return pieces;
        }
        pieces.push_back(text.substr(start, dot - start));
        start = dot + 1;
    }
}

std::size_t codePointCount(const std::string& text) {
    // Every byte that is not a UTF-8 continuation byte starts a character.
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        // Counts every byte that is not of the form 10xxxxxx, so a two-byte "é" counts as one.
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

}  // namespace

std::optional<std::string> current() {
    return sanitized(std::string(build::version));
}

std::size_t perceivedLength(const std::string& text) {
    // Empty text returns before ICU is touched.
    if (text.empty()) return 0;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UText, decltype(&utext_close)> utext(
        utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status),
        &utext_close);
    std::unique_ptr<icu::BreakIterator> graphemes(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    // If the text cannot be opened or the iterator cannot be made, the length falls back to a
    // count of code points.
    if (U_FAILURE(status) || !utext || !graphemes) return codePointCount(text);
    graphemes->setText(utext.get(), status);
    if (U_FAILURE(status)) return codePointCount(text);
    std::size_t count = 0;
    // Counts the boundaries after the start: "12" has boundaries at 1 and 2, so its length is 2.
    graphemes->first();
    while (graphemes->next() != icu::BreakIterator::DONE) ++count;
    return count;
}

std::optional<std::string> sanitized(const std::optional<std::string>& text) {
    if (!text || text->empty()) return std::nullopt;
    // The length is checked before splitting, so an overlong text is rejected without building any
    // pieces.
    if (perceivedLength(*text) > maxCharacters) return std::nullopt;
    const std::vector<std::string> pieces = piecesKeepingEmpty(*text);
    if (pieces.size() > maxPieces) return std::nullopt;
    for (const auto& piece : pieces) {
        // An empty piece comes from a leading, trailing or doubled dot, so "1." and "1..2" fail
        // here.
        if (piece.empty() || piece.size() > maxPieceDigits) return std::nullopt;
        if (!std::all_of(piece.begin(), piece.end(), isAsciiDigit)) return std::nullopt;
    }
    // The input is returned as given, not rebuilt from numbers, so "01.2" stays "01.2".
    return text;
}

std::vector<std::uint64_t> components(const std::string& text) {
    std::vector<std::uint64_t> numbers;
    for (const auto& piece : piecesKeepingEmpty(text)) {
        if (piece.empty()) continue;
        std::uint64_t value = 0;
        const char* end = piece.data() + piece.size();
        const auto [ptr, ec] = std::from_chars(piece.data(), end, value, 10);
        // A piece that from_chars cannot read in full counts as 0. After sanitized, a piece has at
        // most four digits, which always fit.
        numbers.push_back(ec == std::errc() && ptr == end ? value : 0);
    }
    return numbers;
}

bool isNewer(const std::optional<std::string>& version, const std::optional<std::string>& than) {
    const auto a = sanitized(version);
    const auto b = sanitized(than);
    if (!a || !b) return false;
    const auto x = components(*a);
    const auto y = components(*b);
    // Examples: 1.2 against 1.2.1 compares 0 with 1 in the third piece, so the result is false.
    // 1.10 against 1.9 compares 10 with 9, so the result is true.
    const std::size_t n = std::max(x.size(), y.size());
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint64_t left = i < x.size() ? x[i] : 0;
        const std::uint64_t right = i < y.size() ? y[i] : 0;
        if (left != right) return left > right;
    }
    // When all pieces are equal, the versions are equal, and equal is not newer.
    return false;
}

}  // namespace quenwick::AppVersion
