/*
 * Checks the pieces the history file is built from. JsonStrict parses with a depth limit and reads
 * a member only when it is a plain integer of the asked type. History dates are read and written
 * in one UTC form of whole seconds. HistoryEntry and HistoryFile keep a reading's values and
 * compare by value and order. encodeHistory and decodeHistory round-trip every field, write sorted
 * and indented members, skip unknown members and fail on any required member missing or mistyped,
 * while the optional selfTest member costs only itself. The direct writers behind the checked
 * encoders must match nlohmann's dump and refuse the same invalid UTF-8.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <string>
#include <vector>

#include "core/base/json_strict.h"
#include "core/history/history_file.h"

namespace quenwick {
namespace {

using namespace std::chrono;
using nlohmann::json;

constexpr std::uint64_t kMax64 = std::numeric_limits<std::uint64_t>::max();

// An Instant from a calendar day and a time of day on the system clock, which counts UTC.
Instant at(year_month_day day, int h, int m, int s) {
    return Instant{sys_days{day}} + hours{h} + minutes{m} + seconds{s};
}

// Wraps a value's text as member v of an object, so each case checks both the parse and the member
// read.
std::optional<json> member(const std::string& valueText) {
    return JsonStrict::parse("{\"v\": " + valueText + "}");
}

TEST(JsonStrict, UnsignedMemberAcceptsOnlyPlainNonNegativeIntegers) {
    struct Case {
        std::string text;
        std::optional<std::uint64_t> expected;
    };
    // Only a JSON integer token from 0 through 2^64 − 1 is read; 2^63 is accepted because it fits
    // unsigned. A sign, a fraction, an exponent, even 1.0, or a string, bool or null gives
    // nothing.
    const std::vector<Case> cases = {
        {"0", 0},
        {"42", 42},
        {"18446744073709551615", kMax64},
        {"9223372036854775808", std::uint64_t{1} << 63},
        {"-1", std::nullopt},  // plain get<uint64_t>() would give 2^64-1
        {"-0", std::nullopt},
        {"1.5", std::nullopt},  // plain get<uint64_t>() would give 1
        {"1.0", std::nullopt},
        {"1e3", std::nullopt},
        {"18446744073709551616", std::nullopt},  // one past 64 bits
        {"\"5\"", std::nullopt},
        {"true", std::nullopt},
        {"null", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto root = member(c.text);
        // Every text must parse, so any refusal below comes from the member read alone.
        ASSERT_TRUE(root.has_value()) << c.text;
        EXPECT_EQ(JsonStrict::unsignedMember(*root, "v"), c.expected) << c.text;
    }
    // A missing member gives nothing, and so does a root that is an array rather than an object.
    EXPECT_EQ(JsonStrict::unsignedMember(*member("1"), "missing"), std::nullopt);
    EXPECT_EQ(JsonStrict::unsignedMember(json::array({1}), "v"), std::nullopt);
}

TEST(JsonStrict, IntegerMemberRefusesFractionsAndOverflow) {
    struct Case {
        std::string text;
        std::optional<std::int64_t> expected;
    };
    // The signed reader takes the full int64 range, both ends included. Anything past either end,
    // or any token that is not a plain integer, gives nothing.
    const std::vector<Case> cases = {
        {"-1", -1},
        {"255", 255},
        {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
        {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
        {"9223372036854775808", std::nullopt},  // does not fit: must not wrap negative
        {"18446744073709551615", std::nullopt},
        {"1.5", std::nullopt},
        {"1.0", std::nullopt},
        {"-2e2", std::nullopt},
        {"\"1\"", std::nullopt},
        {"false", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto root = member(c.text);
        ASSERT_TRUE(root.has_value()) << c.text;
        EXPECT_EQ(JsonStrict::integerMember(*root, "v"), c.expected) << c.text;
    }
}

TEST(JsonStrict, NestingDepthIgnoresBracketsInsideStrings) {
    struct Case {
        std::string text;
        int maxDepth;
        bool within;
    };
    // Depth is the most brackets open at once outside strings: [[[]]] has depth 3. The text need
    // not be valid JSON, as [],[],[] shows, and empty text has depth 0. In the escaped-backslash
    // case the string holds one backslash, so the quote after it closes the string, and [[]]
    // inside the outer array reaches depth 3.
    const std::vector<Case> cases = {
        {"[[[]]]", 3, true},
        {"[[[]]]", 2, false},
        {"{\"a\":{\"b\":[1]}}", 3, true},
        {"{\"a\":{\"b\":[1]}}", 2, false},
        {"[\"[[[[[[\"]", 1, true},
        {"[\"\\\"[[[[\"]", 1, true},    // an escaped quote does not end the string
        {"[\"\\\\\",[[]]]", 2, false},  // an escaped backslash does not escape the quote
        {"[],[],[]", 1, true},
        {"", 0, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(JsonStrict::nestingWithin(c.text, c.maxDepth), c.within) << c.text;
    }
}

TEST(JsonStrict, ParseRefusesDeepNestingAndInvalidText) {
    const std::string deep64 = std::string(64, '[') + std::string(64, ']');
    const std::string deep65 = std::string(65, '[') + std::string(65, ']');
    // The limit is 64: 64 nested arrays parse, 65 do not.
    EXPECT_TRUE(JsonStrict::parse(deep64).has_value());
    EXPECT_FALSE(JsonStrict::parse(deep65).has_value());
    // A file-sized wall of brackets is refused without parsing it.
    EXPECT_FALSE(JsonStrict::parse(std::string(2000000, '[')).has_value());

    // Empty or unclosed text, a trailing comma, a leading zero, NaN, two values in a row and a
    // comment are each refused, and so are the two string cases.
    for (const std::string bad : {"", "{", "{\"a\":1,}", "[01]", "NaN", "{\"a\":\"\xff\"}",
                                  "[\"\\ud800\"]", "{} {}", "// c\n{}"}) {
        EXPECT_FALSE(JsonStrict::parse(bad).has_value()) << bad;
    }
    // Whitespace around the value is allowed.
    EXPECT_TRUE(JsonStrict::parse(" {\"a\": [1, 2]}\n\t ").has_value());
}

TEST(HistoryDate, ParsesOnlyTheWrittenForm) {
    struct Good {
        std::string text;
        Instant expected;
    };
    // Accepted forms include the epoch and the second before it, and leap days of a year divisible
    // by 4 and of a century divisible by 400. They also include the last whole second the
    // nanosecond Instant can hold.
    const std::vector<Good> good = {
        {"2026-12-13T14:23:05Z", at(2026y / 12 / 13, 14, 23, 5)},
        {"1970-01-01T00:00:00Z", Instant{}},
        {"1969-12-31T23:59:59Z", Instant{} - seconds{1}},
        {"2024-02-29T23:59:59Z", at(2024y / 2 / 29, 23, 59, 59)},
        {"2000-02-29T00:00:00Z", at(2000y / 2 / 29, 0, 0, 0)},
        {"2262-04-11T23:47:16Z", at(2262y / 4 / 11, 23, 47, 16)},  // the last whole second
    };
    for (const auto& g : good) EXPECT_EQ(parseHistoryDate(g.text), g.expected) << g.text;

    // Refused forms include a missing or lowercase T or Z, a space separator, fractions, offsets,
    // surrounding spaces, a sign, and a one-digit month. Also refused are fields out of range, a
    // leap day outside a leap year (a century counts only when divisible by 400), years past what
    // the Instant holds at either end, and a non-digit.
    for (const std::string bad : {"",
                                  "2026-12-13T14:23:05",
                                  "2026-12-13T14:23:05.000Z",
                                  "2026-12-13T14:23:05+00:00",
                                  "2026-12-13t14:23:05z",
                                  "2026-12-13 14:23:05Z",
                                  " 2026-12-13T14:23:05Z",
                                  "2026-12-13T14:23:05Z ",
                                  "+026-12-13T14:23:05Z",
                                  "2026-1-13T14:23:05Z",
                                  "2023-02-29T00:00:00Z",
                                  "1900-02-29T00:00:00Z",
                                  "2026-13-01T00:00:00Z",
                                  "2026-00-01T00:00:00Z",
                                  "2026-04-31T00:00:00Z",
                                  "2026-12-00T00:00:00Z",
                                  "2026-12-13T24:00:00Z",
                                  "2026-12-13T14:60:00Z",
                                  "2026-12-13T14:23:60Z",
                                  "2262-04-11T23:47:17Z",  // past what a nanosecond clock can hold
                                  "1600-01-01T00:00:00Z",
                                  "9999-12-31T23:59:59Z",
                                  "2026-12-13T14:2a:05Z"}) {
        EXPECT_EQ(parseHistoryDate(bad), std::nullopt) << bad;
    }
}

TEST(HistoryDate, FormatsWholeSecondsInUtc) {
    struct Case {
        Instant date;
        std::string text;
    };
    // Formatting drops the fraction toward the past. 999 ms after a second stays in it, 500 ms
    // before the epoch falls into the second before, and 1 ns before midnight falls into the day
    // before.
    const std::vector<Case> cases = {
        {at(2026y / 12 / 13, 14, 23, 5), "2026-12-13T14:23:05Z"},
        {at(2026y / 12 / 13, 14, 23, 5) + milliseconds{999}, "2026-12-13T14:23:05Z"},
        {Instant{}, "1970-01-01T00:00:00Z"},
        {Instant{} - milliseconds{500}, "1969-12-31T23:59:59Z"},
        {at(2024y / 2 / 29, 0, 0, 0) - nanoseconds{1}, "2024-02-28T23:59:59Z"},
        {at(1999y / 10 / 9, 9, 59, 10), "1999-10-09T09:59:10Z"},
        {at(1700y / 1 / 2, 3, 4, 5), "1700-01-02T03:04:05Z"},
        {Instant::max(), "2262-04-11T23:47:16Z"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(formatHistoryDate(c.date), c.text);
        // Parsing the formatted text gives the instant floored to whole seconds, so the two
        // functions agree.
        EXPECT_EQ(parseHistoryDate(formatHistoryDate(c.date)), floor<seconds>(c.date));
    }
}

// An entry at a fixed instant; only session, percentage used and available spare vary.
HistoryEntry entry(std::string session, std::int64_t used, std::int64_t spare) {
    HistoryEntry e;
    e.date = at(2026y / 12 / 13, 14, 23, 5);
    e.session = std::move(session);
    e.percentageUsed = used;
    e.availableSpare = spare;
    return e;
}

// Critical warning, spare threshold and error-log entries are set too, but nothing here checks
// them in the entry. Each two-part counter of the reading lands in its Low and High members.
TEST(HistoryEntry, TakesTheKeptValuesOfAReading) {
    SMARTReading r;
    r.criticalWarning = 4;
    r.availableSpare = 97;
    r.spareThreshold = 10;
    r.percentageUsed = 255;
    r.mediaErrors = {1, 2};
    r.errorLogEntries = {9, 9};
    r.dataUnitsWritten = {3, 4};
    r.powerOnHours = {5, 6};
    const Instant now = at(2026y / 1 / 2, 3, 4, 5);
    const HistoryEntry e(now, "S", r);
    EXPECT_EQ(e.date, now);
    EXPECT_EQ(e.session, "S");
    EXPECT_EQ(e.percentageUsed, 255);
    EXPECT_EQ(e.availableSpare, 97);
    EXPECT_EQ(e.mediaErrorsLow, 1u);
    EXPECT_EQ(e.mediaErrorsHigh, 2u);
    EXPECT_EQ(e.writtenLow, 3u);
    EXPECT_EQ(e.writtenHigh, 4u);
    EXPECT_EQ(e.powerHoursLow, 5u);
    EXPECT_EQ(e.powerHoursHigh, 6u);
}

TEST(HistoryFile, DefaultsAndEquality) {
    const HistoryFile empty;
    EXPECT_EQ(empty.version, 1);
    EXPECT_TRUE(empty.disks.empty());
    EXPECT_FALSE(empty.pending.has_value());

    HistoryFile withEmptyPending;
    withEmptyPending.pending.emplace();
    EXPECT_NE(empty, withEmptyPending);  // absent differs from an empty map

    HistoryFile a, b;
    a.disks["k"] = {entry("A", 1, 2), entry("B", 1, 2)};
    b.disks["k"] = {entry("B", 1, 2), entry("A", 1, 2)};
    EXPECT_NE(a, b);  // order of entries matters
}

TEST(HistoryFile, ValuesInRangeChecksEveryEntryIncludingPending) {
    struct Case {
        std::int64_t used, spare;
        bool inRange;
    };
    // Percentage used and available spare must both lie in 0 through 255. The out-of-range entry
    // is put second under the second disk and, separately, in pending, so the check must reach
    // each of them.
    const std::vector<Case> cases = {
        {0, 0, true},    {255, 255, true}, {256, 0, false},  {-1, 0, false},
        {0, 256, false}, {0, -1, false},   {100, 100, true},
    };
    for (const auto& c : cases) {
        HistoryFile inDisks;
        inDisks.disks["a"] = {entry("S", 0, 0)};
        inDisks.disks["b"] = {entry("S", 0, 0), entry("S", c.used, c.spare)};
        EXPECT_EQ(inDisks.valuesInRange(), c.inRange) << c.used << "/" << c.spare;

        HistoryFile inPending;
        inPending.pending = std::map<std::string, HistoryEntry>{{"k", entry("S", c.used, c.spare)}};
        EXPECT_EQ(inPending.valuesInRange(), c.inRange) << c.used << "/" << c.spare;
    }
}

// A file at the edges of the format: counters at the top of 64 bits and at 2^63, a disk key with
// an empty list, and a pending key with a quote, a slash and a non-ASCII letter.
HistoryFile sampleFile() {
    HistoryFile f;
    auto big = entry("0A1B", 255, 0);
    big.mediaErrorsLow = kMax64;
    big.mediaErrorsHigh = kMax64;
    big.writtenLow = kMax64 - 1;
    big.writtenHigh = 1;
    big.powerHoursLow = std::uint64_t{1} << 63;
    big.powerHoursHigh = 0;
    f.disks["builtIn|Model X|512110190592"] = {entry("old", 3, 100), big};
    f.disks["usb|?|-1"] = {};
    f.pending = std::map<std::string, HistoryEntry>{{"sata|Disk \"A\" / é|1", entry("p", 0, 7)}};
    return f;
}

TEST(HistoryJson, RoundTripsEveryFieldExactly) {
    const HistoryFile f = sampleFile();
    const std::string text = encodeHistory(f);
    EXPECT_EQ(decodeHistory(text), f);
    // For a file that is all valid UTF-8, the checked encoder gives the very same text.
    EXPECT_EQ(encodeHistoryChecked(f), text);
    EXPECT_NE(text.find("18446744073709551615"), std::string::npos);  // full decimal, not 1.8e19
    EXPECT_NE(text.find("9223372036854775808"), std::string::npos);
}

TEST(HistoryJson, WritesSortedPrettyPrintedMembers) {
    const std::string text = encodeHistory(sampleFile());
    // Entry members must appear in alphabetical order; each is searched for after the position of
    // the one before.
    const std::vector<std::string> entryOrder = {
        "\"availableSpare\"", "\"date\"",           "\"mediaErrorsHigh\"", "\"mediaErrorsLow\"",
        "\"percentageUsed\"", "\"powerHoursHigh\"", "\"powerHoursLow\"",   "\"session\"",
        "\"writtenHigh\"",    "\"writtenLow\""};
    std::size_t from = 0;
    for (const auto& name : entryOrder) {
        const auto pos = text.find(name, from);
        ASSERT_NE(pos, std::string::npos) << name << " missing or out of order";
        from = pos;
    }
    const auto disks = text.find("\"disks\"");
    const auto builtIn = text.find("\"builtIn|Model X|512110190592\"");
    const auto usb = text.find("\"usb|?|-1\"");
    const auto pending = text.find("\"pending\"");
    const auto version = text.find("\"version\"");
    // Root members and disk keys are sorted too: disks, then pending, then version, and the
    // builtIn key before the usb key.
    EXPECT_LT(disks, builtIn);
    EXPECT_LT(builtIn, usb);
    EXPECT_LT(usb, pending);
    EXPECT_LT(pending, version);
    EXPECT_NE(text.find("\n  \"disks\": {\n"), std::string::npos);  // one member per line
    EXPECT_NE(text.find("\"date\": \"2026-12-13T14:23:05Z\""), std::string::npos);

    HistoryFile noPending = sampleFile();
    noPending.pending.reset();
    // An absent pending map writes no pending member at all.
    EXPECT_EQ(encodeHistory(noPending).find("\"pending\""), std::string::npos);
}

TEST(HistoryJson, InvalidUtf8CannotBeWrittenFaithfully) {
    HistoryFile f;
    f.disks["usb|Bad\xff|1"] = {entry("S", 1, 1)};
    // A key holding a byte that is not UTF-8 cannot be written as given, so the checked encoder
    // returns nothing.
    EXPECT_EQ(encodeHistoryChecked(f), std::nullopt);
    // The plain encoder still yields readable JSON rather than throwing.
    EXPECT_TRUE(decodeHistory(encodeHistory(f)).has_value());
}

// The ten members every entry must have, each of the right JSON type.
json validEntry() {
    return json{{"date", "2026-12-13T14:23:05Z"},
                {"session", "S"},
                {"percentageUsed", 1},
                {"availableSpare", 100},
                {"mediaErrorsLow", 0},
                {"mediaErrorsHigh", 0},
                {"writtenLow", 10},
                {"writtenHigh", 0},
                {"powerHoursLow", 5},
                {"powerHoursHigh", 0}};
}

// A version 1 root whose only disk, k, lists the one entry.
json rootWith(const json& e) {
    return json{{"version", 1}, {"disks", {{"k", json::array({e})}}}};
}

TEST(HistoryJson, DecodeFailsOnAnyMissingOrMistypedEntryMember) {
    const json complete = validEntry();
    // Dropping any one member, or turning it into an array, fails the whole file.
    for (const auto& [name, value] : complete.items()) {
        json missing = validEntry();
        missing.erase(name);
        EXPECT_FALSE(decodeHistory(rootWith(missing).dump())) << "without " << name;
        json mistyped = validEntry();
        mistyped[name] = json::array();
        EXPECT_FALSE(decodeHistory(rootWith(mistyped).dump())) << name << " as array";
    }
    struct Case {
        const char* name;
        json value;
    };
    // Values of a usable JSON type that are still wrong for the member: a negative or fractional
    // counter, 1.0 where an integer is needed, a number as a string, a date without a time, or a
    // null session.
    const std::vector<Case> bad = {
        {"mediaErrorsLow", -1},  {"writtenHigh", 1.5},
        {"powerHoursLow", 1.0},  {"percentageUsed", 1.5},
        {"availableSpare", "1"}, {"session", 5},
        {"date", "2026-12-13"},  {"date", 0},
        {"session", nullptr},
    };
    for (const auto& c : bad) {
        json e = validEntry();
        e[c.name] = c.value;
        EXPECT_FALSE(decodeHistory(rootWith(e).dump())) << c.name << " = " << c.value.dump();
    }
    // The unchanged entry decodes, so each failure above comes from its one change.
    EXPECT_TRUE(decodeHistory(rootWith(validEntry()).dump()));
}

TEST(HistoryJson, DecodesRootShapes) {
    struct Case {
        std::string text;
        bool decodes;
    };
    const std::string e = validEntry().dump();
    // version may be any value that fits an int, even 2 or −7, but 4294967296 does not. disks must
    // be an object of lists, and pending an object of single entries, not lists. Other roots fail,
    // and unknown root members, however nested, are skipped.
    const std::vector<Case> cases = {
        {"{\"version\":1,\"disks\":{}}", true},
        {"{\"version\":2,\"disks\":{}}", true},  // the version is the store's concern
        {"{\"version\":-7,\"disks\":{}}", true},
        {"{\"version\":4294967296,\"disks\":{}}", false},  // not an int
        {"{\"version\":1.0,\"disks\":{}}", false},
        {"{\"version\":\"1\",\"disks\":{}}", false},
        {"{\"disks\":{}}", false},
        {"{\"version\":1}", false},
        {"{\"version\":1,\"disks\":[]}", false},
        {"{\"version\":1,\"disks\":{\"k\":" + e + "}}", false},  // a list is required
        {"{\"version\":1,\"disks\":{\"k\":[5]}}", false},
        {"{\"version\":1,\"disks\":{},\"pending\":[]}", false},
        {"{\"version\":1,\"disks\":{},\"pending\":{\"k\":[" + e + "]}}", false},
        {"[]", false},
        {"1", false},
        {"{\"version\":1,\"disks\":{},\"extra\":{\"deep\":[1,2]}}", true},
    };
    for (const auto& c : cases) EXPECT_EQ(decodeHistory(c.text).has_value(), c.decodes) << c.text;
}

TEST(HistoryJson, PendingAbsentNullOrEmpty) {
    // A null pending reads as absent; only an empty object gives an empty map.
    const auto absent = decodeHistory("{\"version\":1,\"disks\":{}}");
    const auto null = decodeHistory("{\"version\":1,\"disks\":{},\"pending\":null}");
    const auto empty = decodeHistory("{\"version\":1,\"disks\":{},\"pending\":{}}");
    ASSERT_TRUE(absent && null && empty);
    EXPECT_FALSE(absent->pending.has_value());
    EXPECT_FALSE(null->pending.has_value());
    ASSERT_TRUE(empty->pending.has_value());
    EXPECT_TRUE(empty->pending->empty());
}

TEST(HistoryJson, IgnoresUnknownMembersEverywhere) {
    // Unknown members in an entry, at the root and in a pending entry are skipped, and the known
    // values still read.
    json e = validEntry();
    e["temperature"] = 41.5;
    e["note"] = json::object({{"x", json::array()}});
    json root = rootWith(e);
    root["comment"] = "hand edited";
    root["pending"] = json{{"p", e}};
    const auto file = decodeHistory(root.dump());
    ASSERT_TRUE(file);
    ASSERT_EQ(file->disks.at("k").size(), 1u);
    EXPECT_EQ(file->disks.at("k")[0].writtenLow, 10u);
    EXPECT_EQ(file->pending->at("p").powerHoursLow, 5u);
}

// The newest self-test is a member that loaders before it skip: a file without it reads and
// writes back byte for byte, and one this program cannot read costs only itself.
TEST(HistoryJson, SelfTestMemberIsOptionalAndNeverCostsTheEntry) {
    using enum SelfTestKind;
    using enum SelfTestOutcome;
    struct Case {
        const char* name;
        std::optional<json> member;  // absent: no "selfTest" member at all
        std::optional<NewestSelfTest> expected;
    };
    // The member decodes to nothing when it is absent or unreadable: an unknown test or result
    // name, missing or negative hours, a failing address that is not a number, an array, or null.
    // A result of "none" gives a NewestSelfTest with no result, which is kept apart from absence.
    const std::vector<Case> cases = {
        {"an older program's entry", std::nullopt, std::nullopt},
        {"a log without a finished test", json{{"result", "none"}}, NewestSelfTest{}},
        {"extended passed",
         json{{"test", "extended"}, {"result", "passed"}, {"powerOnHours", 4660}},
         NewestSelfTest{SelfTestResult{extendedTest, passed, 4660, {}}}},
        {"short failed at an address",
         json{
             {"test", "short"}, {"result", "failed"}, {"powerOnHours", 12}, {"failingLba", 123456}},
         NewestSelfTest{SelfTestResult{shortTest, failed, 12, 123456}}},
        {"selective aborted",
         json{{"test", "selective"}, {"result", "aborted"}, {"powerOnHours", 0}},
         NewestSelfTest{SelfTestResult{selectiveTest, aborted, 0, {}}}},
        {"an unknown test", json{{"test", "long"}, {"result", "passed"}, {"powerOnHours", 1}},
         std::nullopt},
        {"an unknown result", json{{"test", "short"}, {"result", "ok"}, {"powerOnHours", 1}},
         std::nullopt},
        {"hours missing", json{{"test", "short"}, {"result", "passed"}}, std::nullopt},
        {"negative hours", json{{"test", "short"}, {"result", "passed"}, {"powerOnHours", -1}},
         std::nullopt},
        {"an address that is no number",
         json{{"test", "short"}, {"result", "failed"}, {"powerOnHours", 1}, {"failingLba", "7"}},
         std::nullopt},
        {"not an object", json::array(), std::nullopt},
        {"null", json(nullptr), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        json e = validEntry();
        if (c.member) e["selfTest"] = *c.member;
        const auto file = decodeHistory(rootWith(e).dump());
        ASSERT_TRUE(file) << "the entry is kept whatever the member holds";
        const HistoryEntry& decoded = file->disks.at("k").at(0);
        EXPECT_EQ(decoded.selfTest, c.expected);
        EXPECT_EQ(decoded.writtenLow, 10u);
        // Written back, the member is what was understood of it, or nothing.
        const auto again = decodeHistory(encodeHistory(*file));
        ASSERT_TRUE(again);
        // Re-encoding writes only what was understood, so a second decode matches the first.
        EXPECT_EQ(*again, *file);
    }
    // A file an older program wrote comes back unchanged, to the byte.
    const HistoryFile old = sampleFile();
    const std::string oldText = encodeHistory(old);
    ASSERT_EQ(oldText.find("selfTest"), std::string::npos);
    // Decoding and re-encoding the old text gives it back to the byte, with no selfTest member
    // added.
    EXPECT_EQ(encodeHistoryChecked(*decodeHistory(oldText)), oldText);
}

// What nlohmann's own dump writes for the same file: the oracle for the direct writer. The long
// term file is the same root without "pending", on one line.
std::string treeText(const HistoryFile& f, bool compact) {
    // The pretty form is encodeHistory itself. The compact form reparses it and dumps it on one
    // line with a trailing newline.
    if (!compact) return encodeHistory(f);
    return json::parse(encodeHistory(f)).dump() + "\n";
}

TEST(HistoryJson, DirectWriterWritesWhatTheJsonTreeWrites) {
    // An entry carrying the given ATA counters.
    const auto withAta = [](AtaCounters counters) {
        HistoryEntry e = entry("ATA", 4, 0);
        e.ata = counters;
        return e;
    };
    AtaCounters all;
    all.reallocated = 1;
    all.reportedUncorrectable = 2;
    all.pending = 3;
    all.offlineUncorrectable = 4;
    all.connectionErrors = kMax64;
    AtaCounters some;
    some.pending = 0;
    // A negative percentage used and the least int64 spare, dated at the epoch. valuesInRange
    // would refuse them, but the writer must still write them as signed numbers.
    HistoryEntry negative = entry("neg", -1, std::numeric_limits<std::int64_t>::min());
    negative.date = at(1970y / 1 / 1, 0, 0, 0);

    std::vector<std::pair<std::string, HistoryFile>> cases;
    cases.emplace_back("sample", sampleFile());
    cases.emplace_back("empty", HistoryFile());
    HistoryFile f;
    f.pending.emplace();
    cases.emplace_back("empty pending", f);
    f = HistoryFile();
    // A negative version is written as it stands.
    f.version = -7;
    f.disks["sata|A|1"] = {withAta(all), withAta(AtaCounters()), withAta(some), negative};
    cases.emplace_back("ATA counters, negative numbers", f);
    f = HistoryFile();
    // An entry whose newest self-test holds the given result, or none.
    const auto withSelfTest = [](std::optional<SelfTestResult> result) {
        HistoryEntry e = entry("T", 1, 2);
        e.selfTest = NewestSelfTest{result};
        return e;
    };
    f.disks["sata|B|1"] = {
        withSelfTest(std::nullopt),
        withSelfTest(SelfTestResult{SelfTestKind::extendedTest, SelfTestOutcome::passed, 4660, {}}),
        withSelfTest(
            SelfTestResult{SelfTestKind::conveyanceTest, SelfTestOutcome::failed, kMax64, kMax64})};
    // pending carries a self-test too, so the writer's pending branch meets the member.
    f.pending = std::map<std::string, HistoryEntry>{
        {"p",
         withSelfTest(SelfTestResult{SelfTestKind::otherTest, SelfTestOutcome::aborted, 0, {}})}};
    cases.emplace_back("self-tests", f);
    f = HistoryFile();
    // Every character nlohmann escapes, one it leaves (DEL), and UTF-8 of two, three and four
    // bytes at the edges of what is well formed.
    const std::string escaped = std::string("q\"b\\s/\b\f\n\r\t\x01\x1f\x7f") + '\0' + "end";
    const std::string wide =
        "\xc2\x80\xdf\xbf\xe0\xa0\x80\xed\x9f\xbf\xee\x80\x80\xf0\x90\x80\x80"
        "\xf4\x8f\xbf\xbf\xe6\x97\xa5";
    // The same strings serve as keys and as sessions, in disks and in pending.
    f.disks[escaped] = {entry(escaped, 1, 2)};
    f.disks[wide] = {entry(wide, 3, 4)};
    f.pending = std::map<std::string, HistoryEntry>{{wide, entry(escaped, 5, 6)}};
    cases.emplace_back("escapes and UTF-8", f);

    // The checked encoder must equal the tree's pretty text. Given the same version and disks, the
    // long-term encoder must equal the tree's compact text of the file without pending, and decode
    // back to what it was given.
    for (const auto& [name, file] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(encodeHistoryChecked(file), treeText(file, false));
        LongTermHistory weekly;
        weekly.version = file.version;
        weekly.disks = file.disks;
        HistoryFile same = file;
        same.pending.reset();
        EXPECT_EQ(encodeLongTermChecked(weekly), treeText(same, true));
        EXPECT_EQ(decodeLongTerm(*encodeLongTermChecked(weekly)), weekly);
    }
}

TEST(HistoryJson, DirectWriterRefusesWhatIsNotUtf8AsTheTreeDoes) {
    const std::vector<std::string> broken = {
        "\xff",
        "\x80",
        "\xc0\x80",
        "\xc1\xbf",          // overlong two bytes
        "\xe0\x9f\xbf",      // overlong three bytes
        "\xed\xa0\x80",      // a surrogate
        "\xf0\x8f\xbf\xbf",  // overlong four bytes
        "\xf4\x90\x80\x80",  // above U+10FFFF
        "\xf5\x80\x80\x80",
        "\xe6\x97",
        "ok\xe6",
        "\xc2 ",
    };
    for (const auto& text : broken) {
        SCOPED_TRACE(::testing::PrintToString(text));
        // nlohmann's dump with the strict error handler throws on the same text, showing that the
        // tree refuses it too.
        EXPECT_THROW((void)json(text).dump(-1, ' ', false, json::error_handler_t::strict),
                     json::type_error);
        // The text goes into a disk key and, separately, into a pending entry's session. Each
        // checked encoder, the long-term one included, must return nothing.
        HistoryFile inKey;
        inKey.disks[text] = {entry("S", 1, 1)};
        HistoryFile inSession;
        inSession.pending = std::map<std::string, HistoryEntry>{{"k", entry(text, 1, 1)}};
        EXPECT_EQ(encodeHistoryChecked(inKey), std::nullopt);
        EXPECT_EQ(encodeHistoryChecked(inSession), std::nullopt);
        LongTermHistory weekly;
        weekly.disks["k"] = {entry(text, 1, 1)};
        EXPECT_EQ(encodeLongTermChecked(weekly), std::nullopt);
    }
}

}  // namespace
}  // namespace quenwick
