#pragma once
// The shared state of one running download, the copies readers take of it, and the handle its starter
// keeps.

#include <asio/awaitable.hpp>

#include <atomic>
#include <cstdint>
#include <exception>
#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "engine/failure/download_failure.hpp"
#include "engine/net/dns/server_memory.hpp"
#include "engine/net/failure.hpp"
#include "engine/plan/segment.hpp"
#include "engine/request/send_request.hpp"
#include "model/hash.hpp"
#include "platform/files/io_error.hpp"
#include "platform/runtime/cancel_token.hpp"

namespace kzo::engine {

class SpeedLimiter;

enum class RunState : std::uint8_t {
    Starting = 0,     // nothing received yet
    Downloading = 1,  // receiving, retry waits included
    Verifying = 2,
    Merging = 3,
    Finishing = 4,  // rename into place, times, marks
    Stopping = 5,   // stopped and everything on disk consistent; Stopped follows
    Complete = 6,
    Failed = 7,
    Stopped = 8,
};

inline bool is_running(RunState state) {
    return static_cast<std::uint8_t>(state) < 6;
}
inline bool has_ended(RunState state) {
    return static_cast<std::uint8_t>(state) >= 6;
}

enum class Tri : std::uint8_t { Unknown, Yes, No };

struct Validators {
    std::optional<std::string> etag;
    std::optional<std::string> last_modified;
    bool operator==(const Validators&) const = default;
};

// Why a run failed, kept as the value it was until it is shown (its row, its details, the item's saved error)
// or logged: the download's own failure, the words of the program or service that ran it (a helper program's
// line, the torrent engine's, a debrid service's), which are text wherever they come from, or a catalogue
// message round such words.
struct RunError {
    // Shown and logged as they came, unless they are a file error's own sentence (`reason`), which is worded
    // where shown.
    struct Words {
        std::string text;
        std::optional<platform::IoReason> reason = {};
        bool operator==(const Words&) const = default;
    };
    // A catalogue text with its placeholders' values, which are shown as they are.
    using Message = CatalogueMessage;
    using Detail = std::variant<DownloadFailure, Words, Message>;
    Detail detail;
    // With a message: the errors inside its sentence, each worded as the message is (translated where shown,
    // English in the log) into the placeholder of its name.
    std::vector<std::pair<std::string, RunError>> causes = {};

    RunError(DownloadFailure failure)  // NOLINT(google-explicit-constructor)
        : detail(std::move(failure)) {}
    RunError(Words words) : detail(std::move(words)) {}        // NOLINT(google-explicit-constructor)
    RunError(Message message) : detail(std::move(message)) {}  // NOLINT(google-explicit-constructor)

    // The message with `cause` worded into its placeholder `name`.
    static RunError within(Message message, std::string name, RunError cause);

    // The download's failure when it is one; none otherwise.
    const DownloadFailure* download() const { return std::get_if<DownloadFailure>(&detail); }

    bool operator==(const RunError&) const = default;
};

// A file error alone: its sentence worded where shown, else its words.
RunError io_run_error(const platform::IoError& error);

// The text shown, in the active interface language. A download failure the catalogue gives no words keeps the
// English the log has.
std::string run_error_text(const RunError& error);
// The English text the log takes.
std::string run_error_log_text(const RunError& error);
// The same of a run that may have none: empty then.
std::string run_error_text(const std::optional<RunError>& error);
std::string run_error_log_text(const std::optional<RunError>& error);
// A debrid service's fault as a run keeps it: the sentence its log has as a catalogue message (the failure
// texts' rows first), the service's own words as they came.
RunError service_fault_error(const ServiceFault& fault);

struct ServiceStatus {
    std::string name;
    std::optional<float> fraction;
};

// One download's state behind `mutex` (the log and rows of the base included).
struct RunningDownload : RunningRequest {
    RunState state = RunState::Starting;
    std::optional<std::uint64_t> size;
    std::uint64_t base_bytes = 0;
    std::uint64_t bytes_done = 0;
    std::vector<Segment> segments;
    std::string url;          // the original address, serialised
    std::string current_url;  // the address fetched now
    std::filesystem::path dest;
    std::optional<std::filesystem::path> path;  // the file this run writes or wrote
    bool path_is_text = true;
    Validators validators;
    net::HeaderPairs request_headers;
    net::SharedServerInfo server;
    Tri resumable = Tri::Unknown;
    std::optional<model::HashAlgo> checksum_warning;
    std::optional<ServiceStatus> service;
    std::optional<float> after_fraction;
    std::optional<RunError> error;
    std::shared_ptr<SpeedLimiter> limiter;
    std::uint64_t speed = 0;
};

struct StatusDetail {
    std::optional<std::string> service;
    std::optional<float> service_fraction;
    std::optional<float> after_fraction;
};

struct Snapshot {
    RunState state = RunState::Starting;
    std::optional<std::uint64_t> size;
    std::uint64_t bytes_done = 0;
    std::uint64_t speed = 0;
    std::optional<float> fraction;
    std::vector<Segment> segments;
    std::vector<engine::ConnectionRow> rows;
    std::vector<net::LogLine> log;
    std::optional<RunError> error;
    std::optional<std::string> current_url;
    std::filesystem::path dest;
    std::optional<std::filesystem::path> path;
    bool path_is_text = true;
    std::optional<net::ServerDetails> server;
    Tri resumable = Tri::Unknown;
    std::optional<model::HashAlgo> checksum_warning;
    StatusDetail detail;
};

struct Finished {
    std::filesystem::path path;
    std::uint64_t size = 0;
    std::optional<model::HashAlgo> checksum_warning;
};

using DownloadResult = std::expected<Finished, engine::DownloadFailure>;

// Where the task leaves its result; `done` fires once it is there.
struct DownloadOutcome {
    std::mutex mutex;
    std::optional<DownloadResult> result;
    std::exception_ptr thrown;
    platform::CancelToken done;
};

struct DownloadHandle {
    std::shared_ptr<RunningDownload> running;
    platform::CancelToken cancel;
    std::shared_ptr<DownloadOutcome> join;
    std::shared_ptr<SpeedLimiter> limiter;  // the download's own
    // The user's "Stop and keep", shared with the task that reads it.
    std::shared_ptr<std::atomic<bool>> finish_now;
};

Snapshot download_snapshot(const RunningDownload& running);
Snapshot download_snapshot(const DownloadHandle& handle);
std::optional<Snapshot> try_download_snapshot(const DownloadHandle* handle);

// Completes with the task's result; a stop gives Cancelled. What the task threw is rethrown here.
asio::awaitable<DownloadResult> wait_download(DownloadHandle& handle);
// The result when the task has ended, else none (for loops that poll).
std::optional<DownloadResult> download_result(const DownloadHandle& handle);

void set_download_speed_limit(const DownloadHandle& handle, std::optional<std::uint64_t> rate);
std::optional<std::uint64_t> download_speed_limit(const DownloadHandle& handle);

}  // namespace kzo::engine
