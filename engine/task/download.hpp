#pragma once
// Starting downloads. Each entry point returns at once; the work runs as a task on the runtime, and every
// failure comes out of wait_download.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>

#include "engine/failure/download_failure.hpp"
#include "engine/part/resume_state.hpp"
#include "engine/request/options.hpp"
#include "engine/request/running.hpp"
#include "engine/resolve/first_answer.hpp"
#include "platform/runtime/runtime.hpp"

namespace kzo::engine {

// A fresh download: an existing part file and side file at the destination are replaced.
DownloadHandle spawn_download(platform::Runtime& runtime, Target target, DownloadOptions options);

// The user's "Stop and keep": a download of unknown size read on one connection that has written data
// stops reading and completes with exactly the bytes written; any other download goes on as it was.
void finish_download_now(const DownloadHandle& handle);
// The same after a file-information probe of the target's address: while its answer is open and younger
// than kFirstAnswerLife, the download reads on from it instead of asking again (on the probe's strand).
// The family switch or fallback agent the probe settled on is kept either way.
DownloadHandle spawn_download(platform::Runtime& runtime, Target target, DownloadOptions options,
                              std::optional<FirstAnswer> first);

// Continues from a resume side file. Fails at once when the side file's folder is missing
// (DestinationUnavailable) or the side file does not read (BadState).
std::expected<DownloadHandle, engine::DownloadFailure> spawn_resume(platform::Runtime& runtime,
                                                                    const std::filesystem::path& side_file,
                                                                    net::HeaderPairs extra_headers,
                                                                    DownloadOptions options);
// The same from a state already read; its side file is resume_file_path(state.dest).
std::expected<DownloadHandle, engine::DownloadFailure> spawn_resume(platform::Runtime& runtime,
                                                                    ResumeState state,
                                                                    DownloadOptions options);

// Resumes from the side file when it is usable and belongs to the target's address, else starts anew
// (logging "Starting over: <reason>"). `bytes_already` is shown until the side file is read.
DownloadHandle spawn_resume_from_side_file(platform::Runtime& runtime, const std::filesystem::path& side_file,
                                           Target target, DownloadOptions options,
                                           std::uint64_t bytes_already);

// Continues the unfinished download of the same address that left this name, else starts anew.
DownloadHandle spawn_continue_by_name(platform::Runtime& runtime, const std::filesystem::path& side_file,
                                      Target target, DownloadOptions options);

// Where a completed download's run would resume from to fetch parts of the file again: its address, the
// file and the server's validators; none before it completed, or when the server took no ranges.
std::optional<ResumeState> finished_resume_state(const DownloadHandle& handle);

}  // namespace kzo::engine
