#pragma once
// The listener of the main program: one request line per loopback connection, handed to the thread that
// owns the application state over a channel, one answer line back.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "ipc/request.hpp"
#include "platform/files/io_error.hpp"
#include "platform/runtime/channel.hpp"

namespace kzo::ipc {

// Places: requests served at once; a complete line beyond them is answered "busy".
inline constexpr std::size_t kMaxConnections = 8;
// Connections still sending their line; a new one beyond them closes the one that has waited longest.
inline constexpr std::size_t kMaxWaiting = 32;
inline constexpr std::size_t kMaxSeenIds = 4096;
inline constexpr auto kQueryAnswerLimit = std::chrono::seconds(2);
// How long a browser host's hand-off waits for its outcome; the window may be busy for a moment.
inline constexpr auto kHandoffAnswerLimit = std::chrono::seconds(10);
// Once no answer came in time, how long the connection waits for the consumer to withdraw what it did for
// it, so that the withdrawal is on the disk before the caller is told "timeout" (within the clients' waits
// for a first byte: 3 s for a query, kHandoverWaitSeconds for a hand-off).
inline constexpr auto kQueryWithdrawalWait = std::chrono::milliseconds(500);
inline constexpr auto kHandoffWithdrawalWait = std::chrono::milliseconds(1500);

// What the consumer receives. A query carries a reply sender for exactly one answer text (without a line
// feed); a hand-over carries none, but the browser host's, which is answered with its outcome.
struct IpcItem {
    IpcRequest request;
    std::optional<platform::Sender<std::string>> reply;
    // For a query or a browser host's hand-off: when its connection stops waiting and answers "timeout". The
    // consumer drops one it drains after that, so a request reported as failed is never carried out later;
    // a send to `reply` after that answer fails, and the consumer withdraws the downloads it added for it.
    std::chrono::steady_clock::time_point deadline{};

    bool is_query() const { return reply.has_value(); }
    // Past its deadline, or its connection has stopped waiting for it already.
    bool expired(std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now()) const {
        return reply.has_value() && (now >= deadline || !reply->receiver_alive());
    }
};

using WakeFn = std::function<void()>;

class IpcListener {
  public:
    struct Options {
        // Where to publish the endpoint; none: endpoint_file_path(), and no file without a data folder.
        std::optional<std::filesystem::path> endpoint_file;
    };

    static platform::IoResult<std::unique_ptr<IpcListener>> start(platform::Sender<IpcItem> requests,
                                                                  WakeFn wake, Options options);
    static platform::IoResult<std::unique_ptr<IpcListener>> start(platform::Sender<IpcItem> requests,
                                                                  WakeFn wake) {
        return start(std::move(requests), std::move(wake), Options{});
    }

    ~IpcListener();
    IpcListener(const IpcListener&) = delete;
    IpcListener& operator=(const IpcListener&) = delete;

    std::uint16_t port() const;
    const std::string& token() const;
    // Stops accepting, lets live connections answer for a moment, then ends them and joins their threads.
    void stop();

    struct State;

  private:
    explicit IpcListener(std::shared_ptr<State> state);
    std::shared_ptr<State> state_;
};

// Only loopback peers are served: IPv4 127.0.0.0/8 and IPv6 ::1.
bool is_loopback_peer(const void* sockaddr_storage_ptr);

}  // namespace kzo::ipc
