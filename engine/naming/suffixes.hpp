#pragma once
// The names of the files a download keeps beside its target while it runs.

#include <array>
#include <filesystem>
#include <string_view>

namespace kzo::engine {

inline constexpr std::string_view kPartSuffix = ".kzo.part";
inline constexpr std::string_view kResumeSuffix = ".kzo.json";
// The folder of a stream's pieces beside its output.
inline constexpr std::string_view kPiecesSuffix = ".kzo.pieces";
// Every suffix of a file kept beside a download: no download's own name ends in one, or the side file of
// another download named without it would take its place.
inline constexpr std::array<std::string_view, 3> kSideSuffixes = {kPartSuffix, kResumeSuffix, kPiecesSuffix};

// The suffix goes after the whole name, so the target's own extension stays visible (movie.mp4.kzo.part).
inline std::filesystem::path part_file_path(const std::filesystem::path& target) {
    std::filesystem::path out = target;
    out += kPartSuffix;
    return out;
}

inline std::filesystem::path resume_file_path(const std::filesystem::path& target) {
    std::filesystem::path out = target;
    out += kResumeSuffix;
    return out;
}

}  // namespace kzo::engine
