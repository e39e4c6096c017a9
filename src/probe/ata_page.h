/* Checks over the 512-byte pages an ATA disk returns, shared by the probe (which decides
 * from IDENTIFY what else to ask for) and the decoders. Pure; callable from C and C++. */
#ifndef QUENWICK_PROBE_ATA_PAGE_H
#define QUENWICK_PROBE_ATA_PAGE_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define QW_ATA_PAGE_SIZE 512

/* Little-endian word `index` (0-255) of a page. */
uint16_t qw_ata_word(const uint8_t page[QW_ATA_PAGE_SIZE], unsigned index);

/* 1 when all 512 bytes sum to 0 modulo 256 (the SMART data, thresholds and log pages). */
int qw_ata_checksum_ok(const uint8_t page[QW_ATA_PAGE_SIZE]);

/* 1 when every byte is zero: what a bridge that dropped the command leaves in the buffer. */
int qw_ata_page_all_zero(const uint8_t page[QW_ATA_PAGE_SIZE]);

/* 1 when the page can be IDENTIFY DEVICE data of an ATA (not ATAPI) device: not all zero,
 * word 0 bit 15 clear, and when word 255 carries the A5h signature, its checksum holds. */
int qw_ata_identify_valid(const uint8_t identify[QW_ATA_PAGE_SIZE]);

/* From a valid IDENTIFY page; each word is trusted only when its validity bits 15:14 read
 * 01b, as ATA8-ACS asks. A word that is not valid says nothing, and the disk is asked. */
/* 1 when word 82 (valid through word 83) says SMART is not implemented. */
int qw_ata_identify_says_no_smart(const uint8_t identify[QW_ATA_PAGE_SIZE]);
/* 1 when word 85 (valid through word 87) says SMART is turned off. Some devices never update
 * it (QEMU keeps "enabled" after SMART DISABLE OPERATIONS): an aborted SMART READ DATA says
 * the same. */
int qw_ata_identify_says_smart_off(const uint8_t identify[QW_ATA_PAGE_SIZE]);
/* The SMART self-test log: word 84 bit 1, else word 87 bit 1; 0 when neither is valid. */
int qw_ata_identify_selftest_log(const uint8_t identify[QW_ATA_PAGE_SIZE]);
/* General Purpose Logging (READ LOG EXT): word 84 bit 5, else word 87 bit 5. */
int qw_ata_identify_gp_logging(const uint8_t identify[QW_ATA_PAGE_SIZE]);

/* From a valid SMART READ DATA page: off-line collection capability byte 367 bit 4, the
 * self-test routines (and so their log) are implemented. */
int qw_ata_smart_data_selftest(const uint8_t smart_data[QW_ATA_PAGE_SIZE]);

#ifdef __cplusplus
}
#endif

#endif /* QUENWICK_PROBE_ATA_PAGE_H */
