#pragma once
// 7z and RAR archives go to the outside 7-Zip program, which extracts into the staging folder; afterwards
// whatever our own rules would not have written (links, altered names) is removed and recorded as skipped.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "extract/extract_context.hpp"
#include "extract/extract_error.hpp"

namespace kzo::extract {

ExtractResult<> extract_with_7zip(const std::filesystem::path& program, const std::filesystem::path& archive,
                                  ExtractContext& context, const std::optional<std::string>& password);

// The argument vector of the extract command (no password ever appears in it).
std::vector<std::string> seven_zip_extract_args(const std::filesystem::path& root_abs,
                                                const std::filesystem::path& archive_abs, bool have_password);

// A failed run's error output classified: password, missing volume, or damage with 7-Zip's first line.
ExtractError classify_7zip_failure(std::string_view error_output, bool have_password);

// Deletes the audited entries (a link itself, never its target) and records them as skipped.
ExtractResult<> remove_unsafe_output(ExtractContext& context, const std::filesystem::path& root);

}  // namespace kzo::extract
