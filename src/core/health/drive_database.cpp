#include "core/health/drive_database.h"

#include <regex.h>

#include <charconv>

namespace quenwick::DriveDatabase {

namespace {

class Reader {
  public:
    explicit Reader(std::string_view text) : text_(text) {}

    bool atEnd() const { return pos_ >= text_.size(); }
    char peek() const { return text_[pos_]; }
    void advance() { ++pos_; }

    // Spaces and both kinds of C comment. False when a block comment never ends.
    bool skipTrivia() {
        while (!atEnd()) {
            const char c = peek();
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
                ++pos_;
            } else if (text_.substr(pos_, 2) == "//") {
                const auto end = text_.find('\n', pos_);
                pos_ = end == std::string_view::npos ? text_.size() : end + 1;
            } else if (text_.substr(pos_, 2) == "/*") {
                const auto end = text_.find("*/", pos_ + 2);
                if (end == std::string_view::npos) {
                    pos_ = text_.size();
                    return false;
                }
                pos_ = end + 2;
            } else {
                return true;
            }
        }
        return true;
    }

    // One field: adjacent string literals joined, as the C compiler joins them.
    std::optional<std::string> field() {
        std::string out;
        bool any = false;
        while (skipTrivia() && !atEnd() && peek() == '"') {
            if (!literal(out)) return std::nullopt;
            any = true;
        }
        if (!any) return std::nullopt;
        return out;
    }

    // After a malformed entry: on to the next line that starts with '{'.
    void resync() {
        while (!atEnd()) {
            const auto nl = text_.find('\n', pos_);
            if (nl == std::string_view::npos) {
                pos_ = text_.size();
                return;
            }
            pos_ = nl + 1;
            std::size_t p = pos_;
            while (p < text_.size() && (text_[p] == ' ' || text_[p] == '\t')) ++p;
            if (p < text_.size() && text_[p] == '{') {
                pos_ = p;
                return;
            }
        }
    }

  private:
    bool literal(std::string& out) {
        ++pos_;  // the opening quote
        while (!atEnd()) {
            const char c = peek();
            ++pos_;
            if (c == '"') return true;
            if (c == '\n' || c == '\r') return false;
            if (out.size() >= maxFieldBytes) return false;
            if (c != '\\') {
                out.push_back(c);
                continue;
            }
            if (atEnd()) return false;
            const char e = peek();
            ++pos_;
            switch (e) {
                case '"':
                case '\\':
                case '\'':
                    out.push_back(e);
                    break;
                case 'n':
                    out.push_back('\n');
                    break;
                case 't':
                    out.push_back('\t');
                    break;
                default:
                    return false;  // nothing else is used in the database
            }
        }
        return false;
    }

    std::string_view text_;
    std::size_t pos_ = 0;
};

bool formatChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '(' ||
           c == ')' || c == ':' || c == '_' || c == '+' || c == '/';
}

bool nameChar(char c) {
    return c > ' ' && c < 0x7F && c != ',';
}

// "ID,FORMAT[,NAME[,HDD|SSD]]"
std::optional<Preset> attributePreset(std::string_view arg) {
    const auto comma = arg.find(',');
    if (comma == std::string_view::npos || comma == 0 || comma > 3) return std::nullopt;
    unsigned id = 0;
    const auto idText = arg.substr(0, comma);
    const auto [end, ec] = std::from_chars(idText.data(), idText.data() + idText.size(), id);
    if (ec != std::errc{} || end != idText.data() + idText.size() || id < 1 || id > 255)
        return std::nullopt;
    std::string_view rest = arg.substr(comma + 1);
    const auto formatEnd = rest.find(',');
    const std::string_view format = rest.substr(0, formatEnd);
    if (format.empty()) return std::nullopt;
    for (const char c : format)
        if (!formatChar(c)) return std::nullopt;
    Preset p{static_cast<std::uint8_t>(id), std::string(format), {}};
    if (formatEnd == std::string_view::npos) return p;
    rest = rest.substr(formatEnd + 1);
    const auto nameEnd = rest.find(',');
    const std::string_view name = rest.substr(0, nameEnd);
    for (const char c : name)
        if (!nameChar(c)) return std::nullopt;
    p.name = std::string(name);
    if (nameEnd != std::string_view::npos) {
        const std::string_view kind = rest.substr(nameEnd + 1);
        if (kind != "HDD" && kind != "SSD") return std::nullopt;
    }
    return p;
}

// The presets field: `-v` attribute meanings, `-F` firmware bug work-arounds and `-d` device
// types (the latter two are not ours to apply, their argument is passed over).
std::optional<std::vector<Preset>> presets(std::string_view text) {
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n')) ++i;
        const std::size_t start = i;
        while (i < text.size() && text[i] != ' ' && text[i] != '\t' && text[i] != '\n') ++i;
        if (i > start) words.push_back(text.substr(start, i - start));
    }
    std::vector<Preset> out;
    for (std::size_t w = 0; w < words.size(); w += 2) {
        if (w + 1 >= words.size()) return std::nullopt;
        if (words[w] == "-F" || words[w] == "-d") continue;
        if (words[w] != "-v" || out.size() >= maxPresetsPerEntry) return std::nullopt;
        auto p = attributePreset(words[w + 1]);
        if (!p) return std::nullopt;
        out.push_back(std::move(*p));
    }
    return out;
}

// True when `pattern` matches all of `text`, as smartctl requires.
bool matchesWhole(const std::string& pattern, std::string_view text) {
    regex_t re;
    if (regcomp(&re, ("^(" + pattern + ")$").c_str(), REG_EXTENDED | REG_NOSUB) != 0) return false;
    const bool match = regexec(&re, std::string(text).c_str(), 0, nullptr, 0) == 0;
    regfree(&re);
    return match;
}

// The literal text every match of `pattern` must begin with, so that most entries are passed
// over without compiling their pattern: the database has hundreds, and compiling them all took
// most of a lookup's time. Empty when the pattern has an alternative at its top level or starts
// with anything but a literal.
std::string_view literalPrefix(std::string_view pattern) {
    int depth = 0;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        if (c == '\\') return {};  // rare in the database; not worth reading escapes for
        if (c == '[') {
            // A bracket expression may hold '(', ')' and '|' as plain characters; a ']' right
            // after the opening (or after '^') belongs to it.
            ++i;
            if (i < pattern.size() && pattern[i] == '^') ++i;
            if (i < pattern.size() && pattern[i] == ']') ++i;
            while (i < pattern.size() && pattern[i] != ']') ++i;
            continue;
        }
        if (c == '(') ++depth;
        if (c == ')') --depth;
        if (c == '|' && depth <= 0) return {};
    }
    std::size_t n = 0;
    while (n < pattern.size() &&
           std::string_view("\\^$.[]()|*+?{}").find(pattern[n]) == std::string_view::npos)
        ++n;
    // A quantifier after the last literal makes that character optional or repeated.
    if (n < pattern.size() && n > 0 &&
        std::string_view("*?{+").find(pattern[n]) != std::string_view::npos)
        --n;
    return pattern.substr(0, n);
}

}  // namespace

Database parse(std::string_view text) {
    Database db;
    if (text.size() > maxFileBytes) {
        text = text.substr(0, maxFileBytes);
        db.truncated = true;
    }
    Reader in(text);
    while (in.skipTrivia() && !in.atEnd()) {
        const char c = in.peek();
        if (c == ',' || c == ';') {
            in.advance();
            continue;
        }
        if (c != '{') {
            ++db.skipped;
            in.resync();
            continue;
        }
        in.advance();
        std::string fields[5];
        bool ok = true;
        for (int f = 0; f < 5 && ok; ++f) {
            auto value = in.field();
            if (!value) {
                ok = false;
                break;
            }
            fields[f] = std::move(*value);
            ok = in.skipTrivia() && !in.atEnd();
            if (ok && f < 4) {
                ok = in.peek() == ',';
                if (ok) in.advance();
            }
        }
        if (ok && in.peek() == ',') {
            in.advance();
            ok = in.skipTrivia() && !in.atEnd();
        }
        ok = ok && in.peek() == '}';
        if (!ok) {
            ++db.skipped;
            in.resync();
            continue;
        }
        in.advance();
        const std::string& family = fields[0];
        // Not drives: the version line and the defaults (model "-"), USB bridges, and entries
        // the file itself marks as ignored with a leading dollar sign.
        if (fields[1] == "-" || family.starts_with("USB:") || family.starts_with("$")) continue;
        auto parsed = presets(fields[4]);
        if (!parsed || fields[1].empty()) {
            ++db.skipped;
            continue;
        }
        if (db.entries.size() >= maxEntries) {
            db.truncated = true;
            break;
        }
        db.entries.push_back({family, fields[1], fields[2], std::move(*parsed)});
    }
    return db;
}

std::optional<std::vector<Preset>> presetsFor(const Database& db, std::string_view model,
                                              std::string_view firmware) {
    for (const Entry& e : db.entries) {
        if (!model.starts_with(literalPrefix(e.model))) continue;
        if (!matchesWhole(e.model, model)) continue;
        if (!e.firmware.empty() && !matchesWhole(e.firmware, firmware)) continue;
        return e.presets;
    }
    return std::nullopt;
}

}  // namespace quenwick::DriveDatabase
