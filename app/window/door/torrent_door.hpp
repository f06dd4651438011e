#pragma once
// The door of the torrent windows: what they read of the core and ask of it, on the window thread.
// WindowModel hands it out (window_model.hpp); app/windowed/core_torrent_door.hpp implements it over the
// core.

#include "app/window/base/window_namespace.hpp"
#include "app/window/door/door_names.hpp"

namespace kzo::window {

struct TorrentDoor {
    virtual ~TorrentDoor() = default;

    // -- menus: the torrent in use --
    // Whether a torrent's files are held by its session now (a recheck or a reannounce would clash).
    virtual bool torrent_in_use(std::uint64_t id) const = 0;
    // The running session's state byte for a torrent download (0 checking, 1 downloading, 2 finished,
    // 3 paused, 4 error); none when no session runs or it does not know the torrent.
    virtual std::optional<std::uint8_t> torrent_state_byte(std::uint64_t id) const = 0;

    // -- magnet: a torrent's magnet link --
    // A torrent download's magnet link (made from its kept .torrent file, else the one it was added with);
    // none for a download that is no torrent.
    virtual std::optional<std::string> magnet_link(std::uint64_t id) const = 0;

    // -- tset: torrent files, trackers, torrent settings and the consent question --
    // A torrent download's files for its torrent files window: the session's rows and bytes done, else the
    // kept .torrent file's; none when neither can be read.
    virtual std::optional<app::TorrentTabData> torrent_file_list(std::uint64_t id) = 0;
    // The Add trackers window's OK: the addresses handed to the torrent, after the trackers it has.
    virtual void add_torrent_trackers(std::uint64_t id, std::vector<std::string> trackers) = 0;
    // Whether the session would contact a tracker at this address (its literal host; nothing resolved).
    virtual bool tracker_is_public(std::string_view address) = 0;
    // The Torrent settings window's working copy, read from the settings now.
    virtual app::TorrentSettingsState torrent_settings_state() = 0;
    // Its OK: every torrent key written through the settings merge (saved; the sharing run follows).
    virtual void apply_torrent_settings(const app::TorrentSettingsEdit& edit) = 0;
    // Once per run, from the first frame: an unsettled choice of opening magnet links and .torrent files
    // settled (saved), the desktop entry renewed while on. The desktop is asked on the core's threads
    // (xdg-mime may take seconds); the window asks again with the same slot each frame until this answers
    // true, once the choice is in the settings.
    using HandlerSettle = app::Question<int, std::optional<bool>>;
    virtual bool settle_link_handlers(const std::shared_ptr<HandlerSettle>& slot) = 0;
    // The oldest waiting question of a torrent start about files the program did not make; none when none
    // waits. Its answer wakes the start.
    virtual std::optional<app::ConsentQuestion> take_consent_request() = 0;
    virtual void answer_consent(const app::ConsentQuestion& question, bool allowed) = 0;

    // -- tadd: the Add torrent window --
    // Looks a typed source up beside the window (a magnet link's files from its peers, a .torrent file read
    // or fetched from its web address, with the cookies and agent of `details` when given); its one answer
    // lands in the slot. Null when this program has no torrent session.
    virtual std::shared_ptr<app::ListingSlot> look_up_torrent(
        const std::string& source, std::shared_ptr<app::PeerProgress> progress,
        const std::optional<ipc::IpcRequest>& details) = 0;
    // The window's choices added as a download, started or kept for later: its id, or the text of why not
    // (a destination another download claims; the result keeps its listing then).
    virtual std::expected<std::uint64_t, app::AddRefusal> add_chosen_torrent(
        app::AddTorrentResult& result) = 0;
    // The window opened or closed: while it is open the torrent session stays, idle or not.
    virtual void add_torrent_window_open(bool open) = 0;
    // The settings send torrents to a debrid account and one takes them: the window's torrent is no direct
    // BitTorrent download then.
    virtual bool torrents_go_to_debrid() const = 0;
};

}  // namespace kzo::window
