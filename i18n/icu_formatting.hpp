#pragma once
// What the number format and the plural rules take from ICU's formatting library (its i18n part), as one
// table of plain functions. The programs link the table; the console program opens it from a module of its
// own on the first number or plural rule it needs, so a command that formats none (a download printing no
// progress) never loads that library. A table that could not be opened formats nothing: numbers are plain
// ASCII and no language has plural rules.

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>

namespace kzo::i18n {

struct NumberData;  // a locale's formatters, made and read by the table alone

// The locale's own separators and digits, from its format of -1234567.5.
struct NumberSample {
    std::string decimal;
    std::string grouping;
    std::string integer_digits;
};

// The separators put in place of the locale's own; none keeps the locale's.
struct SeparatorOverrides {
    const std::optional<std::string>* decimal = nullptr;
    const std::optional<std::string>* grouping = nullptr;
};

struct IcuFormatting {
    // The formatters of a BCP 47 tag (the root locale's for one that does not parse) and their sample.
    std::shared_ptr<const NumberData> (*make_numbers)(const std::string& locale_tag, NumberSample& sample);
    // n laid out, grouped as the locale groups; none when it could not be.
    std::optional<std::string> (*integer)(const NumberData&, std::uint64_t n, SeparatorOverrides);
    // The decimal digits (at most 20 after the point, already rounded) laid out with exactly `d` of them.
    std::optional<std::string> (*fixed)(const NumberData&, const std::string& digits, int d,
                                        SeparatorOverrides);
    // The lower-case language subtags the plural data covers (with "und" and "root").
    std::set<std::string> (*plural_languages)();
    // The plural rules' description of a language subtag (Portugal's rules for "pt" outside Brazil).
    std::optional<std::string> (*plural_rules)(const std::string& language, bool portugal);
};

// The ICU-backed table.
const IcuFormatting& linked_icu_formatting();
// The program's table: the linked one, unless the program brings its own (the console program's module).
const IcuFormatting& icu_formatting();
// A table that formats nothing, for a program whose module could not be opened.
const IcuFormatting& plain_formatting();

// The symbol the module's table is found by: a function returning `linked_icu_formatting()`.
inline constexpr const char* kIcuModuleEntry = "kzo_icu_formatting";
inline constexpr const char* kIcuModuleFile = "kivodownloadmanager-icu.so";

}  // namespace kzo::i18n
