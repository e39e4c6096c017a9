/*
 * Tests the update check as a pipeline. A fetched reply is first screened by content type, size
 * and JSON shape. The version string is then parsed out of the body, and that version is compared
 * with the running version to reach a Status. The Status is turned into localized panel texts, and
 * the download link is built from the build's host constants. Before the tests, PrintTo overloads
 * in the value types' own namespace let gtest find them by argument-dependent lookup, so that
 * failures print readable values instead of raw bytes.
 */
#include "core/update/update_check.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "core/base/build_info.h"
#include "core/text/l10n.h"

namespace quenwick::UpdateCheck {

// Readable failure messages for the value types.
void PrintTo(const FetchOutcome& o, std::ostream* os) {
    // Every case returns, so nothing falls through, and a kind missing from the switch would print
    // nothing.
    switch (o.kind()) {
        // Only the version case carries text, so only it prints a payload.
        case FetchOutcome::Kind::version:
            *os << "version(" << o.versionText() << ")";
            return;
        case FetchOutcome::Kind::unreachable:
            *os << "unreachable";
            return;
        case FetchOutcome::Kind::noAnswer:
            *os << "noAnswer";
            return;
    }
}

// Same lookup rule as above, for the decided Status.
void PrintTo(const Status& s, std::ostream* os) {
    switch (s.kind()) {
        case Status::Kind::upToDate:
            *os << "upToDate(" << s.current() << ")";
            return;
        // The latest version prints first, matching the argument order updateAvailable(latest,
        // current) used by the decide table.
        case Status::Kind::updateAvailable:
            *os << "updateAvailable(" << s.latest() << ", " << s.current() << ")";
            return;
        // An unknown status carries only whether the server answered at all, and boolalpha prints
        // that as true or false.
        case Status::Kind::unknown:
            *os << "unknown(reachable: " << std::boolalpha << s.reachable() << ")";
            return;
    }
}

namespace {

using Text = std::optional<std::string>;

// Equality must compare the payload as well as the case. version("") differs from noAnswer(), and
// updateAvailable with its two arguments swapped is a different value.
TEST(UpdateCheckValues, EqualityComparesCaseAndPayload) {
    EXPECT_EQ(FetchOutcome::version("1.2"), FetchOutcome::version("1.2"));
    EXPECT_NE(FetchOutcome::version("1.2"), FetchOutcome::version("1.2.0"));
    EXPECT_NE(FetchOutcome::unreachable(), FetchOutcome::noAnswer());
    EXPECT_NE(FetchOutcome::version(""), FetchOutcome::noAnswer());
    EXPECT_EQ(Status::unknown(true), Status::unknown(true));
    EXPECT_NE(Status::unknown(true), Status::unknown(false));
    EXPECT_NE(Status::upToDate("1.2"), Status::upToDate("1.3"));
    EXPECT_NE(Status::updateAvailable("2", "1"), Status::updateAvailable("1", "2"));
    EXPECT_NE(Status::upToDate("1"), Status::updateAvailable("1", "1"));
}

TEST(UpdateCheck, DecideTable) {
    struct Case {
        FetchOutcome outcome;
        Text current;
        Status status;
    };
    // An unreachable server gives unknown(false) and a missing answer gives unknown(true),
    // whatever the running version. A fetched version is compared numerically, so 1.2.0 against
    // 1.2 is up to date and keeps the running text. A running version newer than the fetched one
    // also counts as up to date. An invalid running or fetched version gives unknown(true),
    // because the server was reached.
    const std::vector<Case> cases = {
        {FetchOutcome::unreachable(), "1.2", Status::unknown(false)},
        {FetchOutcome::unreachable(), std::nullopt, Status::unknown(false)},
        {FetchOutcome::noAnswer(), "1.2", Status::unknown(true)},
        {FetchOutcome::noAnswer(), "bad", Status::unknown(true)},
        {FetchOutcome::version("1.2.0"), "1.2", Status::upToDate("1.2")},
        {FetchOutcome::version("1.2"), "1.2.0", Status::upToDate("1.2.0")},
        {FetchOutcome::version("1.10"), "1.2", Status::updateAvailable("1.10", "1.2")},
        {FetchOutcome::version("1.10"), "1.9", Status::updateAvailable("1.10", "1.9")},
        {FetchOutcome::version("2"), "1.99.99.99", Status::updateAvailable("2", "1.99.99.99")},
        {FetchOutcome::version("1.2.0.1"), "1.2", Status::updateAvailable("1.2.0.1", "1.2")},
        {FetchOutcome::version("1.9"), "1.10", Status::upToDate("1.10")},  // running is newer
        {FetchOutcome::version("1.2"), "1.2", Status::upToDate("1.2")},
        // No valid running version: nothing can be decided.
        {FetchOutcome::version("9.9"), std::nullopt, Status::unknown(true)},
        {FetchOutcome::version("9.9"), "", Status::unknown(true)},
        {FetchOutcome::version("9.9"), "1.2.3.4.5", Status::unknown(true)},
        {FetchOutcome::version("9.9"), "v1.0", Status::unknown(true)},
        // A version outcome that does not pass the filter (only a caller could make one).
        {FetchOutcome::version("9.9b"), "1.0", Status::unknown(true)},
        {FetchOutcome::version(""), "1.0", Status::unknown(true)},
    };
    for (const auto& c : cases) {
        // PrintToString goes through the PrintTo overloads above, so the trace shows the outcome's
        // case and text.
        SCOPED_TRACE(::testing::PrintToString(c.outcome) + " running " +
                     (c.current ? *c.current : "absent"));
        EXPECT_EQ(decide(c.outcome, c.current), c.status);
    }
}

TEST(UpdateCheck, PanelTextsComposeTheirKeys) {
    const Status upToDate = Status::upToDate("1.2");
    const Status available = Status::updateAvailable("1.10", "1.2");
    // Each panel text is the localized key filled with its arguments in list order. The available
    // title takes only the latest version, while its body takes latest then current.
    EXPECT_EQ(panelTitle(upToDate), L10n::text("update.upToDate.title", {"1.2"}));
    EXPECT_EQ(panelBody(upToDate, false), L10n::text("update.upToDate.body", {"1.2"}));
    EXPECT_EQ(panelTitle(available), L10n::text("update.available.title", {"1.10"}));
    EXPECT_EQ(panelBody(available, false), L10n::text("update.available.body", {"1.10", "1.2"}));
    // The placeholder paragraph belongs to the unknown panel only.
    EXPECT_EQ(panelBody(upToDate, true), panelBody(upToDate, false));
    EXPECT_EQ(panelBody(available, true), panelBody(available, false));

    // Every unknown body ends with two line feeds followed by the nothing-changed paragraph.
    const std::string nothingChanged = "\n\n" + L10n::text("update.unknown.nothingChanged");
    struct Case {
        Status status;
        bool placeholder;
        std::string firstKey;
    };
    // With the placeholder flag set, the placeholder paragraph replaces both the no-answer and the
    // offline paragraphs, whether or not the server was reachable. The title stays the same in all
    // four cases.
    const std::vector<Case> cases = {
        {Status::unknown(true), false, "update.unknown.noAnswer"},
        {Status::unknown(false), false, "update.unknown.offline"},
        {Status::unknown(true), true, "update.unknown.placeholder"},
        {Status::unknown(false), true, "update.unknown.placeholder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.firstKey);
        EXPECT_EQ(panelTitle(c.status), L10n::text("update.unknown.title"));
        EXPECT_EQ(panelBody(c.status, c.placeholder), L10n::text(c.firstKey) + nothingChanged);
    }
}

TEST(UpdateCheck, AvailableBodyKeepsArgumentOrder) {
    const std::string body = L10n::text("update.available.body");
    // Without an installed string table the key text has no %@ markers. The two argument orders
    // could then produce the same body, so the test skips instead of failing.
    if (body.find("%@") == std::string::npos) {
        GTEST_SKIP() << "no string table with placeholders is installed in this build tree";
    }
    // Swapping latest and current must change the text, which shows the arguments are not treated
    // as interchangeable.
    EXPECT_NE(panelBody(Status::updateAvailable("2.0", "1.0"), false),
              panelBody(Status::updateAvailable("1.0", "2.0"), false));
    const std::string filled = panelBody(Status::updateAvailable("2.0", "1.0"), false);
    EXPECT_NE(filled.find("2.0"), std::string::npos) << filled;
    // No marker may be left unfilled after both arguments are substituted.
    EXPECT_EQ(filled.find("%@"), std::string::npos) << filled;
}

TEST(UpdateCheck, LooksLikeUpdateResponse) {
    const std::string ok = R"({"version":"1.2"})";
    struct Case {
        const char* name;
        Text contentType;
        std::string body;
        bool looks;
    };
    // The content type is trimmed of spaces and tabs only, and line feeds are kept. It is then
    // matched case-insensitively as a prefix, so application/jsonx passes but
    // application/problem+json does not. The body must be a complete, valid UTF-8 JSON object with
    // a top-level member named exactly version, of any JSON type. A nested version member does not
    // count.
    const std::vector<Case> cases = {
        {"plain json", "application/json", ok, true},
        {"mixed case, charset, spaces", " Application/JSON; charset=utf-8 ", ok, true},
        {"tabs around", "\tapplication/json\t", ok, true},
        {"suffix after the type still begins with it", "application/jsonx", ok, true},
        {"version of any type", "application/json", R"({"version":2})", true},
        {"version null", "application/json", R"({"version":null})", true},
        {"extra members", "application/json", R"({"a":[1,2],"version":"x","b":{}})", true},
        {"absent content type", std::nullopt, ok, false},
        {"empty content type", "", ok, false},
        {"text/plain", "text/plain", ok, false},
        {"problem+json", "application/problem+json", ok, false},
        {"leading other char", "xapplication/json", ok, false},
        {"line feed is not trimmed", "\napplication/json", ok, false},
        {"empty body", "application/json", "", false},
        {"top-level array", "application/json", R"([{"version":"1"}])", false},
        {"top-level string", "application/json", R"("1.2")", false},
        {"top-level number", "application/json", "2", false},
        {"no version member", "application/json", R"({"Version":"1.2"})", false},
        {"nested version only", "application/json", R"({"a":{"version":"1.2"}})", false},
        {"malformed", "application/json", R"({"version":"1.2")", false},
        {"trailing garbage", "application/json", R"({"version":"1.2"} x)", false},
        {"invalid UTF-8", "application/json", "{\"version\":\"1\xff\"}", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(looksLikeUpdateResponse(c.contentType, c.body), c.looks);
    }
}

// A JSON object padded with white space to exactly `size` bytes.
std::string paddedBody(const std::string& json, std::size_t size) {
    // size must be at least json.size(), since the padding length is their unsigned difference.
    return json + std::string(size - json.size(), ' ');
}

TEST(UpdateCheck, BodySizeLimit) {
    const std::string ok = R"({"version":"1.2"})";
    // The limit is inclusive: a body of exactly maxBodyBytes passes, and one byte more is
    // rejected.
    EXPECT_TRUE(looksLikeUpdateResponse("application/json", paddedBody(ok, maxBodyBytes)));
    EXPECT_FALSE(looksLikeUpdateResponse("application/json", paddedBody(ok, maxBodyBytes + 1)));
}

TEST(UpdateCheck, DeepNestingIsHandledWithoutCrashing) {
    // As deep as the size limit allows.
    const std::size_t depth = (maxBodyBytes - 40) / 2;
    const std::string body =
        R"({"version":"1.2","x":)" + std::string(depth, '[') + std::string(depth, ']') + "}";
    ASSERT_LE(body.size(), maxBodyBytes);
    EXPECT_TRUE(looksLikeUpdateResponse("application/json", body));
    // parse must also survive the nesting and still find the version string.
    EXPECT_EQ(parse(body), Text("1.2"));
}

TEST(UpdateCheck, Parse) {
    struct Case {
        std::string body;
        Text version;
    };
    const std::vector<Case> cases = {
        {R"({"version":"1.2"})", "1.2"},
        {R"({"version":"9999.9999.9999.9999"})", "9999.9999.9999.9999"},
        {R"({"notes":"x","version":"2.0.1","url":"https://example.org"})", "2.0.1"},
        {R"(  {"version" : "3"}  )", "3"},
        {R"({"version":"1"})", "1"},
        {R"({"version":"1.2","version":"1.3"})", "1.3"},  // the last duplicate wins
        {R"({"version":2})", std::nullopt},
        {R"({"version":1.2})", std::nullopt},
        {R"({"version":null})", std::nullopt},
        {R"({"version":["1.2"]})", std::nullopt},
        {R"({"version":"1.2.3.4.5"})", std::nullopt},
        {R"({"version":"1.2b"})", std::nullopt},
        {R"({"version":"v1.2"})", std::nullopt},
        {R"({"version":" 1.2"})", std::nullopt},
        {R"({"version":"1.2\n"})", std::nullopt},
        {R"({"version":"1.2\u0000"})", std::nullopt},
        {R"({"version":""})", std::nullopt},
        {R"({"latest":"1.2"})", std::nullopt},
        {R"(["1.2"])", std::nullopt},
        {R"("1.2")", std::nullopt},
        {"", std::nullopt},
        {"{", std::nullopt},
        {"{\"version\":\"1.2\"", std::nullopt},
        {"{\"version\":\"1.\xff\"}", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        EXPECT_EQ(parse(c.body), c.version);
    }
}

TEST(UpdateCheck, HostAndPlaceholder) {
    // host() is just the build's update host, and the no-argument placeholder check tests that
    // same host.
    EXPECT_EQ(host(), std::string(build::updateHost));
    EXPECT_EQ(hostIsPlaceholder(), hostIsPlaceholder(build::updateHost));
    struct Case {
        const char* host;
        bool placeholder;
    };
    // A placeholder host ends with the exact, case-sensitive suffix .invalid including its dot. So
    // .invalid alone matches, while updatesinvalid, updates.invalid.org and updates.INVALID do
    // not.
    const std::vector<Case> cases = {
        {"updates.quenwick.invalid", true},
        {"invalid.invalid", true},
        {".invalid", true},
        {"updates.example.org", false},
        {"updates.invalid.org", false},
        {"updatesinvalid", false},
        {"updates.INVALID", false},  // the comparison is exact
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.host);
        EXPECT_EQ(hostIsPlaceholder(c.host), c.placeholder);
    }
}

TEST(UpdateCheck, DownloadPage) {
    struct Case {
        std::string language;
        const char* updateHost;
        const char* siteHost;
        Text url;
    };
    // The link is built on the site host, not the update host. Exactly "ja" gets the root path,
    // and every other language, including ja_JP, JA and empty, gets the /en/ path. A placeholder
    // update host or an empty site host gives no link at all.
    const std::vector<Case> cases = {
        {"ja", "updates.example.org", "www.example.org",
         "https://www.example.org/quenwick/linux/update"},
        {"en", "updates.example.org", "www.example.org",
         "https://www.example.org/en/quenwick/linux/update"},
        {"de", "updates.example.org", "www.example.org",
         "https://www.example.org/en/quenwick/linux/update"},
        {"", "updates.example.org", "www.example.org",
         "https://www.example.org/en/quenwick/linux/update"},
        {"ja_JP", "updates.example.org", "www.example.org",
         "https://www.example.org/en/quenwick/linux/update"},  // "ja" exactly
        {"JA", "updates.example.org", "www.example.org",
         "https://www.example.org/en/quenwick/linux/update"},
        {"ja", "updates.quenwick.invalid", "www.example.org", std::nullopt},
        {"en", "updates.quenwick.invalid", "www.example.org", std::nullopt},
        {"ja", "updates.example.org", "", std::nullopt},
        {"en", "updates.example.org", "", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language + " " + c.updateHost + " " + c.siteHost);
        EXPECT_EQ(downloadPageURL(c.language, c.updateHost, c.siteHost), c.url);
    }
}

TEST(UpdateCheck, DownloadPageOfThisBuild) {
    for (const char* language : {"ja", "en", "fr"}) {
        SCOPED_TRACE(language);
        // The one-argument overload must equal the three-argument form filled in with this build's
        // constants.
        EXPECT_EQ(downloadPageURL(language),
                  downloadPageURL(language, build::updateHost, build::siteHost));
        // Builds whose update host is a placeholder must never offer a download link.
        if (hostIsPlaceholder()) {
            EXPECT_EQ(downloadPageURL(language), std::nullopt);
        }
    }
}

}  // namespace
}  // namespace quenwick::UpdateCheck
