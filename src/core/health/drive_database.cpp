#include "core/health/drive_database.h"

#include <charconv>

#include "core/health/drive_pattern.h"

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

    // One field into `out`: adjacent string literals joined, as the C compiler joins them.
    bool field(std::string& out) {
        out.clear();
        bool any = false;
        while (skipTrivia() && !atEnd() && peek() == '"') {
            if (!literal(out)) return false;
            any = true;
        }
        return any;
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
            // The run of plain characters up to the next quote, backslash or line end is taken
            // whole: the file is read on the first SATA disk of every run.
            std::size_t end = pos_;
            while (end < text_.size() && text_[end] != '"' && text_[end] != '\\' &&
                   text_[end] != '\n' && text_[end] != '\r')
                ++end;
            if (out.size() + (end - pos_) > maxFieldBytes) return false;
            out.append(text_.data() + pos_, end - pos_);
            pos_ = end;
            if (atEnd()) return false;
            const char c = peek();
            ++pos_;
            if (c == '"') return true;
            if (c == '\n' || c == '\r') return false;
            if (out.size() >= maxFieldBytes) return false;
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

// The literal text every match of one alternative must begin with: the characters before the
// first one with a meaning of its own, less one when a quantifier follows it.
std::string_view literalPrefix(std::string_view alternative) {
    std::size_t n = 0;
    while (n < alternative.size() &&
           std::string_view("\\^$.[]()|*+?{}").find(alternative[n]) == std::string_view::npos)
        ++n;
    if (n < alternative.size() && n > 0 &&
        std::string_view("*?{+").find(alternative[n]) != std::string_view::npos)
        --n;
    return alternative.substr(0, n);
}

// Whether `model` can match `pattern` at all, told from the literal text each of its top-level
// alternatives begins with: most entries are passed over without reading their pattern, as the
// database has hundreds and a lookup reads them on every run with a SATA disk. True whenever
// it cannot tell: an alternative that starts with a group, a bracket or '.', or parentheses
// that do not pair (the pattern is then read inside "^(...)$" in ways not worth following).
bool mayMatch(std::string_view pattern, std::string_view model) {
    int depth = 0;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= pattern.size(); ++i) {
        if (i == pattern.size() || (pattern[i] == '|' && depth == 0)) {
            const std::string_view prefix = literalPrefix(pattern.substr(start, i - start));
            if (prefix.empty() || model.starts_with(prefix)) return true;
            start = i + 1;
            continue;
        }
        const char c = pattern[i];
        if (c == '\\') {
            if (++i >= pattern.size()) return true;  // the escaped character is plain
        } else if (c == '[') {
            // A bracket expression may hold '(', ')', '|' and a backslash as plain characters; a
            // ']' right after the opening (or after '^') belongs to it.
            ++i;
            if (i < pattern.size() && pattern[i] == '^') ++i;
            if (i < pattern.size() && pattern[i] == ']') ++i;
            while (i < pattern.size() && pattern[i] != ']') ++i;
            if (i >= pattern.size()) return true;
        } else if (c == '(') {
            ++depth;
        } else if (c == ')' && --depth < 0) {
            return true;
        }
    }
    return false;
}

bool entryMatches(std::string_view modelPattern, std::string_view firmwarePattern,
                  std::string_view model, std::string_view firmware) {
    if (!mayMatch(modelPattern, model)) return false;
    if (!DrivePattern::matchesWhole(modelPattern, model)) return false;
    return firmwarePattern.empty() || DrivePattern::matchesWhole(firmwarePattern, firmware);
}

// One entry's five fields as written, decoded into buffers that are reused from entry to entry,
// so that a search over the whole file allocates next to nothing.
struct RawEntry {
    std::string fields[5];  // family, model, firmware, warning, presets
};

// Not drives: the version line and the defaults (model "-"), USB bridges, and entries the file
// itself marks as ignored with a leading dollar sign.
bool notADrive(const RawEntry& e) {
    return e.fields[1] == "-" || e.fields[0].starts_with("USB:") || e.fields[0].starts_with("$");
}

enum class Step { entry, malformed, end };

// The entries of the file one after another, within the file and entry bounds.
class EntryReader {
  public:
    explicit EntryReader(std::string_view text)
        : in_(text.substr(0, maxFileBytes)), truncated_(text.size() > maxFileBytes) {}

    bool truncated() const { return truncated_; }

    Step next(RawEntry& e) {
        while (in_.skipTrivia() && !in_.atEnd()) {
            const char c = in_.peek();
            if (c == ',' || c == ';') {
                in_.advance();
                continue;
            }
            if (c != '{') {
                in_.resync();
                return Step::malformed;
            }
            if (entries_ >= maxEntries) {
                truncated_ = true;
                return Step::end;
            }
            ++entries_;
            in_.advance();
            if (!fields(e)) {
                in_.resync();
                return Step::malformed;
            }
            in_.advance();  // the closing brace
            return Step::entry;
        }
        return Step::end;
    }

  private:
    // "f0, f1, f2, f3, f4" with an optional trailing comma, up to the closing brace.
    bool fields(RawEntry& e) {
        for (int f = 0; f < 5; ++f) {
            if (!in_.field(e.fields[f]) || !in_.skipTrivia() || in_.atEnd()) return false;
            if (f < 4) {
                if (in_.peek() != ',') return false;
                in_.advance();
            }
        }
        if (in_.peek() == ',') {
            in_.advance();
            if (!in_.skipTrivia() || in_.atEnd()) return false;
        }
        return in_.peek() == '}';
    }

    Reader in_;
    std::size_t entries_ = 0;
    bool truncated_;
};

}  // namespace

Database parse(std::string_view text) {
    Database db;
    EntryReader reader(text);
    RawEntry raw;
    for (Step step = reader.next(raw); step != Step::end; step = reader.next(raw)) {
        if (step == Step::malformed) {
            ++db.skipped;
            continue;
        }
        if (notADrive(raw)) continue;
        auto parsed = presets(raw.fields[4]);
        if (!parsed || raw.fields[1].empty()) {
            ++db.skipped;
            continue;
        }
        db.entries.push_back({raw.fields[0], raw.fields[1], raw.fields[2], std::move(*parsed)});
    }
    db.truncated = reader.truncated();
    return db;
}

std::optional<std::vector<Preset>> presetsFor(const Database& db, std::string_view model,
                                              std::string_view firmware) {
    for (const Entry& e : db.entries)
        if (entryMatches(e.model, e.firmware, model, firmware)) return e.presets;
    return std::nullopt;
}

std::optional<std::vector<Preset>> presetsInText(std::string_view text, std::string_view model,
                                                 std::string_view firmware) {
    EntryReader reader(text);
    RawEntry raw;
    for (Step step = reader.next(raw); step != Step::end; step = reader.next(raw)) {
        if (step == Step::malformed || notADrive(raw) || raw.fields[1].empty()) continue;
        if (!entryMatches(raw.fields[1], raw.fields[2], model, firmware)) continue;
        // An entry whose presets cannot be read is skipped by parse, so the search goes on.
        if (auto parsed = presets(raw.fields[4])) return parsed;
    }
    return std::nullopt;
}

}  // namespace quenwick::DriveDatabase
