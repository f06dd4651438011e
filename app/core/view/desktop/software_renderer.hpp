#pragma once
// Mesa's software renderer (llvmpipe), the last renderer to fall back to. Nothing is downloaded: it is
// offered when the system's Mesa software driver is there (LIBGL_DRIVERS_PATH when set, else the
// system's dri folders), else the user is told which package brings it.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace kzo::app {

inline constexpr std::string_view kMesaPackage = "libgl1-mesa-dri";
// The missing driver's message, its package named by {package}.
inline constexpr std::string_view kMesaMissing =
    "Mesa's software renderer isn't installed: install the package {package} and start KZO again";

// The folders searched: the variable's entries when it is set (an empty value: none), else the system's.
std::vector<std::filesystem::path> mesa_driver_folders(const std::optional<std::string>& drivers_path);
// The first swrast_dri.so or kms_swrast_dri.so in them.
std::optional<std::filesystem::path> find_mesa_driver(const std::optional<std::string>& drivers_path);
// The same for this process (LIBGL_DRIVERS_PATH); start-up offers llvmpipe only when there is one.
std::optional<std::filesystem::path> installed_mesa();

struct MesaOffered {
    std::filesystem::path driver;
    bool operator==(const MesaOffered&) const = default;
};
// No driver was found; worded where it is shown (mesa_missing_text), so a language switch follows.
struct MesaNotOffered {
    bool operator==(const MesaNotOffered&) const = default;
};
using MesaOffer = std::variant<MesaOffered, MesaNotOffered>;

MesaOffer mesa_offer(const std::optional<std::string>& drivers_path);
// Why it is not offered, in the interface language: the package that brings it.
std::string mesa_missing_text();
}  // namespace kzo::app
