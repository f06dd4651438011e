/*
 * Decides by name whether a file is an archive, and splits saved password text into distinct
 * lines.
 */
#include "app/core/view/jobs/archive_records.hpp"

#include <algorithm>

#include "extract/text_case.hpp"
#include "extract/volume_set.hpp"

namespace kzo::app {

bool has_archive_extension(std::string_view file_name) {
    if (extract::volume_names(file_name)) return true;
    std::string lower = extract::lower_text(file_name);
    for (std::string_view ending :
         {".zip", ".7z", ".rar", ".tar", ".tgz", ".tar.gz", ".txz", ".tar.xz", ".gz", ".xz"})
        if (lower.size() > ending.size() && extract::ends_with(lower, ending)) return true;
    return false;
}

std::vector<std::string> password_lines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    // The text "a" sets at to 2 and ends the loop. Empty text, or text ending in a line feed,
    // gives one last empty line, which is dropped as blank.
    while (at <= text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(at, end - at);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // Blank lines and repeats are no passwords to try; a kept line keeps its spaces.
        const bool blank = line.find_first_not_of(" \t\r\f\v") == std::string_view::npos;
        if (!blank && std::ranges::find(lines, line) == lines.end()) lines.emplace_back(line);
        at = end + 1;
    }
    return lines;
}

std::string parked_archive_name(const PasswordWait& wait) {
    return wait.job.archive.filename().string();
}

}  // namespace kzo::app
