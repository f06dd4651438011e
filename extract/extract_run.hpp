#pragma once
// The one operation through which a finished archive is extracted: kind, in-place HatchZip when allowed,
// otherwise a staging folder filled by our own readers or by 7-Zip, then moved into the destination.

#include <filesystem>

#include "extract/extract_context.hpp"
#include "extract/extract_error.hpp"
#include "extract/staging.hpp"

namespace kzo::extract {

// Blocks the calling thread (the extraction queue's worker) until done, failed or cancelled.
ExtractResult<MoveOutcome> extract_archive(const std::filesystem::path& archive,
                                           const ExtractOptions& options);

}  // namespace kzo::extract
