// The rules around the update query: which host is asked, how its answer is judged, what the
// user is told and where the download page is. Pure functions; the query itself is UpdateChecker.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace quenwick::UpdateCheck {

// A larger answer is not a version file; reading stops there.
inline constexpr std::size_t maxBodyBytes = 65536;

// The raw result of one query.
class FetchOutcome {
  public:
    enum class Kind { version, unreachable, noAnswer };

    // The endpoint answered with a valid version.
    static FetchOutcome version(std::string text) {
        return FetchOutcome(Kind::version, std::move(text));
    }
    // No connection, time-out or transport failure.
    static FetchOutcome unreachable() { return FetchOutcome(Kind::unreachable); }
    // Reached (or the address was unusable) but no usable version came back.
    static FetchOutcome noAnswer() { return FetchOutcome(Kind::noAnswer); }

    Kind kind() const { return kind_; }
    // version: the announced version; empty for the other cases.
    const std::string& versionText() const { return version_; }
    bool operator==(const FetchOutcome&) const = default;

  private:
    explicit FetchOutcome(Kind kind, std::string version = {})
        : kind_(kind), version_(std::move(version)) {}
    Kind kind_;
    std::string version_;
};

// What the user is told.
class Status {
  public:
    enum class Kind { upToDate, updateAvailable, unknown };

    static Status upToDate(std::string current) {
        return Status(Kind::upToDate, {}, std::move(current), false);
    }
    static Status updateAvailable(std::string latest, std::string current) {
        return Status(Kind::updateAvailable, std::move(latest), std::move(current), false);
    }
    // `reachable` false: no connection to the endpoint was made.
    static Status unknown(bool reachable) { return Status(Kind::unknown, {}, {}, reachable); }

    Kind kind() const { return kind_; }
    // updateAvailable: the newer version.
    const std::string& latest() const { return latest_; }
    // upToDate, updateAvailable: the running version.
    const std::string& current() const { return current_; }
    // unknown: whether the endpoint was reached.
    bool reachable() const { return reachable_; }
    bool operator==(const Status&) const = default;

  private:
    Status(Kind kind, std::string latest, std::string current, bool reachable)
        : kind_(kind),
          latest_(std::move(latest)),
          current_(std::move(current)),
          reachable_(reachable) {}
    Kind kind_;
    std::string latest_;
    std::string current_;
    bool reachable_ = false;
};

// The host that serves /latest.json, fixed when the product is built.
std::string host();
// A host under ".invalid" never resolves: such a build sends no query and has no download page.
bool hostIsPlaceholder();
bool hostIsPlaceholder(std::string_view host);

Status decide(const FetchOutcome& outcome, const std::optional<std::string>& current);

std::string panelTitle(const Status& status);
std::string panelBody(const Status& status, bool placeholder);

// Media type application/json (any case, parameters allowed), a body of 1 to maxBodyBytes bytes
// holding a JSON object with a "version" member of any type.
bool looksLikeUpdateResponse(const std::optional<std::string>& contentType, std::string_view body);
// The valid version in the object's "version" string member; absent in every other case.
std::optional<std::string> parse(std::string_view body);

// The download page for the language ("ja" exactly: the Japanese page, otherwise English), on
// the product web site; absent when the update host is a placeholder or there is no site.
std::optional<std::string> downloadPageURL(const std::string& language);
std::optional<std::string> downloadPageURL(const std::string& language, std::string_view updateHost,
                                           std::string_view siteHost);

}  // namespace quenwick::UpdateCheck
