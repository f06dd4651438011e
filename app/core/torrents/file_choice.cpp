/*
 * Stores a new choice of torrent files on its item, with size and log line in one edit, and then
 * has the torrent port rerun the torrent with that choice.
 */
#include "app/core/torrents/file_choice.hpp"

#include <algorithm>
#include <optional>
#include <vector>

#include "app/core/view/list/event_log.hpp"
#include "i18n/plural_text.hpp"

namespace kzo::app {

void apply_file_choice(const Store& store, TorrentPort& torrents, std::uint64_t id,
                       const TorrentFileChoice& choice) {
    const model::Item* item = store.list.find_item(id);
    if (!item || !item->torrent || choice.files.empty()) return;
    // A reference into the stored item, not a copy, so added and the equality test must be settled
    // before the edit replaces the files.
    const std::optional<std::vector<std::uint64_t>>& old = item->torrent->files;
    // From every file to a choice adds none; from a choice, any index it lacked is added.
    const bool added = old && std::ranges::any_of(choice.files, [&](std::uint64_t index) {
                           return std::ranges::find(*old, index) == old->end();
                       });
    // No value stands for every file, so a choice of all is stored as none even though
    // choice.files lists them.
    std::optional<std::vector<std::uint64_t>> next;
    if (!choice.all) next = choice.files;
    if (next == old) return;
    store.list.edit(item->id, [&](model::Item& chosen) {
        chosen.torrent->files = std::move(next);
        chosen.size = choice.size;
        add_log_line(chosen,
                     i18n::plural_text(choice.files.size(), "{n} file chosen to download",
                                       "{n} files chosen to download"),
                     store.clock ? *store.clock : platform::default_clock());
    });
    TorrentAction action;
    action.kind = TorrentAction::Kind::ChooseFiles;
    action.files = choice.files;
    // Going from {0} to {0, 3} with no task for id sets this; going from {0, 3} to {0} does not.
    action.keep_stopped = added && !store.jobs.has_task(id);
    torrents.rerun_torrent(id, std::move(action));
}

}  // namespace kzo::app
