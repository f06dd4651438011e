#pragma once
// A stand-in for the door of the torrent windows: what a test sets is answered, every ask recorded
// (app/window/tests/fake_window_model.hpp gathers the families' stand-ins).

#include "app/window/base/window_namespace.hpp"
#include "app/window/tests/fakes/fake_door_state.hpp"
#include "app/window/tests/window_testing_namespace.hpp"

namespace kzo::window::testing {

struct FakeTorrentDoor : TorrentDoor, virtual FakeDoorState {
    FakeTorrentDoor();
    ~FakeTorrentDoor() override;

    std::set<std::uint64_t> torrents_in_use;
    bool torrent_in_use(std::uint64_t id) const override { return torrents_in_use.contains(id); }

    std::map<std::uint64_t, std::uint8_t> torrent_states;  // the session's state bytes, by id
    std::optional<std::uint8_t> torrent_state_byte(std::uint64_t id) const override {
        const auto it = torrent_states.find(id);
        if (it == torrent_states.end()) return std::nullopt;
        return it->second;
    }

    std::map<std::uint64_t, std::string> magnets;  // the torrents' magnet links, by id
    std::optional<std::string> magnet_link(std::uint64_t id) const override {
        const auto it = magnets.find(id);
        if (it == magnets.end()) return std::nullopt;
        return it->second;
    }

    // The test's look-up and add (the records are complete only where the test includes them); without
    // them the fake has no torrent session.
    std::function<std::shared_ptr<app::ListingSlot>(const std::string&, std::shared_ptr<app::PeerProgress>)>
        on_torrent_lookup;
    std::function<std::expected<std::uint64_t, app::AddRefusal>(app::AddTorrentResult&)> on_add_torrent;
    std::vector<std::string> torrent_lookups;                            // the sources looked up, in order
    std::vector<std::optional<ipc::IpcRequest>> torrent_lookup_details;  // the requests they went with
    std::shared_ptr<app::ListingSlot> look_up_torrent(
        const std::string& source, std::shared_ptr<app::PeerProgress> peers,
        const std::optional<ipc::IpcRequest>& details) override {
        torrent_lookups.push_back(source);
        torrent_lookup_details.push_back(details);
        return on_torrent_lookup ? on_torrent_lookup(source, std::move(peers)) : nullptr;
    }
    std::expected<std::uint64_t, app::AddRefusal> add_chosen_torrent(app::AddTorrentResult& result) override {
        return on_add_torrent ? on_add_torrent(result)
                              : std::unexpected(app::AddRefusal{app::AddRefusalKind::NoSession, {}});
    }
    std::vector<bool> add_window_told;  // what add_torrent_window_open was told, in order
    void add_torrent_window_open(bool open) override { add_window_told.push_back(open); }
    bool debrid_torrents = false;  // what torrents_go_to_debrid answers
    bool torrents_go_to_debrid() const override { return debrid_torrents; }

    std::map<std::uint64_t, app::TorrentTabData> torrent_file_lists;  // what torrent_file_list answers
    std::optional<app::TorrentTabData> torrent_file_list(std::uint64_t id) override {
        const auto it = torrent_file_lists.find(id);
        if (it == torrent_file_lists.end()) return std::nullopt;
        return it->second;
    }
    std::vector<std::pair<std::uint64_t, std::vector<std::string>>> trackers_added;
    void add_torrent_trackers(std::uint64_t id, std::vector<std::string> trackers) override {
        trackers_added.emplace_back(id, std::move(trackers));
    }
    // Public unless its host is a private IPv4 address or "localhost" (the core asks the engine's rule).
    bool tracker_is_public(std::string_view address) override {
        return address.find("//192.168.") == std::string_view::npos &&
               address.find("//localhost") == std::string_view::npos &&
               address.find("//127.") == std::string_view::npos;
    }
    app::TorrentSettingsState torrent_settings_state() override {
        return app::torrent_settings_state(*live, socks5_set);
    }
    std::vector<app::TorrentSettingsEdit> torrent_settings_applied;
    void apply_torrent_settings(const app::TorrentSettingsEdit& edit) override {
        torrent_settings_applied.push_back(edit);
        edit_settings([&](model::Settings& s) { app::write_torrent_settings(s, edit); });
    }
    int link_handlers_settled = 0;
    bool settle_answered = true;  // false: the settle still runs beside the window
    bool settle_link_handlers(const std::shared_ptr<HandlerSettle>& /*slot*/) override {
        ++link_handlers_settled;
        return settle_answered;
    }
    std::deque<app::ConsentQuestion> consent_waiting;
    std::vector<bool> consent_answers;  // in the order given
    std::optional<app::ConsentQuestion> take_consent_request() override {
        if (consent_waiting.empty()) return std::nullopt;
        app::ConsentQuestion q = std::move(consent_waiting.front());
        consent_waiting.pop_front();
        return q;
    }
    void answer_consent(const app::ConsentQuestion& question, bool allowed) override {
        consent_answers.push_back(allowed);
        app::answer_consent(question, allowed);
    }
};

}  // namespace kzo::window::testing
