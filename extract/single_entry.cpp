#include "extract/single_entry.hpp"

#include "i18n/message_format.hpp"
#include "i18n/translate.hpp"

namespace kzo::extract {

namespace {

constexpr std::string_view kSkippedEntry = "{name}: {reason}";
constexpr std::string_view kNotWritten = "{name} wasn't written";

}  // namespace

ExtractError skipped_entry_error(std::string_view name, std::string_view reason) {
    // The reasons are fixed texts of ours, so they are worded with the line where it is shown.
    return ExtractError::from_io(platform::IoError::because(
        platform::IoErrorKind::InvalidInput, kSkippedEntry,
        {{"name", std::string(name)}, {"reason", std::string(reason)}}, {"reason"}));
}

void remember_moved_file(std::optional<std::filesystem::path>& slot, const std::filesystem::path& moved) {
    slot = moved;
}

ExtractResult<std::filesystem::path> moved_file_or_missing(const std::optional<std::filesystem::path>& slot,
                                                           std::string_view name) {
    if (slot) return *slot;
    return std::unexpected(
        ExtractError::damaged(i18n::format_named(i18n::translate(kNotWritten), {{"name", name}})));
}

}  // namespace kzo::extract
