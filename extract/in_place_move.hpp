#pragma once
// After HatchZip extracted in place, its output folder is audited and merged into the destination: links and
// altered names stay behind in the output folder with the folders leading to them; everything else is moved.

#include <filesystem>
#include <string>

#include "extract/extract_context.hpp"
#include "extract/extract_error.hpp"
#include "extract/staging.hpp"

namespace kzo::extract {

// Every failure is MoveStopped.
ExtractResult<MoveOutcome> move_out_in_place(const std::filesystem::path& output,
                                             const std::string& base_name, const ExtractOptions& options);

}  // namespace kzo::extract
