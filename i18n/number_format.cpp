#include "i18n/number_format.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <utility>
#include <vector>

#include "i18n/active_language.hpp"
#include "i18n/icu_formatting.hpp"

namespace kzo::i18n {

namespace {

constexpr int kMaxFractionDigits = 20;
constexpr std::string_view kNbsp = "\xC2\xA0";
constexpr std::string_view kNnbsp = "\xE2\x80\xAF";
constexpr std::string_view kLrmText = "\xE2\x80\x8E";
constexpr std::string_view kAlmText = "\xD8\x9C";
constexpr std::string_view kArabicPercent = "\xD9\xAA";  // U+066A

struct PercentRow {
    std::string_view tags;  // space-separated
    bool latin_digits;
    std::string_view prefix;
    std::string_view suffix;
};

// CLDR percent patterns that differ from "#%" (no prefix, "%" right after the number).
const std::array<PercentRow, 11>& percent_rows() {
    static const std::string nbsp_percent = std::string(kNbsp) + "%";
    static const std::string nnbsp_percent = std::string(kNnbsp) + "%";
    static const std::string lrm_percent = std::string(kLrmText) + "%" + std::string(kLrmText);
    static const std::string arabic_alm = std::string(kArabicPercent) + std::string(kAlmText);
    static const std::string nbsp_arabic = std::string(kNbsp) + std::string(kArabicPercent);
    static const std::string percent_nbsp = "%" + std::string(kNbsp);
    static const std::array<PercentRow, 11> rows = {{
        {"bas be br bua ca ce cs cv da de dsb dua dz en-AT en-DE en-DK en-FI en-NO en-SE es fi fo fr gl gsw "
         "hr hsb "
         "ht kl ksh lb lt mk nb nds nn no qu rn ro ru se sk sl smn sv tk tt zgh",
         true, "", nbsp_percent},
        {"de-CH de-LI es-419 es-AR es-BO es-BR es-BZ es-CL es-CO es-CR es-CU es-DO es-EC es-GT es-HN es-MX "
         "es-NI "
         "es-PA es-PE es-PR es-PY es-SV es-US es-UY es-VE fr-CH ku-Arab",
         true, "", "%"},
        {"oc", true, "", nnbsp_percent},
        {"ar", true, "", lrm_percent},
        {"ar-SA ar-SO bgn", true, "", kArabicPercent},
        {"blo eu", true, percent_nbsp, ""},
        {"ku tr", true, "%", ""},
        {"dz", false, "", nbsp_percent},
        {"ar-BH ar-DJ ar-EG ar-ER ar-IL ar-IQ ar-JO ar-KM ar-KW ar-LB ar-MR ar-OM ar-PS ar-QA ar-SA ar-SD "
         "ar-SO "
         "ar-SS ar-SY ar-TD ar-YE sd sdh",
         false, "", arabic_alm},
        {"az-Arab bgn fa ks lrc mzn pa-Arab ps uz-Arab", false, "", kArabicPercent},
        {"ckb", false, "", nbsp_arabic},
    }};
    return rows;
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

const PercentRow* find_percent_row(std::string_view tag, bool latin_digits) {
    for (const PercentRow& row : percent_rows()) {
        if (row.latin_digits != latin_digits) continue;
        std::size_t start = 0;
        while (start <= row.tags.size()) {
            std::size_t end = row.tags.find(' ', start);
            if (end == std::string_view::npos) end = row.tags.size();
            if (equals_ignoring_case(row.tags.substr(start, end - start), tag)) return &row;
            start = end + 1;
        }
    }
    return nullptr;
}

SeparatorOverrides overrides_of(const NumberFormat& format) {
    return {&format.decimal_override, &format.group_override};
}

std::string plain_fixed(double x, int d) {
    std::array<char, 400> buffer{};
    auto [end, error] =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), x, std::chars_format::fixed, d);
    if (error != std::errc()) return {};
    return std::string(buffer.data(), end);
}

std::shared_mutex& format_mutex() {
    // Process-wide: numbers follow the interface's one language.
    static std::shared_mutex m;
    return m;
}

std::shared_ptr<const NumberFormat>& format_slot() {
    // Process-wide with its lock above.
    static std::shared_ptr<const NumberFormat> slot;
    return slot;
}

// The settings the next format is made from, when the language chose them (else the regional settings).
std::optional<LocaleSettings>& pending_settings_slot() {
    // Process-wide with the format it is made into.
    static std::optional<LocaleSettings> slot;
    return slot;
}

}  // namespace

PercentAffixes percent_affixes(std::string_view locale_tag, bool latin_digits) {
    std::string_view tag = locale_tag;
    while (!tag.empty()) {
        if (const PercentRow* row = find_percent_row(tag, latin_digits)) {
            return {std::string(row->prefix), std::string(row->suffix)};
        }
        std::size_t dash = tag.rfind('-');
        if (dash == std::string_view::npos) break;
        tag = tag.substr(0, dash);
    }
    return {"", "%"};
}

NumberFormat build_number_format(const LocaleSettings& settings) {
    NumberFormat format;
    format.locale_tag = settings.locale_tag;

    NumberSample sample;
    std::shared_ptr<const NumberData> data = icu_formatting().make_numbers(settings.locale_tag, sample);
    if (!data || sample.integer_digits.empty()) {
        // No usable decimal data: plain ASCII numbers.
        format.latin_digits = true;
        PercentAffixes percent = percent_affixes(settings.locale_tag, true);
        format.percent_prefix = std::move(percent.prefix);
        format.percent_suffix = std::move(percent.suffix);
        return format;
    }
    format.data = std::move(data);
    format.locale_decimal = sample.decimal;
    format.locale_grouping = sample.grouping;
    format.latin_digits = sample.integer_digits.front() >= '0' && sample.integer_digits.front() <= '9';

    if (format.latin_digits) {
        std::string decimal = sample.decimal;
        if (settings.decimal && *settings.decimal != sample.decimal) {
            format.decimal_override = *settings.decimal;
            decimal = *settings.decimal;
        }
        std::string grouping = sample.grouping;
        if (settings.grouping) {
            if (settings.grouping->empty()) {
                format.group_override = std::string();
                grouping.clear();
            } else if (*settings.grouping != sample.grouping) {
                format.group_override = *settings.grouping;
                grouping = *settings.grouping;
            }
        }
        if (!grouping.empty() && grouping == decimal) {
            // Grouping and decimal must differ: drop the grouping, unless only the decimal was moved onto
            // the locale's grouping character, in which case the two trade places.
            if (settings.grouping || decimal == sample.decimal) {
                format.group_override = std::string();
            } else {
                format.group_override = sample.decimal;
            }
        }
    }

    PercentAffixes percent = percent_affixes(settings.locale_tag, format.latin_digits);
    format.percent_prefix = std::move(percent.prefix);
    format.percent_suffix = std::move(percent.suffix);
    return format;
}

std::string format_integer(const NumberFormat& format, std::uint64_t n) {
    if (!format.data) return std::to_string(n);
    return icu_formatting().integer(*format.data, n, overrides_of(format)).value_or(std::to_string(n));
}

std::string format_fixed(const NumberFormat& format, double x, int d) {
    if (std::isnan(x)) return "NaN";
    if (std::isinf(x)) return x < 0 ? "-\xE2\x88\x9E" : "\xE2\x88\x9E";
    d = std::clamp(d, 0, kMaxFractionDigits);
    // to_chars rounds the exact binary value (ties to even); ICU then only lays the digits out.
    std::string digits = plain_fixed(x, d);
    if (!format.data) return digits;
    auto laid_out = icu_formatting().fixed(*format.data, digits, d, overrides_of(format));
    return laid_out ? std::move(*laid_out) : digits;
}

std::string format_percent(double fraction, unsigned decimals) {
    const double x = fraction * 100;
    const int d = static_cast<int>(std::min<unsigned>(decimals, kMaxFractionDigits));
    // English is written the same whatever the regional settings say.
    if (active_language_code() == kEnglishCode) {
        static const NumberFormat plain;
        return format_fixed(plain, x, d) + "%";
    }
    const std::shared_ptr<const NumberFormat> format = number_formatter();
    return format->percent_prefix + format_fixed(*format, x, d) + format->percent_suffix;
}

std::shared_ptr<const NumberFormat> number_formatter() {
    {
        std::shared_lock lock(format_mutex());
        if (format_slot()) return format_slot();
    }
    std::unique_lock lock(format_mutex());
    if (!format_slot()) {
        const std::optional<LocaleSettings>& pending = pending_settings_slot();
        format_slot() = std::make_shared<const NumberFormat>(
            build_number_format(pending ? *pending : read_regional_settings()));
    }
    return format_slot();
}

void replace_number_format(std::shared_ptr<const NumberFormat> format) {
    std::shared_ptr<const NumberFormat> old;
    {
        std::unique_lock lock(format_mutex());
        old = std::exchange(format_slot(), std::move(format));
    }
    // `old` is released here, outside the lock.
}

void use_number_format_of(LocaleSettings settings) {
    std::shared_ptr<const NumberFormat> old;
    {
        std::unique_lock lock(format_mutex());
        pending_settings_slot() = std::move(settings);
        old = std::exchange(format_slot(), nullptr);
    }
}

}  // namespace kzo::i18n
