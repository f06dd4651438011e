/*
 * Declares the torrent windows' access to the core, from looking up a source and adding it to the
 * settings and consent questions. Torrents already in the list are named by id and not by pointer,
 * so a window can safely hold an id whose item has since been removed.
 */
#pragma once
// The door of the torrent windows over the running program's core.

#include "app/window/base/window_namespace.hpp"
#include "app/windowed/window_model_records.hpp"

namespace kzo::app {
struct AppCore;
}

namespace kzo::window {

class CoreTorrentDoor final : public TorrentDoor {
  public:
    explicit CoreTorrentDoor(app::AppCore& core) : core_(core) {}

    bool torrent_in_use(std::uint64_t id) const override;
    // Empty when the id is unknown or no state is available, so a missing value should not be read
    // as state 0.
    std::optional<std::uint8_t> torrent_state_byte(std::uint64_t id) const override;
    std::optional<std::string> magnet_link(std::uint64_t id) const override;
    std::optional<app::TorrentTabData> torrent_file_list(std::uint64_t id) override;
    void add_torrent_trackers(std::uint64_t id, std::vector<std::string> trackers) override;
    bool tracker_is_public(std::string_view address) override;
    app::TorrentSettingsState torrent_settings_state() override;
    void apply_torrent_settings(const app::TorrentSettingsEdit& edit) override;
    // The slot carries the lookup from one call to the next; the door itself remembers nothing.
    bool settle_link_handlers(const std::shared_ptr<HandlerSettle>& slot) override;
    // Taking a question removes it from the queue, so the caller has to keep it until
    // answer_consent.
    std::optional<app::ConsentQuestion> take_consent_request() override;
    void answer_consent(const app::ConsentQuestion& question, bool allowed) override;
    std::shared_ptr<app::ListingSlot> look_up_torrent(const std::string& source,
                                                      std::shared_ptr<app::PeerProgress> progress,
                                                      const std::optional<ipc::IpcRequest>& details) override;
    // Gives the new id or a refusal. The result is passed by non-const reference, so the callee
    // may change it.
    std::expected<std::uint64_t, app::AddRefusal> add_chosen_torrent(app::AddTorrentResult& result) override;
    void add_torrent_window_open(bool open) override;
    bool torrents_go_to_debrid() const override;

  private:
    // Borrowed from the owner of the core, which must outlive the door.
    app::AppCore& core_;
};

}  // namespace kzo::window
