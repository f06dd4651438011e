#pragma once
// The names of the files a download keeps beside its target while it runs.

#include <filesystem>
#include <string_view>

namespace kzo::engine {

inline constexpr std::string_view kPartSuffix = ".kzo.part";
inline constexpr std::string_view kResumeSuffix = ".kzo.json";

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
