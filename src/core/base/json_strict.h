// Reading JSON from files we do not trust: a parse that refuses deep nesting and never throws,
// and member accessors that refuse what nlohmann would silently convert (-1 to 2^64-1, 1.5 to 1).
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace quenwick::JsonStrict {

// Far deeper than any file we write; low enough that no later recursive walk can exhaust the stack.
inline constexpr int defaultMaxDepth = 64;

// True when no array or object in the text is nested deeper than maxDepth levels. Exact for valid
// JSON; for invalid JSON the answer does not matter, the parser rejects it anyway.
bool nestingWithin(std::string_view text, int maxDepth);

// The parsed value; absent for invalid JSON (including ill-formed UTF-8) or nesting beyond
// maxDepth.
std::optional<nlohmann::json> parse(std::string_view text, int maxDepth = defaultMaxDepth);

// Each accessor is absent unless `object` is an object whose member `name` has exactly that type.
// An integer written as 1.0 or 1e3 is a floating-point number in JSON, and is refused.
std::optional<std::uint64_t> unsignedMember(const nlohmann::json& object, const char* name);
std::optional<std::int64_t> integerMember(const nlohmann::json& object, const char* name);
std::optional<std::string> stringMember(const nlohmann::json& object, const char* name);

}  // namespace quenwick::JsonStrict
