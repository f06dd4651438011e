#pragma once
// The Archives page's 7-Zip line: which program extracts 7z and RAR archives, or why none does, as the
// page shows it. Pure.

#include <filesystem>
#include <optional>
#include <string>

namespace kzo::app {

struct SevenZipLine {
    std::string text;  // translated
    bool error = false;
};
// A refused pick first, then HatchZip when it extracts in place, then a missing 7-Zip, else the 7-Zip found.
SevenZipLine seven_zip_line(bool rejected, const std::optional<std::filesystem::path>& hatchzip,
                            bool in_place, const std::optional<std::filesystem::path>& seven_zip);

}  // namespace kzo::app
