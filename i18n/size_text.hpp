#pragma once
// Display texts for byte sizes (1024 steps up to GB, the largest unit) and for plain counts.

#include <cstdint>
#include <string>
#include <string_view>

#include "i18n/active_language.hpp"

namespace kzo::i18n {

// Unit templates, translated in the context "unit".
inline constexpr std::string_view kUnitContext = "unit";
inline constexpr std::string_view kKbTemplate = "{n} KB";
inline constexpr std::string_view kMbTemplate = "{n} MB";
inline constexpr std::string_view kGbTemplate = "{n} GB";
inline constexpr std::string_view kKbPerSecondTemplate = "{n} KB/sec";
inline constexpr std::string_view kMbPerSecondTemplate = "{n} MB/sec";

// True when the active language is "en".
bool is_english();

// 0 bytes, 1 KB, 2 MB, 3 GB: a unit is taken as soon as the unit below would show 1024 or more with p
// decimals, so "1024.00 KB" is never shown.
int choose_size_unit(double x, int p);

// The unit template of the language with "{n}" filled by x with d fraction digits, isolated with LRI.
std::string size_unit_text(const TextContext& context, double x, int d, std::string_view unit_template);
std::string size_unit_text(double x, int d, std::string_view unit_template);

// A byte count with 2 decimals: English "1 Byte", "512 Bytes", "1.50 KB" (plain, "." and no grouping);
// other languages the "{n} byte|{n} bytes" plural texts and the unit templates in their number format.
std::string format_size(const TextContext& context, std::uint64_t bytes);
std::string format_size(std::uint64_t bytes);

// A count in the language's number format. English groups too ("1,234,567"), so that counts read the same
// as the numbers of plural_text.
std::string format_count(const TextContext& context, std::uint64_t n);
std::string format_count(std::uint64_t n);

}  // namespace kzo::i18n
