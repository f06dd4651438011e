#pragma once
// How this copy of the program was installed, decided once per process: a portable copy (the unpacked
// .tar.gz with its "data" folder beside it) or a copy whose packaging left a one-line "package-kind" file
// ("tar.gz" or "deb") beside the program or, in an installed tree, in its modules' folder
// (bin/../lib/kivodownloadmanager); anything else counts as built from source.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace kzo::app {

// Numbered as the problem report and the update files index them; the other numbers belong to packages
// this system does not make.
enum class InstallKind : std::uint8_t { Deb = 5, TarGz = 7, FromSource = 9 };

inline constexpr std::string_view kPackageKindFile = "package-kind";

InstallKind install_kind();
// The rule itself: the portable folder when the copy is portable, and the program's own path.
InstallKind install_kind_of(const std::optional<std::filesystem::path>& portable_folder,
                            const std::optional<std::filesystem::path>& program);

// "The .tar.gz", "The .deb", "Built from source".
std::string_view install_kind_label(InstallKind kind);

// The names of the update file of a kind for a version; none for a copy built from source.
std::vector<std::string> update_file_names(InstallKind kind, std::string_view version);

}  // namespace kzo::app
