/*
 * Builds the feedback mail: a DiskLine per disk, summarising its title, connection, size, verdict
 * and a short reason code, then a subject and body whose texts come from a Lookup. The body embeds
 * the Environment's lines. mailtoURL percent-encodes each part with Encoding::component, adds the
 * URL delimiters, and escapes any remaining non-ASCII bytes with asciiOnly. step decides which
 * page the feedback window shows after a sending method is picked, calling the mail-program opener
 * only for that method.
 */
#include "core/output/feedback_report.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstdint>
#include <cstdio>

#include "core/health/health_judge.h"
#include "core/present/presentation.h"
#include "core/text/l10n.h"

namespace quenwick::FeedbackReport {

namespace {

// Upper nibble then lower nibble, upper-case: byte 0xE3 gives "%E3".
std::string hexByte(unsigned char byte) {
    static constexpr char digits[] = "0123456789ABCDEF";
    return {'%', digits[byte >> 4], digits[byte & 0x0F]};
}

// The UTF-8 bytes of one code point, or an empty string when U8_APPEND reports an error, in which
// case the caller appends nothing.
std::string utf8(UChar32 c) {
    char buffer[U8_MAX_LENGTH];
    int32_t length = 0;
    UBool error = false;
    U8_APPEND(buffer, length, U8_MAX_LENGTH, c, error);
    if (error) return {};
    return std::string(buffer, static_cast<std::size_t>(length));
}

// No leading zeros or prefix: 255 gives "ff". Eight hex digits of a 32-bit value fit easily in the
// buffer.
std::string lowerHex(std::uint32_t value) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%x", static_cast<unsigned>(value));
    return buffer;
}

// Enclosure "X" and hub "Y" give "usb(X, hub: Y)"; with neither name it is just "usb".
std::string usbDetail(const DiskInfo& disk) {
    std::vector<std::string> parts;
    if (disk.usbEnclosureName) parts.push_back(*disk.usbEnclosureName);
    if (disk.usbHubName) parts.push_back("hub: " + *disk.usbHubName);
    if (parts.empty()) return "usb";
    std::string joined;
    for (const auto& part : parts) {
        if (!joined.empty()) joined += ", ";
        joined += part;
    }
    return "usb(" + joined + ")";
}

// The notes of an ATA reading by stable name: what the disk sent that failed its checks.
std::string notesOf(const AtaReading& r) {
    // No notes means an empty detail, so DiskLine::text adds no trailing " / ".
    if (r.notes.empty()) return {};
    std::string joined;
    for (const AtaNote note : r.notes) {
        if (!joined.empty()) joined += ",";
        switch (note) {
            case AtaNote::smartDataChecksum:
                joined += "smartDataChecksum";
                break;
            case AtaNote::smartDataUnusable:
                joined += "smartDataUnusable";
                break;
            case AtaNote::thresholdsUnusable:
                joined += "thresholdsUnusable";
                break;
            case AtaNote::selfTestLogUnusable:
                joined += "selfTestLogUnusable";
                break;
            case AtaNote::statisticsUnusable:
                joined += "statisticsUnusable";
                break;
        }
    }
    return "notes(" + joined + ")";
}

std::string detailOf(const DiskInfo& disk) {
    // A disk with an ATA reading reports only its notes; the unreadable reason is consulted only
    // when there is no such reading.
    if (const AtaReading* r = disk.outcome.ataReading()) return notesOf(*r);
    const UnreadableReason* reason = disk.outcome.reason();
    if (!reason) return {};
    switch (reason->kind()) {
        case UnreadableReason::Kind::notSupported:
            return "notSupported(" + Presentation::connection(reason->connection()) + ")";
        case UnreadableReason::Kind::failed:
            // The code's 32 bits as unsigned, so -1 reads as 0xffffffff.
            return "failed(0x" + lowerHex(static_cast<std::uint32_t>(reason->code())) + ")";
        case UnreadableReason::Kind::usbBridge:
            return usbDetail(disk);
        case UnreadableReason::Kind::invalidValues:
            return "invalid";
        case UnreadableReason::Kind::smartUnsupported:
            return "smartUnsupported";
        case UnreadableReason::Kind::smartOff:
            return "smartOff";
        case UnreadableReason::Kind::asleep:
            return "asleep";
        case UnreadableReason::Kind::ataDataInvalid:
            return "ataInvalid";
        case UnreadableReason::Kind::usbBridgeRefused:
            return "usbRefused";
        case UnreadableReason::Kind::timedOut:
            return "timedOut";
    }
    // Reached only for a kind value outside the listed enumerators.
    return {};
}

// Adapts L10n::text to the Lookup signature for the overloads that take no lookup.
std::string lookUp(const std::string& key) {
    return L10n::text(key);
}

}  // namespace

// The size shows "?" for any sizeBytes below 1. The verdict is assessed once here, so the line is
// a snapshot of the disk at construction.
DiskLine::DiskLine(const DiskInfo& disk, const std::string& locale)
    : bsdName(disk.bsdName),
      title(Presentation::title(disk)),
      connection(Presentation::connection(disk.connection)),
      size(disk.sizeBytes < 1 ? "?"
                              : Presentation::bytes(static_cast<double>(disk.sizeBytes), locale)),
      verdict(Presentation::verdictTitle(HealthJudge::assess(disk).verdict)),
      detail(detailOf(disk)) {}

std::string DiskLine::text() const {
    std::string line = "[" + bsdName + "] " + title;
    // Connection, size and verdict are always joined, even when one of them is an empty string.
    for (const std::string* part : {&connection, &size, &verdict}) line += " / " + *part;
    if (!detail.empty()) line += " / " + detail;
    return line;
}

std::string Method::title() const {
    // Any value other than mailApp takes the browser texts.
    return L10n::text(value_ == mailApp ? "feedback.method.mailApp" : "feedback.method.browser");
}

std::string Method::detail() const {
    return L10n::text(value_ == mailApp ? "feedback.method.mailApp.detail"
                                        : "feedback.method.browser.detail");
}

std::string Field::label() const {
    switch (value_) {
        case recipient:
            return L10n::text("feedback.field.recipient");
        case subject:
            return L10n::text("feedback.field.subject");
        case body:
            return L10n::text("feedback.field.body");
    }
    return {};
}

std::string Field::copyButton() const {
    switch (value_) {
        case recipient:
            return L10n::text("feedback.copy.recipient");
        case subject:
            return L10n::text("feedback.copy.subject");
        case body:
            return L10n::text("feedback.copy.body");
    }
    return {};
}

std::string subject(const std::string& appVersion) {
    return subject(appVersion, lookUp);
}

std::string subject(const std::string& appVersion, const Lookup& lookup) {
    // Only the first "%@" is replaced; a second one stays in the text as it is.
    return L10n::substitute(lookup("feedback.subject"), {appVersion});
}

std::string body(const Environment& env) {
    return body(env, lookUp);
}

std::string body(const Environment& env, const Lookup& lookup) {
    // Every label and separator comes from the string table: a Japanese mail reads "機種：…",
    // with no English label and no ASCII colon among the Japanese.
    const std::string separator = lookup("label.separator");
    const auto labelled = [&](const char* key, const std::string& value) {
        return lookup(key) + separator + value;
    };
    std::vector<std::string> lines = {
        lookup("feedback.body.writeHere"), "",
        lookup("feedback.body.what"),      lookup("feedback.body.expected"),
        lookup("feedback.body.actual"),    "",
        lookup("feedback.body.envHeader"), labelled("feedback.env.app", env.appVersion),
    };
    // The build line is left out entirely when there is no build detail, rather than printed
    // empty.
    if (!env.buildDetail.empty()) lines.push_back(labelled("feedback.env.build", env.buildDetail));
    lines.push_back(labelled("feedback.env.system", env.osVersion));
    lines.push_back(labelled("feedback.env.model", env.model));
    // The disk heading ends with "label.colon" rather than the separator, since a list follows on
    // the next lines instead of a value.
    lines.push_back(lookup("feedback.env.disks") + lookup("label.colon"));
    if (env.disks.empty()) {
        // Disk lines are indented two spaces under the heading; an empty list shows one indented
        // "list.empty" text.
        lines.push_back("  " + lookup("list.empty"));
    } else {
        for (const auto& disk : env.disks) lines.push_back("  " + disk.text());
    }
    lines.push_back("");
    lines.push_back(lookup("feedback.body.excluded"));
    lines.push_back(lookup("feedback.body.attach"));

    std::string joined;
    // Joined by "\n" between lines only, so the body has no final newline; the empty strings
    // become blank lines.
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) joined += '\n';
        joined += lines[i];
    }
    return joined;
}

namespace Encoding {

bool isAlphanumeric(char32_t codePoint) {
    const auto mask = U_GET_GC_MASK(static_cast<UChar32>(codePoint));
    return (mask & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) != 0;
}

std::string component(std::string_view text, bool isRecipient) {
    std::string out;
    out.reserve(text.size());
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    int32_t i = 0;
    while (i < length) {
        const int32_t start = i;
        UChar32 c = 0;
        // U8_NEXT advances i past one code point of 1 to 4 bytes, or past a malformed sequence,
        // and then sets c negative.
        U8_NEXT(bytes, i, length, c);
        // Malformed UTF-8 stands for U+FFFD, as a decoder of the text would show it.
        if (c < 0) c = 0xFFFD;
        const bool keep = isAlphanumeric(static_cast<char32_t>(c)) ||
                          (isRecipient && (c == '@' || c == '.' || c == '-' || c == '_'));
        if (keep) {
            // A kept character is copied as its original bytes, so a letter like "é" stays raw
            // here and is escaped later by asciiOnly.
            out.append(
                text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
        } else {
            // A space gives "%20", "%" gives "%25", and a malformed sequence gives "%EF%BF%BD",
            // the bytes of U+FFFD.
            for (unsigned char byte : utf8(c)) out += hexByte(byte);
        }
    }
    return out;
}

std::string asciiOnly(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        const auto byte = static_cast<unsigned char>(ch);
        if (byte < 0x80) {
            out += ch;
        } else {
            out += hexByte(byte);
        }
    }
    return out;
}

}  // namespace Encoding

std::optional<std::string> mailtoURL(const std::string& to, const std::string& subject,
                                     const std::string& body) {
    // The delimiters are added after encoding, so they stay raw, while a "&" or "?" inside the
    // subject or body has already become "%26" or "%3F".
    const std::string text = "mailto:" + Encoding::component(to, true) +
                             "?subject=" + Encoding::component(subject, false) +
                             "&body=" + Encoding::component(body, false);
    // Only kept letters of other scripts can be non-ASCII here; after this the text holds
    // nothing but ASCII letters, digits, "@.-_", the escapes and the URL's own delimiters.
    return Encoding::asciiOnly(text);
}

std::optional<std::string> mailtoURL(const Environment& env) {
    return mailtoURL(std::string(supportEmail), subject(env.appVersion), body(env));
}

std::string text(Field of, const Environment& env) {
    switch (of.value()) {
        case Field::recipient:
            return std::string(supportEmail);
        case Field::subject:
            return subject(env.appVersion);
        case Field::body:
            return body(env);
    }
    return {};
}

Step step(Method after, const std::function<bool()>& openMailApp) {
    // Web mail goes straight to the copy page without the failure flag and never calls
    // `openMailApp`.
    if (after.value() == Method::browserMail) return Step::browser(false);
    // For the mail program, success closes the window; failure shows the copy page with
    // `mailAppFailed` set.
    return openMailApp() ? Step::finished() : Step::browser(true);
}

}  // namespace quenwick::FeedbackReport
