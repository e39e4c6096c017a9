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
    // Each name's sort key, made once: comparing two keys is comparing bytes, where comparing
    // two names converted both to UTF-16 again at every one of the sort's n log n steps.
    // Without a key (no collator, or ICU failed) the name's own bytes are the key.
    std::vector<std::optional<std::string>> keys(disks.size());
    auto keyOf = [&](std::size_t i) -> const std::string& {
        std::optional<std::string>& key = keys[i];
        if (key) return *key;
        if (!made) made = makeCollator(localeId);
        const std::string& name = disks[i].bsdName;
        key = std::string();
        if (const std::unique_ptr<icu::Collator>& collator = *made) {
            const icu::UnicodeString text = icu::UnicodeString::fromUTF8(name);
            const int32_t length = collator->getSortKey(text, nullptr, 0);
            if (length > 0) {
                key->resize(static_cast<std::size_t>(length));
                collator->getSortKey(text, reinterpret_cast<uint8_t*>(key->data()), length);
                // The key ends in a 0 byte, which compares as nothing more to the others.
                key->pop_back();
                return *key;
            }
        }
        key = name;
        return *key;
    };
    std::vector<std::size_t> order(disks.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        if (disks[a].isBuiltIn() != disks[b].isBuiltIn()) return disks[a].isBuiltIn();
        return keyOf(a) < keyOf(b);
    });
    std::vector<DiskInfo> sorted;
    sorted.reserve(disks.size());
    for (const std::size_t i : order) sorted.push_back(std::move(disks[i]));
    disks = std::move(sorted);
}

}  // namespace quenwick::DiskScanner
