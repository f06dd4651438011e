#pragma once
// What the Options window's searches for programs answer (app/core/options/tool_survey.hpp and
// seven_zip_check.hpp run them): the 7-Zip and HatchZip programs with the cookie browser found when the
// window opens, a 7-Zip found again, and a picked program checked as 7-Zip.

#include <cstddef>
#include <filesystem>
#include <optional>

namespace kzo::app {

template <class T>
class ResultSlot;

struct ToolSurvey {
    std::optional<std::filesystem::path> seven_zip;
    std::optional<std::filesystem::path> hatchzip;
    std::size_t cookie_browser = 0;  // position in tool_cookie_browsers()
    bool operator==(const ToolSurvey&) const = default;
};

// What `find_7zip` finds with no chosen path.
using SevenZipLookup = std::optional<std::filesystem::path>;

struct SevenZipCheck {
    std::filesystem::path path;
    bool accepted = false;
    bool operator==(const SevenZipCheck&) const = default;
};
// Filled by the check's thread (app/core/view/jobs/helper_jobs.hpp defines the slot).
using SevenZipCheckSlot = ResultSlot<SevenZipCheck>;

}  // namespace kzo::app
