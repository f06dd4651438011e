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
#include <system_error>
#include <vector>

#include "engine/failure/download_failure.hpp"
#include "platform/files/io_error.hpp"
#include "tools/helpers/run_captured.hpp"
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

// Why a sound file was saved without a cover: refused before anything was fetched (an ending that holds none,
// no ffmpeg, no connection, no picture offered), the picture's fetch (no address, the connection's failure,
// the server's answer, too large, no picture, too slow, the fetch gone), the system's failure with a scratch
// file or the sound file, or ffmpeg's (its run, no JPEG, no file, one shorter than the sound, one that
// couldn't take the sound's place). Worded in English into the notice's catalogue message.
struct CoverFailure {
    enum class Kind : std::uint8_t {
        CannotHold,  // name: the ending
        NoFfmpeg,
        NoConnection,
        NoPicture,
        NoAddress,    // name: the source
        Connection,   // network
        Request,      // name: the host; network
        Status,       // name: the host; status
        TooLarge,     // name: the host
        NotAPicture,  // name: the host
        TooSlow,      // name: the host
        NotFetched,
        Scratch,  // io
        Unopened,
        Unread,
        SoundSize,  // code
        Helper,     // helper
        NoJpeg,
        NoFile,
        Short,        // made, sound
        NotReplaced,  // name: the sound file's stem; code
    };
    Kind kind = Kind::NotFetched;
    std::string name = {};
    std::uint16_t status = 0;
    std::uint64_t made = 0;
    std::uint64_t sound = 0;
    std::optional<engine::DownloadFailure> network = std::nullopt;
    std::optional<platform::IoError> io = std::nullopt;
    std::optional<ProcError> helper = std::nullopt;
    std::error_code code = {};
};
// The English reason ("ffmpeg made no file"), as "Saved without a cover: {reason}" embeds it.
std::string cover_failure_text(const CoverFailure& failure);

// Fetches the picture: the first three sources in order; the picture's bytes or the last source's reason.
std::expected<std::string, CoverFailure> fetch_cover_picture(const std::vector<std::string>& sources,
                                                             const StreamFetchSetup& setup);

// Adds "The video's thumbnail is the file's cover" or "Saved without a cover: {reason}" to the run state.
void embed_cover(const std::filesystem::path& sound_file, const std::vector<std::string>& cover_sources,
                 const std::optional<std::filesystem::path>& ffmpeg, const StreamFetchSetup* setup,
                 RunState& state);

}  // namespace kzo::tools
