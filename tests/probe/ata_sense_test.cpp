/*
 * Checks qw_ata_sense_parse on descriptor (72h, 73h) and fixed (70h) sense data, and
 * qw_ata_return_status on the registers it extracts. Each row gives raw bytes and the expected
 * parse result, sense fields, whether ATA registers were found, their values and the resulting
 * SMART verdict. Rows that fail to parse expect every field cleared.
 */
#include <gtest/gtest.h>

#include <vector>

#include "probe/ata_probe.h"
#include "probe/ata_sense.h"

namespace {

// parsed is the parser's return value; 0 means the bytes were not recognised as sense data.
struct SenseCase {
    const char* name;
    std::vector<std::uint8_t> bytes;
    int parsed;
    std::uint8_t key, asc, ascq;
    // Whether the status-return registers were found; when it is 0 the register fields are
    // expected to stay 0.
    int hasRegisters;
    std::uint8_t count, lbaMid, lbaHigh, status;
    int smartStatus;
};

// Descriptor answers are what libata returns for CK_COND; the fixed answers as the kernel built
// them for aborted commands and as SAT lays out the registers.
const SenseCase kCases[] = {
    {"return status passed, descriptor",
     {0x72, 0x01, 0x00, 0x1d, 0, 0, 0,    0x0e, 0x09, 0x0c, 0,
      0,    0,    0,    0,    0, 0, 0x4f, 0,    0xc2, 0,    0x50},
     1,
     0x1,
     0x00,
     0x1d,
     1,
     0x00,
     0x4f,
     0xc2,
     0x50,
     QW_ATA_STATUS_PASSED},
    {"return status failing, descriptor",
     {0x72, 0x01, 0x00, 0x1d, 0, 0, 0,    0x0e, 0x09, 0x0c, 0,
      0,    0,    0,    0,    0, 0, 0xf4, 0,    0x2c, 0,    0x50},
     1,
     0x1,
     0x00,
     0x1d,
     1,
     0x00,
     0xf4,
     0x2c,
     0x50,
     QW_ATA_STATUS_FAILING},
    {"check power mode active, descriptor",
     {0x72, 0x01, 0x00, 0x1d, 0, 0, 0, 0x0e, 0x09, 0x0c, 0, 0, 0, 0xff, 0, 0, 0, 0, 0, 0, 0, 0x50},
     1,
     0x1,
     0x00,
     0x1d,
     1,
     0xff,
     0x00,
     0x00,
     0x50,
     QW_ATA_STATUS_UNKNOWN},
    {"status descriptor after another descriptor",
     {0x72, 0x01, 0x00, 0x1d, 0,    0, 0, 0x1a, 0x00, 0x0a, 1, 2, 3,    4, 5,    6, 7,
      8,    9,    10,   0x09, 0x0c, 0, 0, 0,    0x00, 0,    0, 0, 0x4f, 0, 0xc2, 0, 0x50},
     1,
     0x1,
     0x00,
     0x1d,
     1,
     0x00,
     0x4f,
     0xc2,
     0x50,
     QW_ATA_STATUS_PASSED},
    {"descriptor cut short by the buffer: no registers",
     {0x72, 0x01, 0x00, 0x1d, 0, 0, 0, 0x0e, 0x09, 0x0c, 0, 0, 0, 0, 0, 0, 0, 0x4f},
     1,
     0x1,
     0x00,
     0x1d,
     0,
     0,
     0,
     0,
     0,
     QW_ATA_STATUS_UNKNOWN},
    {"additional length claims more than was written",
     {0x72, 0x01, 0x00, 0x1d, 0, 0, 0, 0xff, 0x09, 0x0c, 0, 0},
     1,
     0x1,
     0x00,
     0x1d,
     0,
     0,
     0,
     0,
     0,
     QW_ATA_STATUS_UNKNOWN},
    {"passed registers, fixed format (SAT layout)",
     {0x70, 0x00, 0x01, 0x00, 0x50, 0x00, 0x00, 0x0a, 0x00, 0x00, 0x4f, 0xc2, 0x00, 0x1d, 0, 0, 0,
      0},
     1,
     0x1,
     0x00,
     0x1d,
     1,
     0x00,
     0x4f,
     0xc2,
     0x50,
     QW_ATA_STATUS_PASSED},
    {"failing registers, fixed format",
     {0x70, 0x00, 0x01, 0x00, 0x50, 0x00, 0x00, 0x0a, 0x00, 0x00, 0xf4, 0x2c, 0x00, 0x1d, 0, 0, 0,
      0},
     1,
     0x1,
     0x00,
     0x1d,
     1,
     0x00,
     0xf4,
     0x2c,
     0x50,
     QW_ATA_STATUS_FAILING},
    {"aborted command, fixed format as Linux 6.1 sent it",
     {0x70, 0x00, 0x0b, 0x00, 0x00, 0x00, 0x00, 0x0a, 0x04, 0x41, 0x00, 0x01, 0x00, 0x00, 0, 0, 0,
      0x04},
     1,
     0xB,
     0x00,
     0x00,
     0,
     0,
     0,
     0,
     0,
     QW_ATA_STATUS_UNKNOWN},
    {"illegal request, invalid opcode",
     {0x70, 0x00, 0x05, 0x00, 0x00, 0x00, 0x00, 0x0a, 0x00, 0x00, 0x00, 0x00, 0x20, 0x00, 0, 0, 0,
      0},
     1,
     0x5,
     0x20,
     0x00,
     0,
     0,
     0,
     0,
     0,
     QW_ATA_STATUS_UNKNOWN},
    {"deferred descriptor answer (73h)",
     {0x73, 0x0b, 0x00, 0x00, 0, 0, 0, 0},
     1,
     0xB,
     0x00,
     0x00,
     0,
     0,
     0,
     0,
     0,
     QW_ATA_STATUS_UNKNOWN},
    {"no sense written", {}, 0, 0, 0, 0, 0, 0, 0, 0, 0, QW_ATA_STATUS_UNKNOWN},
    {"unknown response code",
     {0x7f, 0x01, 0x00, 0x1d},
     0,
     0,
     0,
     0,
     0,
     0,
     0,
     0,
     0,
     QW_ATA_STATUS_UNKNOWN},
    {"fixed format too short for a key",
     {0x70, 0x00},
     0,
     0,
     0,
     0,
     0,
     0,
     0,
     0,
     0,
     QW_ATA_STATUS_UNKNOWN},
};

TEST(AtaSense, ParsesBothFormatsAndTheReturnStatusRegisters) {
    for (const SenseCase& c : kCases) {
        SCOPED_TRACE(c.name);
        qw_ata_sense sense;
        sense.key = 0x7;  // must be cleared by the parser
        // The size bounds the parse. The empty row passes size 0 and must still clear every field,
        // as the 0x7 preset in key proves.
        const int parsed = qw_ata_sense_parse(c.bytes.data(), c.bytes.size(), &sense);
        EXPECT_EQ(parsed, c.parsed);
        EXPECT_EQ(sense.key, c.key);
        EXPECT_EQ(sense.asc, c.asc);
        EXPECT_EQ(sense.ascq, c.ascq);
        EXPECT_EQ(sense.has_registers, c.hasRegisters);
        EXPECT_EQ(sense.count, c.count);
        EXPECT_EQ(sense.lba_mid, c.lbaMid);
        EXPECT_EQ(sense.lba_high, c.lbaHigh);
        EXPECT_EQ(sense.status, c.status);
        // The verdict depends only on the registers, so every row without them expects UNKNOWN,
        // even when the sense key matches a passed row.
        EXPECT_EQ(qw_ata_return_status(&sense), c.smartStatus);
    }
}

TEST(AtaSense, RegistersOtherThanTheTwoAnswersAreUnknownNeverPassed) {
    // Each pair keeps one half of a known answer or mixes the halves of the two; only the exact
    // pairs 4Fh/C2h and F4h/2Ch may give a verdict.
    for (const auto& [mid, high] : std::vector<std::pair<std::uint8_t, std::uint8_t>>{
             {0x4f, 0x00}, {0x00, 0xc2}, {0xf4, 0xc2}, {0x4f, 0x2c}, {0x00, 0x00}}) {
        qw_ata_sense sense{};
        sense.has_registers = 1;
        sense.lba_mid = mid;
        sense.lba_high = high;
        EXPECT_EQ(qw_ata_return_status(&sense), QW_ATA_STATUS_UNKNOWN)
            << int(mid) << "/" << int(high);
    }
    // A null sense is accepted and gives UNKNOWN rather than a verdict.
    EXPECT_EQ(qw_ata_return_status(nullptr), QW_ATA_STATUS_UNKNOWN);
}

}  // namespace
