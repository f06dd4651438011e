#pragma once
// The video's picture as the cover of a saved sound file: fetched over the run's connections (the first
// three sources, 30 s and 8 MiB each), made a JPEG by ffmpeg when it is neither JPEG nor PNG, then written
// into the file by ffmpeg (an attached picture in MP3, M4A and FLAC; a METADATA_BLOCK_PICTURE tag in Opus).
// The outcome is one notice, never a failure of the run.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/pieces/stream_fetch.hpp"
#include "tools/runs/run_progress.hpp"

namespace kzo::tools {

enum class PictureKind { Jpeg, Png, Other, Unknown };

// From the first bytes: JPEG, PNG, another picture (WebP, GIF, BMP) or none.
PictureKind picture_kind(std::string_view bytes);
// The host as a parsed absolute address writes it; empty when the text is none.
std::string host_of(std::string_view address);

// mp3, m4a, flac or opus (blanks trimmed, any case).
bool takes_cover(std::string_view ending);
// "kzo-cover-{pid}-{n}.{ending}" in the private scratch folder.
std::filesystem::path cover_scratch_path(std::string_view ending);
// The FLAC picture block of a front cover, as Base64.
std::string cover_picture_block(std::string_view picture, bool is_png);
// ";FFMETADATA1\nMETADATA_BLOCK_PICTURE={value}\n" with ffmpeg's escapes.
std::string cover_metadata_file(std::string_view value);

inline constexpr std::uint64_t kMostCoverBytes = std::uint64_t{8} << 20;

// Fetches the picture: the first three sources in order; the picture's bytes or the last source's reason.
std::expected<std::string, std::string> fetch_cover_picture(const std::vector<std::string>& sources,
                                                            const StreamFetchSetup& setup);

// Adds "The video's thumbnail is the file's cover" or "Saved without a cover: {reason}" to the run state.
void embed_cover(const std::filesystem::path& sound_file, const std::vector<std::string>& cover_sources,
                 const std::optional<std::filesystem::path>& ffmpeg, const StreamFetchSetup* setup,
                 RunState& state);

}  // namespace kzo::tools
