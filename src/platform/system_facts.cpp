#include "platform/system_facts.h"

#include <sys/utsname.h>

#include <string_view>
#include <vector>

#include "core/disks/device_text.h"
#include "platform/linux_device_database_sysfs.h"

namespace quenwick::platform {

namespace {

// The file's text, empty when it cannot be read. Plain read(2) through the sysfs reader: an
// iostream here would be the report's only one, and setting up the C++ locale it needs costs the
// short `quenwick --report` more than reading these few small files.
std::string readFile(const std::filesystem::path& path) {
    return sysfs::read(path).value_or(std::string());
}

std::string trimmed(std::string s) {
    const auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!s.empty() && isSpace(s.back())) s.pop_back();
    std::size_t i = 0;
    while (i < s.size() && isSpace(s[i])) ++i;
    return s.substr(i);
}

// Firmware, the distribution and the administrator chose these texts; they go into the report,
// the JSON, the metrics' labels and the feedback mail, so they pass the same cleaning as every
// other name from outside. Nothing visible left gives the empty text.
std::string cleaned(const std::string& s) {
    return DeviceText::clean(s).value_or("");
}

// Values in os-release may be quoted with single or double quotes and use backslash escapes.
std::string unquote(const std::string& v) {
    if (v.size() < 2 || (v.front() != '"' && v.front() != '\'') || v.back() != v.front()) return v;
    std::string out;
    for (std::size_t i = 1; i + 1 < v.size(); ++i) {
        if (v[i] == '\\' && i + 2 < v.size()) ++i;
        out += v[i];
    }
    return out;
}

std::string osReleaseValue(const std::string& text, const std::string& name) {
    const std::string prefix = name + "=";
    std::string_view rest = text;
    while (!rest.empty()) {
        const auto end = rest.find('\n');
        const auto line = rest.substr(0, end);
        if (line.substr(0, prefix.size()) == prefix)
            return cleaned(unquote(trimmed(std::string(line.substr(prefix.size())))));
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    return {};
}

}  // namespace

std::string osName(const std::filesystem::path& root) {
    std::string text = readFile(root / "etc/os-release");
    if (text.empty()) text = readFile(root / "usr/lib/os-release");
    for (const char* key : {"PRETTY_NAME", "NAME"}) {
        std::string v = osReleaseValue(text, key);
        if (!v.empty()) return v;
    }
    return "Linux";
}

std::string kernelVersion(const std::filesystem::path& root) {
    std::string release = trimmed(readFile(root / "proc/sys/kernel/osrelease"));
    if (release.empty() && root == "/") {
        utsname u{};
        if (uname(&u) == 0) release = u.release;
    }
    std::vector<unsigned long> parts;
    std::size_t i = 0;
    while (parts.size() < 3) {
        std::size_t j = i;
        while (j < release.size() && release[j] >= '0' && release[j] <= '9') ++j;
        if (j == i) break;
        parts.push_back(std::stoul(release.substr(i, j - i)));
        if (j >= release.size() || release[j] != '.') break;
        i = j + 1;
    }
    while (parts.size() < 3) parts.push_back(0);
    return std::to_string(parts[0]) + "." + std::to_string(parts[1]) + "." +
           std::to_string(parts[2]);
}

std::string kernelRelease(const std::filesystem::path& root) {
    std::string release = trimmed(readFile(root / "proc/sys/kernel/osrelease"));
    if (release.empty() && root == "/") {
        utsname u{};
        if (uname(&u) == 0) release = u.release;
    }
    return cleaned(release);
}

std::string hostName(const std::filesystem::path& root) {
    std::string name = trimmed(readFile(root / "proc/sys/kernel/hostname"));
    if (name.empty() && root == "/") {
        utsname u{};
        if (uname(&u) == 0) name = u.nodename;
    }
    return cleaned(name);
}

std::string systemDescription(const std::filesystem::path& root) {
    return osName(root) + ", Linux " + kernelVersion(root);
}

std::string machineModel(const std::filesystem::path& root) {
    const std::string vendor = cleaned(readFile(root / "sys/class/dmi/id/sys_vendor"));
    const std::string product = cleaned(readFile(root / "sys/class/dmi/id/product_name"));
    std::string joined = vendor;
    if (!product.empty()) joined += (joined.empty() ? "" : " ") + product;
    if (!joined.empty()) return joined;
    // The device-tree model ends in a NUL byte.
    std::string model = readFile(root / "proc/device-tree/model");
    if (const auto nul = model.find('\0'); nul != std::string::npos) model.resize(nul);
    model = cleaned(model);
    return model.empty() ? "?" : model;
}

}  // namespace quenwick::platform
