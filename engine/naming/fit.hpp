#pragma once
// Path lengths and the fitters that shorten names so that folder plus name stay within the limits.
//
// The limits count UTF-16 units against the path budget (the Windows rule, kept so names stay portable),
// and on Linux every fitter also keeps the name's UTF-8 bytes + 67 within NAME_MAX (255) and the whole
// path's bytes + 67 within 4095, which leaves room for the files saved beside the target.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kzo::engine {

struct PathTables;

inline constexpr std::uint64_t kLongPathBudget = 32000;
inline constexpr std::uint64_t kMaxPathBytes = 4095;

enum class LengthUnit { Bytes, Utf16 };

// The length of the path's text (invalid UTF-8 replaced) in bytes, or in UTF-16 units where a character
// outside the BMP counts 2.
std::uint64_t path_length(LengthUnit unit, const std::filesystem::path& path);
// The longest path in UTF-16 units: 32000 (Linux has no short-path mode).
std::uint64_t path_budget();

// The one core: when folder/name breaks the limits (folder + name + reserve within the budget, name
// within max_name units, the byte rules), the name with its stem shortened on a character boundary (the
// extension kept while the stem keeps at least one character), never shorter than min_name units unless
// the byte rule forces it, "download" when nothing is left. None when the name already fits.
std::optional<std::string> fit_name(const std::filesystem::path& folder, std::string_view name,
                                    std::uint64_t reserve, std::uint64_t max_name, std::uint64_t min_name);

// 74 units kept free, name at most 182 units; none when the name fits (the caller keeps it).
std::optional<std::string> fit_file_name(const std::filesystem::path& folder, std::string_view name);
// 16 units kept free, name at most 230 units; the name itself when it fits.
std::string fitted_name(const std::filesystem::path& folder, std::string_view name);
// The whole budget, name at most 230 units and at least 20 left; none when the name fits.
std::optional<std::string> fit_name_to_path_limit(const std::filesystem::path& folder, std::string_view name);
// Folder + name + spare within the budget and the name at most 255 units; the byte rules use `spare` as
// the room kept (pass 67 with the target's name: that room already holds the suffixes).
bool path_fits(const std::filesystem::path& folder, std::string_view name, std::uint64_t spare);
// The last component + 67 within 255 and the whole path + 67 within the budget (UTF-16 units), and the
// same in bytes against NAME_MAX and 4095.
bool fits_path_limits(const std::filesystem::path& folder, std::string_view stem);

// A path for a new file in the folder: the name fitted (fit_file_name) and numbered "name (1).ext",
// "name (2).ext", ... until no entry of that name exists, no "<name>.kzo.part" exists and the path is not
// claimed in `tables`; a name ending in a side file's suffix is mended first (without_side_suffix). Touches
// no file.
std::filesystem::path unique_path_in(const PathTables& tables, const std::filesystem::path& folder,
                                     std::string_view name);

}  // namespace kzo::engine
