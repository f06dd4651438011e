#include "app/core/interrupted_moves.hpp"

#include <system_error>
#include <thread>

#include "app/core/startup_entry.hpp"
#include "engine/naming/suffixes.hpp"
#include "engine/part/resume_state.hpp"
#include "platform/log.hpp"

namespace kzo::app {

namespace fs = std::filesystem;

namespace {

bool present(const fs::path& p) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(p, ec));
}

std::optional<std::uintmax_t> size_of(const fs::path& p) {
    std::error_code ec;
    auto n = fs::file_size(p, ec);
    if (ec) return std::nullopt;
    return n;
}

void remove_quietly(const fs::path& p) {
    std::error_code ec;
    fs::remove(p, ec);
}

// The copy at the new place counts only when its side file reads and its part file is there, as long as
// the state says (or, without a length in the state, as long as the old one).
bool new_part_confirmed(const fs::path& new_part, const fs::path& new_side, const fs::path& old_part) {
    auto state = engine::read_resume_state(new_side);
    if (!state) return false;
    auto have = size_of(new_part);
    if (!have) return false;
    if (state->part_length) return *have >= *state->part_length;
    auto old_size = size_of(old_part);
    return !old_size || *have == *old_size;
}

}  // namespace

MoveFromReport settle_interrupted_move(const fs::path& old_place, const fs::path& new_place) {
    const fs::path old_part = engine::part_file_path(old_place);
    const fs::path old_side = engine::resume_file_path(old_place);
    const fs::path new_part = engine::part_file_path(new_place);
    const fs::path new_side = engine::resume_file_path(new_place);
    fs::path at = old_place;

    bool unfinished = present(old_part) || present(old_side) || present(new_part) || present(new_side);
    if (unfinished) {
        if (present(new_side) && new_part_confirmed(new_part, new_side, old_part)) {
            remove_quietly(old_part);
            remove_quietly(old_side);
            at = new_place;
        } else if (!present(old_part) && present(new_part)) {
            std::error_code ec;
            fs::rename(new_part, old_part, ec);
            if (ec) {
                at = new_place;
            } else if (present(new_side) && !present(old_side)) {
                fs::rename(new_side, old_side, ec);
                if (ec) remove_quietly(new_side);
            } else {
                remove_quietly(new_side);
            }
        } else if (present(old_part)) {
            // The new place holds at most a partial copy; the old part file is the download.
            remove_quietly(new_part);
            if (present(old_side)) remove_quietly(new_side);
        }
    } else {
        // A finished file: the new one counts once it is whole.
        auto old_size = size_of(old_place);
        auto new_size = size_of(new_place);
        if (new_size && (!old_size || *old_size == *new_size)) {
            if (old_size) remove_quietly(old_place);
            at = new_place;
        } else if (old_size && new_size) {
            remove_quietly(new_place);
        } else if (!old_size) {
            at = new_place;
        }
    }
    log::info(kCoreLogTarget, "move: one cut short settled at " + at.string());
    return MoveFromReport{at, std::nullopt, true};
}

std::vector<InterruptedMove> start_interrupted_moves(const std::vector<model::Item>& items, Repaint repaint) {
    std::vector<InterruptedMove> moves;
    for (const model::Item& item : items) {
        if (!item.move_from) continue;
        auto [sender, receiver] = platform::make_channel<MoveFromReport>();
        try {
            std::thread([from = *item.move_from, to = item.dest, tx = std::move(sender), repaint]() {
                tx.send(settle_interrupted_move(from, to));
                if (repaint) repaint();
            }).detach();
        } catch (const std::system_error& e) {
            // Without a thread the move is settled here: the item must not stay "being moved" for ever.
            log::warn(kCoreLogTarget, std::string("move: no thread to settle one cut short (") + e.what() + ")");
            sender.send(settle_interrupted_move(*item.move_from, item.dest));
        }
        moves.push_back(InterruptedMove{item.id, std::move(receiver)});
    }
    return moves;
}

}  // namespace kzo::app
