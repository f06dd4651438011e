#pragma once
// The watch over silent peers, added to every session: a peer that has unchoked us and holds our block
// requests, yet delivers no payload for `kSilentPeerLimit`, is disconnected, so the engine calls it (or
// another) again. The engine would keep such a connection up to its two-minute inactivity limit: a peer whose
// side died without a FIN or a reset (its UDP packets dropped under load, say) looks just like that. The rule
// is a plain record fed the figures and the time, so it is tested without a network; the engine's plugin
// feeds it once a second on the engine's network thread.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

namespace libtorrent {
struct peer_info;
struct plugin;
}  // namespace libtorrent

namespace kzo::torrent {

// Longer than a live peer ever leaves a block request without a byte (a slow peer still sends a little each
// second; a busy disk answers within a few), far shorter than the engine's own two minutes.
inline constexpr std::chrono::seconds kSilentPeerLimit{10};

// One connection's watch. `waiting`: the peer has unchoked us and holds requests of ours; `delivered`: the
// payload it has sent so far.
class SilenceWatch {
  public:
    using Clock = std::chrono::steady_clock;
    explicit SilenceWatch(std::chrono::milliseconds limit = kSilentPeerLimit) : limit_(limit) {}
    // True once the peer has been waiting with nothing delivered for the whole limit.
    bool silent(bool waiting, std::int64_t delivered, Clock::time_point now);

  private:
    std::chrono::milliseconds limit_;
    std::optional<Clock::time_point> since_;  // when the current wait without payload began
    std::int64_t delivered_ = 0;
};

// Whether the connection waits on the peer alone: it has unchoked us and holds requests of ours, and our side
// is reading (not held by our own speed limit or a disk that is behind, which are no fault of the peer's).
bool waits_on_peer(const libtorrent::peer_info& info);

// The engine's plugin that drops silent peers; `limit` as above.
std::shared_ptr<libtorrent::plugin> silent_peer_plugin(std::chrono::milliseconds limit = kSilentPeerLimit);

}  // namespace kzo::torrent
