// Facts about the running system, read from files under a root directory so tests can use
// recorded trees.
#pragma once

#include <filesystem>
#include <string>

namespace quenwick::platform {

// os-release PRETTY_NAME, else NAME, else "Linux".
std::string osName(const std::filesystem::path& root = "/");
// The kernel release as major.minor.patch ("6.1.0" for "6.1.0-58-amd64"); absent parts are 0.
std::string kernelVersion(const std::filesystem::path& root = "/");
// The kernel release as the kernel gives it ("6.1.0-58-amd64"); empty when unknown.
std::string kernelRelease(const std::filesystem::path& root = "/");
// The host name the kernel holds (the UTS namespace's); empty when unknown.
std::string hostName(const std::filesystem::path& root = "/");
// "Debian GNU/Linux 12 (bookworm), Linux 6.1.0"
std::string systemDescription(const std::filesystem::path& root = "/");
// DMI sys_vendor + product_name, else the device-tree model, else "?".
std::string machineModel(const std::filesystem::path& root = "/");

}  // namespace quenwick::platform
