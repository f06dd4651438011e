/*
 * Turns byte sizes and counts into display text. format_size picks the unit from the raw value,
 * divides by that unit's size, then either appends a fixed English unit or goes through
 * plural_text and the translated templates. The overloads without a context pass
 * active_text_context() on to the ones that take it.
 */
#include "i18n/size_text.hpp"

#include <array>
#include <cmath>

#include "i18n/message_format.hpp"
#include "i18n/plural_text.hpp"
#include "i18n/translate.hpp"

namespace kzo::i18n {

namespace {

constexpr double kKb = 1024.0;
constexpr double kMb = 1024.0 * 1024.0;
constexpr double kGb = 1024.0 * 1024.0 * 1024.0;
// This array and the two below are indexed by the result of choose_size_unit, so they must keep
// the same order and length.
constexpr std::array<double, 4> kUnitSizes = {1.0, kKb, kMb, kGb};
constexpr std::array<std::string_view, 4> kEnglishUnits = {" Bytes", " KB", " MB", " GB"};
// The first entry is a placeholder: format_size sends plain bytes to plural_text before reading
// it.
constexpr std::array<std::string_view, 4> kUnitTemplates = {"", kKbTemplate, kMbTemplate, kGbTemplate};

const NumberFormat& format_of(const TextContext& context) {
    static const NumberFormat kPlain;
    return context.format ? *context.format : kPlain;
}

}  // namespace

bool is_english() {
    return active_language_code() == kEnglishCode;
}

int choose_size_unit(double x, int p) {
    const double s = std::pow(10.0, p);
    // The value as it would look after rounding. With p = 2, 1048571 bytes are 1023.995 KB, which
    // rounds to 1024.00, so MB is chosen and the text reads "1.00 MB".
    auto shown = [&](double unit) { return std::round(x / unit * s) / s; };
    if (shown(kGb) >= 1024.0 || shown(kMb) >= 1024.0) return 3;
    if (shown(kKb) >= 1024.0) return 2;
    return x >= 1024.0 ? 1 : 0;
}

std::string size_unit_text(const TextContext& context, double x, int d, std::string_view unit_template) {
    std::string number = format_fixed(format_of(context), x, d);
    std::string_view pattern = unit_template;
    // The pseudo language is handled first and does not consult the table.
    if (context.language == kPseudoIndex) {
        pattern = pseudo_translate(unit_template);
    } else if (context.table) {
        const LookupKey key{kUnitContext, unit_template};
        // A missing translation falls back to the English template.
        pattern =
            lookup_translation(*context.table, context.language, std::span(&key, 1)).value_or(unit_template);
    }
    std::string isolated = isolate_text(kLri, number);
    return format_named(pattern, {{"n", isolated}});
}

std::string size_unit_text(double x, int d, std::string_view unit_template) {
    return size_unit_text(active_text_context(), x, d, unit_template);
}

std::string format_size(const TextContext& context, std::uint64_t bytes) {
    const double x = static_cast<double>(bytes);
    const auto unit = static_cast<std::size_t>(choose_size_unit(x, 2));
    if (context.code() == kEnglishCode) {
        if (unit == 0)
            return bytes == 1 ? std::string("1 Byte") : std::to_string(bytes) + std::string(kEnglishUnits[0]);
        // English sizes use this format even when the context brings its own.
        static const NumberFormat kPlain;
        return format_fixed(kPlain, x / kUnitSizes[unit], 2) + std::string(kEnglishUnits[unit]);
    }
    if (unit == 0) return plural_text(context, bytes, "{n} byte", "{n} bytes");
    return size_unit_text(context, x / kUnitSizes[unit], 2, kUnitTemplates[unit]);
}

std::string format_size(std::uint64_t bytes) {
    return format_size(active_text_context(), bytes);
}

std::string format_count(const TextContext& context, std::uint64_t n) {
    // English counts stay ungrouped, like the English byte texts.
    if (context.code() == kEnglishCode) return std::to_string(n);
    return format_integer(format_of(context), n);
}

std::string format_count(std::uint64_t n) {
    return format_count(active_text_context(), n);
}

}  // namespace kzo::i18n
