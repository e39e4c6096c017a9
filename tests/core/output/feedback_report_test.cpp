/*
 * Tests the feedback report: the mailto URL built from a recipient, a subject and a body, the
 * percent-encoding rules behind it, the plain-text body laid out from an Environment, the one-line
 * summary of each disk, and the step chosen after a send method is tried. Local helpers undo the
 * URL work so each test can compare decoded parts with its inputs: percentDecoded reverses %XX
 * escapes, split cuts a URL at its mailto:, ?subject= and &body= delimiters, and linesOf breaks a
 * body at line feeds. Body tests pass bracketed or a catalog lookup as the string table, so each
 * label shows up as its key.
 */
#include "core/output/feedback_report.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "ata_fixture.h"
#include "core/health/health_judge.h"
#include "core/present/presentation.h"
#include "core/text/l10n.h"
#include "po_reader.h"

namespace quenwick {
namespace {

using FeedbackReport::DiskLine;
using FeedbackReport::Environment;
using FeedbackReport::Field;
using FeedbackReport::Method;
using FeedbackReport::Step;

// Undoes %XX escapes; anything else passes through.
std::string percentDecoded(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // An escape needs two characters after the %, so a % among the last two characters is
        // copied as it is.
        if (text[i] == '%' && i + 2 < text.size()) {
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            // Skips the two hex digits; the loop's own increment steps past the third character.
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

struct MailtoParts {
    std::string to, subject, body;
};

// Splits a mailto URL at its own delimiters; fails the test when the shape is wrong.
MailtoParts split(const std::string& url) {
    MailtoParts parts;
    const std::string scheme = "mailto:";
    // rfind from position 0 only matches at the start, so this checks the mailto: prefix.
    EXPECT_EQ(url.rfind(scheme, 0), 0u) << url;
    const auto query = url.find("?subject=");
    const auto bodyAt = url.find("&body=");
    EXPECT_NE(query, std::string::npos) << url;
    EXPECT_NE(bodyAt, std::string::npos) << url;
    // Exactly one of each delimiter: a "?" or "&" from the texts would have ended the query early.
    EXPECT_EQ(std::count(url.begin(), url.end(), '?'), 1) << url;
    EXPECT_EQ(std::count(url.begin(), url.end(), '&'), 1) << url;
    // Without both delimiters the offsets below would be meaningless, so the parts stay empty and
    // the expectations above carry the failure.
    if (query == std::string::npos || bodyAt == std::string::npos) return parts;
    parts.to = url.substr(scheme.size(), query - scheme.size());
    // 9 is the length of "?subject=" and 6 that of "&body="; for "mailto:a?subject=s&body=b" this
    // gives to "a" from 7, subject "s" from 17 and body "b" from 24.
    parts.subject = url.substr(query + 9, bodyAt - query - 9);
    parts.body = url.substr(bodyAt + 6);
    return parts;
}

// Only printable ASCII without space and DEL passes, so any raw space, control character or
// non-ASCII byte left in the URL fails the test.
bool isPlainURLText(const std::string& url) {
    return std::all_of(url.begin(), url.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte > 0x20 && byte < 0x7F;
    });
}

// Round trip: texts holding the URL's own delimiters, non-ASCII in several scripts, and all-empty
// parts must each decode back to exactly what went in.
TEST(FeedbackMailto, EncodesEachPartSoItDecodesBackUnchanged) {
    struct Case {
        std::string to, subject, body;
    };
    const std::vector<Case> cases = {
        {"support@example.com", "Quenwick 1.2 feedback", "Line one\nLine two"},
        {"a.b-c_d@example.org", "a&b=c?d%e+f#g/h", "x&subject=evil\r\n%41 100%"},
        {"user@example.com", "mail me@here", "at@sign; \"quotes\" <tags> 'single'"},
        {"ユーザー@例え.jp", "Grüße aus Köln", "日本語の本文\nÅngström ٣ ⅷ e\u0301"},
        {"", "", ""},
        {"x@y", "emoji \U0001F600 and tab\tend", "€ 5 · ½ — done"},
    };
    for (const auto& c : cases) {
        const auto url = FeedbackReport::mailtoURL(c.to, c.subject, c.body);
        // ASSERT rather than EXPECT, because the lines below dereference the optional.
        ASSERT_TRUE(url.has_value()) << c.subject;
        EXPECT_TRUE(isPlainURLText(*url)) << *url;
        const auto parts = split(*url);
        EXPECT_EQ(percentDecoded(parts.to), c.to) << *url;
        EXPECT_EQ(percentDecoded(parts.subject), c.subject) << *url;
        EXPECT_EQ(percentDecoded(parts.body), c.body) << *url;
    }
}

// Each case pairs an input with its required escape and the raw form that must be gone; a space
// becomes %20, never +, and even '.', '_' and '-' are escaped outside the recipient.
TEST(FeedbackMailto, EscapesTheCharactersThatWouldBreakTheLink) {
    struct Case {
        std::string input;
        std::string mustContain;
        std::string mustNotContain;
    };
    // Each input goes into the subject and the body; the recipient is fixed.
    const std::vector<Case> cases = {
        {"a b", "a%20b", "+"},   {"a\nb", "a%0Ab", "\n"},  {"a&b", "a%26b", "a&b"},
        {"a=b", "a%3Db", "a=b"}, {"a?b", "a%3Fb", "a?b"},  {"a%b", "a%25b", "a%b"},
        {"a@b", "a%40b", "a@b"}, {"a+b", "a%2Bb", "a+b"},  {"a.b", "a%2Eb", "a.b"},
        {"a_b", "a%5Fb", "a_b"}, {"a-b", "a%2Db", "a-b"},  {"a#b", "a%23b", "#"},
        {"é", "%C3%A9", "é"},    {"\r\n", "%0D%0A", "\r"},
    };
    for (const auto& c : cases) {
        const auto url = FeedbackReport::mailtoURL("to@example.com", c.input, c.input);
        ASSERT_TRUE(url.has_value());
        const auto parts = split(*url);
        // Subject and body share the same rules, so every case is checked in both.
        for (const auto& encoded : {parts.subject, parts.body}) {
            EXPECT_NE(encoded.find(c.mustContain), std::string::npos)
                << c.input << " -> " << encoded;
            EXPECT_EQ(encoded.find(c.mustNotContain), std::string::npos)
                << c.input << " -> " << encoded;
        }
    }
}

// In the recipient, '.', '-', '_' and '@' stay literal while '+' and a space are still escaped;
// the comparison is on the raw part, not the decoded one.
TEST(FeedbackMailto, RecipientKeepsItsAddressCharacters) {
    const auto url = FeedbackReport::mailtoURL("first.last-x_y@mail.example.com", "s", "b");
    ASSERT_TRUE(url.has_value());
    EXPECT_EQ(split(*url).to, "first.last-x_y@mail.example.com");

    const auto odd = FeedbackReport::mailtoURL("a+b c@example.com", "s", "b");
    ASSERT_TRUE(odd.has_value());
    EXPECT_EQ(split(*odd).to, "a%2Bb%20c@example.com");
}

// The Environment overload must come out the same as the support address, subject(version) and
// body(env) once each part is decoded.
TEST(FeedbackMailto, EnvironmentFormGoesToTheSupportMailbox) {
    const Environment env{"1.4", "", "Debian GNU/Linux 12 (bookworm), Linux 6.1.0", "?", {}};
    const auto url = FeedbackReport::mailtoURL(env);
    ASSERT_TRUE(url.has_value());
    const auto parts = split(*url);
    EXPECT_EQ(percentDecoded(parts.to), std::string(FeedbackReport::supportEmail));
    EXPECT_EQ(percentDecoded(parts.subject), FeedbackReport::subject("1.4"));
    EXPECT_EQ(percentDecoded(parts.body), FeedbackReport::body(env));
}

// component keeps letters, marks and numbers of any script as raw UTF-8 and escapes the UTF-8
// bytes of every other code point; the recipient flag keeps only "@.-_" as well; each malformed
// byte run becomes the escape of U+FFFD, one for a truncated sequence and three for the three
// bytes of an encoded surrogate.
TEST(FeedbackEncoding, KeepsLettersMarksAndNumbersOfEveryScript) {
    struct Case {
        std::string input;
        bool isRecipient;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"abcXYZ019", false, "abcXYZ019"},
        {"日本", false, "日本"},                // Lo stays as it is at this stage
        {"e\u0301", false, "e\u0301"},          // Mn
        {"٣", false, "٣"},                      // Nd of another script
        {"Ⅷ½", false, "Ⅷ½"},                    // Nl and No
        {"€", false, "%E2%82%AC"},              // Sc
        {"\U0001F600", false, "%F0%9F%98%80"},  // So, four bytes
        {"\u3000", false, "%E3%80%80"},         // ideographic space
        {"@.-_", true, "@.-_"},
        {"@.-_", false, "%40%2E%2D%5F"},
        {"~!*'()", true, "%7E%21%2A%27%28%29"},
        {std::string("a\0b", 3), false, "a%00b"},
        {"\xff", false, "%EF%BF%BD"},                            // a stray byte stands for U+FFFD
        {"a\xe6\x97", false, "a%EF%BF%BD"},                      // a truncated sequence
        {"\xed\xa0\x80", false, "%EF%BF%BD%EF%BF%BD%EF%BF%BD"},  // an encoded surrogate
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FeedbackReport::Encoding::component(c.input, c.isRecipient), c.expected)
            << c.input;
    }
}

// asciiOnly escapes only bytes outside ASCII, so text component left raw becomes UTF-8 escapes
// while an existing "%20" is not escaped a second time.
TEST(FeedbackEncoding, CarriesNonASCIIAsUTF8Escapes) {
    struct Case {
        std::string input, expected;
    };
    const std::vector<Case> cases = {
        {"abc%20", "abc%20"},
        {"é", "%C3%A9"},
        {"日", "%E6%97%A5"},
        {"x٣y", "x%D9%A3y"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FeedbackReport::Encoding::asciiOnly(c.input), c.expected) << c.input;
    }
}

// True cases cover the L, M and N categories (Ll, Lm, Mn, Mc, Me, Nd, Nl, No); false cases are a
// space, punctuation, separators (Zs, Zl), symbols such as U+FFFD and the emoji, and the
// zero-width joiner (Cf).
TEST(FeedbackEncoding, AlphanumericsAreTheLetterMarkAndNumberCategories) {
    struct Case {
        char32_t codePoint;
        bool expected;
    };
    const std::vector<Case> cases = {
        {U'a', true},           {U'Z', true},       {U'7', true},       {U'ß', true},
        {U'\u0301', true},      {U'\u0903', true},  {U'\u20DD', true},  {U'\u2167', true},
        {U'\u00BD', true},      {U'\u02B0', true},  {U' ', false},      {U'_', false},
        {U'@', false},          {U'\u00A0', false}, {U'\u2028', false}, {U'\uFFFD', false},
        {U'\U0001F600', false}, {U'\u200D', false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FeedbackReport::Encoding::isAlphanumeric(c.codePoint), c.expected)
            << std::hex << static_cast<unsigned>(c.codePoint);
    }
}

// Stands for the string tables: every key comes back in angle brackets.
std::string bracketed(const std::string& key) {
    return "<" + key + ">";
}

// Text without a line feed yields one line, a final line feed yields a trailing empty line, and
// empty text yields one empty line.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (true) {
        const auto end = text.find('\n', start);
        // When no line feed is left, end is npos and end - start wraps around, but substr clamps
        // the count to the rest of the string.
        lines.push_back(text.substr(start, end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return lines;
}

// Fixed field values make text() predictable: line("sda") reads "[sda] Title / USB / 1 TB /
// Healthy".
DiskLine line(std::string name, std::string detail = "") {
    DiskLine l;
    l.bsdName = std::move(name);
    l.title = "Title";
    l.connection = "USB";
    l.size = "1 TB";
    l.verdict = "Healthy";
    l.detail = std::move(detail);
    return l;
}

// The build line appears only when the build text is not empty; disk lines are indented two
// spaces, and an empty disk list gives one "  <list.empty>" line in their place.
TEST(FeedbackBody, LinesInOrderWithBuildLineOnlyWhenPresent) {
    const std::string system = "Debian GNU/Linux 12 (bookworm), Linux 6.1.0";
    struct Case {
        Environment env;
        std::vector<std::string> expected;
    };
    const std::vector<std::string> head = {
        "<feedback.body.writeHere>", "", "<feedback.body.what>",      "<feedback.body.expected>",
        "<feedback.body.actual>",    "", "<feedback.body.envHeader>",
    };
    const std::vector<std::string> tail = {"", "<feedback.body.excluded>",
                                           "<feedback.body.attach>"};
    auto join = [&](std::vector<std::string> middle) {
        std::vector<std::string> all = head;
        all.insert(all.end(), middle.begin(), middle.end());
        all.insert(all.end(), tail.begin(), tail.end());
        return all;
    };
    const std::vector<Case> cases = {
        {{"1.2", "", system, "LENOVO 21CB", {line("nvme0n1"), line("sda", "usb")}},
         join({"<feedback.env.app><label.separator>1.2",
               "<feedback.env.system><label.separator>" + system,
               "<feedback.env.model><label.separator>LENOVO 21CB",
               "<feedback.env.disks><label.colon>", "  [nvme0n1] Title / USB / 1 TB / Healthy",
               "  [sda] Title / USB / 1 TB / Healthy / usb"})},
        {{"?", "417", system, "?", {}},
         join({"<feedback.env.app><label.separator>?", "<feedback.env.build><label.separator>417",
               "<feedback.env.system><label.separator>" + system,
               "<feedback.env.model><label.separator>?", "<feedback.env.disks><label.colon>",
               "  <list.empty>"})},
    };
    for (const auto& c : cases) {
        const auto body = FeedbackReport::body(c.env, bracketed);
        EXPECT_EQ(linesOf(body), c.expected);
        EXPECT_NE(body.back(), '\n');
        // Guards the expectations themselves: two empty lines in head and one in tail.
        EXPECT_EQ(std::count(c.expected.begin(), c.expected.end(), std::string()), 3);
    }
}

TEST(FeedbackBody, ExactlyThreeEmptyLinesAndNoFinalLineFeedWhateverTheDiskCount) {
    // Zero disks checks the list.empty line, one and five check that disk lines add no blank
    // lines.
    for (std::size_t count : {0u, 1u, 5u}) {
        Environment env{"1.0", "", "Linux", "?", {}};
        for (std::size_t i = 0; i < count; ++i) env.disks.push_back(line("sd" + std::to_string(i)));
        const auto lines = linesOf(FeedbackReport::body(env, bracketed));
        EXPECT_EQ(std::count(lines.begin(), lines.end(), std::string()), 3) << count;
        EXPECT_FALSE(lines.back().empty()) << count;
        // Head 7, app, system, model, heading, the disk lines (one at least), blank, two lines.
        EXPECT_EQ(lines.size(), 7 + 4 + std::max<std::size_t>(count, 1) + 3) << count;
    }
}

TEST(FeedbackBody, JapaneseMailHasNoEnglishLabelOrAsciiColon) {
    // The Japanese catalog is read from its .po file; a key it lacks comes back in angle brackets,
    // which the check for '<' below catches.
    const auto ja = testing::readPo(testing::poPath("ja"));
    ASSERT_FALSE(ja.empty());
    const auto lookup = [&](const std::string& key) {
        const auto it = ja.find(key);
        return it == ja.end() ? "<" + key + ">" : it->second;
    };
    // Values without Latin letters, so every letter left over would come from a label.
    const Environment env{"1.2", "417", "12", "?", {}};
    std::string body = FeedbackReport::body(env, lookup);
    EXPECT_EQ(body.find('<'), std::string::npos) << body;  // every label is in the catalog
    // Each occurrence of the program's name is erased, searching again from the start, because it
    // is the only Latin text a Japanese label may keep.
    for (auto at = body.find("Quenwick"); at != std::string::npos; at = body.find("Quenwick"))
        body.erase(at, 8);
    // isalpha sees single bytes, so the multibyte UTF-8 of Japanese text never counts as a letter
    // here, only ASCII letters do.
    EXPECT_FALSE(std::any_of(body.begin(), body.end(), [](char c) {
        return std::isalpha(static_cast<unsigned char>(c));
    })) << body;
    // Any ASCII colon fails, so label.colon and label.separator must use a non-ASCII form in
    // Japanese.
    EXPECT_EQ(body.find(':'), std::string::npos) << body;
}

// body without a lookup must give the same text as one that asks L10n::text for every key.
TEST(FeedbackBody, TheProgramsLookupIsTheStringTable) {
    const Environment env{"2.0", "9", "Linux", "?", {}};
    EXPECT_EQ(FeedbackReport::body(env),
              FeedbackReport::body(env, [](const std::string& k) { return L10n::text(k); }));
}

// Only the first "%@" takes the version; a format without one is returned unchanged, and an empty
// format stays empty.
TEST(FeedbackSubject, PutsTheVersionInTheFirstPlaceholderOnly) {
    struct Case {
        std::string format, version, expected;
    };
    const std::vector<Case> cases = {
        {"Quenwick %@ feedback", "1.2", "Quenwick 1.2 feedback"},
        {"Feedback", "1.2", "Feedback"},
        {"%@ and %@", "3", "3 and %@"},
        {"", "1.0", ""},
    };
    for (const auto& c : cases) {
        const auto lookup = [&](const std::string& key) {
            // The lookup must be asked for the subject key and nothing else.
            EXPECT_EQ(key, "feedback.subject");
            return c.format;
        };
        EXPECT_EQ(FeedbackReport::subject(c.version, lookup), c.expected) << c.format;
    }
}

// A 500 GB USB disk named sdb that could not be read, for the reason given.
DiskInfo unreadableDisk(UnreadableReason reason) {
    DiskInfo disk("sdb", std::string("Portable SSD"), Connection::usb(), 500'000'000'000, true, {},
                  ReadOutcome::unreadable(std::move(reason)));
    return disk;
}

// A failed code prints as lowercase hex of its 32-bit pattern, without padding: -1 gives
// 0xffffffff and INT32_MIN 0x80000000; the usb detail names the enclosure and the hub only when
// each is present.
TEST(FeedbackDiskLine, DetailNamesTheUnreadableReason) {
    struct Case {
        DiskInfo disk;
        std::string expected;
    };
    auto usb = [](std::optional<std::string> box, std::optional<std::string> hub) {
        DiskInfo d = unreadableDisk(UnreadableReason::usbBridge());
        d.usbEnclosureName = std::move(box);
        d.usbHubName = std::move(hub);
        return d;
    };
    const std::vector<Case> cases = {
        {unreadableDisk(UnreadableReason::failed(255)), "failed(0xff)"},
        {unreadableDisk(UnreadableReason::failed(-1)), "failed(0xffffffff)"},
        {unreadableDisk(UnreadableReason::failed(0)), "failed(0x0)"},
        {unreadableDisk(UnreadableReason::failed(13)), "failed(0xd)"},
        {unreadableDisk(UnreadableReason::failed(INT32_MIN)), "failed(0x80000000)"},
        {usb("Box", "Hub"), "usb(Box, hub: Hub)"},
        {usb(std::nullopt, "Hub"), "usb(hub: Hub)"},
        {usb("Box", std::nullopt), "usb(Box)"},
        {usb(std::nullopt, std::nullopt), "usb"},
        {unreadableDisk(UnreadableReason::notSupported(Connection::sata())),
         "notSupported(" + Presentation::connection(Connection::sata()) + ")"},
        {unreadableDisk(UnreadableReason::notSupported(Connection::other("Virtio"))),
         "notSupported(" + Presentation::connection(Connection::other("Virtio")) + ")"},
        {unreadableDisk(UnreadableReason::invalidValues()), "invalid"},
    };
    for (const auto& c : cases) {
        const DiskLine l(c.disk, "en_US");
        EXPECT_EQ(l.detail, c.expected);
        // 3 is the length of " / ", so the text must end with the separator followed by the
        // detail.
        EXPECT_EQ(l.text().substr(l.text().size() - c.expected.size() - 3), " / " + c.expected);
    }
}

// A disk with a reading takes every field from Presentation and HealthJudge and leaves its detail
// empty.
TEST(FeedbackDiskLine, FieldsComeFromThePresentation) {
    SMARTReading reading;
    reading.availableSpare = 100;
    reading.spareThreshold = 10;
    reading.temperatureCelsius = 40;
    const DiskInfo disk("nvme0n1", std::string("Samsung SSD 980"), Connection::builtIn(),
                        1'000'204'886'016, true, {"/"}, ReadOutcome::read(reading));
    const DiskLine l(disk, "en_US");
    EXPECT_EQ(l.bsdName, "nvme0n1");
    EXPECT_EQ(l.title, Presentation::title(disk));
    EXPECT_EQ(l.connection, Presentation::connection(Connection::builtIn()));
    EXPECT_EQ(l.size, Presentation::bytes(1'000'204'886'016.0, "en_US"));
    EXPECT_EQ(l.verdict, Presentation::verdictTitle(HealthJudge::assess(disk).verdict));
    EXPECT_EQ(l.detail, "");
    // A disk with a reading ends with its verdict.
    EXPECT_EQ(l.text(),
              "[nvme0n1] " + l.title + " / " + l.connection + " / " + l.size + " / " + l.verdict);
}

// The plain fixture, the fixture changed by withRaw(…, 5, 8), and one with a failing status must
// give healthy, caution and danger, with an empty detail in each case.
TEST(FeedbackDiskLine, AtaDisksCarryTheirOwnVerdict) {
    struct Case {
        AtaReading reading;
        Verdict verdict;
    };
    AtaReading failing = ata_fixture::qemu();
    failing.status = AtaSmartStatus::failing;
    const std::vector<Case> cases = {
        {ata_fixture::qemu(), Verdict::healthy},
        {ata_fixture::withRaw(ata_fixture::qemu(), 5, 8), Verdict::caution},
        {failing, Verdict::danger},
    };
    for (const auto& c : cases) {
        const DiskInfo disk("sda", std::string("QEMU HARDDISK"), Connection::sata(), 1073741824,
                            false, {}, ReadOutcome::readAta(c.reading));
        const DiskLine l(disk, "en_US");
        EXPECT_EQ(l.verdict, Presentation::verdictTitle(c.verdict));
        EXPECT_EQ(l.detail, "");
    }
}

// A size of zero or below, down to INT64_MIN, shows as "?"; any positive size goes through
// Presentation::bytes.
TEST(FeedbackDiskLine, UnknownSizeIsAQuestionMark) {
    struct Case {
        std::int64_t size;
        bool unknown;
    };
    const std::vector<Case> cases = {
        {0, true}, {-1, true}, {INT64_MIN, true}, {1, false}, {4096, false}};
    for (const auto& c : cases) {
        DiskInfo disk = unreadableDisk(UnreadableReason::invalidValues());
        disk.sizeBytes = c.size;
        const DiskLine l(disk, "en_US");
        EXPECT_EQ(l.size, c.unknown ? std::string("?")
                                    : Presentation::bytes(static_cast<double>(c.size), "en_US"))
            << c.size;
    }
}

TEST(FeedbackDiskLine, TextJoinsFieldsAndSkipsAnEmptyDetail) {
    EXPECT_EQ(line("sda").text(), "[sda] Title / USB / 1 TB / Healthy");
    EXPECT_EQ(line("sda", "invalid").text(), "[sda] Title / USB / 1 TB / Healthy / invalid");
    // Equality includes the detail, so lines that differ only there are unequal.
    EXPECT_NE(line("sda"), line("sda", "x"));
    EXPECT_EQ(line("sda", "x"), line("sda", "x"));
}

// Browser mail goes straight to the browser step without calling the opener; the mail program is
// tried exactly once, finishing on success and falling back to browser(true) on failure.
TEST(FeedbackStep, WebMailNeverCallsTheOpenerAndTheMailProgramOnce) {
    struct Case {
        Method method;
        bool opened;
        Step expected;
        int calls;
    };
    const std::vector<Case> cases = {
        {Method::browserMail, true, Step::browser(false), 0},
        {Method::browserMail, false, Step::browser(false), 0},
        {Method::mailApp, true, Step::finished(), 1},
        {Method::mailApp, false, Step::browser(true), 1},
    };
    for (const auto& c : cases) {
        int calls = 0;
        const Step result = FeedbackReport::step(c.method, [&] {
            ++calls;
            return c.opened;
        });
        EXPECT_EQ(result, c.expected);
        EXPECT_EQ(calls, c.calls);
    }
}

// Equal steps need both the same case and the same flag; choose reports no failed mail program.
TEST(FeedbackStep, EqualityComparesCaseAndFlag) {
    EXPECT_EQ(Step::browser(true), Step::browser(true));
    EXPECT_NE(Step::browser(true), Step::browser(false));
    EXPECT_NE(Step::browser(false), Step::choose());
    EXPECT_NE(Step::choose(), Step::finished());
    EXPECT_FALSE(Step::choose().mailAppFailed());
}

// Each field's text is what the dedicated functions return, allCases lists fields and methods in
// display order, and labels, titles and details come from L10n::text.
TEST(FeedbackFields, TextsOrderAndKeys) {
    const Environment env{"3.1", "", "Linux", "?", {line("sda")}};
    EXPECT_EQ(FeedbackReport::text(Field::recipient, env),
              std::string(FeedbackReport::supportEmail));
    EXPECT_EQ(FeedbackReport::text(Field::subject, env), FeedbackReport::subject("3.1"));
    EXPECT_EQ(FeedbackReport::text(Field::body, env), FeedbackReport::body(env));

    const auto fields = Field::allCases();
    ASSERT_EQ(fields.size(), 3u);
    EXPECT_EQ(fields[0], Field::recipient);
    EXPECT_EQ(fields[1], Field::subject);
    EXPECT_EQ(fields[2], Field::body);
    EXPECT_EQ(Field(Field::subject).label(), L10n::text("feedback.field.subject"));
    EXPECT_EQ(Field(Field::body).copyButton(), L10n::text("feedback.copy.body"));

    const auto methods = Method::allCases();
    ASSERT_EQ(methods.size(), 2u);
    EXPECT_EQ(methods[0], Method::mailApp);
    EXPECT_EQ(methods[1], Method::browserMail);
    EXPECT_EQ(Method(Method::browserMail).title(), L10n::text("feedback.method.browser"));
    EXPECT_EQ(Method(Method::mailApp).detail(), L10n::text("feedback.method.mailApp.detail"));
}

}  // namespace
}  // namespace quenwick
