#include "app/core/files/interrupted_moves.hpp"

#include "app/core/setup/startup_entry.hpp"
#include "platform/runtime/log.hpp"

namespace kzo::app {

std::vector<InterruptedMove> start_interrupted_moves(const std::vector<model::Item>& items, Repaint repaint,
                                                     const WorkerStart& start) {
    std::vector<InterruptedMove> moves;
    for (const model::Item& item : items) {
        if (!item.move_from) continue;
        auto [sender, receiver] = platform::make_channel<MoveFromReport>();
        if (!start_cut_short_move(item.id, *item.move_from, item.dest, sender, repaint, start)) {
            // Without a thread the move is settled here: the item must not stay "being moved" for ever.
            sender.send(MoveFromReport{item.id, settle_cut_short_move(*item.move_from, item.dest), true});
        }
        moves.push_back(InterruptedMove{item.id, std::move(receiver)});
    }
    return moves;
}

}  // namespace kzo::app
