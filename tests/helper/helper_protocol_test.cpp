// The helper's argument rules and its output line, and the client's strict parser of it.
#include "probe/helper_protocol.h"

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "../probe/page_fixture.h"
#include "platform/helper_client.h"

namespace quenwick::testing {
namespace {

using platform::HelperLine;
using platform::parseHelperOutput;

// A valid name is "nvme" and digits up to 16 characters in all, or "sd" and one to three lowercase
// ASCII letters. Anything else is refused, including paths, partitions, namespaces, options,
// whitespace, upper case and non-ASCII digits.
TEST(HelperNames, AcceptsOnlyControllerNames) {
    const std::vector<std::string> accepted = {"nvme0", "nvme12", "nvme9", "nvme123456789012",
                                               "sda",   "sdaa",   "sdzzz"};
    const std::vector<std::string> refused = {
        "nvme0n1",
        "../nvme0",
        "/dev/nvme0",
        "",
        "nvme",
        "nvme-1",
        "nvme+1",
        "nvme 0",
        "nvme0 ",
        " nvme0",
        "NVME0",
        "Nvme0",
        "ng0n1",
        "sda1",
        "sd",
        "sdA",
        "sdaaaa",
        "sda/",
        "../sda",
        "/dev/sda",
        "sd0",
        "sda ",
        "hda",
        "sr0",
        "nvme0\n",
        "nvme0/",
        "--help",
        "-nvme0",
        "nvme1234567890123",  // 17 characters
        std::string(4096, 'a'),
        "nvme" + std::string(4096, '1'),
        "nvme\xef\xbc\x90",  // FULLWIDTH DIGIT ZERO
        "nvme\xd9\xa0",      // ARABIC-INDIC DIGIT ZERO
        "nvme0\xc2\xa0",     // a trailing no-break space
    };
    for (const auto& n : accepted) EXPECT_TRUE(qw_helper_name_valid(n.c_str())) << n;
    for (const auto& n : refused) EXPECT_FALSE(qw_helper_name_valid(n.c_str())) << n;
    // A null pointer is refused instead of being read.
    EXPECT_FALSE(qw_helper_name_valid(nullptr));
    // The validator sees only "nvme0", the part before the NUL, so the "/x" after it cannot make
    // the name invalid.
    std::string embeddedNul("nvme0\0/x", 8);
    EXPECT_TRUE(qw_helper_name_valid(embeddedNul.c_str())) << "C strings end at the NUL";
}

// A read may start only when the elapsed time plus its own time-out stays within the deadline. At
// elapsed = deadline - NVMe time-out the sum equals the deadline and fits; one millisecond later
// it does not. UINT64_MAX must also not fit, so the sum must not wrap.
TEST(HelperDeadline, AReadStartsOnlyWhenItCanFinishInTime) {
    struct Case {
        std::uint64_t elapsedMs;
        bool fits;
    };
    const Case cases[] = {
        {0, true},
        {QW_HELPER_DEADLINE_MS - QW_NVME_TIMEOUT_MS, true},
        {QW_HELPER_DEADLINE_MS - QW_NVME_TIMEOUT_MS + 1, false},
        {QW_HELPER_DEADLINE_MS, false},
        {QW_HELPER_DEADLINE_MS + 1, false},
        {UINT64_MAX, false},
    };
    // The function returns an int, so 1 is compared explicitly, not as any non-zero value.
    for (const auto& c : cases)
        EXPECT_EQ(qw_helper_read_fits(c.elapsedMs, QW_NVME_TIMEOUT_MS) == 1, c.fits) << c.elapsedMs;
    // An ATA command may take longer; its read must fit as a whole too.
    EXPECT_TRUE(qw_helper_read_fits(QW_HELPER_DEADLINE_MS - QW_ATA_TIMEOUT_MS, QW_ATA_TIMEOUT_MS));
    // The elapsed time that just fits an NVMe read is too late for an ATA read, so the ATA
    // time-out must be the longer one.
    EXPECT_FALSE(
        qw_helper_read_fits(QW_HELPER_DEADLINE_MS - QW_NVME_TIMEOUT_MS, QW_ATA_TIMEOUT_MS));
    // 32 controllers at the full command time-out would outlast the client; the deadline does not.
    EXPECT_GT(std::chrono::milliseconds(QW_HELPER_MAX_NAMES * QW_NVME_TIMEOUT_MS),
              platform::helperRunTimeout);
    EXPECT_LT(std::chrono::milliseconds(QW_HELPER_DEADLINE_MS), platform::helperRunTimeout);
    // A default-built HelperCommand already carries the run time-out, so callers need not set it.
    EXPECT_EQ(platform::HelperCommand{}.timeout, platform::helperRunTimeout);
}

// Every name must be valid, each may appear only once, and there must be between 1 and 32 of them.
TEST(HelperArgs, OneTo32ValidNames) {
    const auto valid = [](std::vector<const char*> args) {
        // argv[0] is the program name and is counted in argc, as in a real call; only the entries
        // after it are checked.
        args.insert(args.begin(), "quenwick-smart-helper");
        return qw_helper_args_valid(static_cast<int>(args.size()), args.data()) == 1;
    };
    EXPECT_TRUE(valid({"nvme0"}));
    EXPECT_TRUE(valid({"nvme0", "nvme12"}));
    EXPECT_FALSE(valid({})) << "nothing to read is a usage error";
    EXPECT_FALSE(valid({"nvme0", "nvme0n1"})) << "one bad name refuses the whole run";
    // "--" is not a valid name, so the usual end-of-options marker is refused, not skipped.
    EXPECT_FALSE(valid({"--", "nvme0"}));
    EXPECT_FALSE(valid({"sda", "nvme0", "sda"}))
        << "a disk named twice would be read twice at once";
    std::vector<std::string> names;
    // Thirty-three distinct valid names, nvme0 to nvme32: the first 32 pass and adding the 33rd
    // fails.
    for (int i = 0; i < 33; ++i) names.push_back("nvme" + std::to_string(i));
    std::vector<const char*> many;
    for (int i = 0; i < 32; ++i) many.push_back(names[i].c_str());
    EXPECT_TRUE(valid(many));
    many.push_back(names[32].c_str());
    EXPECT_FALSE(valid(many));
    // An empty argument vector with a null argv is refused without reading it.
    EXPECT_FALSE(qw_helper_args_valid(0, nullptr));
}

// A successful line is "name code status" followed by 512 page bytes as 1024 lowercase hex digits
// and a newline. The returned length counts that newline but not the terminating NUL.
TEST(HelperLineFormat, PageAsLowercaseHex) {
    Page page{};
    page[0] = 0xAB;
    page[1] = 0x43;
    page[2] = 0x01;
    page[511] = 0x0F;
    char line[QW_HELPER_LINE_MAX];
    const std::size_t n = qw_helper_format_line(line, sizeof line, "nvme0", 0, 0, page.data());
    ASSERT_EQ(n, std::string("nvme0 0 0 ").size() + 1024 + 1);
    const std::string s(line, n);
    // "nvme0 0 0 " is 10 characters, so the 16-character prefix ends with the first three bytes,
    // ab 43 01.
    EXPECT_EQ(s.substr(0, 16), "nvme0 0 0 ab4301");
    EXPECT_EQ(s.substr(s.size() - 3), "0f\n");
    EXPECT_EQ(s.find_first_of("ABCDEF"), std::string::npos);
}

// Any code other than 0 prints "-" in place of the page, and code 0 without a page gives no line
// at all.
TEST(HelperLineFormat, NoPageWithoutSuccess) {
    char line[QW_HELPER_LINE_MAX];
    Page page{};
    EXPECT_EQ(std::string(line, qw_helper_format_line(line, sizeof line, "nvme3", 2, 13, nullptr)),
              "nvme3 2 13 -\n");
    // INT32_MIN must print in full, and the page passed with code 3 is ignored.
    EXPECT_EQ(std::string(line, qw_helper_format_line(line, sizeof line, "nvme3", 3, INT32_MIN,
                                                      page.data())),
              "nvme3 3 -2147483648 -\n")
        << "a page is printed only with code 0";
    EXPECT_EQ(qw_helper_format_line(line, sizeof line, "nvme3", 0, 0, nullptr), 0u);
    EXPECT_EQ(qw_helper_format_line(line, sizeof line, "../x", 2, 13, nullptr), 0u);
    // "nvme3 2 13 -\n" is 13 characters, so a 13-byte buffer leaves no room for the NUL and fails,
    // while 14 bytes succeed and return 13.
    EXPECT_EQ(qw_helper_format_line(line, 13, "nvme3", 2, 13, nullptr), 0u) << "too small";
    EXPECT_EQ(qw_helper_format_line(line, 14, "nvme3", 2, 13, nullptr), 13u) << "just enough";
    // 10 header characters, 1024 hex digits and a newline make 1035, so 1035 bytes with the NUL
    // fail and 1036 succeed.
    EXPECT_EQ(qw_helper_format_line(line, 10 + 1025, "nvme3", 0, 0, page.data()), 0u);
    EXPECT_EQ(qw_helper_format_line(line, 10 + 1026, "nvme3", 0, 0, page.data()), 10u + 1025u);
}

// Wraps the formatter with a full-size buffer; a refused line comes back as an empty string, since
// the formatter then returns 0.
std::string formatLine(const char* name, int code, std::int32_t status, const Page* page) {
    char line[QW_HELPER_LINE_MAX];
    const std::size_t n =
        qw_helper_format_line(line, sizeof line, name, code, status, page ? page->data() : nullptr);
    return std::string(line, n);
}

// The parser keys its result by name. Each parsed line keeps the code, the status and the page
// only when the code is 0; the ATA flag is false and the two remaining optionals stay empty.
TEST(HelperOutput, RoundTrip) {
    Page page = readXxdPage(fixturePath("qemu-7.2-warning-00.hex"));
    Page other{};
    // i * 7 wraps modulo 256, and because 7 is odd the first 256 bytes hold every byte value once,
    // so a hex digit pair decoded wrongly would show.
    for (std::size_t i = 0; i < other.size(); ++i) other[i] = static_cast<std::uint8_t>(i * 7);
    const std::string output =
        formatLine("nvme0", 0, 0, &page) + formatLine("nvme1", 2, 13, nullptr) +
        formatLine("nvme12", 3, -5, nullptr) + formatLine("nvme7", 3, INT32_MIN, nullptr) +
        formatLine("nvme2", 0, 0, &other);
    const auto lines = parseHelperOutput(output);
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines.at("nvme0"), (HelperLine{0, 0, page, false, std::nullopt, std::nullopt}));
    EXPECT_EQ(lines.at("nvme1"),
              (HelperLine{2, 13, std::nullopt, false, std::nullopt, std::nullopt}));
    EXPECT_EQ(lines.at("nvme12"),
              (HelperLine{3, -5, std::nullopt, false, std::nullopt, std::nullopt}));
    EXPECT_EQ(lines.at("nvme7"),
              (HelperLine{3, INT32_MIN, std::nullopt, false, std::nullopt, std::nullopt}));
    EXPECT_EQ(lines.at("nvme2"), (HelperLine{0, 0, other, false, std::nullopt, std::nullopt}));
}

// The parser accepts only exact 1024-digit lowercase pages, success with status 0 and a page, and
// failure with "-". Each number is plain decimal in int32 range without a sign, leading zero or
// "-0", fields are split by single spaces, and the name must be valid.
TEST(HelperOutput, MalformedLinesAreDropped) {
    const std::string hex(1024, 'a');
    const std::vector<std::string> malformed = {
        "nvme0 0 0 " + std::string(1022, 'a'),        // short page
        "nvme0 0 0 " + std::string(1026, 'a'),        // long page
        "nvme0 0 0 " + std::string(1023, 'a') + "A",  // upper case
        "nvme0 0 0 " + std::string(1023, 'a') + "g",
        "nvme0 0 0 -",        // success without a page
        "nvme0 0 13 " + hex,  // success with a status
        "nvme0 2 13 " + hex,  // a page without success
        "nvme0 1 0 -",        // a code the helper cannot have
        "nvme0 4 0 -",
        "nvme0 -1 0 -",
        "nvme0 02 13 -",
        "nvme0 +2 13 -",
        "nvme0 2 013 -",
        "nvme0 2 +13 -",
        "nvme0 2 -0 -",
        "nvme0 2 2147483648 -",
        "nvme0 2 -2147483649 -",
        "nvme0 2 x -",
        "nvme0 2  -",
        "nvme0 2 13",
        "nvme0 2 13 - extra",
        "nvme0  2 13 -",
        " nvme0 2 13 -",
        "nvme0 2 13 - ",
        "nvme0 2 13 -\r",
        "nvme0\t2 13 -",
        "nvme0n1 2 13 -",
        "../nvme0 2 13 -",
        "",
        "garbage",
    };
    for (const auto& line : malformed) {
        // Each malformed line alone, with its newline, must leave the map empty rather than give a
        // partly filled entry.
        EXPECT_TRUE(parseHelperOutput(line + "\n").empty()) << line;
    }
    // Both int32 bounds are accepted, which shows that the two values just past them above were
    // refused for range alone.
    EXPECT_EQ(parseHelperOutput("nvme0 2 2147483647 -\nnvme1 2 -2147483648 -\n").size(), 2u);
}

// The failure status is fixed at 5 so that failure lines are predictable; a null page or log
// pointer is passed through as null.
std::string formatNvmeLine(const char* name, int code, const Page* page,
                           const platform::HelperSelfTestPage* log) {
    char line[QW_HELPER_LINE_MAX];
    const std::size_t n =
        qw_helper_format_nvme_line(line, sizeof line, name, code, code ? 5 : 0,
                                   page ? page->data() : nullptr, log ? log->data() : nullptr);
    return std::string(line, n);
}

// The self-test log follows the health page as one more field of 1128 hex digits, so the log here
// is 564 bytes.
TEST(HelperOutput, SelfTestLogRoundTrip) {
    const Page page = readXxdPage(fixturePath("qemu-7.2-warning-00.hex"));
    platform::HelperSelfTestPage log{};
    // i * 11 + 3 gives the log a pattern unlike the page's, so a log decoded into the wrong field
    // would not compare equal.
    for (std::size_t i = 0; i < log.size(); ++i) log[i] = static_cast<std::uint8_t>(i * 11 + 3);
    const std::string with = formatNvmeLine("nvme0", 0, &page, &log);
    ASSERT_EQ(with.size(), std::string("nvme0 0 0 ").size() + 1024 + 1 + 1128 + 1);
    const std::string without = formatNvmeLine("nvme1", 0, &page, nullptr);
    // A successful line without a log ends in " -", so the self-test field is still present.
    EXPECT_EQ(without.substr(without.size() - 3), " -\n");
    // With a failing code the log is dropped along with the page, and the line is the usual four
    // fields.
    EXPECT_EQ(formatNvmeLine("nvme2", 5, nullptr, &log), "nvme2 5 5 -\n")
        << "no log without the health page";
    EXPECT_EQ(formatNvmeLine("nvme2", 0, nullptr, &log), "") << "no line without the page";
    char small[QW_HELPER_LINE_MAX];
    // A buffer exactly the line's length has no room for the NUL and gives 0; one byte more
    // returns the full length.
    EXPECT_EQ(
        qw_helper_format_nvme_line(small, with.size(), "nvme0", 0, 0, page.data(), log.data()), 0u)
        << "no room for the NUL";
    EXPECT_EQ(
        qw_helper_format_nvme_line(small, with.size() + 1, "nvme0", 0, 0, page.data(), log.data()),
        with.size());

    const auto lines =
        parseHelperOutput(with + without + formatNvmeLine("nvme2", 5, nullptr, &log) +
                          formatLine("nvme3", 0, 0, &page));
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines.at("nvme0").page, page);
    EXPECT_EQ(lines.at("nvme0").selfTest, log);
    EXPECT_EQ(lines.at("nvme1"), (HelperLine{0, 0, page, false, std::nullopt, std::nullopt}));
    EXPECT_EQ(lines.at("nvme2"),
              (HelperLine{5, 5, std::nullopt, false, std::nullopt, std::nullopt}));
    // nvme3 uses the older format without the self-test field, and it parses as a line with no log
    // rather than being dropped.
    EXPECT_EQ(lines.at("nvme3"), (HelperLine{0, 0, page, false, std::nullopt, std::nullopt}))
        << "a line without the field, from an older helper, has no log";
}

// The self-test field must be exactly 1128 lowercase hex digits or a single "-", and a failing
// line carries no such field at all.
TEST(HelperOutput, MalformedSelfTestFieldsAreDropped) {
    const std::string start = "nvme0 0 0 " + std::string(1024, 'a') + " ";
    const std::vector<std::string> malformed = {
        start + std::string(1126, 'a'),        // short log
        start + std::string(1130, 'a'),        // long log
        start + std::string(1024, 'a'),        // a second health page
        start + std::string(1127, 'a') + "A",  // upper case
        start + "",                            // an empty field
        start + "- -",                         // a field too many
        start + std::string(1128, 'a') + " -",
        "nvme0 2 13 - -",  // a log without the health page
        "nvme0 2 13 - " + std::string(1128, 'a'),
    };
    for (const auto& line : malformed) {
        EXPECT_TRUE(parseHelperOutput(line + "\n").empty()) << line.substr(0, 40);
    }
    // Both accepted forms of the field, full hex and "-", each give one line.
    EXPECT_EQ(parseHelperOutput(start + std::string(1128, 'a') + "\n").size(), 1u);
    EXPECT_EQ(parseHelperOutput(start + "-\n").size(), 1u);
}

// Exactly two arguments after the program name: an action of short, extended or stop, spelled in
// full and given first, then one valid name. The result is the action's constant, or 0 for
// anything else.
TEST(SelfTestArgs, ExactlyAnActionAndOneName) {
    const auto args = [](std::vector<const char*> v) {
        v.insert(v.begin(), "quenwick-self-test-helper");
        return qw_self_test_args(static_cast<int>(v.size()), v.data());
    };
    EXPECT_EQ(args({"short", "sda"}), QW_SELF_TEST_SHORT);
    EXPECT_EQ(args({"extended", "nvme0"}), QW_SELF_TEST_EXTENDED);
    EXPECT_EQ(args({"stop", "sdzzz"}), QW_SELF_TEST_STOP);
    for (const auto& v : std::vector<std::vector<const char*>>{
             {},
             {"short"},
             {"short", "sda", "sdb"},
             {"sda", "short"},
             {"conveyance", "sda"},
             {"offline", "sda"},
             {"short", "nvme0n1"},
             {"short", "sda1"},
             {"shorts", "sda"},
             {"shor", "sda"},
         }) {
        EXPECT_EQ(args(v), 0) << (v.empty() ? "<none>" : v[0]);
    }
    // A null argv gives 0 even when argc claims three arguments.
    EXPECT_EQ(qw_self_test_args(3, nullptr), 0);
}

// A self-test line is name, code and status, then the five fields of qw_self_test_info, all in
// decimal and separated by single spaces.
TEST(SelfTestLine, EveryFieldInDecimal) {
    char line[QW_SELF_TEST_LINE_MAX];
    const qw_self_test_info info{1, 1, 40, 2, 65535};
    std::size_t n =
        qw_helper_format_self_test_line(line, sizeof line, "sda", QW_SELF_TEST_BUSY, 0, &info);
    EXPECT_EQ(std::string(line, n), "sda 7 0 1 1 40 2 65535\n");
    const qw_self_test_info widest{1, 1, 255, UINT32_MAX, UINT32_MAX};
    n = qw_helper_format_self_test_line(line, sizeof line, "nvme123456789012", 4, INT32_MIN,
                                        &widest);
    // The widest values and the longest valid name give a 61-character line, and it fits in
    // QW_SELF_TEST_LINE_MAX.
    EXPECT_EQ(std::string(line, n),
              "nvme123456789012 4 -2147483648 1 1 255 4294967295 4294967295\n");
    EXPECT_EQ(qw_helper_format_self_test_line(line, sizeof line, "../sda", 0, 0, &info), 0u);
    // Eight bytes are too few for "sda 0 0 1 1 40 2 65535\n", so the call gives 0 rather than a
    // cut line.
    EXPECT_EQ(qw_helper_format_self_test_line(line, 8, "sda", 0, 0, &info), 0u);
    EXPECT_EQ(qw_helper_format_self_test_line(line, sizeof line, "sda", 0, 0, nullptr), 0u);
}

// Junk lines, an unknown code 9 and an empty line are each dropped alone, and the valid lines
// around them are kept.
TEST(HelperOutput, GoodLinesSurviveBadNeighbours) {
    const auto lines = parseHelperOutput("junk\nnvme1 2 13 -\nnvme2 9 9 -\n\nnvme3 3 5 -\n");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(lines.count("nvme1"));
    EXPECT_TRUE(lines.count("nvme3"));
}

// Only lines ended by a newline count, so output cut off mid-line loses just its last line.
TEST(HelperOutput, UnterminatedLastLineIsDropped) {
    const auto lines = parseHelperOutput("nvme1 2 13 -\nnvme2 2 13 -");
    EXPECT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines.count("nvme1"));
    EXPECT_TRUE(parseHelperOutput("").empty());
}

// A name appearing twice drops every line for that name, even when both copies are the same, while
// other names are kept.
TEST(HelperOutput, AControllerNamedTwiceIsDropped) {
    EXPECT_TRUE(parseHelperOutput("nvme1 2 13 -\nnvme1 3 5 -\n").empty());
    // even when the other mention is malformed: which one is true cannot be told
    EXPECT_TRUE(parseHelperOutput("nvme1 2 13 -\nnvme1 garbage\n").empty());
    EXPECT_EQ(parseHelperOutput("nvme1 2 13 -\nnvme1 2 13 -\nnvme2 2 13 -\n").size(), 1u);
}

}  // namespace
}  // namespace quenwick::testing

namespace quenwick::testing {
namespace {

// IDENTIFY, SMART data and thresholds are taken from QEMU captures, statistics slot 2 gets a short
// hand-made page, and the present bits are set to match those four slots. RETURN STATUS is set to
// failing.
qw_ata_pages qemuAtaPages() {
    qw_ata_pages pages{};
    const auto copy = [](std::uint8_t* to, const Page& from) {
        std::copy(from.begin(), from.end(), to);
    };
    copy(pages.identify, readXxdPage(fixturePath("ata/qemu-7.2-identify.hex")));
    copy(pages.smart_data, readXxdPage(fixturePath("ata/qemu-7.2-smart-data.hex")));
    copy(pages.thresholds, readXxdPage(fixturePath("ata/qemu-7.2-smart-thresh.hex")));
    copy(pages.statistics[2], Page{0x01, 0x00, 0x07});
    pages.present = QW_ATA_HAS_IDENTIFY | QW_ATA_HAS_SMART_DATA | QW_ATA_HAS_THRESHOLDS |
                    QW_ATA_HAS_STATISTICS_7;
    pages.smart_status = QW_ATA_STATUS_FAILING;
    return pages;
}

// The buffer is static and reused by every call; the returned std::string copies its bytes, so
// each result stays valid after the next call.
std::string formatAtaLine(const char* name, int code, std::int32_t status, const qw_ata_pages* p) {
    static char line[QW_HELPER_ATA_LINE_MAX];
    return std::string(line, qw_helper_format_ata_line(line, sizeof line, name, code, status, p));
}

// A successful ATA line puts the RETURN STATUS word after the status number, then one field per
// page slot. Lines that are not OK are "name code status -", as for NVMe.
TEST(HelperAtaLine, RoundTripKeepsEveryPageAndTheStatus) {
    const qw_ata_pages pages = qemuAtaPages();
    const std::string good = formatAtaLine("sda", QW_ATA_OK, 0, &pages);
    ASSERT_EQ(good.substr(0, 17), "sda 0 0 failing 4");
    const std::string output = good + formatAtaLine("sdb", QW_ATA_ASLEEP, 0, nullptr) +
                               formatAtaLine("sdc", QW_ATA_REFUSED, 0x052000, nullptr) +
                               formatAtaLine("sdd", QW_ATA_COMMAND_FAILED, 1, nullptr);
    // The status 0x052000 prints in decimal: 5 * 65536 + 0x2000 = 327680 + 8192 = 335872.
    EXPECT_EQ(output.substr(good.size()), "sdb 5 0 -\nsdc 8 335872 -\nsdd 3 1 -\n");
    const auto lines = parseHelperOutput(output);
    ASSERT_EQ(lines.size(), 4u);
    const HelperLine& sda = lines.at("sda");
    EXPECT_TRUE(sda.isAta);
    ASSERT_TRUE(sda.ata);
    EXPECT_EQ(sda.ata->smartStatus, QW_ATA_STATUS_FAILING);
    // qw_helper_ata_page gives each slot's bytes and its present bit. A parsed slot must be filled
    // exactly when that bit was set, and then with the same 512 bytes.
    for (unsigned i = 0; i < QW_HELPER_ATA_PAGES; ++i) {
        std::uint32_t bit = 0;
        const std::uint8_t* page = qw_helper_ata_page(&pages, i, &bit);
        ASSERT_EQ(sda.ata->pages[i].has_value(), (pages.present & bit) != 0) << i;
        if (sda.ata->pages[i]) {
            EXPECT_TRUE(std::equal(page, page + 512, sda.ata->pages[i]->begin()));
        }
    }
    // Even a line without pages is marked as ATA, so the parser tells the two kinds apart by name.
    EXPECT_EQ(lines.at("sdb"),
              (HelperLine{QW_ATA_ASLEEP, 0, std::nullopt, true, std::nullopt, std::nullopt}));
    EXPECT_EQ(lines.at("sdc").status, 0x052000);
}

// The ATA formatter refuses NVMe names, partitions, a null page set and a 2000-byte buffer. It
// also refuses a set without IDENTIFY, and one with neither SMART data nor a known RETURN STATUS.
TEST(HelperAtaLine, WhatCannotBeFormatted) {
    char line[QW_HELPER_ATA_LINE_MAX];
    qw_ata_pages pages = qemuAtaPages();
    EXPECT_EQ(qw_helper_format_ata_line(line, sizeof line, "nvme0", QW_ATA_OK, 0, &pages), 0u);
    EXPECT_EQ(qw_helper_format_ata_line(line, sizeof line, "sda1", QW_ATA_OK, 0, &pages), 0u);
    EXPECT_EQ(qw_helper_format_ata_line(line, sizeof line, "sda", QW_ATA_OK, 0, nullptr), 0u);
    EXPECT_EQ(qw_helper_format_ata_line(line, 2000, "sda", QW_ATA_OK, 0, &pages), 0u)
        << "too small";
    // Without the SMART data only RETURN STATUS can carry the reading.
    pages.present &= ~QW_ATA_HAS_SMART_DATA;
    // With SMART data gone, a known failing status alone still gives a line.
    EXPECT_GT(qw_helper_format_ata_line(line, sizeof line, "sda", QW_ATA_OK, 0, &pages), 0u);
    pages.smart_status = QW_ATA_STATUS_UNKNOWN;
    EXPECT_EQ(qw_helper_format_ata_line(line, sizeof line, "sda", QW_ATA_OK, 0, &pages), 0u);
    pages.present &= ~QW_ATA_HAS_IDENTIFY;
    pages.present |= QW_ATA_HAS_SMART_DATA;
    pages.smart_status = QW_ATA_STATUS_PASSED;
    EXPECT_EQ(qw_helper_format_ata_line(line, sizeof line, "sda", QW_ATA_OK, 0, &pages), 0u)
        << "never without IDENTIFY";
    EXPECT_EQ(qw_helper_format_line(line, sizeof line, "sda", 2, 13, nullptr), 0u)
        << "an NVMe line never names an ATA disk";
}

// The good line has a fixed number of page fields: two hex fields and five dashes make a full set,
// so one field fewer or one more is refused. The status word must be known, IDENTIFY is required,
// and SMART data or a known status must be present.
TEST(HelperAtaLine, MalformedLinesAreDropped) {
    const qw_ata_pages pages = qemuAtaPages();
    const std::string good = formatAtaLine("sda", QW_ATA_OK, 0, &pages);
    // body is the good line without its newline, so a field can be added before the line is ended.
    const std::string body = good.substr(0, good.size() - 1);
    const std::string hex(1024, 'a');
    const std::string dashes = " - - - - -";
    const std::vector<std::string> malformed = {
        "sda 0 0 failing " + hex + dashes,                       // one page short
        body + " -",                                             // one page too many
        "sda 0 0 fine " + hex + " " + hex + dashes,              // unknown status word
        "sda 0 0 passed - " + hex + dashes,                      // no IDENTIFY
        "sda 0 0 unknown " + hex + " -" + dashes,                // no SMART data, no status
        "sda 0 0 passed " + hex + " " + hex.substr(2) + dashes,  // short page
        "sda 0 5 passed " + hex + " " + hex + dashes,            // success with a status
        "sda 1 0 -",
        "sda 4 0 -",
        "sda 10 0 -",
        "sda 05 0 -",
        "sda 5 0",
        "sda 5 0 - -",
        "sda 5 0 " + hex,
        "sda1 5 0 -",
        "sdA 5 0 -",
        "sdaaaa 5 0 -",
    };
    for (const auto& line : malformed) {
        EXPECT_TRUE(parseHelperOutput(line + "\n").empty()) << line.substr(0, 40);
    }
    // good already ends in its newline, so it parses as it is.
    EXPECT_EQ(parseHelperOutput(good).size(), 1u);
    // The drive's own verdict without its SMART data is a line.
    for (const char* verdict : {"passed", "failing"}) {
        const auto lines =
            parseHelperOutput(std::string("sda 0 0 ") + verdict + " " + hex + " -" + dashes + "\n");
        ASSERT_EQ(lines.size(), 1u) << verdict;
        EXPECT_FALSE(lines.at("sda").ata->pages[1]);
    }
}

}  // namespace
}  // namespace quenwick::testing
