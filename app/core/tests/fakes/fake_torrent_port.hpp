/*
 * Hands torrent calls to functions a test puts into `on`, read anew at each call. Calls with a
 * result fall back to the base class when their function is empty; calls without one then do
 * nothing. Arguments that arrive by value are moved along, so the test's function becomes their
 * owner and can store them to look at later.
 */
#pragma once
// The torrent port with the calls a test sets: a call left empty does what the port's default does.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include "app/core/ports/torrent_port.hpp"

namespace kzo::app::testing {

class FakeTorrentPort final : public TorrentPort {
  public:
    using Path = std::filesystem::path;
    struct Calls {
        std::function<void(std::uint64_t id, bool show)> start_torrent;
        std::function<TorrentTaken(TorrentRequest request)> add_torrent_request;
        std::function<bool(const model::Item&)> torrent_in_use;
        // Two kinds of empty meet here: an empty function asks the base class, while a set
        // function that returns nullopt has answered, and that nullopt is passed on.
        std::function<std::optional<std::uint8_t>(const model::Item&)> torrent_state_byte;
        std::function<void(const model::Item&, bool with_files, std::vector<Path> claimed)> remove_torrent;
        std::function<void(std::uint64_t id, TorrentAction action)> rerun_torrent;
        std::function<void(std::uint64_t id)> apply_torrent_piece_order;
        std::function<void()> torrent_adapter_changed;
        // `done` is handed over with the rest, so once this function is set, whether and when the
        // callback runs is up to the test.
        std::function<bool(std::uint64_t id, Path from, Path to, FileMove move, FileMoveDone done)>
            move_torrent_files;
        std::function<std::optional<std::chrono::milliseconds>()> torrent_tick_due_in;
    };
    Calls on;

    void start_torrent(std::uint64_t id, bool show) override {
        if (on.start_torrent) on.start_torrent(id, show);
    }
    TorrentTaken add_torrent_request(TorrentRequest request) override {
        // Just one branch of the conditional is evaluated, so the request is moved once although
        // the move is written twice.
        return on.add_torrent_request ? on.add_torrent_request(std::move(request))
                                      : TorrentPort::add_torrent_request(std::move(request));
    }
    bool torrent_in_use(const model::Item& item) override {
        return on.torrent_in_use ? on.torrent_in_use(item) : TorrentPort::torrent_in_use(item);
    }
    std::optional<std::uint8_t> torrent_state_byte(const model::Item& item) override {
        return on.torrent_state_byte ? on.torrent_state_byte(item) : TorrentPort::torrent_state_byte(item);
    }
    void remove_torrent(const model::Item& item, bool with_files, std::vector<Path> claimed) override {
        if (on.remove_torrent) on.remove_torrent(item, with_files, std::move(claimed));
    }
    void rerun_torrent(std::uint64_t id, TorrentAction action) override {
        if (on.rerun_torrent) on.rerun_torrent(id, std::move(action));
    }
    void apply_torrent_piece_order(std::uint64_t id) override {
        if (on.apply_torrent_piece_order) on.apply_torrent_piece_order(id);
    }
    void torrent_adapter_changed() override {
        if (on.torrent_adapter_changed) on.torrent_adapter_changed();
    }
    std::optional<std::chrono::milliseconds> torrent_tick_due_in() override {
        return on.torrent_tick_due_in ? on.torrent_tick_due_in() : TorrentPort::torrent_tick_due_in();
    }
    bool move_torrent_files(std::uint64_t id, Path from, Path to, FileMove move, FileMoveDone done) override {
        // A reference, so the std::function and whatever it captured are not copied for the call.
        auto& call = on.move_torrent_files;
        if (!call)
            return TorrentPort::move_torrent_files(id, std::move(from), std::move(to), std::move(move),
                                                   std::move(done));
        return call(id, std::move(from), std::move(to), std::move(move), std::move(done));
    }
};

}  // namespace kzo::app::testing
