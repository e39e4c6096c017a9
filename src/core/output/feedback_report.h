// Everything the feedback mail contains, and the small decision model of the feedback window:
// the recipient, a subject with the version, a body describing the sender's environment, a
// mailto: link carrying all three, and the ways and steps of sending. No input or output.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/build_info.h"
#include "core/records/models.h"

namespace quenwick::FeedbackReport {

// The mailbox feedback goes to; fixed per build.
inline constexpr std::string_view supportEmail = build::supportEmail;

// One disk as the mail describes it.
struct DiskLine {
    std::string bsdName;
    std::string title;
    std::string connection;
    std::string size;  // "?" when the size is unknown
    std::string verdict;
    std::string detail;  // empty for a disk with a reading; a short code of the reason otherwise

    DiskLine() = default;
    // `locale` is the ICU locale identifier used for the size.
    DiskLine(const DiskInfo& disk, const std::string& locale);

    // "[nvme0n1] Title / Connection / Size / Verdict", then " / detail" when there is one.
    std::string text() const;
    bool operator==(const DiskLine&) const = default;
};

// The sender's environment as the mail reports it.
struct Environment {
    std::string appVersion;   // "?" when unknown
    std::string buildDetail;  // empty when there is none
    std::string osVersion;    // the system line: distribution and kernel release
    std::string model;        // "?" when unknown
    std::vector<DiskLine> disks;

    bool operator==(const Environment&) const = default;
};

// The two ways of sending.
class Method {
  public:
    enum Value { mailApp, browserMail };

    constexpr Method(Value value) : value_(value) {}
    constexpr Value value() const { return value_; }
    std::string title() const;
    std::string detail() const;
    static constexpr std::array<Value, 2> allCases() { return {mailApp, browserMail}; }
    bool operator==(const Method&) const = default;

  private:
    Value value_;
};

// The three texts the user can copy into a web mail service by hand.
class Field {
  public:
    enum Value { recipient, subject, body };

    constexpr Field(Value value) : value_(value) {}
    constexpr Value value() const { return value_; }
    std::string label() const;
    std::string copyButton() const;
    static constexpr std::array<Value, 3> allCases() { return {recipient, subject, body}; }
    bool operator==(const Field&) const = default;

  private:
    Value value_;
};

// The page the feedback window shows.
class Step {
  public:
    enum class Kind { browser, choose, finished };

    // The copy page; `mailAppFailed` says the mail program could not be opened just now.
    static Step browser(bool mailAppFailed) { return Step(Kind::browser, mailAppFailed); }
    static Step choose() { return Step(Kind::choose); }
    // The mail went to the mail program; the window closes.
    static Step finished() { return Step(Kind::finished); }

    Kind kind() const { return kind_; }
    // Meaningful for `browser` only; false otherwise.
    bool mailAppFailed() const { return mailAppFailed_; }
    bool operator==(const Step&) const = default;

  private:
    explicit Step(Kind kind, bool mailAppFailed = false)
        : kind_(kind), mailAppFailed_(mailAppFailed) {}
    Kind kind_;
    bool mailAppFailed_;
};

// Looks a text up by key; L10n::text in the program, a fake in tests.
using Lookup = std::function<std::string(const std::string& key)>;

// The looked-up "feedback.subject" with its first "%@" replaced by the version.
std::string subject(const std::string& appVersion);
std::string subject(const std::string& appVersion, const Lookup& lookup);

// The body: prompts for the user, then the environment, lines joined by "\n", no final "\n".
std::string body(const Environment& env);
std::string body(const Environment& env, const Lookup& lookup);

// "mailto:" + recipient + "?subject=" + subject + "&body=" + body, each part percent-encoded.
// The result is plain ASCII; it is absent only when a part cannot be encoded, which no input
// causes here (malformed UTF-8 is carried as U+FFFD), but callers must still handle it.
std::optional<std::string> mailtoURL(const std::string& to, const std::string& subject,
                                     const std::string& body);
// To the support mailbox, with the subject for the environment's version and its body.
std::optional<std::string> mailtoURL(const Environment& env);

// The text a field's copy button puts on the clipboard.
std::string text(Field of, const Environment& env);

// The page after choosing `after`. Web mail never calls `openMailApp`; the mail program calls
// it exactly once and goes to `finished` when it answers true.
Step step(Method after, const std::function<bool()>& openMailApp);

// The percent-encoding behind mailtoURL, exposed for tests.
namespace Encoding {
// Letters, marks and numbers of any script (general categories L*, M*, N*).
bool isAlphanumeric(char32_t codePoint);
// Keeps alphanumerics (and, for the recipient, "@", ".", "-", "_") as they are; every other
// character becomes "%XX" per UTF-8 byte, upper-case hex.
std::string component(std::string_view text, bool isRecipient);
// Percent-encodes every byte outside ASCII, so that the alphanumerics of other scripts reach
// the URL as their UTF-8 bytes. A strict URL parser rejects raw non-ASCII; mail programs decode
// the escapes back to the same letters.
std::string asciiOnly(std::string_view text);
}  // namespace Encoding

}  // namespace quenwick::FeedbackReport
