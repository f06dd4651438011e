#pragma once
// One loop for every connection worker, whatever the protocol: a handler speaks it (the connection, the
// request for the worker's range, the body), and the loop holds the steps they share (the stop checks, the
// reconnect of a slow connection, the failure path, the next range).

#include <asio/awaitable.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "engine/failure/download_failure.hpp"
#include "engine/net/http/transport.hpp"
#include "engine/plan/planner.hpp"
#include "engine/task/transfer_steps.hpp"

namespace kzo::engine {

struct Job;

// What a worker carries from attempt to attempt in any protocol.
struct AttemptState {
    std::uint64_t pos = 0;
    std::uint32_t attempt = 0;  // retries of this range so far
    bool slow_reconnect = false;
    std::optional<engine::DownloadFailure> failure;  // this attempt's
};

class TransferHandler {
  public:
    virtual ~TransferHandler() = default;

    virtual AttemptState& state() = 0;
    // The worker starts on the strand: the slot learns what the handler was given.
    virtual void begin(Job& job, WorkerId id) = 0;
    // Opens the connection and asks for the range the worker owns. Go: a body to read, or this attempt's
    // failure in state().
    virtual asio::awaitable<WorkerStep> open(std::shared_ptr<Job> job, WorkerId id) = 0;
    virtual bool has_body() const = 0;
    // Reads the body into the part file until the range or the body ends, or it fails.
    virtual asio::awaitable<void> read_body(std::shared_ptr<Job> job, WorkerId id) = 0;
    // Lets the connection go: too slow, failed, or the worker ends.
    virtual void drop_connection() = 0;
    // The range is done; what cannot serve the next one is let go.
    virtual void range_done() = 0;
    // A failure only the protocol knows what to do with: the step it takes; none lets the shared path go on.
    virtual std::optional<WorkerStep> own_failure(Job& job, WorkerId id) = 0;
    // The host whose connection limit the failure is, when it is one.
    virtual std::optional<std::string> limit_refusal(Job& job, WorkerId id) = 0;
    // The worker ends with its connection still open: the last word to the server.
    virtual asio::awaitable<void> finish(std::shared_ptr<Job> job) = 0;

    // Whether an attempt stopped from outside ends the worker before a failure of it is looked at.
    virtual bool stop_before_failure() const = 0;
    // Whether a worker done with its range cancels the one racing it and may race a slow one for its tail.
    virtual bool races_tails() const = 0;
};

// An HTTP worker on `assignment`, or on `open` when it is the first answer (read from `first_position`).
std::unique_ptr<TransferHandler> make_http_handler(std::optional<Assignment> assignment,
                                                   std::shared_ptr<net::Exchange> open,
                                                   std::uint64_t first_position);
// An FTP worker; connection 1 takes over the first session.
std::unique_ptr<TransferHandler> make_ftp_handler();

// Connection `id`: works on what the planner gives it until there is nothing left.
asio::awaitable<void> run_transfer_worker(std::shared_ptr<Job> job, WorkerId id,
                                          std::unique_ptr<TransferHandler> handler);

}  // namespace kzo::engine
