/*
 * Writes sizes, rates and plain numbers as text, in a fixed form for English and through the i18n
 * formatters for other languages. The unit is chosen from the rounded figure, before the language
 * is looked at, so both branches agree on it.
 */
#include "app/core/view/list/speed_text.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string_view>

#include "i18n/number_format.hpp"
#include "i18n/size_text.hpp"

namespace kzo::app {
namespace {

std::string three_decimals(double value) {
    // A number too long for the buffer is cut by snprintf, not written past its end.
    char out[64];
    std::snprintf(out, sizeof out, "%.3f", value);
    return out;
}

}  // namespace

std::string format_speed(double bytes_per_second) {
    double kb = bytes_per_second / 1024.0;
    // Compares the figure as it will be shown: 1048575 bytes give "1023.999 KB/sec", while
    // 1048575.5 would round to 1024.000 and so become "1.000 MB/sec".
    bool mb = std::round(kb * 1000.0) / 1000.0 >= 1024.0;
    double value = mb ? bytes_per_second / (1024.0 * 1024.0) : kb;
    if (i18n::is_english()) return three_decimals(value) + (mb ? " MB/sec" : " KB/sec");
    return i18n::size_unit_text(value, 3, mb ? i18n::kMbPerSecondTemplate : i18n::kKbPerSecondTemplate);
}

std::string format_speed_kb(std::uint64_t bytes_per_second) {
    std::uint64_t kb = bytes_per_second / 1024;
    if (kb == 0) kb = 1;
    if (i18n::is_english()) return std::to_string(kb) + " KB/sec";
    return i18n::size_unit_text(static_cast<double>(kb), 0, i18n::kKbPerSecondTemplate);
}

std::string size_text(std::uint64_t bytes) {
    const double x = static_cast<double>(bytes);
    const auto rounds_to_1024 = [](double v) { return std::round(v * 1000.0) / 1000.0 >= 1024.0; };
    int unit = 0;
    // The larger step is tested first, as a size in GB passes the KB test too. 1073741823 bytes
    // round to 1024.000 MB and show as "1.000 GB".
    if (rounds_to_1024(x / 1048576.0))
        unit = 2;
    else if (rounds_to_1024(x / 1024.0))
        unit = 1;
    static constexpr double kDivisors[] = {1024.0, 1048576.0, 1073741824.0};
    static constexpr const char* kEnglish[] = {" KB", " MB", " GB"};
    static constexpr std::string_view kTemplates[] = {i18n::kKbTemplate, i18n::kMbTemplate,
                                                      i18n::kGbTemplate};
    const double value = x / kDivisors[unit];
    if (i18n::is_english()) return three_decimals(value) + kEnglish[unit];
    return i18n::size_unit_text(value, 3, kTemplates[unit]);
}

std::string format_decimal(double value, unsigned decimals) {
    // The cap comes before the cast, so a huge count cannot turn negative. It also bounds the
    // text: 309 digits, sign, point and 20 decimals fit in 400.
    const int d = static_cast<int>(std::min(decimals, 20u));
    if (i18n::is_english()) {
        char out[400];
        std::snprintf(out, sizeof out, "%.*f", d, value);
        return out;
    }
    return i18n::format_fixed(*i18n::number_formatter(), value, d);
}

}  // namespace kzo::app
