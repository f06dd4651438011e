#pragma once
// The archives we extract ourselves: ZIP (also split into .zip.001 volumes), TAR, tar.gz, tar.xz and single
// gzip or XZ files. Every entry goes through the guarded writers of extract_context.hpp.

#include <filesystem>
#include <optional>
#include <string>

#include "extract/extract_context.hpp"
#include "extract/extract_error.hpp"
#include "extract/volume_set.hpp"

namespace kzo::extract {

// Opens every volume of Film.zip.001 (probing up to 999, bridging gaps of up to 10) as one stream.
ExtractResult<VolumeStream> open_split_volumes(const std::filesystem::path& first_volume);

ExtractResult<> extract_zip_builtin(const std::filesystem::path& archive, ExtractContext& context,
                                    const std::optional<std::string>& password);

// kind: Tar, TarGz or TarXz.
ExtractResult<> extract_tar_stream(const std::filesystem::path& archive, ArchiveKind kind,
                                   ExtractContext& context);

// kind: Gz or Xz; the output is the name without ".gz"/".xz", else "<name>.out".
ExtractResult<> extract_single_file(const std::filesystem::path& archive, ArchiveKind kind,
                                    ExtractContext& context);

// The name a single compressed file is written under.
std::string single_file_output_name(std::string_view archive_name);

}  // namespace kzo::extract
