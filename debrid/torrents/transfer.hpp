#pragma once
// A magnet fetched through a debrid account: uploaded once (the service's transfer id is kept, so a restart
// goes on with the same transfer), asked every few seconds how far the service is, then each offered file
// downloaded by the engine one after the other, and at the end the transfer taken off the service's list.

#include <asio/awaitable.hpp>

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "debrid/lib/accounts.hpp"
#include "debrid/torrents/status.hpp"
#include "engine/failure/records.hpp"
#include "engine/request/options.hpp"
#include "engine/request/running.hpp"
#include "platform/files/io_error.hpp"
#include "platform/runtime/cancel_token.hpp"
#include "platform/runtime/runtime.hpp"

namespace kzo::debrid {

enum class ServicePhase : std::uint8_t { None, WithoutProgress, WithProgress };

struct ServiceStatus {
    ServicePhase phase = ServicePhase::None;
    float fraction = 0;
    std::string label;  // the service's display name
};

// Why a transfer failed: the service's fault, the engine's failure of a file it fetched, or the system's
// failure of a folder the files go in.
using TransferFailure = std::variant<DebridError, engine::DownloadFailure, platform::IoError>;

struct TransferLogLine {
    std::chrono::system_clock::time_point time;
    std::string text;
};

// Shared by the task and the program; every access is one short lock, never across a wait or a request.
struct TransferState {
    std::mutex mutex;
    std::optional<std::uint64_t> size;
    std::optional<engine::ServiceFault> fault;  // Failed with the service's fault: it
    std::vector<TransferLogLine> log;
    std::vector<std::filesystem::path> finished;
    std::optional<std::string> transfer;
    std::optional<engine::RunError> error;  // Failed: why, made a text where it is shown or logged
    // Failed as a folder for the files could not be made: the system's failure, `transfer_error`'s words.
    std::optional<platform::IoError> folder_failure;
    std::optional<std::filesystem::path> result_path;
    ServiceStatus service_status;
    std::uint64_t done_bytes = 0;
    std::optional<engine::DownloadHandle> current;
    bool preexisting_folder = false;
    // The per-download limit set while the transfer runs; none: the job's own.
    std::optional<engine::SpeedLimit> file_limit;
    engine::RunState state = engine::RunState::Starting;  // Complete, Failed or Stopped at the end
};

struct TransferJob {
    engine::DownloadOptions download_options;
    net::Url url;                        // the magnet
    std::optional<std::string> torrent;  // the .torrent's bytes, uploaded in place of the magnet
    std::filesystem::path folder;
    std::optional<std::string> transfer;
    std::optional<std::string> renamed;
    std::optional<std::vector<std::string>> files;
    std::chrono::steady_clock::duration poll_every = std::chrono::seconds(5);
    std::uint64_t account = 0;
};

inline constexpr std::chrono::milliseconds kWatchEvery{200};
inline constexpr std::size_t kEmptyReadyLimit = 5;

// Runs the transfer, then records its outcome in `state` (a failure after the stop counts as stopped). No
// account: failed with SignIn.
asio::awaitable<void> debrid_torrent_task(platform::Runtime& runtime, TransferJob job,
                                          std::shared_ptr<TransferState> state, platform::CancelToken cancel,
                                          std::shared_ptr<ServiceAccount> account);
asio::awaitable<std::expected<void, TransferFailure>> run_debrid_torrent(
    platform::Runtime& runtime, const TransferJob& job, std::shared_ptr<TransferState> state,
    platform::CancelToken cancel, std::shared_ptr<ServiceAccount> account);
// Why a failed transfer failed, as its row and log word it (the caller holds the state's lock); none before.
std::optional<engine::RunError> transfer_error(const TransferState& state);

void log_transfer_line(TransferState& state, std::string text);

// The service's id of the new transfer.
asio::awaitable<std::expected<std::string, DebridError>> upload_magnet(
    std::shared_ptr<ServiceAccount> account, std::string magnet, platform::CancelToken cancel = {});
// The same from a .torrent file's bytes, sent as each service takes a file.
asio::awaitable<std::expected<std::string, DebridError>> upload_torrent_file(
    std::shared_ptr<ServiceAccount> account, std::string bytes, platform::CancelToken cancel = {});
asio::awaitable<std::optional<DebridError>> remove_transfer(std::shared_ptr<ServiceAccount> account,
                                                            std::string transfer,
                                                            platform::CancelToken cancel = {});

// The listed files a chosen path matches, in listed order; the first chosen path that matches none.
std::expected<std::vector<FileLink>, DebridError> keep_chosen_files(const std::vector<FileLink>& files,
                                                                    std::string_view torrent_name,
                                                                    const std::vector<std::string>& chosen);
// Plain names only, each made safe; none for a ".." piece or when nothing is left.
std::optional<std::filesystem::path> safe_relative_path(std::string_view text);
// The listed name inside the transfer's folder (without the torrent's own folder), or its last piece.
std::string file_path_in_transfer(std::string_view name, bool folder_mode, std::string_view torrent_name);
// "{service} is downloading the torrent: {text}, {percent}%" ("queued" when the service named no state) in
// the interface language, as the line is written: the percent in steps of ten.
std::string torrent_wait_line(std::string_view service, const TransferWaiting& waiting);

}  // namespace kzo::debrid

namespace kzo::debrid {
// The stop: the task's token, then the running file's download.
void stop_transfer(TransferState& state, platform::CancelToken& cancel);
// The file being fetched takes the limit at once, each later file from its start.
void set_transfer_speed_limit(TransferState& state, engine::SpeedLimit limit);
}  // namespace kzo::debrid
