#include "watch/notified_store.h"

#include <charconv>
#include <fstream>
#include <iterator>

#include <nlohmann/json.hpp>

#include "core/base/file_io.h"
#include "core/base/json_strict.h"
#include "core/present/stable_keys.h"

namespace quenwick::Watch {

namespace {

namespace fs = std::filesystem;

// Far more than a machine's disks need; a file past it was not written by us.
constexpr std::uintmax_t kMaxFileBytes = 256 * 1024;

std::optional<Verdict> verdictFrom(const std::string& name) {
    if (name == "healthy") return Verdict::healthy;
    if (name == "caution") return Verdict::caution;
    if (name == "danger") return Verdict::danger;
    return std::nullopt;
}

std::optional<std::uint64_t> countFrom(const std::string& text) {
    if (text.empty() || (text.size() > 1 && text[0] == '0')) return std::nullopt;
    std::uint64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::optional<fs::path> absolute(const std::optional<std::string>& value) {
    if (!value || value->empty() || (*value)[0] != '/') return std::nullopt;
    return fs::path(*value);
}

}  // namespace

std::string encodeNotified(const NotifiedStates& states) {
    nlohmann::json disks = nlohmann::json::object();
    for (const auto& [key, state] : states) {
        disks[key] = {{"verdict", StableKeys::verdict(state.verdict)},
                      {"errors", std::to_string(state.errors)}};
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
    if (JsonStrict::unsignedMember(root, "version") != 1u) return std::nullopt;
    const auto disks = root.find("disks");
    if (disks == root.end() || !disks->is_object()) return std::nullopt;
    NotifiedStates states;
    for (const auto& [key, value] : disks->items()) {
        if (!value.is_object()) return std::nullopt;
        const auto v = JsonStrict::stringMember(value, "verdict");
        const auto e = JsonStrict::stringMember(value, "errors");
        if (!v || !e) return std::nullopt;
        const auto verdict = verdictFrom(*v);
        const auto errors = countFrom(*e);
        if (!verdict || !errors) return std::nullopt;
        states[key] = DiskState{*verdict, *errors};
    }
    return states;
}

std::optional<NotifiedStore> NotifiedStore::defaultStore(const EnvironmentLookup& environment) {
    std::optional<fs::path> base = absolute(environment("XDG_STATE_HOME"));
    if (!base) {
        const auto home = absolute(environment("HOME"));
        if (!home) return std::nullopt;
        base = *home / ".local" / "state";
    }
    return NotifiedStore{*base / "quenwick" / "notified.json"};
}

NotifiedStates NotifiedStore::load() const {
    std::error_code ec;
    const auto size = fs::file_size(file, ec);
    if (ec || size > kMaxFileBytes) return {};
    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof()) return {};
    return decodeNotified(bytes).value_or(NotifiedStates{});
}

std::error_code NotifiedStore::save(const NotifiedStates& states) const {
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    if (ec) return ec;
    fs::permissions(file.parent_path(), fs::perms::owner_all, fs::perm_options::replace, ec);
    return replaceFileAtomically(file, encodeNotified(states));
}

}  // namespace quenwick::Watch
