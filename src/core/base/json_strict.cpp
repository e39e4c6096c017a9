/*
 * Reads untrusted JSON text without throwing and reads typed members strictly. parse first runs
 * nestingWithin, a single pass that counts brackets while skipping string contents, and only then
 * lets nlohmann parse with exceptions turned off. The three member accessors share one lookup
 * helper, which gives null for a non-object or a missing name; each accessor then accepts only its
 * exact JSON type.
 */
#include "core/base/json_strict.h"

#include <limits>

namespace quenwick::JsonStrict {

bool nestingWithin(std::string_view text, int maxDepth) {
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (char c : text) {
        // Brackets inside a string don't count, and `escaped` remembers a backslash so that \"
        // does not end the string.
        if (inString) {
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                inString = false;
            }
            continue;
        }
        switch (c) {
            case '"':
                inString = true;
                break;
            case '[':
            case '{':
                // For "[[1]]" with maxDepth 1, the second '[' raises depth to 2, which is greater
                // than 1, so the check fails before any parsing.
                if (++depth > maxDepth) return false;
                break;
            case ']':
            case '}':
                --depth;
                break;
            default:
                break;
        }
    }
    return true;
}

std::optional<nlohmann::json> parse(std::string_view text, int maxDepth) {
    // The depth is checked before parsing because nlohmann's dump() and comparisons recurse: a
    // hostile file of nested brackets would parse fine and crash later.
    if (!nestingWithin(text, maxDepth)) return std::nullopt;
    try {
        auto value = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
        // With exceptions off, invalid input comes back as a discarded value instead of throwing.
        if (value.is_discarded()) return std::nullopt;
        return value;
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
}

namespace {
const nlohmann::json* member(const nlohmann::json& object, const char* name) {
    if (!object.is_object()) return nullptr;
    auto it = object.find(name);
    return it == object.end() ? nullptr : &*it;
}
}  // namespace

std::optional<std::uint64_t> unsignedMember(const nlohmann::json& object, const char* name) {
    const auto* value = member(object, name);
    // is_number_unsigned() holds only for integers written without a sign that fit 64 bits;
    // -1, 1.5, 1e3 and 18446744073709551616 all fail it.
    if (value == nullptr || !value->is_number_unsigned()) return std::nullopt;
    return value->get<std::uint64_t>();
}

std::optional<std::int64_t> integerMember(const nlohmann::json& object, const char* name) {
    const auto* value = member(object, name);
    if (value == nullptr) return std::nullopt;
    if (value->is_number_unsigned()) {
        const auto u = value->get<std::uint64_t>();
        // For example, 9223372036854775808 is unsigned but exceeds INT64_MAX, so it gives absent
        // rather than wrapping to a negative value.
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            return std::nullopt;
        }
        return static_cast<std::int64_t>(u);
    }
    // Only negative integers reach this point; floating-point numbers fail is_number_integer.
    if (value->is_number_integer()) return value->get<std::int64_t>();
    return std::nullopt;
}

std::optional<std::string> stringMember(const nlohmann::json& object, const char* name) {
    const auto* value = member(object, name);
    if (value == nullptr || !value->is_string()) return std::nullopt;
    return value->get<std::string>();
}

}  // namespace quenwick::JsonStrict
