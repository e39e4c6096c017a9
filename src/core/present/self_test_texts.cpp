/*
 * Builds the self-test panel's sentences: duration estimates, the lead line, the running heading,
 * progress, and the start confirmation. `about` is the one formatter of minutes that lead,
 * progress and confirmBody share, so every duration is worded the same way. Missing estimates
 * switch to message keys that leave the time out, rather than showing zero.
 */
#include "core/present/self_test_texts.h"

#include "core/present/presentation.h"
#include "core/text/l10n.h"

namespace quenwick::SelfTestTexts {

// The minutes are split into whole hours and the remainder. For example, 112 gives 1 hour 52
// minutes, 120 gives 2 hours, and 45 gives 45 minutes. Zero reads as 0 minutes, plural-chosen with
// n = 0.
std::string about(std::uint32_t minutes, const std::string& locale) {
    const std::uint32_t hours = minutes / 60;
    const std::uint32_t rest = minutes % 60;
    const auto minutesText = [&](std::uint32_t n) {
        return L10n::plural("selfTest.minutes", n, {Presentation::number(n, locale)});
    };
    const auto hoursText = [&](std::uint32_t n) {
        return L10n::plural("selfTest.hours", n, {Presentation::number(n, locale)});
    };
    if (hours == 0) return L10n::text("selfTest.about", {minutesText(minutes)});
    if (rest == 0) return L10n::text("selfTest.about", {hoursText(hours)});
    return L10n::text("selfTest.about",
                      {L10n::text("selfTest.hoursMinutes", {hoursText(hours), minutesText(rest)})});
}

// An unknown short estimate is put into words. A missing extended estimate switches to a key with
// no place for it.
std::string lead(const SelfTestFacts& facts, const std::string& locale) {
    const std::string shortTime = facts.shortMinutes ? about(*facts.shortMinutes, locale)
                                                     : L10n::text("selfTest.duration.unknown");
    if (facts.extendedMinutes)
        return L10n::text("selfTest.lead", {shortTime, about(*facts.extendedMinutes, locale)});
    return L10n::text("selfTest.lead.noExtendedEstimate", {shortTime});
}

// Unknown, and any value the switch does not list, gets the heading without a kind.
std::string runningTitle(SelfTestRunKind kind) {
    switch (kind) {
        case SelfTestRunKind::shortTest:
            return L10n::text("selfTest.running.short");
        case SelfTestRunKind::extendedTest:
            return L10n::text("selfTest.running.extended");
        case SelfTestRunKind::unknown:
            break;
    }
    return L10n::text("selfTest.running");
}

// The percentage is printed as given, with no range check, through the locale's number formatting.
std::string progress(std::uint8_t percentDone, std::optional<std::uint32_t> minutesLeft,
                     const std::string& locale) {
    const std::string percent = Presentation::number(percentDone, locale);
    if (!minutesLeft) return L10n::text("selfTest.progress", {percent});
    return L10n::text("selfTest.progress.left", {percent, about(*minutesLeft, locale)});
}

// Every kind except extended, unknown included, takes the short-test question.
std::string confirmTitle(SelfTestRunKind kind, const std::string& disk) {
    return L10n::text(kind == SelfTestRunKind::extendedTest ? "selfTest.confirm.extended"
                                                            : "selfTest.confirm.short",
                      {disk});
}

// Without an estimate the body leaves out how long the test takes.
std::string confirmBody(std::optional<std::uint32_t> minutes, const std::string& locale) {
    if (!minutes) return L10n::text("selfTest.confirm.body.noEstimate");
    return L10n::text("selfTest.confirm.body", {about(*minutes, locale)});
}

}  // namespace quenwick::SelfTestTexts
