#pragma once
// The steps HTTP and FTP downloads share: the size and planner of a fresh start, the end of the
// transfer, and the pieces of a connection worker's loop (rows, writes, retries, host limits).

#include <asio/awaitable.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "engine/failure/download_failure.hpp"
#include "engine/net/failure.hpp"
#include "engine/net/http/request.hpp"
#include "engine/net/http/transport.hpp"
#include "engine/plan/planner.hpp"
#include "engine/request/options.hpp"
#include "engine/request/running.hpp"
#include "engine/request/unlock_lease.hpp"
#include "engine/task/ftp_transfer.hpp"
#include "platform/runtime/cancel_token.hpp"

namespace kzo::engine {

struct Job;

// Claims a free name for `name` in the destination folder, trying again while another task holds one.
std::optional<engine::DownloadFailure> claim_unique_name(const Job& job, const std::string& name,
                                                         const ClaimTarget& claim_target);
// Logs the size and whether ranges work, and plans a fresh download.
void plan_fresh(Job& job);
// Shows the size, validators, resumability and path in the shared state.
void publish_file_facts(Job& job);
// Runs the connections to the end, stops them, and fails or finishes the download.
asio::awaitable<DownloadResult> transfer_and_finish(std::shared_ptr<Job> job);

// A link source's connection limit: the download uses at most that many.
void apply_link_connections(Job& job, std::optional<std::uint32_t> max_connections);
// The requests from now on go to the lease's address (with its headers and connection limit). Once the
// size is known, a new address announcing another size fails the download (FileChanged).
void adopt_unlocked_address(Job& job);
// Asks the link source again after a request to address `seen` stopped working (`why`), and adopts the
// new address.
asio::awaitable<Renewal> reunlock(std::shared_ptr<Job> job, std::uint32_t seen, std::string why);

// Worker pieces.
// How a step of a connection worker's loop goes on: to its next step, to a new attempt, out of the loop to
// the worker's end, or the worker has ended already.
enum class WorkerStep { Go, Again, Stop, Ended };
std::string connection_name(WorkerId id);
net::RequestOptions retry_options(const DownloadOptions& options);
// True when the operation ended before the token fired.
asio::awaitable<bool> void_or_cancel(asio::awaitable<void> operation, platform::CancelToken token);
// The worker's coroutine ends: its slot is idle and its row shows `state`.
void end_worker(Job& job, WorkerId id, net::ConnectionState state,
                std::optional<engine::DownloadFailure> error);
// The row while a connection opens; one dropped as slow keeps showing why.
void show_connecting(Job& job, WorkerId id, std::uint64_t pos, bool slow_reconnect);
// The slot and the row once the body flows.
void show_receiving(Job& job, WorkerId id, std::uint64_t pos);
// The row of a connection dropped as too slow, before its new one.
void show_slow_reconnect(Job& job, WorkerId id);

enum class PieceWrite { Written, Stopped, Failed };
// Waits for the speed limits, writes `data` at `pos` and moves the worker's position on (resetting its
// retry count). Stopped: the attempt was cancelled; Failed: the write failed and the job is fatal. The
// write runs on a disk thread: meanwhile this connection's exchange goes on gathering the next piece and
// the strand's thread goes on receiving for all of them, so receiving and writing share no core.
asio::awaitable<PieceWrite> write_piece(std::shared_ptr<Job> job, WorkerId id, std::uint64_t& pos,
                                        std::uint32_t& attempt, std::shared_ptr<std::string> data);
// A host refused connection `id` while others receive: the download keeps to the ones it has.
void limit_connections(Job& job, WorkerId id, const std::string& host);

enum class AfterFailure { Retry, Stop, Ended };
// After a failed attempt: without ranges the task decides; a retryable failure waits and retries
// (Stop when cancelled meanwhile); anything else gives the connection up (Ended).
asio::awaitable<AfterFailure> after_failure(std::shared_ptr<Job> job, WorkerId id, std::uint64_t pos,
                                            std::uint32_t& attempt, const engine::DownloadFailure& failure);

}  // namespace kzo::engine
