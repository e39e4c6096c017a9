// The newest self-test in words: its tile, and the line on what changed when a new one ended.
#include "core/present/presentation.h"
#include "core/text/l10n.h"

namespace quenwick::Presentation {

namespace {

// Each listed kind gets its own word; otherTest, and any value the switch does not list, falls
// through to the generic "other" text.
std::string kindName(SelfTestKind kind) {
    switch (kind) {
        case SelfTestKind::shortTest:
            return L10n::text("selfTest.kind.short");
        case SelfTestKind::extendedTest:
            return L10n::text("selfTest.kind.extended");
        case SelfTestKind::conveyanceTest:
            return L10n::text("selfTest.kind.conveyance");
        case SelfTestKind::selectiveTest:
            return L10n::text("selfTest.kind.selective");
        case SelfTestKind::otherTest:
            break;
    }
    return L10n::text("selfTest.kind.other");
}

// An address is a number to copy into other tools (dd, badblocks): plain digits, no grouping.
std::string lba(std::uint64_t value) {
    return std::to_string(value);
}

}  // namespace

// With no result the tile says no test is known. The plural form is chosen by shownCount of the
// power-on hours, which rounds the same way `number` prints them. The arguments are kind, then
// hours, then the failing address when there is one.
std::string selfTestValue(const NewestSelfTest& newest, const std::string& locale) {
    if (!newest.result) return L10n::text("metric.selfTest.none");
    const SelfTestResult& r = *newest.result;
    const double hours = static_cast<double>(r.powerOnHours);
    std::vector<std::string> args = {kindName(r.test), number(hours, locale)};
    const std::uint64_t count = shownCount(hours);
    // Passed and aborted return directly. Failed breaks out so the key can depend on whether the
    // disk named a failing address.
    switch (r.outcome) {
        case SelfTestOutcome::passed:
            return L10n::plural("metric.selfTest.passed", count, args);
        case SelfTestOutcome::aborted:
            return L10n::plural("metric.selfTest.aborted", count, args);
        case SelfTestOutcome::failed:
            break;
    }
    if (!r.failingLba) return L10n::plural("metric.selfTest.failed", count, args);
    args.push_back(lba(*r.failingLba));
    return L10n::plural("metric.selfTest.failedAt", count, args);
}

// No tile at all when there is no newest self-test. A newest test without a result still gets a
// tile, which says none is known.
std::optional<MetricRow> selfTestRow(const std::optional<NewestSelfTest>& newest,
                                     const std::string& locale) {
    if (!newest) return std::nullopt;
    return MetricRow{"selfTest", L10n::text("metric.selfTest"), selfTestValue(*newest, locale),
                     L10n::text("metric.selfTest.help"), std::nullopt};
}

// The history line for a newly ended test names its kind and the day it was seen. The day is shown
// without a year and in the given time zone. As in selfTestValue, a failure with an address
// appends it as the last argument.
std::string selfTestChange(const SelfTestResult& result, Instant seen, const std::string& locale,
                           const std::string& timeZone) {
    std::vector<std::string> args = {kindName(result.test),
                                     shortDate(seen, locale, false, timeZone)};
    switch (result.outcome) {
        case SelfTestOutcome::passed:
            return L10n::text("history.selfTest.passed", args);
        case SelfTestOutcome::aborted:
            return L10n::text("history.selfTest.aborted", args);
        case SelfTestOutcome::failed:
            break;
    }
    if (!result.failingLba) return L10n::text("history.selfTest.failed", args);
    args.push_back(lba(*result.failingLba));
    return L10n::text("history.selfTest.failedAt", args);
}

}  // namespace quenwick::Presentation
