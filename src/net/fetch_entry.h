// What the fetch module and the program that loads it agree on: one C function, so the module
// can be loaded with dlopen and found with dlsym.
#pragma once

#include <cstddef>

namespace quenwick::FetchEntry {

inline constexpr const char* name = "quenwick_fetch_latest";

// The outcome of the query; the version text is written only with `version`.
enum Code : int { version = 0, unreachable = 1, noAnswer = 2 };

// Queries https://HOST/latest.json with the time-out in seconds. The version text goes to
// `text` with its terminating NUL, `capacity` bytes at most; one that does not fit is no answer.
using Function = int (*)(const char* host, double timeout, char* text, std::size_t capacity);

}  // namespace quenwick::FetchEntry
