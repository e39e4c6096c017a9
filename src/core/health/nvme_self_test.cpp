#include "core/health/nvme_self_test.h"

namespace quenwick::NvmeSelfTest {

namespace {

constexpr std::size_t kHeader = 4;
constexpr std::size_t kEntries = 20;
constexpr std::size_t kEntrySize = 28;
constexpr std::uint8_t kUnused = 0x0F;  // result of an entry that holds no test
constexpr std::uint8_t kExtended = 0x02;
constexpr std::uint8_t kFailedSegment = 0x07;

std::uint64_t littleEndian(const std::uint8_t* p, std::size_t bytes) {
    std::uint64_t v = 0;
    for (std::size_t i = bytes; i-- > 0;) v = (v << 8) | p[i];
    return v;
}

NvmeSelfTestResult resultAt(const std::uint8_t* entry) {
    NvmeSelfTestResult r;
    r.test = static_cast<std::uint8_t>(entry[0] >> 4);
    r.result = static_cast<std::uint8_t>(entry[0] & 0x0F);
    // The segment number means something only for a test that names its failed segment.
    if (r.result == kFailedSegment) r.segment = entry[1];
    const std::uint8_t valid = entry[2];
    r.powerOnHours = littleEndian(entry + 4, 8);
    if (valid & 0x01) r.namespaceId = static_cast<std::uint32_t>(littleEndian(entry + 12, 4));
    if (valid & 0x02) r.failingLba = littleEndian(entry + 16, 8);
    return r;
}

// The result as the outputs tell it: absent for a code the log page reserves, which says
// nothing of how the test ended.
std::optional<SelfTestResult> finished(const NvmeSelfTestResult& r) {
    SelfTestResult out;
    switch (r.test) {
        case 0x1:
            out.test = SelfTestKind::shortTest;
            break;
        case kExtended:
            out.test = SelfTestKind::extendedTest;
            break;
        default:
            out.test = SelfTestKind::otherTest;
            break;
    }
    if (r.result == 0) {
        out.outcome = SelfTestOutcome::passed;
    } else if (r.isFailure()) {
        out.outcome = SelfTestOutcome::failed;
        out.failingLba = r.failingLba;
    } else if (r.result <= 4 || r.result == 8 || r.result == 9) {
        out.outcome = SelfTestOutcome::aborted;
    } else {
        return std::nullopt;
    }
    out.powerOnHours = r.powerOnHours;
    return out;
}

}  // namespace

std::optional<NvmeSelfTestLog> decode(const std::uint8_t* page) {
    if (page == nullptr) return std::nullopt;
    NvmeSelfTestLog log;
    log.currentOperation = static_cast<std::uint8_t>(page[0] & 0x0F);
    log.completionPercent = static_cast<std::uint8_t>(page[1] & 0x7F);
    if (log.completionPercent > 100) return std::nullopt;
    // Newest first, as the controller keeps them; a failed test counts unless a newer extended
    // test completed without error, as smartctl counts ATA self-tests.
    bool superseded = false;
    for (std::size_t i = 0; i < kEntries; ++i) {
        const std::uint8_t* entry = page + kHeader + i * kEntrySize;
        if ((entry[0] & 0x0F) == kUnused) continue;
        const NvmeSelfTestResult r = resultAt(entry);
        log.results.push_back(r);
        if (!log.newest) log.newest = finished(r);
        if (r.test == kExtended && r.result == 0) superseded = true;
        if (!r.isFailure() || superseded) continue;
        if (!log.failure) log.failure = r;
        ++log.failureCount;
    }
    return log;
}

}  // namespace quenwick::NvmeSelfTest
