#pragma once
// Reading a typed or listed whole number, as the rules that take one from text share it.

#include <charconv>
#include <cstdint>
#include <optional>
#include <string_view>
#include <system_error>

namespace kzo::platform {

// Decimal digits alone, after at most one "+": none for anything else (white space included, which the
// caller trims by its own rule) or for a number past 2^64 - 1.
inline std::optional<std::uint64_t> plain_unsigned(std::string_view text) {
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace kzo::platform
