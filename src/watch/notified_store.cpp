/*
 * Keeps, for each disk key, the verdict and error count that were last told, as versioned JSON in
 * a file, and reads it back strictly. encodeNotified and decodeNotified convert between the map
 * and the text, and a single bad entry rejects the whole file. NotifiedStore ties them to a path:
 * load reads the file and moves a damaged one aside, peek reads and changes nothing, and save
 * writes into a directory only the owner can use. lockForUpdate gives the lock that is held from
 * load to save.
 */
#include "watch/notified_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <limits>

#include <nlohmann/json.hpp>

#include "core/base/file_io.h"
#include "core/base/json_strict.h"
#include "core/present/stable_keys.h"
#include "core/text/l10n.h"

namespace quenwick::Watch {

namespace {

namespace fs = std::filesystem;

// Far more than a machine's disks need; a file past it was not written by us.
constexpr std::uintmax_t kMaxFileBytes = 256 * 1024;

// Only these exact lowercase words are accepted; any other word makes the whole file undecodable.
std::optional<Verdict> verdictFrom(const std::string& name) {
    if (name == "healthy") return Verdict::healthy;
    if (name == "caution") return Verdict::caution;
    if (name == "danger") return Verdict::danger;
    return std::nullopt;
}

std::optional<std::uint64_t> countFrom(const std::string& text) {
    // Empty text and leading zeros such as "012" are refused, so only the form std::to_string
    // writes is taken back; "0" alone is accepted.
    if (text.empty() || (text.size() > 1 && text[0] == '0')) return std::nullopt;
    std::uint64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars reports an error for values past 2^64−1, and text such as "12a" leaves `end`
    // short of the end; both cases are refused.
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::optional<fs::path> absolute(const std::optional<std::string>& value) {
    // Unset, empty or relative values count as absent, so a relative XDG_STATE_HOME falls back to
    // HOME.
    if (!value || value->empty() || (*value)[0] != '/') return std::nullopt;
    return fs::path(*value);
}

}  // namespace

std::string encodeNotified(const NotifiedStates& states) {
    nlohmann::json disks = nlohmann::json::object();
    for (const auto& [key, state] : states) {
        nlohmann::json disk = {{"verdict", StableKeys::verdict(state.verdict)},
                               {"errors", std::to_string(state.errors)}};
        // `lost` is written only when true, and decodeNotified leaves it false when the member is
        // missing.
        if (state.lost) disk["lost"] = true;
        // A noticeId of 0 means there is no notice, so neither the id nor the service is written;
        // a service is never written without an id.
        if (state.noticeId != 0) disk["notice"] = state.noticeId;
        if (state.noticeId != 0 && !state.noticeService.empty())
            disk["service"] = state.noticeService;
        disks[key] = std::move(disk);
    }
    // Keys come from device names and may hold any byte; replace what is not UTF-8 rather than
    // throw, at worst a disk is told about once more.
    return nlohmann::json{{"version", 1}, {"disks", disks}}.dump(
               2, ' ', false, nlohmann::json::error_handler_t::replace) +
           "\n";
}

std::optional<NotifiedStates> decodeNotified(std::string_view json) {
    const auto parsed = JsonStrict::parse(json);
    if (!parsed || !parsed->is_object()) return std::nullopt;
    const nlohmann::json& root = *parsed;
    // The version must be exactly 1; a missing or different version gives absent.
    if (JsonStrict::unsignedMember(root, "version") != 1u) return std::nullopt;
    const auto disks = root.find("disks");
    if (disks == root.end() || !disks->is_object()) return std::nullopt;
    NotifiedStates states;
    for (const auto& [key, value] : disks->items()) {
        // A bad entry rejects the whole file rather than being skipped, and load then sets the
        // file aside.
        if (!value.is_object()) return std::nullopt;
        const auto v = JsonStrict::stringMember(value, "verdict");
        const auto e = JsonStrict::stringMember(value, "errors");
        if (!v || !e) return std::nullopt;
        const auto verdict = verdictFrom(*v);
        const auto errors = countFrom(*e);
        if (!verdict || !errors) return std::nullopt;
        DiskState state{*verdict, *errors};
        if (const auto lost = value.find("lost"); lost != value.end()) {
            if (!lost->is_boolean()) return std::nullopt;
            state.lost = lost->get<bool>();
        }
        if (value.contains("notice")) {
            const auto id = JsonStrict::unsignedMember(value, "notice");
            // The id must fit in 32 bits: 4294967296 rejects the file.
            if (!id || *id > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
            state.noticeId = static_cast<std::uint32_t>(*id);
        }
        if (value.contains("service")) {
            const auto service = JsonStrict::stringMember(value, "service");
            if (!service) return std::nullopt;
            state.noticeService = *service;
        }
        states[key] = state;
    }
    return states;
}

std::optional<NotifiedStore> NotifiedStore::defaultStore(const EnvironmentLookup& environment) {
    // XDG_STATE_HOME wins; without it, HOME=/home/a gives
    // /home/a/.local/state/quenwick/notified.json.
    std::optional<fs::path> base = absolute(environment("XDG_STATE_HOME"));
    if (!base) {
        const auto home = absolute(environment("HOME"));
        if (!home) return std::nullopt;
        base = *home / ".local" / "state";
    }
    return NotifiedStore{*base / "quenwick" / "notified.json"};
}

NotifiedLoad NotifiedStore::load(Instant now) const {
    NotifiedLoad result;
    std::string bytes;
    // O_NONBLOCK: a FIFO planted at the path must not hang the check.
    Descriptor fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    // A missing file returns the default result: no states, known, and no problem.
    if (fd.get() < 0 && errno == ENOENT) return result;
    struct stat st {};
    int error = 0;
    // errno is read at once, before fstat or any other call can change it.
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0)
        error = errno;
    else if (S_ISDIR(st.st_mode))
        error = EISDIR;
    else if (!S_ISREG(st.st_mode))
        error = EINVAL;
    if (error != 0) {
        // Not ours to move: said each time, until someone puts it right.
        result.known = false;
        result.problem =
            L10n::text("watch.error.notifiedUnreadable", {file.string(), std::strerror(error)});
        return result;
    }
    // A file that is too large is treated as damaged without being read, and is set aside.
    bool damaged = static_cast<std::uintmax_t>(st.st_size) > kMaxFileBytes;
    if (!damaged) {
        bytes.resize(static_cast<std::size_t>(st.st_size));
        std::size_t filled = 0;
        // Reads at most st_size bytes, and stops early if the file shrank; the resize below drops
        // the bytes that were not filled.
        while (filled < bytes.size()) {
            const ssize_t n = ::read(fd.get(), bytes.data() + filled, bytes.size() - filled);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                result.known = false;
                result.problem = L10n::text("watch.error.notifiedUnreadable",
                                            {file.string(), std::strerror(errno)});
                return result;
            }
            if (n == 0) break;
            filled += static_cast<std::size_t>(n);
        }
        bytes.resize(filled);
        // Only this path returns a known, usable record.
        if (auto states = decodeNotified(bytes)) {
            result.states = std::move(*states);
            return result;
        }
        damaged = true;
    }
    // Set aside rather than overwritten, so that whoever looks into it still can.
    result.known = false;
    // The name of the set-aside file comes from `now` in whole seconds since the epoch: 1000
    // seconds gives notified.broken-1000.json.
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
    const fs::path aside =
        file.parent_path() / ("notified.broken-" + std::to_string(seconds) + ".json");
    // Whether or not the move succeeds, the result is not known; on failure the file stays in
    // place and errno gives the reason.
    if (moveWithoutReplacing(file, aside)) {
        result.problem = L10n::text("watch.error.notifiedDamaged", {file.string(), aside.string()});
    } else {
        result.problem =
            L10n::text("watch.error.notifiedDamagedKept", {file.string(), std::strerror(errno)});
    }
    return result;
}

// Unlike load, any problem just gives absent: nothing is moved and nothing is reported.
std::optional<NotifiedStates> NotifiedStore::peek() const {
    Descriptor fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat st {};
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
        static_cast<std::uintmax_t>(st.st_size) > kMaxFileBytes)
        return std::nullopt;
    std::string bytes(static_cast<std::size_t>(st.st_size), '\0');
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        const ssize_t n = ::read(fd.get(), bytes.data() + filled, bytes.size() - filled);
        if (n < 0 && errno == EINTR) continue;
        // A read error stops the loop like end of file; the shortened text then normally fails to
        // decode.
        if (n <= 0) break;
        filled += static_cast<std::size_t>(n);
    }
    bytes.resize(filled);
    return decodeNotified(bytes);
}

std::optional<std::string> NotifiedStore::diskOfNotice(std::uint32_t id,
                                                       const std::string& service) const {
    // An id of 0 means no notice, and an empty service never matches.
    if (id == 0 || service.empty()) return std::nullopt;
    const auto states = peek();
    if (!states) return std::nullopt;
    for (const auto& [key, state] : *states)
        if (state.noticeId == id && state.noticeService == service) return key;
    return std::nullopt;
}

std::error_code NotifiedStore::save(const NotifiedStates& states) const {
    if (std::error_code ec = createPrivateDirectories(file.parent_path())) return ec;
    // Our own directory is the user's alone even when something else made it first.
    std::error_code ignored;
    // A failure here is ignored and the save goes on.
    fs::permissions(file.parent_path(), fs::perms::owner_all, fs::perm_options::replace, ignored);
    return replaceFileAtomically(file, encodeNotified(states));
}

std::optional<FileLock> NotifiedStore::lockForUpdate(std::error_code* error) const {
    if (std::error_code ec = createPrivateDirectories(file.parent_path())) {
        if (error != nullptr) *error = ec;
        return std::nullopt;
    }
    // The lock is held on a file of its own beside the record, so save's replacement of
    // notified.json does not touch the locked file.
    auto lock = FileLock::acquire(file.parent_path() / "notified.lock", lockWait);
    // Another check holding it past the wait leaves EWOULDBLOCK; anything else is the open's.
    if (!lock && error != nullptr)
        *error = errno == EWOULDBLOCK ? std::make_error_code(std::errc::timed_out)
                                      : std::error_code(errno, std::generic_category());
    return lock;
}

}  // namespace quenwick::Watch
