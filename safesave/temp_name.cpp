/*
 * Makes the names of temporary files and recognises them again. temp_file_name joins a cleaned and
 * shortened stem, the process id and a shared counter; is_temp_file_name takes the same form apart
 * from the outside in. The two must change together, or leftovers would no longer be recognised.
 */
#include "safesave/temp_name.hpp"

#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <limits>

#include "platform/text/text.hpp"

namespace kzo::safesave {

namespace {

// Process-wide: with the process id, it keeps the temporary names of every save in the process apart.
std::atomic<std::uint64_t> g_counter{0};

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Length of the well-formed sequence at text[i], else 0; `consumed` is then how many bytes form the longest
// prefix of a possible sequence (at least 1), which is replaced by one U+FFFD as Unicode recommends.
std::size_t sequence_length(std::string_view text, std::size_t i, std::size_t& consumed) {
    auto at = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    unsigned char b0 = at(i);
    consumed = 1;
    if (b0 < 0x80) return 1;
    std::size_t len = 0;
    unsigned char lo = 0x80, hi = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        len = 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        len = 3;
        // These narrower limits hold for the second byte only and shut out overlong forms,
        // surrogates and values above U+10FFFF. ED A0 80, for example, fails at A0 with one byte
        // consumed.
        if (b0 == 0xE0) lo = 0xA0;
        if (b0 == 0xED) hi = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        len = 4;
        if (b0 == 0xF0) lo = 0x90;
        if (b0 == 0xF4) hi = 0x8F;
    } else {
        return 0;
    }
    for (std::size_t k = 1; k < len; ++k) {
        if (i + k >= text.size()) return 0;
        unsigned char b = at(i + k);
        if (b < lo || b > hi) return 0;
        lo = 0x80, hi = 0xBF;
        // For E2 82 41 the 82 fits and the 41 does not, so two bytes are consumed and the 41 is
        // read afresh.
        consumed = k + 1;
    }
    return len;
}

// Plain decimal without leading zeros that fits below `max`.
bool is_plain_number(std::string_view digits, std::uint64_t max) {
    if (digits.empty() || (digits.size() > 1 && digits[0] == '0')) return false;
    std::uint64_t value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return false;
        auto d = static_cast<std::uint64_t>(c - '0');
        // Tests for overflow before multiplying; max itself passes. With max 4294967295 and value
        // 429496729, a next digit 5 is accepted and 6 is refused.
        if (value > (max - d) / 10) return false;
        value = value * 10 + d;
    }
    return true;
}

}  // namespace

std::string temp_file_stem(std::string_view file_name) {
    std::string stem;
    for (std::size_t i = 0; i < file_name.size();) {
        std::size_t consumed = 0;
        std::size_t len = sequence_length(file_name, i, consumed);
        std::string_view unit = len ? file_name.substr(i, len) : kReplacement;
        // Stops at the first unit that does not fit: after 127 ASCII bytes a two-byte character
        // would make 129, so the stem stays at 127. A replacement counts as three bytes, even for
        // one bad byte.
        if (stem.size() + unit.size() > kMaxStemBytes) break;
        stem += unit;
        i += len ? len : consumed;
    }
    return stem;
}

std::string temp_file_name(std::string_view file_name) {
    // Relaxed order is enough, since only the distinct values matter and no other data is
    // published through the counter.
    std::uint64_t n = g_counter.fetch_add(1, std::memory_order_relaxed);
    return "." + temp_file_stem(file_name) + "." + std::to_string(::getpid()) + "-" + std::to_string(n) +
           std::string(kTempSuffix);
}

bool is_temp_file_name(std::string_view name) {
    // The length test keeps the subtraction below from wrapping and refuses the bare suffix, which
    // also starts with a dot.
    if (name.size() < 1 + kTempSuffix.size() || !name.starts_with('.') || !name.ends_with(kTempSuffix))
        return false;
    if (!platform::is_valid_utf8(name)) return false;
    std::string_view middle = name.substr(1, name.size() - 1 - kTempSuffix.size());
    // The last dot is the divider because stems may hold dots: "a.b.12-7" splits into "a.b" and
    // "12-7".
    std::size_t dot = middle.rfind('.');
    if (dot == std::string_view::npos || dot > kMaxStemBytes) return false;
    std::string_view numbers = middle.substr(dot + 1);
    // A second dash would land in the counter part and fail there as a non-digit.
    std::size_t dash = numbers.find('-');
    if (dash == std::string_view::npos) return false;
    return is_plain_number(numbers.substr(0, dash), std::numeric_limits<std::uint32_t>::max()) &&
           is_plain_number(numbers.substr(dash + 1), std::numeric_limits<std::uint64_t>::max());
}

}  // namespace kzo::safesave
