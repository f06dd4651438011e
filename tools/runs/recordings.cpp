/*
 * Joins the pieces of a recording into one MP4 with ffmpeg, judges whether an MP4 holds all of its
 * recording, and words what went wrong. finish_recording copies the streams into a temporary file,
 * which gets its final name only after a rough size check. The closer check is a separate call:
 * check_recording_streams gathers ffprobe's lengths and leaves the verdict to recording_is_whole.
 * Final names are given through rename_no_replace, so a file already there is not overwritten. A
 * RecordingFailure stays data until it is worded, translated for display or in English for the
 * log.
 */
#include "tools/runs/recordings.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <stdio.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <limits>
#include <thread>
#include <type_traits>

#include "engine/failure/failure_texts.hpp"
#include "i18n/io_error_text.hpp"
#include "i18n/message_format.hpp"
#include "i18n/translate.hpp"
#include "platform/runtime/log.hpp"
#include "platform/runtime/runtime.hpp"
#include "tools/helpers/captured_run.hpp"
#include "tools/runs/media_probe.hpp"

namespace kzo::tools {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr std::string_view kVideoLog = "kzo_tools::video";
constexpr std::uint64_t kTwoMiB = 2097152;

// char may be signed, and then a raw 0xFF would compare as -1 and never match the marker bytes
// below.
std::uint8_t byte_at(std::string_view bytes, std::size_t i) {
    return static_cast<std::uint8_t>(bytes[i]);
}

// Stops at the largest value instead of wrapping: a wrapped sum would look small and let a stump
// of a file pass the size checks.
std::uint64_t size_sum(const std::vector<RecordingPiece>& pieces) {
    std::uint64_t total = 0;
    for (const RecordingPiece& p : pieces)
        total = p.size > std::numeric_limits<std::uint64_t>::max() - total
                    ? std::numeric_limits<std::uint64_t>::max()
                    : total + p.size;
    return total;
}

std::string name_text(const fs::path& path) {
    return path.filename().string();
}

// Removes a file that may still be held open; one already gone counts as removed.
void remove_temporary(const fs::path& path) {
    // Tries again every 100 ms for up to 10 s, then gives up silently and leaves the file where it
    // is.
    const auto until = std::chrono::steady_clock::now() + 10s;
    while (true) {
        std::error_code ec;
        fs::remove(path, ec);
        if (!ec || !fs::exists(path, ec) || std::chrono::steady_clock::now() >= until) return;
        std::this_thread::sleep_for(100ms);
    }
}

}  // namespace

std::string_view media_kind_ending(MediaKind kind) {
    return kind == MediaKind::Ts ? "ts" : "aac";
}

// Judges by the first bytes of a file alone. Leading ID3 tags, several in a row if need be, are
// stepped over to reach the audio; once one was skipped, only AAC is accepted. None means
// undecided, be it another format or too few bytes.
std::optional<MediaKind> sniff_media_kind(std::string_view bytes) {
    std::size_t at = 0;
    bool skipped_tag = false;
    if (bytes.size() > 9) {
        while (at + 10 <= bytes.size() && bytes.substr(at, 3) == "ID3") {
            std::uint64_t size = 0;
            // Each size byte carries 7 bits: 00 00 02 01 is 2 * 128 + 1 = 257. With the 10-byte
            // header the tag takes 267 bytes, or 277 when flag 0x10 announces a footer.
            for (std::size_t i = 6; i < 10; ++i) size = (size << 7) | (byte_at(bytes, at + i) & 0x7F);
            std::uint64_t tag = 10 + size + ((byte_at(bytes, at + 5) & 0x10) ? 10 : 0);
            skipped_tag = true;
            // The tag reaches past the bytes at hand, so what follows it can't be seen. This also
            // keeps `at` within the size, which the subtraction below relies on.
            if (at + tag > bytes.size()) return std::nullopt;
            at += tag;
        }
    }
    // The mask ignores the version and checksum bits of an ADTS header, so F0, F1, F8 and F9 pass.
    // It keeps the two layer bits, which ADTS has at zero: an MP3 frame's FB gives F2 and fails.
    if (bytes.size() - at > 6 && byte_at(bytes, at) == 0xFF && (byte_at(bytes, at + 1) & 0xF6) == 0xF0)
        return MediaKind::Aac;
    // Transport stream packets are 188 bytes long, so seeing three sync bytes in step means
    // reading offset 376, which takes 377 bytes.
    if (skipped_tag || bytes.size() < 377) return std::nullopt;
    if (byte_at(bytes, 0) == 0x47 && byte_at(bytes, 188) == 0x47 && byte_at(bytes, 376) == 0x47)
        return MediaKind::Ts;
    return std::nullopt;
}

std::string first_bytes(const fs::path& path, std::size_t count) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    std::string bytes(count, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(count));
    // Cut to what was really read, so a short file leaves no zero bytes at the end that could be
    // taken for content.
    bytes.resize(static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0)));
    return bytes;
}

bool is_mpeg_ts_file(const fs::path& path) {
    return sniff_media_kind(first_bytes(path)) == MediaKind::Ts;
}

std::optional<fs::path> ffprobe_beside(const fs::path& ffmpeg) {
    // Keeps whatever surrounds the word, so "ffmpeg-7" looks for "ffprobe-7". A name without it
    // keeps only its ending: "convert.bin" looks for "ffprobe.bin".
    std::string name = ffmpeg.filename().string();
    if (std::size_t at = name.find("ffmpeg"); at != std::string::npos)
        name.replace(at, 6, "ffprobe");
    else
        name = "ffprobe" + ffmpeg.extension().string();
    fs::path candidate = ffmpeg.parent_path() / name;
    std::error_code ec;
    if (fs::is_regular_file(candidate, ec)) return candidate;
    return std::nullopt;
}

// Compares playing times when every one is known, else sizes. With pieces of 100.0 s and 98.5 s,
// the MP4's shortest stream must reach 97.5 s and its whole length 99.0 s. The stream is held to
// the shortest piece because a recording's pieces can differ in length; the second of slack allows
// for small differences.
bool recording_is_whole(const RecordingProbes& probes, std::uint64_t made_size,
                        const std::vector<RecordingPiece>& pieces) {
    bool durations = probes.made_streams && probes.made_length && !probes.made_streams->empty() &&
                     std::all_of(probes.made_streams->begin(), probes.made_streams->end(),
                                 [](const std::optional<double>& d) { return d.has_value(); }) &&
                     !pieces.empty() && probes.piece_lengths.size() == pieces.size() &&
                     std::all_of(probes.piece_lengths.begin(), probes.piece_lengths.end(),
                                 [](const std::optional<double>& d) { return d.has_value(); });
    if (durations) {
        double shortest = **std::min_element(probes.made_streams->begin(), probes.made_streams->end());
        double least = **std::min_element(probes.piece_lengths.begin(), probes.piece_lengths.end());
        double most = **std::max_element(probes.piece_lengths.begin(), probes.piece_lengths.end());
        bool whole = shortest >= least - 1.0 && *probes.made_length >= most - 1.0;
        log::info(kVideoLog,
                  fmt::format("A saved recording's MP4 plays {:.1f} s (its shortest stream {:.1f} s) "
                              "of its {:.1f} s: {}",
                              *probes.made_length, shortest, most, whole ? "whole" : "short"));
        return whole;
    }
    const std::uint64_t total = size_sum(pieces);
    constexpr std::uint64_t kMost = std::numeric_limits<std::uint64_t>::max();
    // Whole from nine tenths of the pieces' size: of 1000 bytes, 900 pass and 899 don't. The
    // limits are tested before multiplying so that neither product can wrap.
    bool whole = made_size > kMost / 10 || made_size * 10 >= (total > kMost / 9 ? kMost : total * 9);
    log::info(kVideoLog, fmt::format("A saved recording's MP4 is {} bytes of its {}, its length unknown: {}",
                                     made_size, total, whole ? "whole" : "short"));
    return whole;
}

bool check_recording_streams(const std::optional<fs::path>& ffprobe, const fs::path& made,
                             const std::vector<RecordingPiece>& pieces) {
    // Probes left empty or incomplete are a valid answer: without ffprobe, or when it fails on the
    // MP4, the verdict rests on sizes.
    RecordingProbes probes;
    if (ffprobe) {
        if (auto answer = probe_duration(*ffprobe, made)) {
            probes.made_streams = answer->streams;
            probes.made_length = answer->format;
            for (const RecordingPiece& piece : pieces) {
                auto length = probe_duration(*ffprobe, piece.path);
                // One missing length makes the list shorter than the pieces, which already sends
                // the verdict to sizes, so probing the rest would be wasted.
                if (!length) break;
                probes.piece_lengths.push_back(length->format);
            }
        }
    }
    std::error_code ec;
    std::uint64_t size = fs::file_size(made, ec);
    // A size that can't be read counts as 0, which matters only when the lengths are unknown.
    return recording_is_whole(probes, ec ? 0 : size, pieces);
}

// The kernel checks and renames in one step, so a file that appears at the last moment is not
// overwritten, as it could be with a check followed by a plain rename. At least one try is made,
// even with a `retry_for` of 0. The error is the errno of the last try.
std::expected<void, int> rename_no_replace(const fs::path& from, const fs::path& to,
                                           std::chrono::milliseconds retry_for) {
    const auto until = std::chrono::steady_clock::now() + retry_for;
    while (true) {
        if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
        int error = errno;
        // A name that is taken stays taken: only a busy file is worth waiting for.
        if (error == EEXIST || error == ENOENT || std::chrono::steady_clock::now() >= until)
            return std::unexpected(error);
        std::this_thread::sleep_for(100ms);
    }
}

namespace {

// The plain name first, else the first free "{stem} (recording N).{ending}"; never over a file. Fails with
// the errno of the rename, 0 when no name was free.
std::expected<fs::path, int> move_to_free_name(const fs::path& from, const fs::path& folder,
                                               std::string_view stem, std::string_view ending) {
    // Stays 0 when every name is seen to be taken before a rename is tried.
    int last = 0;
    for (int n = 0; n <= 999; ++n) {
        std::string name = n == 0 ? fmt::format("{}.{}", stem, ending)
                                  : fmt::format("{} (recording {}).{}", stem, n, ending);
        fs::path target = folder / name;
        std::error_code ec;
        // symlink_status doesn't follow links, so a dangling link counts as taken too. When the
        // look itself fails, the rename is tried anyway and its error tells why.
        if (fs::symlink_status(target, ec).type() != fs::file_type::not_found && !ec) continue;
        auto moved = rename_no_replace(from, target, 10s);
        if (moved) return target;
        last = moved.error();
        // The name was taken between the look and the rename, so the next number is tried. Other
        // errors would meet the next name as well.
        if (last != EEXIST) break;
    }
    return std::unexpected(last);
}

// The program's finding as its sentence; none for a helper's failure, whose words are the same in both
// languages.
std::optional<engine::CatalogueMessage> recording_finding(const RecordingFailure& failure) {
    using Message = engine::CatalogueMessage;
    // Each kind of failure maps to a catalogue sentence with named values. Without a value the
    // HelperFailed case tells callers to use the helper's own words.
    return std::visit(
        [&](const auto& f) -> std::optional<Message> {
            using F = std::decay_t<decltype(f)>;
            if constexpr (std::is_same_v<F, recording_failure::HelperFailed>) {
                return std::nullopt;
            } else if constexpr (std::is_same_v<F, recording_failure::NoFile>) {
                return Message{"ffmpeg made no file", {}};
            } else if constexpr (std::is_same_v<F, recording_failure::TooSmall>) {
                return Message{"ffmpeg's file is {made} bytes, the recording {total}",
                               {{"made", std::to_string(f.made)}, {"total", std::to_string(f.total)}}};
            } else {
                // The system's words, or ours that no row translates.
                const std::string why = f.code == 0 ? std::string("no free name") : std::strerror(f.code);
                return Message{"{path} couldn't be renamed ({error})",
                               {{"path", f.path.string()}, {"error", why}}};
            }
        },
        failure);
}

std::string recording_failure_in(const RecordingFailure& failure, bool english) {
    if (std::optional<engine::CatalogueMessage> finding = recording_finding(failure))
        return english ? engine::catalogue_message_log_text(*finding)
                       : engine::catalogue_message_text(*finding);
    // Only HelperFailed gets here, as the other kinds have a finding, so this std::get can't
    // throw.
    return fmt_proc_error(std::get<recording_failure::HelperFailed>(failure).error);
}

}  // namespace

std::string recording_failure_text(const RecordingFailure& failure) {
    return recording_failure_in(failure, false);
}

std::string recording_failure_log_text(const RecordingFailure& failure) {
    return recording_failure_in(failure, true);
}

engine::RunError recording_failure_error(const RecordingFailure& failure) {
    if (std::optional<engine::CatalogueMessage> finding = recording_finding(failure))
        return std::move(*finding);
    // Helper words have no catalogue row, so they travel as finished text instead of a message to
    // be translated later.
    return engine::RunError::Words{recording_failure_log_text(failure)};
}

std::expected<fs::path, RecordingFailure> finish_recording(const fs::path& ffmpeg,
                                                           const std::vector<RecordingPiece>& pieces,
                                                           const fs::path& folder, std::string_view stem,
                                                           std::string_view ending) {
    // Lies in the target folder so that the final step is a rename within one file system, not a
    // copy. The pieces themselves are only read.
    const fs::path temporary = folder / fmt::format("{}.temp.{}", stem, ending);
    const std::uint64_t total = size_sum(pieces);
    HelperCommand command = helper_command(ffmpeg);
    command.args = {"-nostdin", "-y"};
    for (const RecordingPiece& piece : pieces) {
        command.args.push_back("-i");
        command.args.push_back(file_arg(piece.path));
    }
    // Without a -map for each input ffmpeg would pick just one stream of a kind from all of them;
    // naming the inputs takes the streams of every piece side by side.
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        command.args.push_back("-map");
        command.args.push_back(std::to_string(i));
    }
    // Data streams and those of unknown type are left out, and the rest is copied without
    // encoding. The format is named outright, so it doesn't depend on `ending`.
    for (const char* a : {"-dn", "-ignore_unknown", "-c", "copy", "-f", "mp4"}) command.args.emplace_back(a);
    command.args.push_back(file_arg(temporary));
    // Ten minutes plus a second for every 2 MiB: 4 GiB of pieces allow 600 + 2048 = 2648 s.
    auto ran = run_captured(command, "ffmpeg", std::chrono::seconds(600 + total / kTwoMiB));
    RecordingFailure failure = recording_failure::NoFile{};
    std::error_code ec;
    // The checks go from the helper's own failure to a missing file to one under half the pieces'
    // size: for 1000 bytes, 499 is too small and 500 goes on to be renamed.
    if (!ran) {
        failure = recording_failure::HelperFailed{ran.error()};
    } else if (!fs::is_regular_file(temporary, ec)) {
        failure = recording_failure::NoFile{};
    } else if (std::uint64_t made = fs::file_size(temporary, ec); ec || made * 2 < total) {
        failure = recording_failure::TooSmall{ec ? 0 : made, total};
    } else {
        auto moved = move_to_free_name(temporary, folder, stem, ending);
        if (moved) return *moved;
        failure = recording_failure::RenameFailed{temporary, moved.error()};
    }
    // Reached on failure only; after a successful rename the temporary name no longer exists.
    remove_temporary(temporary);
    return std::unexpected(std::move(failure));
}

engine::RunError recording_not_ts(const fs::path& first_piece) {
    return engine::RunError::Message{
        "The recording couldn't be finished: {path} isn't MPEG-TS; it is kept as it is",
        {{"path", first_piece.string()}}};
}

engine::RunError recording_not_renamed(const fs::path& first_piece, const platform::IoError& error) {
    return engine::RunError::Message{
        "The recording couldn't be finished: {path} couldn't be renamed ({error}); it is kept as it is",
        {{"path", first_piece.string()}}}
        .with_error("error", error);
}

std::string kept_beside_too(std::string_view files) {
    // The sentence is translated with {files} still in it and filled in afterwards, so the look-up
    // is the same whatever the files are called.
    return i18n::format_named(
        i18n::translate(
            "The MP4 doesn't hold all of the recording (it plays shorter, or one of its streams starts "
            "later or ends sooner), so the recording is kept beside it too: {files}"),
        {{"files", files}});
}

std::vector<std::string> piece_path_texts(const std::vector<RecordingPiece>& pieces) {
    std::vector<std::string> texts;
    for (const RecordingPiece& p : pieces) texts.push_back(p.path.string());
    return texts;
}

std::vector<std::string> piece_file_names(const std::vector<RecordingPiece>& pieces) {
    std::vector<std::string> names;
    for (const RecordingPiece& p : pieces) names.push_back(name_text(p.path));
    return names;
}

// Gives the path where the recording is to be found afterwards, whatever the outcome: the
// untouched recording, the MP4, or the file that was set aside, under a .ts name if that can be
// had.
fs::path settle_remux_outcome(const fs::path& recording, const RemuxOutcome& outcome, RunState& state) {
    if (const auto* not_aside = std::get_if<remux::NotSetAside>(&outcome)) {
        state.add_log(i18n::format_named(
            i18n::translate(
                "The recording {file} couldn't be renamed to be made an MP4 ({error}); it is kept as it is"),
            {{"file", name_text(recording)}, {"error", i18n::io_error_text(not_aside->error)}}));
        return recording;
    }
    if (const auto* made = std::get_if<remux::Made>(&outcome)) {
        if (made->kept) state.add_log(kept_beside_too(name_text(*made->kept)));
        return made->mp4;
    }
    const fs::path& aside = std::get<remux::NotMade>(outcome).aside;
    // The recording's own stem with a new ending, in the folder of the file set aside: "show.mp4"
    // becomes "show.ts".
    const fs::path target = aside.parent_path() / (recording.stem().string() + ".ts");
    const auto until = std::chrono::steady_clock::now() + 10s;
    while (true) {
        std::error_code ec;
        // Something already has the name, or the look failed: the file keeps its set-aside name,
        // and the caller is given that path.
        if (fs::symlink_status(target, ec).type() != fs::file_type::not_found) return aside;
        // No waiting inside the call, since this loop does it and so looks at the target again
        // before every try.
        auto moved = rename_no_replace(aside, target, 0ms);
        if (moved) return target;
        if (std::chrono::steady_clock::now() >= until) return aside;
        std::this_thread::sleep_for(100ms);
    }
}

}  // namespace kzo::tools
