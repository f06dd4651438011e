#pragma once
// The route table of one HTTPS connection: the guard first (run, Host, Origin), then the exact paths with
// one method each (GET also answers HEAD; another method is 405 with Allow; an unknown path 404), the body
// limits (64 KiB, 10 MiB for /api/torrent), the device check before any body is read, and the handlers.

#include <asio/ip/address.hpp>

#include <memory>
#include <string>
#include <string_view>

#include "remote/http_server/http_serve.hpp"
#include "remote/listener.hpp"

namespace kzo::remote {

inline constexpr std::size_t kBodyLimit = 64 * 1024;
inline constexpr std::size_t kTorrentLimit = 10 * 1024 * 1024;

class RemoteService final : public http_server::Service {
  public:
    // `seat`: the connection's place, told when its request is with a handler; none in tests.
    RemoteService(std::shared_ptr<const GuardState> guard, asio::ip::address peer,
                  std::shared_ptr<Seat> seat = nullptr)
        : guard_(std::move(guard)), peer_(std::move(peer)), seat_(std::move(seat)) {}
    asio::awaitable<http_server::Decision> on_head(const http_server::RequestHead& head) override;

  private:
    asio::awaitable<http_server::Decision> route(const http_server::RequestHead& head);
    void set_phase(Phase phase) const {
        if (seat_) seat_->set_phase(phase);
    }
    std::shared_ptr<const GuardState> guard_;
    asio::ip::address peer_;
    std::shared_ptr<Seat> seat_;
};

// The token of an Authorization header ("Bearer " and 1 to 128 bytes after trimming), or none.
std::optional<std::string> bearer_token(std::optional<std::string_view> authorization);
// Whether a Content-Type names JSON: application/json or application/<x>+json, parameters allowed.
bool is_json_media_type(std::string_view content_type);
// The pairing name cleaned: no control characters, the first 40 characters, trimmed; "?" when empty.
std::string clean_device_name(std::string_view name);

}  // namespace kzo::remote
