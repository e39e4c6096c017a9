// Small helpers shared by the fuzz targets: splitting one input into several texts, and a
// check that stops the run with a message (libFuzzer records the input that got there).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace quenwick::fuzz {

inline std::string_view bytes(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// The input cut at each NUL byte into exactly `parts` texts (missing ones are empty; the last
// keeps any further NULs). A separator the mutator can find easily and that no text needs.
inline std::vector<std::string> split(std::string_view input, std::size_t parts) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i + 1 < parts; ++i) {
        const std::size_t at = input.find('\0');
        if (at == std::string_view::npos) {
            out.emplace_back(input);
            input = {};
            continue;
        }
        out.emplace_back(input.substr(0, at));
        input.remove_prefix(at + 1);
    }
    out.emplace_back(input);
    return out;
}

[[noreturn]] inline void fail(const char* what, std::string_view detail = {}) {
    std::fprintf(stderr, "invariant broken: %s\n", what);
    if (!detail.empty()) {
        std::fprintf(stderr, "  value: \"");
        for (unsigned char c : detail) {
            if (c >= 0x20 && c < 0x7f && c != '"' && c != '\\') {
                std::fputc(c, stderr);
            } else {
                std::fprintf(stderr, "\\x%02x", c);
            }
        }
        std::fprintf(stderr, "\"\n");
    }
    std::abort();
}

inline void check(bool condition, const char* what, std::string_view detail = {}) {
    if (!condition) fail(what, detail);
}

}  // namespace quenwick::fuzz
