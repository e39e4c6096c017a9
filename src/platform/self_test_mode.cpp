/*
 * Carries out the self-test command. run checks argv and maps the action word. send finds the
 * disk's health source from the device database alone, then calls the ATA or NVMe probe directly
 * when the effective user is root, or else runs the self-test helper through pkexec. message turns
 * the answer into a localized line. parseHelperLine checks the helper's single reply field by
 * field, so a malformed or mismatched reply counts as no answer.
 */
#include "platform/self_test_mode.h"

#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <filesystem>

#include "core/base/install_layout.h"
#include "core/disks/disk_scanner.h"
#include "core/health/read_health.h"
#include "core/text/l10n.h"
#include "platform/helper_client.h"
#include "platform/linux_device_database.h"
#include "probe/helper_protocol.h"

namespace quenwick::platform::SelfTestMode {

namespace {

// A decimal without sign, leading zeros or anything else, within `max`.
template <typename T>
std::optional<T> unsignedField(std::string_view s, T max) {
    // Ten digits always fit in unsigned long long. A leading zero is refused unless the whole text
    // is "0", so "007" fails.
    if (s.empty() || s.size() > 10 || (s.size() > 1 && s[0] == '0')) return std::nullopt;
    for (const char c : s)
        if (c < '0' || c > '9') return std::nullopt;
    unsigned long long v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // max bounds the value before the narrowing cast, so unsignedField<std::uint8_t>("101", 100)
    // gives nothing.
    if (ec != std::errc() || end != s.data() + s.size() || v > static_cast<unsigned long long>(max))
        return std::nullopt;
    return static_cast<T>(v);
}

std::optional<std::int32_t> signedField(std::string_view s) {
    const bool negative = s.starts_with('-');
    // The magnitude may reach 2147483648 only when negative, which covers INT32_MIN; "-0" is
    // refused below so that zero has one spelling.
    const auto magnitude = unsignedField<std::uint32_t>(negative ? s.substr(1) : s,
                                                        negative ? 2147483648u : 2147483647u);
    if (!magnitude || (negative && *magnitude == 0)) return std::nullopt;
    // 0u - magnitude wraps in unsigned arithmetic, so 2147483648 converts to -2147483648 without
    // signed overflow.
    return negative ? static_cast<std::int32_t>(0u - *magnitude)
                    : static_cast<std::int32_t>(*magnitude);
}

std::string minutes(std::uint32_t n) {
    return std::to_string(n);
}

}  // namespace

std::optional<int> actionFrom(std::string_view word) {
    if (word == "short") return QW_SELF_TEST_SHORT;
    if (word == "extended") return QW_SELF_TEST_EXTENDED;
    if (word == "stop") return QW_SELF_TEST_STOP;
    return std::nullopt;
}

std::optional<Answer> parseHelperLine(std::string_view output, const std::string& name) {
    // Only one newline-terminated line is accepted: output without the final newline, or with a
    // second line, gives nothing.
    if (!output.ends_with('\n')) return std::nullopt;
    const std::string_view line = output.substr(0, output.size() - 1);
    if (line.find('\n') != std::string_view::npos) return std::nullopt;
    std::vector<std::string_view> fields;
    // Splitting at every single space makes a double space an empty field, which unsignedField
    // then refuses.
    for (std::size_t start = 0;;) {
        const std::size_t space = line.find(' ', start);
        fields.push_back(line.substr(start, space - start));
        if (space == std::string_view::npos) break;
        start = space + 1;
    }
    // The fields are, in order: name, code, status, supported, running, percent, short minutes and
    // extended minutes.
    if (fields.size() != 8 || fields[0] != name) return std::nullopt;
    Answer a;
    const auto code = unsignedField<int>(fields[1], QW_SELF_TEST_IDLE);
    const auto status = signedField(fields[2]);
    // supported and running are flags, so only 0 or 1 pass.
    const auto supported = unsignedField<int>(fields[3], 1);
    const auto running = unsignedField<int>(fields[4], 1);
    const auto percent = unsignedField<std::uint8_t>(fields[5], 100);
    const auto shortMinutes = unsignedField<std::uint32_t>(fields[6], UINT32_MAX);
    const auto extendedMinutes = unsignedField<std::uint32_t>(fields[7], UINT32_MAX);
    // A code of QW_SELF_TEST_NO_DEVICE is refused here even though it is within range.
    if (!code || *code == QW_SELF_TEST_NO_DEVICE || !status || !supported || !running || !percent ||
        !shortMinutes || !extendedMinutes)
        return std::nullopt;
    a.code = *code;
    a.status = *status;
    a.info.supported = *supported;
    a.info.in_progress = *running;
    a.info.percent_done = *percent;
    a.info.short_minutes = *shortMinutes;
    a.info.extended_minutes = *extendedMinutes;
    return a;
}

std::string message(const Answer& answer, int action, const std::string& disk) {
    // For an OK code the action chooses the text: stop has no duration, and a start names the
    // disk's estimate for that test in minutes.
    switch (answer.code) {
        case QW_SELF_TEST_OK:
            if (action == QW_SELF_TEST_STOP) return L10n::text("selfTest.cli.stopped", {disk});
            return L10n::text(
                action == QW_SELF_TEST_SHORT ? "selfTest.cli.startedShort"
                                             : "selfTest.cli.startedExtended",
                {disk, minutes(action == QW_SELF_TEST_SHORT ? answer.info.short_minutes
                                                            : answer.info.extended_minutes)});
        case QW_SELF_TEST_UNSUPPORTED:
            return L10n::text("selfTest.cli.unsupported", {disk});
        case QW_SELF_TEST_BUSY:
            return L10n::text("selfTest.cli.busy", {disk});
        case QW_SELF_TEST_ASLEEP:
            return L10n::text("selfTest.cli.asleep", {disk});
        case QW_SELF_TEST_IDLE:
            return L10n::text("selfTest.cli.notRunning", {disk});
        // Any other code is shown with the raw status number.
        default:
            return L10n::text("selfTest.cli.failed", {disk, std::to_string(answer.status)});
    }
}

std::optional<std::string> sourceOf(const std::string& disk,
                                    const std::map<std::string, std::string>& sources) {
    // "sda" and "/dev/sda" both look up "sda".
    const std::string name = disk.starts_with("/dev/") ? disk.substr(5) : disk;
    const auto found = sources.find(name);
    // A source without a controller name counts as no disk, because the helper is given that name.
    if (found == sources.end() || !controllerName(found->second)) return std::nullopt;
    return found->second;
}

namespace {

// The source decides between the ATA and NVMe probes; the probe fills info and status through the
// pointers and returns the code.
Answer runDirect(const std::string& source, int action) {
    Answer a;
    if (DiskScanner::isAtaSource(source))
        a.code =
            qw_ata_self_test(qw_ata_linux_transport(), source.c_str(), action, &a.info, &a.status);
    else
        a.code = qw_nvme_self_test(qw_nvme_linux_transport(), source.c_str(), action, &a.info,
                                   &a.status);
    return a;
}

// Through pkexec and the self-test helper beside the read helper; absent when either is missing
// or the run was not allowed (pkexec's 126 and 127).
std::optional<Answer> runThroughHelper(const std::string& name, std::string_view word) {
    constexpr const char* pkexec = "/usr/bin/pkexec";
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    // Without pkexec or the running executable's path there is no helper to run, which send
    // reports as notAllowed.
    if (ec || !std::filesystem::is_regular_file(pkexec, ec)) return std::nullopt;
    const auto reader = InstallLayout::of(exe.string()).helperPath();
    if (!reader) return std::nullopt;
    const auto helper = reader->parent_path() / "quenwick-self-test-helper";
    if (!std::filesystem::is_regular_file(helper, ec)) return std::nullopt;
    // --disable-internal-agent keeps pkexec from prompting on the terminal itself, leaving
    // authentication to a polkit agent.
    const auto output = runCollectingOutput(
        {pkexec, "--disable-internal-agent", helper.string(), std::string(word), name},
        helperRunTimeout);
    if (!output) return std::nullopt;
    return parseHelperLine(*output, name);
}

int refuse(const std::string& text) {
    std::fprintf(stderr, "quenwick: %s\n", text.c_str());
    return 2;
}

}  // namespace

Sent send(const std::string& disk, int action) {
    // Only the database: nothing is read from any disk to find this one.
    const LinuxDeviceDatabase database("/");
    std::map<std::string, std::string> sources;
    DiskScanner::scan(
        database,
        [](const std::optional<std::string>&, const Connection&) {
            return ReadOutcome::unreadable(UnreadableReason::invalidValues());
        },
        &sources);
    const auto source = sourceOf(disk, sources);
    Sent sent;
    if (!source) return sent;
    // Root uses the probe directly. A helper that cannot run or is refused becomes notAllowed,
    // which is distinct from a disk that answered with an error code.
    if (::geteuid() == 0) {
        sent.kind = Sent::Kind::answered;
        sent.answer = runDirect(*source, action);
        return sent;
    }
    // Any action other than short or extended is sent as stop.
    const char* word = action == QW_SELF_TEST_SHORT      ? "short"
                       : action == QW_SELF_TEST_EXTENDED ? "extended"
                                                         : "stop";
    // The helper gets the controller name, and parseHelperLine requires the reply to name it too.
    const auto answer = runThroughHelper(*controllerName(*source), word);
    sent.kind = answer ? Sent::Kind::answered : Sent::Kind::notAllowed;
    if (answer) sent.answer = *answer;
    return sent;
}

int run(int argc, const char* const* argv) {
    // argv is checked entry by entry before any is read: exactly four entries, with the flag
    // second; anything else is refused as usage with status 2.
    if (argc != 4 || argv == nullptr || argv[1] == nullptr || std::string_view(argv[1]) != flag ||
        argv[2] == nullptr || argv[3] == nullptr)
        return refuse(L10n::text("selfTest.cli.usage"));
    const auto action = actionFrom(argv[2]);
    if (!action) return refuse(L10n::text("selfTest.cli.usage"));
    const std::string disk = argv[3];

    const Sent sent = send(disk, *action);
    if (sent.kind == Sent::Kind::noDisk) return refuse(L10n::text("selfTest.cli.noDisk", {disk}));
    if (sent.kind == Sent::Kind::notAllowed) return refuse(L10n::text("selfTest.cli.notAllowed"));
    const std::string text = message(sent.answer, *action, disk);
    // A non-OK answer is a refusal, so its message goes to stderr with status 2.
    if (sent.answer.code != QW_SELF_TEST_OK) return refuse(text);
    std::printf("%s\n", text.c_str());
    // A failed flush means the message may not have arrived, which gives status 1.
    return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace quenwick::platform::SelfTestMode
