#pragma once
// The list's live side: what a download holds only while the program runs, by its id, beside the stored
// record and never written with it. The list owns it (ListState::live_side) and drops a download's entry
// when the download leaves; nothing of it is saved, so a change to it moves no revision. Owned by the core's
// thread like the rest of the list.

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace kzo::app {

struct ItemRuntime {
    bool private_mark = false;           // added in this run from a private browser window
    std::optional<std::string> referer;  // the Referer the requests carry
    std::uint64_t live_peers = 0;        // a torrent's connected peers, from the session's last figures
    double live_upload_speed = 0;        // a torrent's bytes per second sent
    bool operator==(const ItemRuntime&) const = default;
};

class LiveSide {
  public:
    // A download without an entry reads as the defaults.
    const ItemRuntime& of(std::uint64_t id) const;
    // The entry, made on first use.
    ItemRuntime& at(std::uint64_t id) { return by_id_[id]; }
    ItemRuntime* find(std::uint64_t id);
    void drop(std::uint64_t id) { by_id_.erase(id); }
    void clear() { by_id_.clear(); }
    // Every download's torrent figures back to none.
    void clear_torrent_figures();
    // The downloads marked private in this run: the list file leaves them out unless the settings keep them.
    std::unordered_set<std::uint64_t> private_ids() const;

  private:
    std::unordered_map<std::uint64_t, ItemRuntime> by_id_;
};

}  // namespace kzo::app
