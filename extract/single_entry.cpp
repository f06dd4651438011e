#include "extract/single_entry.hpp"

#include "i18n/message_format.hpp"
#include "i18n/translate.hpp"

namespace kzo::extract {

namespace {

constexpr std::string_view kSkippedEntry = "{name}: {reason}";
constexpr std::string_view kNotWritten = "{name} wasn't written";

}  // namespace

ExtractError skipped_entry_error(std::string_view name, std::string_view reason) {
    // The reasons are fixed texts of ours, so they are translated with the line.
    std::string text = i18n::format_named(i18n::translate(kSkippedEntry),
                                          {{"name", name}, {"reason", i18n::translate(reason)}});
    return ExtractError::from_io(
        platform::IoError::make(platform::IoErrorKind::InvalidInput, std::move(text)));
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
