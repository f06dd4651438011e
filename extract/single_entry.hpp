#pragma once
// Helpers that turn saving one archive entry into a folder into the command's answer: the saved file's path,
// or an error that names the entry.

#include <filesystem>
#include <optional>
#include <string_view>

#include "extract/extract_error.hpp"

namespace kzo::extract {

// An I/O error of the invalid-input kind whose text is "<name>: <reason>".
ExtractError skipped_entry_error(std::string_view name, std::string_view reason);
// The per-file callback of the move: keeps the last moved file's path in the slot.
void remember_moved_file(std::optional<std::filesystem::path>& slot, const std::filesystem::path& moved);
// The path in the slot, or "damaged: <name> wasn't written".
ExtractResult<std::filesystem::path> moved_file_or_missing(const std::optional<std::filesystem::path>& slot,
                                                           std::string_view name);

}  // namespace kzo::extract
