#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "core/base/file_io.h"
#include "core/history/history_file.h"

namespace quenwick {

namespace {

namespace fs = std::filesystem;

fs::path directoryOf(const fs::path& file) {
    const auto parent = file.parent_path();
    return parent.empty() ? fs::path(".") : parent;
}

// Outcome of reading the file's bytes, before any decoding.
enum class ReadResult { ok, absent, tooLarge, failed };

ReadResult readCapped(const fs::path& path, std::uintmax_t maxBytes, std::string& bytes) {
    // O_NONBLOCK keeps a FIFO planted at the path from blocking the scan.
    Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (fd.get() < 0) return errno == ENOENT ? ReadResult::absent : ReadResult::failed;
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return ReadResult::failed;
    // Only a regular file is history; anything else is left alone and not used.
    if (!S_ISREG(st.st_mode)) return ReadResult::failed;
    // The size is known before any byte is read, so a huge file never reaches memory.
    if (st.st_size > static_cast<off_t>(maxBytes)) return ReadResult::tooLarge;

    // The file may grow after fstat; reading one byte past the ceiling tells that apart.
    bytes.resize(static_cast<std::size_t>(st.st_size) + 1);
    std::size_t filled = 0;
    for (;;) {
        if (filled == bytes.size()) {
            if (bytes.size() > maxBytes) return ReadResult::tooLarge;
            bytes.resize(std::min<std::size_t>(bytes.size() * 2, maxBytes + 1));
        }
        const ssize_t n = ::read(fd.get(), bytes.data() + filled, bytes.size() - filled);
        if (n < 0) {
            if (errno == EINTR) continue;
            return ReadResult::failed;
        }
        if (n == 0) break;
        filled += static_cast<std::size_t>(n);
    }
    bytes.resize(filled);
    return ReadResult::ok;
}

std::string brokenName(const std::string& stem, Instant now) {
    // duration_cast truncates toward zero, as the set-aside name asks for.
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
    return stem + ".broken-" + std::to_string(seconds) + ".json";
}

// Both files follow the same rules: absent gives an empty record, unreadable gives none, broken
// is set aside (when asked) under the file's own stem and never over an earlier one.
template <typename File, typename Decode>
std::optional<File> loadFile(const fs::path& path, std::uintmax_t maxBytes, const std::string& stem,
                             Instant now, bool moveBroken, Decode decode) {
    std::string bytes;
    switch (readCapped(path, maxBytes, bytes)) {
        case ReadResult::absent:
            return File();
        case ReadResult::failed:
            return std::nullopt;
        case ReadResult::ok:
            if (auto file = decode(bytes); file && file->version == 1 && file->valuesInRange()) {
                return file;
            }
            break;
        case ReadResult::tooLarge:
            break;
    }
    if (!moveBroken) return File();
    if (!moveWithoutReplacing(path, directoryOf(path) / brokenName(stem, now))) {
        return std::nullopt;
    }
    return File();
}

}  // namespace

std::optional<std::string> processEnvironment(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

HistoryStore::HistoryStore(const std::filesystem::path& directory)
    : fileURL(directory / "history.json") {}

std::optional<std::filesystem::path> HistoryStore::defaultDirectory(const std::string& bundleID) {
    return defaultDirectory(bundleID, processEnvironment);
}

std::optional<std::filesystem::path> HistoryStore::defaultDirectory(
    const std::string& bundleID, const EnvironmentLookup& environment) {
    // A relative XDG_DATA_HOME is invalid and must be ignored; a relative or empty HOME would put
    // the history somewhere that depends on the working directory.
    if (const auto xdg = environment("XDG_DATA_HOME"); xdg && fs::path(*xdg).is_absolute()) {
        return fs::path(*xdg) / bundleID;
    }
    if (const auto home = environment("HOME"); home && fs::path(*home).is_absolute()) {
        return fs::path(*home) / ".local" / "share" / bundleID;
    }
    return std::nullopt;
}

std::optional<HistoryFile> HistoryStore::load(Instant now, bool moveBroken) const {
    return loadFile<HistoryFile>(fileURL, maxFileBytes, "history", now, moveBroken,
                                 [](std::string_view text) { return decodeHistory(text); });
}

std::filesystem::path HistoryStore::longTermURL() const {
    return directoryOf(fileURL) / "history-weekly.json";
}

std::optional<LongTermHistory> HistoryStore::loadLongTerm(Instant now, bool moveBroken) const {
    return loadFile<LongTermHistory>(longTermURL(), maxLongTermFileBytes, "history-weekly", now,
                                     moveBroken,
                                     [](std::string_view text) { return decodeLongTerm(text); });
}

std::error_code HistoryStore::saveLongTerm(const LongTermHistory& file) const {
    if (auto ec = createPrivateDirectories(directoryOf(fileURL))) return ec;
    const auto bytes = encodeLongTermChecked(file);
    if (!bytes) return std::make_error_code(std::errc::illegal_byte_sequence);
    return replaceFileAtomically(longTermURL(), *bytes);
}

std::optional<FileLock> HistoryStore::lockForUpdate(std::error_code* error) const {
    if (auto ec = createPrivateDirectories(directoryOf(fileURL))) {
        if (error) *error = ec;
        return std::nullopt;
    }
    return FileLock::acquire(directoryOf(fileURL) / "history.lock", lockWait);
}

std::error_code HistoryStore::save(const HistoryFile& file) const {
    if (auto ec = createPrivateDirectories(directoryOf(fileURL))) return ec;
    const auto bytes = encodeHistoryChecked(file);
    if (!bytes) return std::make_error_code(std::errc::illegal_byte_sequence);
    return replaceFileAtomically(fileURL, *bytes);
}

}  // namespace quenwick
