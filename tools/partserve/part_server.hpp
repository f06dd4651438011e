#pragma once
// The part server: yt-dlp and ffmpeg read a remote video's streams from 127.0.0.1 while it fetches every
// byte from the source servers with the download's own options and limiters, reads ahead on several
// connections and rewrites HLS playlists so that every address in them leads back to it.

#include <asio/any_io_executor.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/net/addresses/tcp_endpoint.hpp"
#include "engine/net/addresses/url.hpp"
#include "engine/net/http/cookie_jar.hpp"
#include "engine/request/options.hpp"
#include "platform/files/io_error.hpp"
#include "platform/runtime/cancel_token.hpp"

namespace kzo::platform {
class Runtime;
}
namespace kzo::engine {
class DownloadClient;
class SpeedLimiter;
}  // namespace kzo::engine

namespace kzo::tools {

using HeaderTexts = std::vector<std::pair<std::string, std::string>>;

// One remote stream the server can serve; its index in the table is the number in its local address.
struct PartSource {
    std::optional<std::uint64_t> total_length;
    // Past this byte a request is served one chunk at a time, without read-ahead.
    std::optional<std::uint64_t> readahead_bound;
    net::HeaderPairs headers;
    std::string address;
    std::uint64_t root = 0;  // the root source it derives from; a root holds its own index
    bool is_playlist = false;
    bool refreshed = false;  // a refresh was tried
};

// A chosen stream as the video run hands it over.
struct RootSource {
    std::optional<std::uint64_t> total_length;
    std::optional<std::uint64_t> readahead_bound;
    std::string address;
    HeaderTexts headers;
    std::string key;  // the format the refresher understands
    bool is_playlist = false;
};

struct FreshAddress {
    std::string address;
    HeaderTexts headers;
};
// Asks again for the current address of a format (it runs yt-dlp, so it is called on a blocking thread), or
// says why there is none.
using AddressRefresher = std::function<std::expected<FreshAddress, std::string>(const std::string& key)>;

inline constexpr std::size_t kMostPartSources = 200000;

struct PartServerState {
    engine::DownloadOptions options;
    std::string token;
    std::vector<std::string> keys;
    net::TcpEndpoint listen_address;
    std::shared_ptr<engine::SpeedLimiter> limiter;
    platform::CancelToken stop;
    platform::Runtime* runtime = nullptr;
    // Every task of one server runs here: the per-host clients may only be used from one executor.
    asio::any_io_executor strand;

    std::mutex clients_mutex;
    std::map<std::string, std::shared_ptr<engine::DownloadClient>> clients;
    std::mutex sources_mutex;
    std::vector<PartSource> sources;
    std::mutex known_mutex;  // taken before sources_mutex, never after
    std::map<std::string, std::uint64_t> known_addresses;
    AddressRefresher refresher;

    std::atomic<std::uint64_t> bytes_fetched{0};
    std::atomic<std::uint64_t> bytes_sent{0};
    std::mutex samples_mutex;
    std::vector<std::pair<std::chrono::steady_clock::time_point, std::uint64_t>> speed_samples;
    std::mutex failure_mutex;
    std::optional<std::string> first_failure;
    // The tests' seam for the head's time limit.
    std::chrono::milliseconds head_time{30000};
};

// The handle the video run holds; dropping it stops the server.
class PartServer {
  public:
    explicit PartServer(std::shared_ptr<PartServerState> state) : state_(std::move(state)) {}
    ~PartServer();
    PartServer(PartServer&&) = default;
    PartServer& operator=(PartServer&&) = default;

    // The local address of root source `index`.
    std::string local_address(std::uint64_t index) const;
    std::optional<std::string> first_failure() const;
    std::uint64_t bytes_fetched() const { return state_->bytes_fetched.load(); }
    std::uint64_t bytes_sent() const { return state_->bytes_sent.load(); }
    const std::shared_ptr<PartServerState>& state() const { return state_; }

  private:
    std::shared_ptr<PartServerState> state_;
};

// Listens on 127.0.0.1 with a port the system chooses and starts taking connections on `runtime`.
platform::IoResult<PartServer> start_part_server(platform::Runtime& runtime, engine::DownloadOptions options,
                                                 std::shared_ptr<engine::SpeedLimiter> limiter,
                                                 std::vector<RootSource> roots, AddressRefresher refresher);

// "http://127.0.0.1:{port}/{token}/{index}/{name}", the name being the address's last path segment when it
// is 1 to 120 bytes long, else "media".
std::string part_address(const PartServerState& state, std::uint64_t index, std::string_view address);
// The local address of a derived source for `address`, registering it when it is new; none for an address
// that is not http(s) or once the table is full.
std::optional<std::string> local_address_for(PartServerState& state, const net::HeaderPairs& headers,
                                             std::uint64_t root, const std::string& address, bool playlist);
// Notes a failure: logged unless the server is stopping, kept when it is the first.
void record_part_request(PartServerState& state, std::string message);
// Every address of a playlist turned into a local one of the server.
std::string rewrite_playlist_lines(PartServerState& state, std::string_view text, const std::string& base,
                                   const net::HeaderPairs& headers, std::uint64_t root);

}  // namespace kzo::tools
