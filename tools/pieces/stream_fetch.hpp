#pragma once
// A video's chosen streams fetched one after another over the program's own connections: one file through
// the download engine, a stream in pieces through the piece downloader. Runs on the run's own thread and
// keeps the run's record up to date.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "engine/net/http/request.hpp"
#include "engine/plan/segment.hpp"
#include "engine/request/options.hpp"
#include "engine/request/running.hpp"
#include "tools/pieces/pieces_state.hpp"
#include "tools/pieces/transfer_failure.hpp"
#include "tools/streams/media_playlist.hpp"
#include "tools/streams/stream_control.hpp"
#include "tools/streams/stream_plan.hpp"
#include "tools/streams/stream_refresh.hpp"

namespace kzo::platform {
class Runtime;
}  // namespace kzo::platform

namespace kzo::tools {

struct StreamProgress {
    std::vector<engine::Segment> segments;  // over the whole video, the streams laid end to end
    std::vector<engine::ConnectionRow> connections;
    std::string address;
    std::optional<engine::StatusDetail> engine_detail;
};

// What the fetch writes into the video run's record; the run implements it.
class StreamRunRecord {
  public:
    virtual ~StreamRunRecord() = default;
    virtual void record_stream_progress(std::uint64_t done, bool has_total, std::uint64_t total,
                                        std::uint64_t speed, StreamProgress progress) = 0;
    virtual bool run_stop_asked() const = 0;
    virtual void add_run_notice(std::string text) = 0;
};

// Why the streams' fetch failed: a download in pieces, the playlist, the engine (as a transfer's failure),
// or the fetch's own checks. The run's retry keeps it as a run's failure, worded where it is shown.
namespace stream_failure {
struct SavedElsewhere {  // the engine saved the stream under another name
    std::filesystem::path saved;
    std::filesystem::path planned;
};
struct EngineLost {};     // the engine's download went without an end
struct NotWebAddress {};  // the plan's address of a stream fetched as one file
struct TransferLost {};   // the download in pieces threw
}  // namespace stream_failure
using StreamFailure =
    std::variant<TransferFailure, MediaPlaylistFailure, stream_failure::SavedElsewhere,
                 stream_failure::EngineLost, stream_failure::NotWebAddress, stream_failure::TransferLost>;
engine::RunError stream_failure_error(const StreamFailure& failure);
// Its English.
std::string stream_failure_text(const StreamFailure& failure);
// The status a server answered when that answer is the failure (a piece's, a playlist's, a stream's the
// engine fetched); none otherwise.
std::optional<std::uint16_t> answered_status(const StreamFailure& failure);

struct FetchOutcome {
    enum class Kind { Refused, Done, Stopped, Failed };
    Kind kind = Kind::Done;
    std::optional<FetchRefusal> refusal;   // Refused
    std::optional<StreamFailure> failure;  // Failed
    // 0 to 4 the refusal kinds, 5 done, 6 stopped, 7 failed.
    int number() const;
};
// The failure as a run keeps it; empty words when the fetch did not fail.
engine::RunError fetch_failure_error(const FetchOutcome& outcome);
// Its English words; empty when the fetch did not fail.
std::string fetch_failure_text(const FetchOutcome& outcome);

struct StreamFetchSetup {
    platform::Runtime& runtime;
    engine::DownloadOptions options;
    std::shared_ptr<StreamControl> control;
};

// Blocks the calling thread, which must not be one of the runtime's.
FetchOutcome fetch_streams(const std::vector<StreamPlan>& plans, const StreamFetchSetup& setup,
                           const net::Url& page, std::shared_ptr<const FormatRelookup> relookup,
                           StreamRunRecord& record);

// Per stream: what was measured, else the plan's size.
std::vector<std::optional<std::uint64_t>> expected_stream_sizes(
    const std::vector<StreamPlan>& plans, const std::vector<std::optional<std::uint64_t>>& sizes);
std::vector<engine::Segment> run_segments(const std::vector<std::optional<std::uint64_t>>& expected,
                                          std::size_t current, const std::vector<engine::Segment>& own);
// The size of a stream in pieces from what is done so far; none while nothing tells.
std::optional<std::uint64_t> pieces_size_estimate(std::uint64_t count, std::uint64_t done_pieces,
                                                  std::uint64_t done_bytes, std::uint64_t received,
                                                  std::optional<std::uint64_t> plan_size);
std::vector<engine::Segment> piece_segments(std::uint64_t size, const std::vector<PieceProgress>& pieces);
// The options of an engine stream: the run's, with the stream's rate, chunk size and user agent.
engine::DownloadOptions engine_stream_options(const engine::DownloadOptions& run, const StreamPlan& plan,
                                              std::optional<std::uint64_t> rate);

}  // namespace kzo::tools
