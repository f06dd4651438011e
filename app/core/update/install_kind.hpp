#pragma once
// How this copy of the program was installed, decided once per process: a portable copy (the unpacked
// .tar.gz with its "data" folder beside it) or a copy whose packaging left a one-line "package-kind" file
// ("tar.gz" or "deb") beside the program or, in an installed tree, in its modules' folder
// (bin/../lib/kivodownloadmanager); anything else counts as built from source.

#include <filesystem>
#include <optional>
#include <string_view>

#include "app/core/view/setup/update_records.hpp"

namespace kzo::app {

inline constexpr std::string_view kPackageKindFile = "package-kind";

InstallKind install_kind();
// The rule itself: the portable folder when the copy is portable, and the program's own path.
InstallKind install_kind_of(const std::optional<std::filesystem::path>& portable_folder,
                            const std::optional<std::filesystem::path>& program);

}  // namespace kzo::app
