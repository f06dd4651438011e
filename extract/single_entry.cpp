#include "extract/single_entry.hpp"

#include <fmt/format.h>

namespace kzo::extract {

namespace {

constexpr std::string_view kSkippedEntry = "{}: {}";
constexpr std::string_view kNotWritten = "{} wasn't written";

}  // namespace

ExtractError skipped_entry_error(std::string_view name, std::string_view reason) {
    return ExtractError::from_io(
        platform::IoError::make(platform::IoErrorKind::InvalidInput, fmt::format(fmt::runtime(kSkippedEntry), name, reason)));
}

void remember_moved_file(std::optional<std::filesystem::path>& slot, const std::filesystem::path& moved) { slot = moved; }

ExtractResult<std::filesystem::path> moved_file_or_missing(const std::optional<std::filesystem::path>& slot,
                                                           std::string_view name) {
    if (slot) return *slot;
    return std::unexpected(ExtractError::damaged(fmt::format(fmt::runtime(kNotWritten), name)));
}

}  // namespace kzo::extract
