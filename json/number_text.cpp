/*
 * Formats doubles as JSON text: std::to_chars supplies the shortest digits and the exponent, and
 * the decimal point's place then decides between plain and exponent layout.
 */
#include "json/number_text.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string_view>

namespace kzo::json {

namespace {

// Shortest round-trip digits of |d| (finite, not zero) and the place of the decimal point:
// value = 0.DIGITS * 10^point.
struct Digits {
    std::string digits;
    int point = 0;
};

Digits shortest_digits(double d) {
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, std::fabs(d), std::chars_format::scientific);
    (void)ec;  // 64 bytes always hold a double
    std::string_view text(buf, static_cast<std::size_t>(end - buf));
    std::size_t e = text.find('e');
    Digits out;
    for (char c : text.substr(0, e))
        if (c != '.') out.digits.push_back(c);
    std::string_view exp = text.substr(e + 1);
    // std::from_chars takes no leading '+'; left in place, it would leave the exponent at 0.
    if (!exp.empty() && exp.front() == '+') exp.remove_prefix(1);
    int exponent = 0;
    std::from_chars(exp.data(), exp.data() + exp.size(), exponent);
    // Scientific form has one digit before the point, hence the 1: 1.5e-7 gives digits "15", point
    // -6.
    out.point = exponent + 1;
    return out;
}

}  // namespace

std::string format_json_double(double d) {
    std::string out = std::signbit(d) ? "-" : "";
    // Handled before shortest_digits, which expects a finite, nonzero value.
    if (d == 0) return out + "0.0";
    if (!std::isfinite(d)) return out + (std::isnan(d) ? "NaN" : "inf");
    auto [digits, kk] = shortest_digits(d);
    const int length = static_cast<int>(digits.size());
    // Zeros to append to a whole number: 1500 has digits "15", kk 4, so k is 2.
    const int k = kk - length;
    if (k >= 0 && kk <= 16) {
        out += digits;
        out.append(static_cast<std::size_t>(k), '0');
        out += ".0";
    } else if (kk > 0 && kk <= 16) {
        out += digits.substr(0, static_cast<std::size_t>(kk));
        out += '.';
        out += digits.substr(static_cast<std::size_t>(kk));
    } else if (kk > -5 && kk <= 0) {
        out += "0.";
        // 0.00001 has digits "1" and kk -4, so four zeros come first.
        out.append(static_cast<std::size_t>(-kk), '0');
        out += digits;
    } else {
        out += digits[0];
        if (length > 1) {
            out += '.';
            out += digits.substr(1);
        }
        out += 'e';
        out += std::to_string(kk - 1);
    }
    return out;
}

}  // namespace kzo::json
