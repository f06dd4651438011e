#pragma once
// In-place extraction by the outside HatchZip program: it writes into "<base>.hatchzip-out" beside the
// archive and keeps "<archive>.hatchzip" while it works; a run record in the runs folder lets a later run
// continue into the same output folder. The password travels only in HATCHZIP_PASSWORD.

#include <filesystem>
#include <optional>

#include "extract/extract_context.hpp"
#include "extract/extract_error.hpp"
#include "extract/staging.hpp"

namespace kzo::extract {

inline constexpr std::string_view kHatchzipPasswordVariable = "HATCHZIP_PASSWORD";

ExtractResult<MoveOutcome> extract_with_hatchzip(const std::filesystem::path& program,
                                                 const std::filesystem::path& archive,
                                                 const std::filesystem::path& runs_folder,
                                                 const std::optional<std::filesystem::path>& resume_output,
                                                 const ExtractOptions& options);

// runs_folder / "<16 hex digits of FNV-1a 64 of the lower-cased path>.run": paths that differ only in
// letter case share one record name.
std::filesystem::path run_record_path(const std::filesystem::path& runs_folder,
                                      const std::filesystem::path& archive);

struct RunRecord {
    std::string archive;
    std::string output;
};
// The record's two lines; none when it is missing or malformed.
std::optional<RunRecord> read_run_record(const std::filesystem::path& record);
// The record of this very archive, under its name or under the one earlier versions gave it (the path
// hashed as it is); none when neither names it.
std::optional<RunRecord> find_run_record(const std::filesystem::path& runs_folder,
                                         const std::filesystem::path& archive);
// Deletes the archive's record under both names, errors ignored; another archive's record stays.
void remove_run_record(const std::filesystem::path& runs_folder, const std::filesystem::path& archive);

// Exit status and error output of a HatchZip run as our error; none for success.
std::optional<ExtractError> classify_hatchzip_exit(int exit_code, std::string_view error_output,
                                                   bool have_password);

}  // namespace kzo::extract
