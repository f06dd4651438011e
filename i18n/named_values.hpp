#pragma once
// Filling a message from values a caller keeps as owned pairs (a stored message's), so no view outlives its
// string.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kzo::i18n {

// `format_named` of owned name/value pairs.
std::string format_named_values(std::string_view pattern,
                                const std::vector<std::pair<std::string, std::string>>& values);

}  // namespace kzo::i18n
