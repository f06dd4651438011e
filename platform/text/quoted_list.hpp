#pragma once
// A list of texts as an error text or a log shows it, each quoted the way debug_quoted quotes one.

#include <span>
#include <string>
#include <string_view>

namespace kzo::platform {

// The texts each debug_quoted, between brackets and parted by ", ": the choices an error text offers.
std::string debug_quoted_list(std::span<const std::string_view> items);
std::string debug_quoted_list(std::span<const std::string> items);

}  // namespace kzo::platform
