#pragma once
// The publishers' release keys built into the program (tools/keys, embedded by the build).

#include <string_view>
#include <vector>

namespace kzo::tools::detail {
extern const std::string_view kYtdlpKey;
extern const std::vector<std::string_view> kNodeKeys;
}  // namespace kzo::tools::detail
