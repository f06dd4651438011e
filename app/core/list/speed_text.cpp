/*
 * Formats transfer speeds in units of 1024, with fixed English text or a translated template.
 */
#include "app/core/list/speed_text.hpp"

#include <cmath>
#include <cstdio>

#include "i18n/size_text.hpp"

namespace kzo::app {
namespace {

std::string three_decimals(double value) {
    char out[64];
    std::snprintf(out, sizeof out, "%.3f", value);
    return out;
}

}  // namespace

std::string format_speed(double bytes_per_second) {
    double kb = bytes_per_second / 1024.0;
    // Chooses the unit from the rounded value, so "1024.000 KB/sec" never appears: 1048575.6 bytes
    // is 1023.9996 KB, which rounds to 1024 and prints as "1.000 MB/sec".
    bool mb = std::round(kb * 1000.0) / 1000.0 >= 1024.0;
    double value = mb ? bytes_per_second / (1024.0 * 1024.0) : kb;
    if (i18n::is_english()) return three_decimals(value) + (mb ? " MB/sec" : " KB/sec");
    return i18n::size_unit_text(value, 3, mb ? i18n::kMbPerSecondTemplate : i18n::kKbPerSecondTemplate);
}

std::string format_speed_kb(std::uint64_t bytes_per_second) {
    std::uint64_t kb = bytes_per_second / 1024;
    // Anything under 1024 bytes, even zero, shows as 1 KB.
    if (kb == 0) kb = 1;
    if (i18n::is_english()) return std::to_string(kb) + " KB/sec";
    return i18n::size_unit_text(static_cast<double>(kb), 0, i18n::kKbPerSecondTemplate);
}

}  // namespace kzo::app
