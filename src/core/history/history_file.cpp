/*
 * Converts the history and long-term records to and from JSON text, and builds entries from NVMe
 * SMART or ATA readings. Encoding has two paths that give the same bytes: encodeHistory dumps an
 * nlohmann tree, while the checked encoders stream through Writer and refuse text that is not
 * UTF-8. Decoding parses strictly and rejects the whole file when any required member of any entry
 * is malformed; an unreadable "selfTest" member is dropped instead. Decoding does not check value
 * ranges; valuesInRange is the separate check for that.
 */
#include "core/history/history_file.h"

#include <charconv>
#include <limits>

#include "core/base/json_strict.h"
#include "core/health/ata_values.h"

namespace quenwick {

using nlohmann::json;

// Each 128-bit SMART counter is stored as its low and high 64-bit halves. The ATA counters stay
// absent, which marks the entry as not coming from an ATA reading.
HistoryEntry::HistoryEntry(Instant date, std::string session, const SMARTReading& reading)
    : date(date),
      session(std::move(session)),
      percentageUsed(reading.percentageUsed),
      availableSpare(reading.availableSpare),
      mediaErrorsLow(reading.mediaErrors.low),
      mediaErrorsHigh(reading.mediaErrors.high),
      writtenLow(reading.dataUnitsWritten.low),
      writtenHigh(reading.dataUnitsWritten.high),
      powerHoursLow(reading.powerOnHours.low),
      powerHoursHigh(reading.powerOnHours.high) {
    // Set only when the reading carries self-test data, so a disk without a readable log leaves
    // the member out of the file entirely.
    if (reading.selfTest) selfTest = NewestSelfTest{reading.selfTest->newest};
}

// Each counter is exactly what AtaValues gives, so a counter it cannot supply stays absent and is
// later left out of the "ata" object.
AtaCounters::AtaCounters(const AtaReading& reading)
    : reallocated(AtaValues::reallocatedSectors(reading)),
      reportedUncorrectable(AtaValues::reportedUncorrectable(reading)),
      pending(AtaValues::pendingSectors(reading)),
      offlineUncorrectable(AtaValues::offlineUncorrectable(reading)),
      connectionErrors(AtaValues::connectionErrors(reading)) {}

// Members an ATA disk does not count keep their zero defaults: availableSpare, media errors, data
// written, and both high halves. A wear value AtaValues cannot supply becomes 0.
HistoryEntry::HistoryEntry(Instant date, std::string session, const AtaReading& reading)
    : date(date),
      session(std::move(session)),
      percentageUsed(AtaValues::percentageUsed(reading).value_or(0)),
      ata(AtaCounters(reading)),
      selfTest(reading.newestSelfTest) {
    // Only the low half is filled, and only when the power-on time is known; otherwise both halves
    // stay 0.
    if (const auto power = AtaValues::powerOnTime(reading)) powerHoursLow = power->hours;
}

namespace {

// The counters' member names in the "ata" object, each written only when known.
struct AtaMember {
    const char* name;
    // A pointer to member, so the encoders and the decoder walk one table instead of naming each
    // counter three times.
    std::optional<std::uint64_t> AtaCounters::*field;
};
// Listed in name order, because writeEntry emits them in table order and must match the sorted
// order of nlohmann's map.
constexpr AtaMember ataMembers[] = {
    {"connectionErrors", &AtaCounters::connectionErrors},
    {"offlineUncorrectable", &AtaCounters::offlineUncorrectable},
    {"pending", &AtaCounters::pending},
    {"reallocated", &AtaCounters::reallocated},
    {"reportedUncorrectable", &AtaCounters::reportedUncorrectable},
};

// Bounds the two signed members, which the decoder reads as any int64. For example, a decoded
// percentageUsed of 300 or -1 fails here.
bool inByteRange(std::int64_t v) {
    return v >= 0 && v <= 255;
}
bool entryInRange(const HistoryEntry& e) {
    return inByteRange(e.percentageUsed) && inByteRange(e.availableSpare);
}

// A "none" result writes only {"result": ...}. Otherwise test, outcome and hours are always
// written, and failingLba only when the log gave one.
json selfTestJson(const NewestSelfTest& newest) {
    if (!newest.result) return {{"result", selfTestNoneWord}};
    const SelfTestResult& r = *newest.result;
    json o{{"test", word(r.test)}, {"result", word(r.outcome)}, {"powerOnHours", r.powerOnHours}};
    if (r.failingLba) o["failingLba"] = *r.failingLba;
    return o;
}

// Absent for a member that is not one this program writes: an unknown word, a missing or
// mistyped field. The entry is kept without it.
std::optional<NewestSelfTest> decodeSelfTest(const json& entry) {
    using namespace JsonStrict;
    const auto found = entry.find("selfTest");
    // A missing member, or one that is not an object, means no self-test was recorded, not a
    // broken entry.
    if (found == entry.end() || !found->is_object()) return std::nullopt;
    const auto result = stringMember(*found, "result");
    if (!result) return std::nullopt;
    // Gives an engaged value without a result, which stays distinct from an absent selfTest and is
    // written back as the none word.
    if (*result == selfTestNoneWord) return NewestSelfTest{};
    const auto outcome = selfTestOutcomeFromWord(*result);
    const auto testWord = stringMember(*found, "test");
    const auto test = testWord ? selfTestKindFromWord(*testWord) : std::nullopt;
    const auto hours = unsignedMember(*found, "powerOnHours");
    // All three are checked together, so an unknown test word, an unknown outcome or a missing
    // hour count drops the member as a whole.
    if (!outcome || !test || !hours) return std::nullopt;
    SelfTestResult r{*test, *outcome, *hours, std::nullopt};
    // failingLba is optional, but when present it must be unsigned. Otherwise the whole self-test
    // is dropped rather than kept without it.
    if (found->contains("failingLba")) {
        r.failingLba = unsignedMember(*found, "failingLba");
        if (!r.failingLba) return std::nullopt;
    }
    return NewestSelfTest{r};
}

json entryJson(const HistoryEntry& e) {
    // nlohmann::json keeps members in a std::map, so every object is written sorted by name.
    json o{{"date", formatHistoryDate(e.date)},  {"session", e.session},
           {"percentageUsed", e.percentageUsed}, {"availableSpare", e.availableSpare},
           {"mediaErrorsLow", e.mediaErrorsLow}, {"mediaErrorsHigh", e.mediaErrorsHigh},
           {"writtenLow", e.writtenLow},         {"writtenHigh", e.writtenHigh},
           {"powerHoursLow", e.powerHoursLow},   {"powerHoursHigh", e.powerHoursHigh}};
    if (e.ata) {
        json counters = json::object();
        for (const auto& m : ataMembers) {
            // Unknown counters are skipped, so an ATA entry with every counter absent is still
            // written, as "ata": {}.
            if (const auto& value = (*e.ata).*m.field) counters[m.name] = *value;
        }
        o["ata"] = std::move(counters);
    }
    if (e.selfTest) o["selfTest"] = selfTestJson(*e.selfTest);
    return o;
}

// Absent when the member is there but is not an object of unsigned counters.
std::optional<std::optional<AtaCounters>> decodeAtaCounters(const json& entry) {
    const auto found = entry.find("ata");
    if (found == entry.end()) return std::optional<AtaCounters>();
    if (!found->is_object()) return std::nullopt;
    AtaCounters counters;
    for (const auto& m : ataMembers) {
        if (!found->contains(m.name)) continue;
        const auto value = JsonStrict::unsignedMember(*found, m.name);
        if (!value) return std::nullopt;
        // Only names in the table are read; any other member inside "ata" is ignored.
        counters.*m.field = *value;
    }
    return std::optional<AtaCounters>(counters);
}

json fileJson(const HistoryFile& file) {
    json disks = json::object();
    for (const auto& [key, entries] : file.disks) {
        json list = json::array();
        for (const auto& e : entries) list.push_back(entryJson(e));
        disks[key] = std::move(list);
    }
    json root = json::object();
    root["version"] = file.version;
    root["disks"] = std::move(disks);
    // Written only when engaged, so an engaged, empty map gives "pending": {} and reads back as
    // engaged.
    if (file.pending) {
        json pending = json::object();
        for (const auto& [key, entry] : *file.pending) pending[key] = entryJson(entry);
        root["pending"] = std::move(pending);
    }
    return root;
}

// All ten scalar members are required. "ata" may be missing but not malformed. "selfTest" never
// causes a rejection, and members this code does not know are ignored.
std::optional<HistoryEntry> decodeEntry(const json& o) {
    using namespace JsonStrict;
    if (!o.is_object()) return std::nullopt;
    const auto dateText = stringMember(o, "date");
    // A date that is not a string, or that parseHistoryDate refuses, leaves date empty and rejects
    // the entry below.
    const auto date = dateText ? parseHistoryDate(*dateText) : std::nullopt;
    auto session = stringMember(o, "session");
    const auto used = integerMember(o, "percentageUsed");
    const auto spare = integerMember(o, "availableSpare");
    const auto mediaLow = unsignedMember(o, "mediaErrorsLow");
    const auto mediaHigh = unsignedMember(o, "mediaErrorsHigh");
    const auto writtenLow = unsignedMember(o, "writtenLow");
    const auto writtenHigh = unsignedMember(o, "writtenHigh");
    const auto hoursLow = unsignedMember(o, "powerHoursLow");
    const auto hoursHigh = unsignedMember(o, "powerHoursHigh");
    auto ata = decodeAtaCounters(o);
    if (!date || !session || !used || !spare || !mediaLow || !mediaHigh || !writtenLow ||
        !writtenHigh || !hoursLow || !hoursHigh || !ata) {
        return std::nullopt;
    }
    HistoryEntry e;
    e.date = *date;
    e.session = std::move(*session);
    e.percentageUsed = *used;
    e.availableSpare = *spare;
    e.mediaErrorsLow = *mediaLow;
    e.mediaErrorsHigh = *mediaHigh;
    e.writtenLow = *writtenLow;
    e.writtenHigh = *writtenHigh;
    e.powerHoursLow = *hoursLow;
    e.powerHoursHigh = *hoursHigh;
    e.ata = std::move(*ata);
    e.selfTest = decodeSelfTest(o);
    return e;
}

}  // namespace

// Checks the pending entries as well as the per-disk series, so one out-of-range value anywhere
// fails the file.
bool HistoryFile::valuesInRange() const {
    for (const auto& [key, entries] : disks) {
        for (const auto& e : entries) {
            if (!entryInRange(e)) return false;
        }
    }
    if (pending) {
        for (const auto& [key, e] : *pending) {
            if (!entryInRange(e)) return false;
        }
    }
    return true;
}

bool LongTermHistory::valuesInRange() const {
    for (const auto& [key, entries] : disks) {
        for (const auto& e : entries) {
            if (!entryInRange(e)) return false;
        }
    }
    return true;
}

std::string encodeHistory(const HistoryFile& file) {
    // The replace handler turns bytes that are not UTF-8 into U+FFFD instead of throwing, so this
    // text may not read back as the same file. The trailing newline matches finish().
    return fileJson(file).dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

namespace {

// The files a save writes, put together directly rather than through a json tree: building
// the tree took three quarters of a save's time. The text is byte for byte what nlohmann's
// dump gives for the same tree (members sorted by name, the same escapes), so files written
// before and after read alike, and a text that is not UTF-8 is refused as its strict mode does.
class Writer {
  public:
    // indent < 0: compact, one line; otherwise pretty-printed with that many spaces a level.
    explicit Writer(int indent) : indent_(indent) {}

    std::string& text() { return out_; }
    bool valid() const { return valid_; }

    // Resetting first_ keeps a comma from being put before the container's first element.
    void open(char bracket) {
        out_ += bracket;
        first_ = true;
        ++depth_;
    }
    void close(char bracket) {
        --depth_;
        // depth_ is already decremented, so the bracket lines up with its opener. For example,
        // with indent 2, members of the root sit at 2 spaces and the closing "}" sits at column 0.
        if (!first_) newline();  // an empty object or array stays "{}" or "[]"
        out_ += bracket;
        first_ = false;
    }
    // Starts a member of an object: the separator, the name and the colon.
    void key(std::string_view name) {
        item();
        string(name);
        // Compact output has no space after the colon, matching dump with a negative indent.
        out_ += indent_ < 0 ? ":" : ": ";
    }
    // A member whose name is one of the file's own, plain ASCII that needs no escape.
    void ownKey(std::string_view name) {
        item();
        out_ += '"';
        out_ += name;
        out_ += indent_ < 0 ? "\":" : "\": ";
    }
    // Starts an element of an array.
    void item() {
        // Each element after the first is preceded by a comma, and every element starts on its own
        // line when pretty-printing.
        if (!first_) out_ += ',';
        first_ = false;
        newline();
    }
    template <typename Number>
    void number(Number value) {
        // 24 bytes fit any 64-bit integer: at most 20 digits, or 19 digits and a minus sign.
        char digits[24];
        const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
        out_.append(digits, end);
        first_ = false;
    }
    void string(std::string_view text) {
        out_ += '"';
        // Runs of bytes that need no escape are appended in one piece rather than byte by byte.
        std::size_t plain = 0;  // start of the bytes not yet copied
        for (std::size_t i = 0; i < text.size();) {
            const auto c = static_cast<unsigned char>(text[i]);
            if (c >= 0x80) {
                const std::size_t length = utf8Length(text, i);
                if (length == 0) {
                    valid_ = false;
                    return;
                }
                i += length;
                continue;
            }
            // Only controls below 0x20, the quote and the backslash are escaped; 0x7F passes
            // through unchanged.
            if (c >= 0x20 && c != '"' && c != '\\') {
                ++i;
                continue;
            }
            out_.append(text.data() + plain, i - plain);
            escape(c);
            // The escaped byte is consumed, and the next plain run starts after it.
            plain = ++i;
        }
        out_.append(text.data() + plain, text.size() - plain);
        out_ += '"';
        first_ = false;
    }

  private:
    void newline() {
        if (indent_ < 0) return;
        out_ += '\n';
        out_.append(static_cast<std::size_t>(depth_ * indent_), ' ');
    }
    void escape(unsigned char c) {
        switch (c) {
            case '"':
                out_ += "\\\"";
                return;
            case '\\':
                out_ += "\\\\";
                return;
            case '\b':
                out_ += "\\b";
                return;
            case '\f':
                out_ += "\\f";
                return;
            case '\n':
                out_ += "\\n";
                return;
            case '\r':
                out_ += "\\r";
                return;
            case '\t':
                out_ += "\\t";
                return;
            default: {
                static constexpr char hex[] = "0123456789abcdef";
                out_ += "\\u00";
                out_ += hex[c >> 4];
                out_ += hex[c & 0xF];
            }
        }
    }
    // The length of the well-formed UTF-8 sequence at `at` (Unicode's table 3-7: no overlong
    // forms, no surrogates, nothing above U+10FFFF), or 0 when there is none.
    static std::size_t utf8Length(std::string_view text, std::size_t at) {
        // Past the end this yields 0, which fails every continuation range, so a sequence cut
        // short at the end returns 0.
        const auto byte = [&](std::size_t i) {
            return i < text.size() ? static_cast<unsigned char>(text[i]) : 0u;
        };
        const unsigned lead = byte(at);
        const auto continuation = [&](std::size_t i, unsigned low = 0x80, unsigned high = 0xBF) {
            const unsigned b = byte(at + i);
            return b >= low && b <= high;
        };
        // 0xC0 and 0xC1 would only start overlong forms, so two-byte leads begin at 0xC2.
        if (lead >= 0xC2 && lead <= 0xDF) return continuation(1) ? 2 : 0;
        if (lead >= 0xE0 && lead <= 0xEF) {
            // After E0 the second byte must be at least A0, which excludes overlong forms. After
            // ED it must be at most 9F, which excludes surrogates; for example, ED A0 80 is
            // refused.
            const unsigned low = lead == 0xE0 ? 0xA0 : 0x80;
            const unsigned high = lead == 0xED ? 0x9F : 0xBF;
            return continuation(1, low, high) && continuation(2) ? 3 : 0;
        }
        if (lead >= 0xF0 && lead <= 0xF4) {
            // After F0 the second byte must be at least 90, which excludes overlong forms. After
            // F4 it must be at most 8F, which keeps the code point at or below U+10FFFF.
            const unsigned low = lead == 0xF0 ? 0x90 : 0x80;
            const unsigned high = lead == 0xF4 ? 0x8F : 0xBF;
            return continuation(1, low, high) && continuation(2) && continuation(3) ? 4 : 0;
        }
        // A lone continuation byte, or a lead byte from F5 up, is not a valid start.
        return 0;
    }

    int indent_;
    int depth_ = 0;
    // True until the open container gets its first element; close() uses it to leave an empty
    // container as "{}" or "[]".
    bool first_ = true;
    // Stays false once cleared; the writer keeps appending, but finish() refuses the result.
    bool valid_ = true;
    std::string out_;
};

// As selfTestJson gives it, members in the order of their names.
void writeSelfTest(Writer& w, const NewestSelfTest& newest) {
    w.ownKey("selfTest");
    w.open('{');
    if (const auto& r = newest.result) {
        // failingLba sorts before every other self-test member, so it comes first when present.
        if (r->failingLba) {
            w.ownKey("failingLba");
            w.number(*r->failingLba);
        }
        w.ownKey("powerOnHours");
        w.number(r->powerOnHours);
        w.ownKey("result");
        w.string(word(r->outcome));
        w.ownKey("test");
        w.string(word(r->test));
    } else {
        w.ownKey("result");
        w.string(selfTestNoneWord);
    }
    w.close('}');
}

// The members in the order of their names, as the map of a json object keeps them.
void writeEntry(Writer& w, const HistoryEntry& e) {
    w.open('{');
    // "ata" sorts before every other entry member, and "selfTest" falls between "powerHoursLow"
    // and "session".
    if (e.ata) {
        w.ownKey("ata");
        w.open('{');
        for (const auto& m : ataMembers) {
            if (const auto& value = (*e.ata).*m.field) {
                w.ownKey(m.name);
                w.number(*value);
            }
        }
        w.close('}');
    }
    w.ownKey("availableSpare");
    w.number(e.availableSpare);
    w.ownKey("date");
    w.string(formatHistoryDate(e.date));
    w.ownKey("mediaErrorsHigh");
    w.number(e.mediaErrorsHigh);
    w.ownKey("mediaErrorsLow");
    w.number(e.mediaErrorsLow);
    w.ownKey("percentageUsed");
    w.number(e.percentageUsed);
    w.ownKey("powerHoursHigh");
    w.number(e.powerHoursHigh);
    w.ownKey("powerHoursLow");
    w.number(e.powerHoursLow);
    if (e.selfTest) writeSelfTest(w, *e.selfTest);
    w.ownKey("session");
    w.string(e.session);
    w.ownKey("writtenHigh");
    w.number(e.writtenHigh);
    w.ownKey("writtenLow");
    w.number(e.writtenLow);
    w.close('}');
}

void writeDisks(Writer& w, const std::map<std::string, std::vector<HistoryEntry>>& disks) {
    w.ownKey("disks");
    w.open('{');
    for (const auto& [key, entries] : disks) {
        // Disk keys are arbitrary text, so they go through key(), which escapes and validates
        // them, rather than ownKey().
        w.key(key);
        w.open('[');
        for (const auto& e : entries) {
            w.item();
            writeEntry(w, e);
        }
        w.close(']');
    }
    w.close('}');
}

std::optional<std::string> finish(Writer& w) {
    if (!w.valid()) return std::nullopt;  // a text that is not UTF-8
    // The trailing newline matches what encodeHistory appends.
    w.text() += '\n';
    return std::move(w.text());
}

}  // namespace

// The root members are written in sorted order: disks, then pending if present, then version.
std::optional<std::string> encodeHistoryChecked(const HistoryFile& file) {
    Writer w(2);
    w.open('{');
    writeDisks(w, file.disks);
    if (file.pending) {
        w.ownKey("pending");
        w.open('{');
        for (const auto& [key, entry] : *file.pending) {
            w.key(key);
            writeEntry(w, entry);
        }
        w.close('}');
    }
    w.ownKey("version");
    w.number(file.version);
    w.close('}');
    return finish(w);
}

// Compact on one line and without a pending member. decodeLongTerm would ignore a pending member
// anyway.
std::optional<std::string> encodeLongTermChecked(const LongTermHistory& file) {
    Writer w(-1);
    w.open('{');
    writeDisks(w, file.disks);
    w.ownKey("version");
    w.number(file.version);
    w.close('}');
    return finish(w);
}

namespace {

// The "version" and "disks" members both files share; false when either is missing or malformed.
bool decodeVersionAndDisks(const json& root, int& version,
                           std::map<std::string, std::vector<HistoryEntry>>& out) {
    const auto number = JsonStrict::integerMember(root, "version");
    // A version outside int rejects the file. Whether the value is 1 is left to the loader.
    if (!number || *number < std::numeric_limits<int>::min() ||
        *number > std::numeric_limits<int>::max()) {
        return false;
    }
    version = static_cast<int>(*number);

    const auto disks = root.find("disks");
    if (disks == root.end() || !disks->is_object()) return false;
    // A single non-array list, or a single bad entry in any list, fails the whole file, with no
    // partial result.
    for (const auto& [key, list] : disks->items()) {
        if (!list.is_array()) return false;
        std::vector<HistoryEntry> entries;
        // The list size is known from the parse, so each vector is allocated once.
        entries.reserve(list.size());
        for (const auto& item : list) {
            auto entry = decodeEntry(item);
            if (!entry) return false;
            entries.push_back(std::move(*entry));
        }
        out.emplace(key, std::move(entries));
    }
    return true;
}

}  // namespace

std::optional<LongTermHistory> decodeLongTerm(std::string_view text) {
    const auto root = JsonStrict::parse(text);
    // A root that is not an object is refused; root members other than version and disks are
    // ignored.
    if (!root || !root->is_object()) return std::nullopt;
    LongTermHistory file;
    if (!decodeVersionAndDisks(*root, file.version, file.disks)) return std::nullopt;
    return file;
}

std::optional<HistoryFile> decodeHistory(std::string_view text) {
    const auto root = JsonStrict::parse(text);
    if (!root || !root->is_object()) return std::nullopt;

    HistoryFile file;
    if (!decodeVersionAndDisks(*root, file.version, file.disks)) return std::nullopt;

    const auto pending = root->find("pending");
    // A null pending is read the same as a missing one: the result stays disengaged.
    if (pending != root->end() && !pending->is_null()) {
        if (!pending->is_object()) return std::nullopt;
        // Engaged before the loop, so "pending": {} reads back as an engaged, empty map and
        // round-trips through fileJson.
        file.pending.emplace();
        for (const auto& [key, item] : pending->items()) {
            auto entry = decodeEntry(item);
            if (!entry) return std::nullopt;
            file.pending->emplace(key, std::move(*entry));
        }
    }
    return file;
}

}  // namespace quenwick
