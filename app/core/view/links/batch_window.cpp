/*
 * Expands an address holding one "*" into a list of addresses, one for each number or letter of a
 * range, and keeps the window's state in step with it. `refresh_batch` compares the current inputs
 * with those last checked and calls `expand_batch_pattern` only on a difference. That takes the
 * values from `batch_values` and parses each finished address. A refusal travels back as `reason`,
 * beside an empty address list.
 */
#include "app/core/view/links/batch_window.hpp"

#include <algorithm>
#include <charconv>
#include <utility>

#include "app/core/view/links/links.hpp"
#include "engine/naming/mime.hpp"
#include "engine/net/addresses/url.hpp"
#include "platform/text/text.hpp"

namespace kzo::app {

namespace {

bool ascii_letter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

BatchInputs inputs_of(const BatchState& s) {
    return {s.address, s.letters, s.from, s.to, s.size};
}

// Reads the decimal text with an optional "+"; none when unreadable.
std::optional<std::uint64_t> read_count(std::string_view text) {
    // The digits must fill the whole trimmed text: "+7" gives 7, while "7a", "-1" and a number
    // beyond 64 bits give none.
    text = platform::trim_unicode_space(text);
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::optional<std::vector<std::string>> batch_values(const BatchInputs& in, std::size_t width,
                                                     std::string& why) {
    std::vector<std::string> values;
    if (!in.letters) {
        auto from = read_count(in.from);
        auto to = read_count(in.to);
        if (!from || !to) return why = "Type a number in From and in To", std::nullopt;
        if (*to < *from) return why = "From must come before To", std::nullopt;
        // The order check above keeps this unsigned subtraction from wrapping. Both ends count,
        // hence `>=`: 0 to 99999 is 100,000 values and passes, 0 to 100000 is refused.
        if (*to - *from >= kMaxBatchValues)
            return why = "That is more than 100,000 files: make the range smaller", std::nullopt;
        // The end is tested inside the loop, because `v <= *to` would never turn false if To were
        // the largest 64-bit number.
        for (std::uint64_t v = *from;; ++v) {
            std::string digits = std::to_string(v);
            // Padding only lengthens: with width 3, 7 becomes "007" and 1234 stays "1234".
            if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
            values.push_back(std::move(digits));
            if (v == *to) break;
        }
        return values;
    }
    auto first = platform::trim_unicode_space(in.from);
    auto last = platform::trim_unicode_space(in.to);
    auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (first.empty() || last.empty() || !letter(first[0]) || !letter(last[0]))
        return why = "Type a letter in From and in To", std::nullopt;
    char a = first[0];
    bool upper = a >= 'A' && a <= 'Z';
    // From decides the case of the whole range, so "a" to "F" runs a to f and never crosses the
    // characters between "Z" and "a".
    char b = upper ? platform::ascii_upper(last[0]) : platform::ascii_lower(last[0]);
    if (a > b) return why = "From must come before To", std::nullopt;
    for (char c = a; c <= b; ++c) values.emplace_back(1, c);
    return values;
}

}  // namespace

BatchOutcome expand_batch_pattern(const BatchInputs& in) {
    std::string_view address = platform::trim_unicode_space(in.address);
    std::size_t star = address.find('*');
    if (star == std::string_view::npos) return {{}, "Put a * in the address where the numbers or letters go"};
    if (address.find('*', star + 1) != std::string_view::npos) return {{}, "Use one * only"};
    // An unreadable or zero size counts as 1, which pads nothing, and a size above 10 as 10.
    std::uint64_t width = read_count(in.size).value_or(1);
    width = width == 0 ? 1 : std::min<std::uint64_t>(width, 10);
    std::string why;
    auto values = batch_values(in, static_cast<std::size_t>(width), why);
    if (!values) return {{}, why};
    BatchOutcome out;
    for (const std::string& value : *values) {
        std::string text =
            std::string(address.substr(0, star)) + value + std::string(address.substr(star + 1));
        // A value whose address does not parse is left out without stopping the others; a reason
        // is given only when none remain.
        auto url = normalise_entered_link(text);
        if (url && engine::is_supported_scheme(url->scheme()) && !url->host().empty())
            out.addresses.push_back(url->serialize());
    }
    if (out.addresses.empty()) out.reason = "The address must start with http://, https:// or ftp://";
    return out;
}

BatchState batch_state(std::optional<std::string> folder_hint) {
    BatchState s;
    s.folder_hint = std::move(folder_hint);
    return s;
}

bool refresh_batch(BatchState& s) {
    BatchInputs now = inputs_of(s);
    // `checked` starts empty and an empty optional equals no inputs, so the first call always
    // expands.
    if (s.checked == now) return false;
    s.outcome = expand_batch_pattern(now);
    s.checked = std::move(now);
    return true;
}

void choose_batch_mode(BatchState& s, bool letters) {
    // Without this return, choosing the current mode again would overwrite a typed range.
    if (s.letters == letters) return;
    s.letters = letters;
    s.from = letters ? "a" : "0";
    s.to = letters ? "z" : "10";
}

std::string first_letter_only(std::string_view text) {
    for (char c : text)
        if (ascii_letter(c)) return std::string(1, c);
    return {};
}

std::string step_letter(std::string_view text, int step) {
    const std::string letter = first_letter_only(text);
    const char c = letter.empty() ? 'a' : letter[0];
    const bool upper = c >= 'A' && c <= 'Z';
    const char low = upper ? 'A' : 'a';
    const char high = upper ? 'Z' : 'z';
    // Only the sign of `step` counts, so +5 also moves one letter.
    int next = c + (step > 0 ? 1 : step < 0 ? -1 : 0);
    if (next < low) next = low;
    if (next > high) next = high;
    return std::string(1, static_cast<char>(next));
}

std::optional<Login> batch_login(const BatchState& s) {
    if (!s.use_authorization) return std::nullopt;
    return Login{s.login, s.password};
}

}  // namespace kzo::app
