/*
 * Drops connections whose peer has gone silent, through three nested engine plugins: the session's
 * makes one for each torrent, the torrent's makes one for each BitTorrent connection, and that one
 * keeps the time. On each tick it takes the engine's figures, has waits_on_peer judge whether the
 * wait is the peer's doing, and feeds the answer and the payload count to a SilenceWatch. Once
 * that reports the limit reached, the connection is closed with a timeout.
 */
#include "torrent/silent_peers.hpp"

#include <libtorrent/error_code.hpp>
#include <libtorrent/extensions.hpp>
#include <libtorrent/operations.hpp>
#include <libtorrent/peer_connection_handle.hpp>
#include <libtorrent/peer_info.hpp>

#include <fmt/format.h>

#include "platform/runtime/log.hpp"

namespace kzo::torrent {

namespace {

constexpr std::string_view kTarget = "kzo_torrent::peers";

class PeerWatch final : public lt::peer_plugin {
  public:
    PeerWatch(const lt::peer_connection_handle& peer, std::chrono::milliseconds limit)
        : peer_(peer), limit_(limit), watch_(limit) {}

    lt::string_view type() const override { return "kzo_silent_peer"; }

    void tick() override {
        // Before the handshake is over no request can be out, and a connection already closing
        // must not be closed and logged again: the watch goes on answering true once the limit has
        // passed.
        if (peer_.is_disconnecting() || peer_.is_connecting() || peer_.in_handshake()) return;
        lt::peer_info info;
        peer_.get_peer_info(info);
        // The payload counter grows with each byte that comes, a block's part included, so a peer that
        // sends a block slower than the limit is never taken for a silent one.
        if (!watch_.silent(waits_on_peer(info), info.total_download, SilenceWatch::Clock::now())) return;
        log::info(kTarget, fmt::format("torrents: peer {} unchoked us and holds {} requests but sent nothing "
                                       "for {} s; closed, to be called again",
                                       info.ip.address().to_string(), info.download_queue_length,
                                       std::chrono::duration_cast<std::chrono::seconds>(limit_).count()));
        peer_.disconnect(lt::errors::timed_out, lt::operation_t::bittorrent);
    }

  private:
    lt::peer_connection_handle peer_;
    std::chrono::milliseconds limit_;
    SilenceWatch watch_;
};

class TorrentWatch final : public lt::torrent_plugin {
  public:
    explicit TorrentWatch(std::chrono::milliseconds limit) : limit_(limit) {}
    std::shared_ptr<lt::peer_plugin> new_connection(const lt::peer_connection_handle& peer) override {
        // Web seeds have timeouts of their own.
        if (peer.type() != lt::connection_type::bittorrent) return {};
        return std::make_shared<PeerWatch>(peer, limit_);
    }

  private:
    std::chrono::milliseconds limit_;
};

class SessionWatch final : public lt::plugin {
  public:
    explicit SessionWatch(std::chrono::milliseconds limit) : limit_(limit) {}
    std::shared_ptr<lt::torrent_plugin> new_torrent(const lt::torrent_handle&, lt::client_data_t) override {
        return std::make_shared<TorrentWatch>(limit_);
    }

  private:
    std::chrono::milliseconds limit_;
};

}  // namespace

bool waits_on_peer(const lt::peer_info& info) {
    const bool held_here =
        static_cast<bool>(info.read_state & (lt::peer_info::bw_limit | lt::peer_info::bw_disk));
    return !(info.flags & lt::peer_info::remote_choked) && info.download_queue_length > 0 && !held_here;
}

// New payload restarts the count, and a peer we don't wait on clears it. With a 10 s limit and
// 5000 bytes delivered at second 0, the same figures give false at second 9 and true at second 10;
// 5001 bytes at second 9 would put off the first true to second 19.
bool SilenceWatch::silent(bool waiting, std::int64_t delivered, Clock::time_point now) {
    if (!waiting || !since_ || delivered != delivered_) {
        delivered_ = delivered;
        since_ = waiting ? std::optional(now) : std::nullopt;
        return false;
    }
    return now - *since_ >= limit_;
}

std::shared_ptr<lt::plugin> silent_peer_plugin(std::chrono::milliseconds limit) {
    return std::make_shared<SessionWatch>(limit);
}

}  // namespace kzo::torrent
