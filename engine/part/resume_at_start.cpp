#include "engine/part/resume_at_start.hpp"

#include <system_error>

#include "engine/naming/suffixes.hpp"
#include "safesave/rename.hpp"

namespace kzo::engine {

namespace {

// The same two files under the program's old name; their content has the same format.
constexpr std::string_view kLegacyPartSuffix = ".quorbel.part";
constexpr std::string_view kLegacyResumeSuffix = ".quorbel.json";

std::filesystem::path with_suffix(const std::filesystem::path& target, std::string_view suffix) {
    std::filesystem::path p = target;
    p += suffix;
    return p;
}

// Any entry counts, a dangling link too: nothing may be renamed over it.
bool entry_exists(const std::filesystem::path& p) {
    std::error_code ec;
    return std::filesystem::exists(std::filesystem::symlink_status(p, ec));
}

}  // namespace

std::optional<ResumeState> load_resume_state(const std::filesystem::path& target) {
    const auto part = part_file_path(target);
    const auto side = resume_file_path(target);
    const auto old_part = with_suffix(target, kLegacyPartSuffix);
    const auto old_side = with_suffix(target, kLegacyResumeSuffix);
    if (entry_exists(old_side) && !entry_exists(side) && !entry_exists(part)) {
        bool part_moved = true;
        if (entry_exists(old_part)) part_moved = safesave::rename_no_replace(old_part, part).has_value();
        // Without its part file the old state would point at nothing, so it stays behind too.
        if (part_moved) (void)safesave::rename_no_replace(old_side, side);
    }
    return read_resume_state(side);
}

}  // namespace kzo::engine
