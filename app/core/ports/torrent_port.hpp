#pragma once
// The torrent component as the core calls on it: torrents of requests and of the Add torrent window looked
// up and added, their runs started and acted on, their files moved, and what the progress and files windows
// show. Every method is called on the owning thread. The defaults are the program without torrents: nothing
// is served, so callers fall back to their own handling (a file move done by the caller, a magnet link made
// from the address).

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/ports/add_refusal.hpp"
#include "app/core/ports/consent_queue.hpp"
#include "app/core/ports/move_failure.hpp"
#include "app/core/ports/torrent_tabs.hpp"
#include "app/core/ports/torrent_wanted_files.hpp"
#include "engine/request/running.hpp"
#include "ipc/request.hpp"
#include "model/item.hpp"
#include "model/settings.hpp"

namespace kzo::app {

struct ListingSlot;
struct PeerProgress;
struct AddTorrentResult;

// A torrent a request names: a magnet link, or a .torrent file a paired device uploaded.
struct TorrentRequest {
    std::optional<std::string> magnet;
    std::optional<std::filesystem::path> torrent_file;
    std::optional<std::string> torrent_data;      // the bytes of a .torrent a phone uploaded
    std::optional<std::filesystem::path> folder;  // asked for; none: the Torrents category's
    bool later = false;                           // into the queue instead of starting
    std::size_t queue = 0;
    std::optional<model::CategoryKind> category;
    bool show_failure = false;
    bool debrid_only = false;  // only a debrid account may take it; false back when none does
    bool assistant = false;    // an assistant's: written only inside the download folders
};

// What became of a torrent request: taken (looked up beside the loop, or, its bytes in hand, added at once as
// `id`), or refused with why: the answer's code and its English words. A plain false is "torrents are not
// served here".
struct TorrentTaken {
    TorrentTaken(bool served = false) : taken(served) {}  // NOLINT(google-explicit-constructor)
    static TorrentTaken refused(std::string code, std::string why) {
        TorrentTaken answer(true);
        answer.refusal_code = std::move(code);
        answer.refusal = std::move(why);
        return answer;
    }
    bool taken = false;
    std::optional<std::uint64_t> id;
    std::string refusal_code;  // empty unless refused
    std::string refusal;
    explicit operator bool() const { return taken; }
};

// What a torrent download's command asks of the torrent session.
struct TorrentAction {
    enum class Kind { Recheck, Reannounce, AddTrackers, AddPublicTrackers, ChooseFiles };
    Kind kind = Kind::Recheck;
    std::vector<std::string> trackers;  // the addresses to add
    std::vector<std::uint64_t> files;   // ChooseFiles: the wanted file indices
    bool keep_stopped = false;          // ChooseFiles: the download is not running and stays so
};

// A finished torrent download's file or folder moved or renamed beside the loop (the new path or why the
// files stayed), and what runs on the worker with the result and why sharing stopped (both worded where they
// are read).
using MovedFiles = std::expected<std::filesystem::path, MoveFailure>;
using FileMove = std::function<MovedFiles()>;
using FileMoveDone = std::function<void(MovedFiles result, std::optional<engine::RunError> sharing_error)>;

class TorrentPort {
  public:
    virtual ~TorrentPort() = default;

    virtual void start_torrents(const model::Settings& /*settings*/) {}
    virtual void start_torrent(std::uint64_t /*id*/, bool /*show*/) {}
    // Torrents of requests: looked up beside the loop and added once their listing is there (a magnet is a
    // list item from this call on, which its torrent replaces); a .torrent's bytes in hand are added at once
    // (their kept .torrent written first) or refused with why; false when torrents are not served. Each
    // pass collects the finished look-ups (before the notices) and ends with the torrent work.
    virtual TorrentTaken add_torrent_request(TorrentRequest /*request*/) { return false; }
    // Why the listing would refuse a .torrent's bytes (the torrent reader's refusal, in English), asked
    // before an upload is answered; none when it reads, or when torrents are not served here.
    virtual std::optional<std::string> torrent_bytes_refusal(std::string_view /*bytes*/) {
        return std::nullopt;
    }
    virtual void collect_remote_torrents() {}
    virtual void run_torrent_tick() {}
    // How soon the torrent work wants its next pass while nothing else asks for one: a running session's
    // figures, sharing limits and idle stop go on in a window nobody touches. None: no wish.
    virtual std::optional<std::chrono::milliseconds> torrent_tick_due_in() { return std::nullopt; }
    // At the stop: the magnets still being looked up stay list items, looked up again at the next start.
    virtual void keep_waiting_torrents() {}
    // The Add torrent window's look-up of a typed source (a magnet link, a .torrent file's path or web
    // address) beside the loop; its one answer lands in the slot. A web address is fetched with `details`
    // (cookies, agent, referrer) when given. Null when torrents are not served here.
    virtual std::shared_ptr<ListingSlot> look_up_window_torrent(
        const std::string& /*source*/, std::shared_ptr<PeerProgress> /*progress*/,
        const std::optional<ipc::IpcRequest>& /*details*/) {
        return nullptr;
    }
    // The Add torrent window's choices added, started or kept for later: the new id, or why not. The
    // result's listing is moved out when added.
    virtual std::expected<std::uint64_t, AddRefusal> add_chosen_torrent(AddTorrentResult& /*result*/) {
        return std::unexpected(AddRefusal{AddRefusalKind::NoSession, {}});
    }
    // Whether the Add torrent window is open now: while it is, the session stays however long it is idle,
    // so its add does not wait for a new one.
    virtual void add_torrent_window_open(bool /*open*/) {}
    // A torrent in use by other torrent work stays in the list.
    virtual bool torrent_in_use(const model::Item& /*item*/) { return false; }
    // The running session's state byte for the download's torrent (0 checking, 1 downloading, 2 finished,
    // 3 paused, 4 error); none when no session runs or it does not know the torrent.
    virtual std::optional<std::uint8_t> torrent_state_byte(const model::Item& /*item*/) {
        return std::nullopt;
    }
    // The files moved by `move`: the torrent leaves the session first, its ownership record follows the
    // files, and it is shared again from the new place while sharing is on. False when torrents are not
    // served here: the caller moves the files itself.
    virtual bool move_torrent_files(std::uint64_t /*id*/, std::filesystem::path /*from*/,
                                    std::filesystem::path /*to*/, FileMove /*move*/, FileMoveDone /*done*/) {
        return false;
    }
    // The same for a rename in place by `rename`: of the torrent's folder when `whole_name`, else of its one
    // file, which then stays out of the session.
    virtual bool rename_torrent_files(std::uint64_t id, std::filesystem::path from, std::filesystem::path to,
                                      bool /*whole_name*/, FileMove rename, FileMoveDone done) {
        return move_torrent_files(id, std::move(from), std::move(to), std::move(rename), std::move(done));
    }
    // Runs a torrent action on the download's torrent beside the loop; its result reaches the download's log
    // in a later pass. Nothing for a download that is no torrent or whose torrent other work holds.
    virtual void rerun_torrent(std::uint64_t /*id*/, TorrentAction /*action*/) {}
    // The download's piece order and own upload limit, as its record says, given to the session when the
    // session holds the torrent; nothing otherwise.
    virtual void apply_torrent_piece_order(std::uint64_t /*id*/) {}
    virtual void apply_torrent_upload_limit(std::uint64_t /*id*/) {}
    // A torrent download's live figures for its progress window (the session asked to keep its details
    // fresh): empty figures while its run holds no session, none without a run when no session knows it.
    virtual std::optional<TorrentTabData> torrent_tab_data(std::uint64_t /*id*/) { return std::nullopt; }
    // A new choice of a torrent download's files, kept on it and handed to the session.
    virtual void choose_torrent_files(std::uint64_t /*id*/, TorrentFileChoice /*choice*/) {}
    // The questions about files a torrent start did not make, which the window asks; null: nobody asks.
    virtual ConsentQueue* consent_queue() { return nullptr; }
    // A torrent download's files for its torrent files window: the session's live rows, else the kept
    // .torrent file's with the download's choice; none when neither can be read.
    virtual std::optional<TorrentTabData> torrent_file_list(std::uint64_t /*id*/) { return std::nullopt; }
    // Whether the connection record (of the settings in force) gives the torrent engine a SOCKS5 proxy.
    virtual bool torrent_proxy_available() { return false; }
    // A tracker address the session would contact: http, https or udp with a public host (no name is
    // resolved). Default: none is.
    virtual bool tracker_is_public(std::string_view /*address*/) { return false; }
    // A torrent download's magnet link: made from its kept .torrent file, else the magnet link it was added
    // with; none for a download that is no torrent. Default: the address it was added with.
    virtual std::optional<std::string> torrent_magnet_link(const model::Item& item);
    // The reader of torrent downloads' own files from their kept .torrent files, made on the owning thread
    // and called on any. Null when torrents are not served here: no torrent's files are known.
    virtual TorrentWantedFiles torrent_wanted_files() { return nullptr; }
    // The network adapter's binding changed: a running torrent session stops beside the loop, and the next
    // torrent work starts one on the new binding.
    virtual void torrent_adapter_changed() {}
    // Takes the torrent out of the session (its files too with `with_files`, except `claimed` ones).
    virtual void remove_torrent(const model::Item& /*item*/, bool /*with_files*/,
                                std::vector<std::filesystem::path> /*claimed*/) {}
};

}  // namespace kzo::app
