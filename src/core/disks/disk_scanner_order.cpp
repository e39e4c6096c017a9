#include "core/disks/disk_scanner_order.h"

#include <unicode/coll.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>

namespace quenwick::DiskScanner {

namespace {

std::unique_ptr<icu::Collator> makeCollator(const std::string& localeId) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Collator> collator(
        icu::Collator::createInstance(icu::Locale(localeId.c_str()), status));
    if (U_FAILURE(status) || !collator) {
        status = U_ZERO_ERROR;
        collator.reset(icu::Collator::createInstance(icu::Locale::getRoot(), status));
        if (U_FAILURE(status)) return nullptr;
    }
    status = U_ZERO_ERROR;
    collator->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
    collator->setStrength(icu::Collator::SECONDARY);
    return collator;
}

}  // namespace

std::string collationLocale() {
    for (const char* name : {"LC_ALL", "LC_COLLATE", "LANG"}) {
        const char* value = std::getenv(name);
        if (value == nullptr || *value == '\0') continue;
        std::string id(value);
        // "de_DE.UTF-8@euro" -> "de_DE"
        id = id.substr(0, id.find_first_of(".@"));
        if (id == "C" || id == "POSIX" || id.empty()) return "";
        return id;
    }
    return "";
}

void sortDisks(std::vector<DiskInfo>& disks, const std::string& localeId) {
    // Made at the first comparison: loading the collation data is the larger part of a sort,
    // and a machine with one disk, or one built-in and one external, needs none.
    std::optional<std::unique_ptr<icu::Collator>> made;
    auto nameLess = [&made, &localeId](const std::string& a, const std::string& b) {
        if (!made) made = makeCollator(localeId);
        const std::unique_ptr<icu::Collator>& collator = *made;
        if (!collator) return a < b;
        UErrorCode status = U_ZERO_ERROR;
        const UCollationResult r = collator->compare(icu::UnicodeString::fromUTF8(a),
                                                     icu::UnicodeString::fromUTF8(b), status);
        return U_SUCCESS(status) ? r == UCOL_LESS : a < b;
    };
    std::stable_sort(disks.begin(), disks.end(), [&](const DiskInfo& a, const DiskInfo& b) {
        if (a.isBuiltIn() != b.isBuiltIn()) return a.isBuiltIn();
        return nameLess(a.bsdName, b.bsdName);
    });
}

}  // namespace quenwick::DiskScanner
