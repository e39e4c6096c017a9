// Prepared and recorded 512-byte SMART / Health Information pages for the probe tests.
#pragma once

#include <array>
#include <cctype>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "probe/smart_probe.h"

namespace quenwick::testing {

using Page = std::array<std::uint8_t, QW_SMART_LOG_SIZE>;

// A page of zeros with the given temperature in kelvins, spare and threshold.
inline Page pageWith(unsigned kelvins, std::uint8_t spare = 100, std::uint8_t threshold = 10) {
    Page p{};
    p[1] = static_cast<std::uint8_t>(kelvins & 0xFF);
    p[2] = static_cast<std::uint8_t>(kelvins >> 8);
    p[3] = spare;
    p[4] = threshold;
    return p;
}

// Reads an `xxd` dump (offset: hex groups  text) of exactly 512 bytes; throws on anything else.
inline Page readXxdPage(const std::string& path) {
    std::ifstream in(path);
    if (!in) throw std::runtime_error("cannot open " + path);
    Page page{};
    std::size_t count = 0;
    std::string line;
    while (std::getline(in, line)) {
        const auto colon = line.find(':');
        if (colon == std::string::npos) throw std::runtime_error("no offset in " + line);
        if (std::stoul(line.substr(0, colon), nullptr, 16) != count)
            throw std::runtime_error("unexpected offset in " + line);
        // The hex part ends at the two spaces before the text column.
        const auto end = line.find("  ", colon + 2);
        std::string hex;
        for (char c : line.substr(colon + 1, end - colon - 1))
            if (c != ' ') hex += c;
        if (hex.size() % 2 != 0) throw std::runtime_error("odd hex in " + line);
        for (std::size_t i = 0; i < hex.size(); i += 2) {
            if (count >= page.size()) throw std::runtime_error("more than 512 bytes in " + path);
            page[count++] = static_cast<std::uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16));
        }
    }
    if (count != page.size()) throw std::runtime_error("fewer than 512 bytes in " + path);
    return page;
}

inline std::string fixturePath(const std::string& name) {
    return std::string(QUENWICK_FIXTURES) + "/pages/" + name;
}

}  // namespace quenwick::testing
