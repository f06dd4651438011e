#pragma once
// Moves that the previous run left unfinished: one short thread per download whose `move_from` is set,
// which finishes or undoes the move and reports where the download now is. Nothing at the old place is
// deleted before its copy at the new place is confirmed.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/core/resume_reads.hpp"
#include "app/model/item.hpp"
#include "platform/channel.hpp"

namespace kzo::app {

// One report of a move out of `move_from`: where the download is, an error, and whether the move had been
// cut short when the program closed.
struct MoveFromReport {
    std::filesystem::path path;
    std::optional<std::string> error;
    bool cut_short = false;
};

struct InterruptedMove {
    std::uint64_t id = 0;
    platform::Receiver<MoveFromReport> channel;
};

// Settles one cut-short move on the calling thread and returns the report (also logged).
MoveFromReport settle_interrupted_move(const std::filesystem::path& old_place,
                                       const std::filesystem::path& new_place);

// One unnamed thread per item with `move_from`, in list order.
std::vector<InterruptedMove> start_interrupted_moves(const std::vector<model::Item>& items, Repaint repaint);

}  // namespace kzo::app
