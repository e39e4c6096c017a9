// The QEMU guest's SATA disk pages for the ATA tests, and helpers that edit a page and set
// its checksum again.
#pragma once

#include <cstdint>
#include <string>

#include "page_fixture.h"
#include "probe/ata_page.h"

namespace quenwick::testing {

inline Page ataPage(const std::string& name) {
    return readXxdPage(fixturePath("ata/" + name));
}

// Sets byte 511 so that the page sums to 0 modulo 256 again.
inline Page withChecksum(Page page) {
    unsigned sum = 0;
    for (std::size_t i = 0; i + 1 < page.size(); ++i) sum += page[i];
    page[511] = static_cast<std::uint8_t>((256 - (sum & 0xFF)) & 0xFF);
    return page;
}

}  // namespace quenwick::testing
