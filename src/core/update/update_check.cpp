/*
 * Turns one query's outcome into what the user sees, and checks an answer before it is read.
 * decide maps a FetchOutcome to a Status and accepts a version only when both the announced text
 * and the running text pass AppVersion::sanitized. panelTitle and panelBody then pick localized
 * texts for that Status. looksLikeUpdateResponse and parse both go through parseJson, which turns
 * any body that is not JSON into a discarded value. The hosts come from build-time constants, and
 * an update host ending in ".invalid" yields no download page.
 */
#include "core/update/update_check.h"

#include <nlohmann/json.hpp>

#include "core/base/build_info.h"
#include "core/text/l10n.h"
#include "core/update/app_version.h"

namespace quenwick::UpdateCheck {

namespace {

constexpr std::string_view kJsonMediaType = "application/json";
constexpr std::string_view kPlaceholderSuffix = ".invalid";

std::string trimmedLowerCase(std::string_view text) {
    // Only spaces and tabs are trimmed and only ASCII letters are lowered. That is enough to turn
    // " Application/JSON; charset=utf-8" into "application/json; charset=utf-8".
    const auto isBlank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
}

// The parsed document, or a discarded value for anything that is not JSON. Never throws: the
// answer comes from the network.
nlohmann::json parseJson(std::string_view body) {
    try {
        // The last argument, false, makes nlohmann return a discarded value on a syntax error
        // instead of throwing. The catch turns any exception that still escapes into that same
        // discarded value.
        return nlohmann::json::parse(body.begin(), body.end(), nullptr, false);
    } catch (const std::exception&) {
        return nlohmann::json(nlohmann::json::value_t::discarded);
    }
}

}  // namespace

std::string host() {
    return build::updateHost;
}

bool hostIsPlaceholder() {
    return hostIsPlaceholder(build::updateHost);
}

bool hostIsPlaceholder(std::string_view host) {
    // Only the suffix is tested, so "updates.host.invalid" is a placeholder while "invalid.host"
    // is not.
    return host.ends_with(kPlaceholderSuffix);
}

Status decide(const FetchOutcome& outcome, const std::optional<std::string>& current) {
    switch (outcome.kind()) {
        case FetchOutcome::Kind::unreachable:
            // unreachable becomes unknown(false) and noAnswer becomes unknown(true). panelBody
            // later turns these into the offline text and the no-answer text.
            return Status::unknown(false);
        case FetchOutcome::Kind::noAnswer:
            return Status::unknown(true);
        case FetchOutcome::Kind::version:
            break;
    }
    // The running version is checked again here. A build whose own version fails the filter gets
    // unknown(true), and so does an announced text that fails it.
    const auto running = AppVersion::sanitized(current);
    const auto latest = AppVersion::sanitized(outcome.versionText());
    if (!running || !latest) return Status::unknown(true);
    // An announced version that is equal or older counts as up to date, so a server answering with
    // an older release never offers a downgrade.
    if (AppVersion::isNewer(*latest, *running)) return Status::updateAvailable(*latest, *running);
    return Status::upToDate(*running);
}

std::string panelTitle(const Status& status) {
    switch (status.kind()) {
        case Status::Kind::upToDate:
            return L10n::text("update.upToDate.title", {status.current()});
        case Status::Kind::updateAvailable:
            return L10n::text("update.available.title", {status.latest()});
        case Status::Kind::unknown:
            break;
    }
    return L10n::text("update.unknown.title");
}

std::string panelBody(const Status& status, bool placeholder) {
    switch (status.kind()) {
        case Status::Kind::upToDate:
            return L10n::text("update.upToDate.body", {status.current()});
        case Status::Kind::updateAvailable:
            return L10n::text("update.available.body", {status.latest(), status.current()});
        case Status::Kind::unknown:
            break;
    }
    // placeholder takes priority over reachable. Without a placeholder, reachable chooses between
    // the no-answer text and the offline text.
    const char* first = placeholder          ? "update.unknown.placeholder"
                        : status.reachable() ? "update.unknown.noAnswer"
                                             : "update.unknown.offline";
    // Every unknown body is two lookups joined by a blank line. The second lookup is the same
    // closing text in all three cases.
    return L10n::text(first) + "\n\n" + L10n::text("update.unknown.nothingChanged");
}

bool looksLikeUpdateResponse(const std::optional<std::string>& contentType, std::string_view body) {
    // value_or("") makes a missing header fail the prefix test. starts_with lets parameters such
    // as "; charset=utf-8" through.
    if (!trimmedLowerCase(contentType.value_or("")).starts_with(kJsonMediaType)) return false;
    // The size test runs before parsing, so an oversized body is never parsed.
    if (body.empty() || body.size() > maxBodyBytes) return false;
    const nlohmann::json document = parseJson(body);
    // Only the presence of "version" is checked here; its type and contents are left to parse.
    return document.is_object() && document.contains("version");
}

std::optional<std::string> parse(std::string_view body) {
    const nlohmann::json document = parseJson(body);
    if (!document.is_object()) return std::nullopt;
    const auto member = document.find("version");
    // A non-string member such as {"version": 2} is rejected here rather than converted.
    if (member == document.end() || !member->is_string()) return std::nullopt;
    // The string must still pass the version filter, so "v1.2" or "1.2 " comes back absent.
    return AppVersion::sanitized(member->get_ref<const std::string&>());
}

std::optional<std::string> downloadPageURL(const std::string& language) {
    return downloadPageURL(language, build::updateHost, build::siteHost);
}

std::optional<std::string> downloadPageURL(const std::string& language, std::string_view updateHost,
                                           std::string_view siteHost) {
    // An empty site host yields no URL even when the update host is real.
    if (hostIsPlaceholder(updateHost) || siteHost.empty()) return std::nullopt;
    // The Japanese edition is the site's default; every other language gets the English one.
    const std::string_view path =
        language == "ja" ? "/quenwick/linux/update" : "/en/quenwick/linux/update";
    return "https://" + std::string(siteHost) + std::string(path);
}

}  // namespace quenwick::UpdateCheck
