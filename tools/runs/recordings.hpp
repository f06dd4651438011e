#pragma once
// Live recordings made MP4: telling MPEG-TS (and raw AAC) from the first bytes, finding ffprobe beside
// ffmpeg, joining the pieces with ffmpeg, checking the MP4 holds the whole recording before the recording
// may go, and settling the file names after a remux.

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/files/io_error.hpp"
#include "tools/helpers/run_captured.hpp"
#include "tools/runs/run_progress.hpp"

namespace kzo::tools {

struct RecordingPiece {
    std::filesystem::path path;
    std::uint64_t size = 0;
    bool operator==(const RecordingPiece&) const = default;
};

enum class MediaKind { Ts, Aac };
// "ts" or "aac".
std::string_view media_kind_ending(MediaKind kind);

std::optional<MediaKind> sniff_media_kind(std::string_view bytes);
// The file's first 8,192 bytes sniff as MPEG-TS; an unreadable file is not.
bool is_mpeg_ts_file(const std::filesystem::path& path);
// The first 8,192 bytes of a file (empty when it cannot be read).
std::string first_bytes(const std::filesystem::path& path, std::size_t count = 8192);

// ffprobe in ffmpeg's folder ("ffmpeg" in the name becomes "ffprobe"; else "ffprobe"), when it is there.
std::optional<std::filesystem::path> ffprobe_beside(const std::filesystem::path& ffmpeg);

// The made file plays as long as its pieces (by ffprobe), else holds at least 90 % of their bytes.
bool check_recording_streams(const std::optional<std::filesystem::path>& ffprobe,
                             const std::filesystem::path& made, const std::vector<RecordingPiece>& pieces);
// The judgement itself, from the probes' answers (none: no answer) and the sizes.
struct RecordingProbes {
    std::optional<std::vector<std::optional<double>>> made_streams;
    std::optional<double> made_length;
    std::vector<std::optional<double>> piece_lengths;  // stops at the first piece without an answer
};
bool recording_is_whole(const RecordingProbes& probes, std::uint64_t made_size,
                        const std::vector<RecordingPiece>& pieces);

// Why a recording's pieces did not become one file, kept as a value on the run's thread until the run's
// log or its failure words it.
namespace recording_failure {
struct HelperFailed {  // ffmpeg could not start, failed or took too long
    ProcError error;
};
struct NoFile {};  // ffmpeg ended without its file
struct TooSmall {  // ffmpeg's file holds far less than the pieces
    std::uint64_t made = 0;
    std::uint64_t total = 0;
};
struct RenameFailed {  // ffmpeg's file did not take the recording's name
    std::filesystem::path path;
    int code = 0;  // errno; 0: every free name was taken
};
}  // namespace recording_failure
using RecordingFailure = std::variant<recording_failure::HelperFailed, recording_failure::NoFile,
                                      recording_failure::TooSmall, recording_failure::RenameFailed>;

// The failure in the interface language, as the run's log and failure show it.
std::string recording_failure_text(const RecordingFailure& failure);
// The English text the program log takes.
std::string recording_failure_log_text(const RecordingFailure& failure);
// The failure as a cause inside a run's message: the program's finding as a message of its own, worded with
// it, else the helper's and the system's words as they came.
engine::RunError recording_failure_error(const RecordingFailure& failure);

// ffmpeg joins the pieces into "{stem}.temp.{ending}" in the folder, which then takes "{stem}.{ending}" or
// the first free "{stem} (recording N).{ending}" (never over a file). The pieces are never touched.
std::expected<std::filesystem::path, RecordingFailure> finish_recording(
    const std::filesystem::path& ffmpeg, const std::vector<RecordingPiece>& pieces,
    const std::filesystem::path& folder, std::string_view stem, std::string_view ending);

// "The recording couldn't be finished: {path} {text}; it is kept as it is".
engine::RunError recording_not_ts(const std::filesystem::path& first_piece);
engine::RunError recording_not_renamed(const std::filesystem::path& first_piece,
                                       const platform::IoError& error);
// The notice of a made MP4 that may not hold all of the recording, which is kept beside it as the files
// listed.
std::string kept_beside_too(std::string_view files);
std::vector<std::string> piece_path_texts(const std::vector<RecordingPiece>& pieces);
std::vector<std::string> piece_file_names(const std::vector<RecordingPiece>& pieces);

// What making a recording an MP4 came to.
namespace remux {
struct NotSetAside {
    platform::IoError error;
};
struct Made {
    std::filesystem::path mp4;
    std::optional<std::filesystem::path> kept;  // the recording, kept beside a short MP4
};
struct NotMade {
    std::filesystem::path aside;
};
}  // namespace remux
using RemuxOutcome = std::variant<remux::NotSetAside, remux::Made, remux::NotMade>;

// The path the run goes on with; notices go into the run state.
std::filesystem::path settle_remux_outcome(const std::filesystem::path& recording,
                                           const RemuxOutcome& outcome, RunState& state);

// Renames `from` to `to` only when nothing has that name (renameat2 RENAME_NOREPLACE), retrying a busy
// file every 100 ms for up to `retry_for`. Fails with the system's errno.
std::expected<void, int> rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to,
                                           std::chrono::milliseconds retry_for);

}  // namespace kzo::tools
