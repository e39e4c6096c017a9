/*
 * Reads 512-byte ATA pages as little-endian words and checks them: the zero-sum checksum, an
 * all-zero buffer, IDENTIFY validity and single capability bits. The IDENTIFY queries trust a word
 * only when its bits 15:14 read 01b. feature_bit tries word 84 first and falls back to word 87
 * only when 84 is not valid.
 */
#include "probe/ata_page.h"

uint16_t qw_ata_word(const uint8_t page[QW_ATA_PAGE_SIZE], unsigned index) {
    /* An index past 255 returns 0 rather than reading outside the page. */
    if (index > 255) return 0;
    /* The low byte comes first. Bytes 0x34, 0x12 at offset 2*index give 0x1234. */
    return (uint16_t)(page[2 * index] | (page[2 * index + 1] << 8));
}

int qw_ata_checksum_ok(const uint8_t page[QW_ATA_PAGE_SIZE]) {
    unsigned sum = 0;
    for (size_t i = 0; i < QW_ATA_PAGE_SIZE; ++i) sum += page[i];
    /* The sum is at most 512 * 255 = 130560, which fits in unsigned. Only its low byte is tested. */
    return (sum & 0xFF) == 0;
}

int qw_ata_page_all_zero(const uint8_t page[QW_ATA_PAGE_SIZE]) {
    for (size_t i = 0; i < QW_ATA_PAGE_SIZE; ++i)
        if (page[i] != 0) return 0;
    return 1;
}

int qw_ata_identify_valid(const uint8_t identify[QW_ATA_PAGE_SIZE]) {
    if (qw_ata_page_all_zero(identify)) return 0;
    /* A set bit 15 in word 0 marks an ATAPI device, which this page check rejects. */
    if (qw_ata_word(identify, 0) & 0x8000) return 0;
    /* The checksum is optional: only a page that carries the signature can be checked. */
    if (identify[510] == 0xA5 && !qw_ata_checksum_ok(identify)) return 0;
    return 1;
}

static int word_valid(uint16_t word) {
    /* Only the pattern 01b in bits 15:14 passes. For example, 0x4001 passes, while 0x0000 and
       0xC001 fail. */
    return (word & 0xC000) == 0x4000;
}

int qw_ata_identify_says_no_smart(const uint8_t identify[QW_ATA_PAGE_SIZE]) {
    /* An invalid word 83 makes this 0, so the answer is "not known to lack SMART" and the disk
       gets asked. */
    return word_valid(qw_ata_word(identify, 83)) && (qw_ata_word(identify, 82) & 0x0001) == 0;
}

int qw_ata_identify_says_smart_off(const uint8_t identify[QW_ATA_PAGE_SIZE]) {
    return word_valid(qw_ata_word(identify, 87)) && (qw_ata_word(identify, 85) & 0x0001) == 0;
}

static int feature_bit(const uint8_t identify[QW_ATA_PAGE_SIZE], uint16_t bit) {
    const uint16_t w84 = qw_ata_word(identify, 84);
    if (word_valid(w84)) return (w84 & bit) != 0;
    const uint16_t w87 = qw_ata_word(identify, 87);
    if (word_valid(w87)) return (w87 & bit) != 0;
    /* With neither word valid, the feature counts as absent. */
    return 0;
}

int qw_ata_identify_selftest_log(const uint8_t identify[QW_ATA_PAGE_SIZE]) {
    return feature_bit(identify, 0x0002);
}

int qw_ata_identify_gp_logging(const uint8_t identify[QW_ATA_PAGE_SIZE]) {
    return feature_bit(identify, 0x0020);
}

int qw_ata_smart_data_selftest(const uint8_t smart_data[QW_ATA_PAGE_SIZE]) {
    return (smart_data[367] & 0x10) != 0;
}
