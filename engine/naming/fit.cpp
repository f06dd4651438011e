/*
 * Shortens names so that folder plus name stay within the path and component limits, and picks
 * free names for new files. The public fitters are thin calls into one core that differ in
 * reserve, longest name and guaranteed minimum; the core works out what the folder leaves over,
 * then cuts the stem before it touches the extension. Choosing a free name repeats that fit with
 * room for a number and checks each candidate against the disk and the claimed paths. Lengths are
 * tracked in UTF-16 units and in bytes, and a name must satisfy both.
 */
#include "engine/naming/fit.hpp"

#include <algorithm>
#include <system_error>

#include "engine/naming/file_name.hpp"
#include "engine/naming/suffixes.hpp"
#include "engine/paths/claims.hpp"
#include "platform/text/text.hpp"

namespace kzo::engine {

namespace {

constexpr std::uint64_t kFitFileReserve = 74;
constexpr std::uint64_t kFitFileMaxName = 182;
constexpr std::uint64_t kFittedReserve = 16;
constexpr std::uint64_t kPathLimitMinName = 20;
constexpr std::uint64_t kPathFitsMaxName = 255;

// Subtraction that stops at 0. With plain unsigned arithmetic a folder longer than the budget
// would wrap round to a huge allowance.
std::uint64_t minus(std::uint64_t a, std::uint64_t b) {
    return a > b ? a - b : 0;
}

struct Prefix {
    std::uint64_t units = 0;
    std::uint64_t bytes = 0;
};

// What the folder (and the separator after it) adds to a name joined to it.
Prefix folder_prefix(const std::filesystem::path& folder) {
    // Joining a one-character name lets the path library decide on the separator: "/d" gives
    // "/d/x" and a prefix of 3, while "/" gives "/x" and a prefix of 1.
    std::filesystem::path probe = folder / "x";
    return {path_length(LengthUnit::Utf16, probe) - 1, path_length(LengthUnit::Bytes, probe) - 1};
}

// `extra` is room kept inside the name for text the caller adds afterwards (the " (n)" of numbering).
std::optional<std::string> fit_core(const std::filesystem::path& folder, std::string_view name,
                                    std::uint64_t reserve, std::uint64_t max_name, std::uint64_t min_name,
                                    std::uint64_t extra) {
    Prefix prefix = folder_prefix(folder);
    std::uint64_t units = std::min(max_name, minus(path_budget(), reserve + prefix.units));
    // For example, a folder prefix of 3900 bytes leaves 4095 - (67 + 3900) = 128 bytes for the
    // name, below the usual cap of 188.
    std::uint64_t bytes =
        std::min<std::uint64_t>(kMaxNameBytes, minus(kMaxPathBytes, kNameSpareBytes + prefix.bytes));
    if (min_name > 0) {
        // A very deep folder still leaves the name its first min_name characters; NAME_MAX stays a hard cap.
        units = std::max(units, min_name);
        // The byte limit has to rise along with the unit limit, since 20 characters of three bytes
        // each need 60 bytes.
        bytes = std::max<std::uint64_t>(bytes, cut_to_limits(name, min_name, kMaxNameBytes).size());
    }
    // One number serves for both limits because the numbering text is ASCII, where a unit is a
    // byte.
    units = minus(units, extra);
    bytes = minus(bytes, extra);
    if (utf16_length(name) <= units && name.size() <= bytes) return std::nullopt;

    NameParts parts = split_extension(name);
    std::uint64_t ext_units = utf16_length(parts.ext);
    // The strict comparisons leave the stem at least one unit and one byte, and keep the
    // subtractions below from wrapping. An extension too long for that is cut together with the
    // rest of the name.
    if (!parts.ext.empty() && ext_units < units && parts.ext.size() < bytes) {
        std::string_view stem =
            trim_name_end(cut_to_limits(parts.stem, units - ext_units, bytes - parts.ext.size()));
        // A cut stem ending in ".kzo" before ".part" would make a side file's name.
        if (!stem.empty()) return without_side_suffix(std::string(stem) + parts.ext);
    }
    std::string_view whole = trim_name_end(cut_to_limits(name, units, bytes));
    if (whole.empty()) return std::string(kFallbackName);
    return without_side_suffix(std::string(whole));
}

bool entry_exists(const std::filesystem::path& path) {
    std::error_code ec;
    // A dangling link still takes the name.
    return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}

bool name_taken(const PathTables& tables, const std::filesystem::path& folder, const std::string& name) {
    // The part file counts too, so a name whose download is still unfinished is not given out
    // again. Claims cover paths that may have no entry on disk yet.
    std::filesystem::path target = folder / name;
    return entry_exists(target) || entry_exists(part_file_path(target)) ||
           is_file_name_claimed(tables, target);
}

}  // namespace

std::uint64_t path_length(LengthUnit unit, const std::filesystem::path& path) {
    std::string text = platform::lossy_utf8(path.native());
    return unit == LengthUnit::Bytes ? text.size() : utf16_length(text);
}

std::uint64_t path_budget() {
    return kLongPathBudget;
}

std::optional<std::string> fit_name(const std::filesystem::path& folder, std::string_view name,
                                    std::uint64_t reserve, std::uint64_t max_name, std::uint64_t min_name) {
    return fit_core(folder, name, reserve, max_name, min_name, 0);
}

std::optional<std::string> fit_file_name(const std::filesystem::path& folder, std::string_view name) {
    return fit_name(folder, name, kFitFileReserve, kFitFileMaxName, 0);
}

std::string fitted_name(const std::filesystem::path& folder, std::string_view name) {
    return fit_name(folder, name, kFittedReserve, kMaxNameUnits, 0).value_or(std::string(name));
}

std::optional<std::string> fit_name_to_path_limit(const std::filesystem::path& folder,
                                                  std::string_view name) {
    return fit_name(folder, name, 0, kMaxNameUnits, kPathLimitMinName);
}

bool path_fits(const std::filesystem::path& folder, std::string_view name, std::uint64_t spare) {
    Prefix prefix = folder_prefix(folder);
    std::uint64_t name_units = utf16_length(name);
    // The spare is added to every sum except the unit length of the name. With a spare of 67, a
    // name of 188 bytes just passes, as 188 + 67 = 255.
    return prefix.units + name_units + spare <= path_budget() && name_units <= kPathFitsMaxName &&
           name.size() + spare <= kMaxComponentBytes && prefix.bytes + name.size() + spare <= kMaxPathBytes;
}

bool fits_path_limits(const std::filesystem::path& folder, std::string_view stem) {
    std::filesystem::path joined = folder / stem;
    // If stem holds separators, only its last part is measured against the component limit, while
    // the joined path counts in full.
    std::filesystem::path last = joined.filename();
    return path_length(LengthUnit::Utf16, last) + kNameSpareBytes <= kMaxComponentBytes &&
           path_length(LengthUnit::Utf16, joined) + kNameSpareBytes <= path_budget() &&
           path_length(LengthUnit::Bytes, last) + kNameSpareBytes <= kMaxComponentBytes &&
           path_length(LengthUnit::Bytes, joined) + kNameSpareBytes <= kMaxPathBytes;
}

std::filesystem::path unique_path_in(const PathTables& tables, const std::filesystem::path& folder,
                                     std::string_view name) {
    // The suffix is mended before fitting and numbering, so every candidate is built from the
    // mended name.
    std::string base = name.empty() ? std::string(kFallbackName) : without_side_suffix(std::string(name));
    std::string first = fit_file_name(folder, base).value_or(base);
    if (!name_taken(tables, folder, first)) return folder / first;
    // Each round fits base afresh, because the suffix grows from " (9)" to " (10)". In a shallow
    // folder a long ASCII name with ".mp4" is fitted to 182 - 4 = 178 units, and adding " (1)"
    // brings it back to 182.
    for (std::uint64_t n = 1;; ++n) {
        std::string suffix = " (" + std::to_string(n) + ")";
        std::string fitted =
            fit_core(folder, base, kFitFileReserve, kFitFileMaxName, 0, suffix.size()).value_or(base);
        // The number goes before the last extension, so "a.tar.gz" becomes "a.tar (1).gz" and
        // ".bashrc" becomes ".bashrc (1)".
        NameParts parts = split_extension(fitted);
        std::string candidate = parts.stem + suffix + parts.ext;
        // The path is neither created nor claimed here, so a second call with nothing changed
        // returns the same one.
        if (!name_taken(tables, folder, candidate)) return folder / candidate;
    }
}

}  // namespace kzo::engine
