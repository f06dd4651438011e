#pragma once
// The built-in lists of the settings' defaults, kept in one place.

#include <array>
#include <string_view>

#include "ipc/capture_lists.hpp"
#include "model/settings.hpp"

namespace kzo::model {

// The browsers whose downloads are captured, each switched on in a new record.
inline constexpr std::array<std::string_view, 12> kBuiltinBrowsers = {
    "Apple Safari",      "Brave Browser", "Floorp",         "Google Chrome",
    "Internet Explorer", "LibreWolf",     "Microsoft Edge", "Microsoft Edge Legacy",
    "Mozilla Firefox",   "Opera",         "Waterfox",       "Zen Browser",
};

// File types whose downloads start automatically: sorted, upper case, single spaces (the capture lists'
// table).
inline constexpr const std::string_view& kBuiltinAutoTypes = ipc::kBuiltInTypeList;
// Hosts downloads are never taken from automatically.
inline constexpr const std::string_view& kBuiltinExcludedSites = ipc::kBuiltinExcludedSites;

// After a stored record has been read: appends (switched on) each built-in browser the record lacks, and
// replaces an auto_types list that is one of the earlier built-in lists (whatever its case, order,
// spacing or repeats) by the current one. A list the user changed in any entry stays.
void upgrade_builtin_lists(Settings& s);

}  // namespace kzo::model
