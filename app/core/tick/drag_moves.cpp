/*
 * Makes the records and the open "Download complete" windows follow files that a drop has moved.
 * drag_moves_step takes the waiting reports and apply_drag_moves passes them on one by one, in
 * order, to apply_one. That one changes the record and then each open window of the same download.
 */
#include "app/core/tick/drag_moves.hpp"

#include "app/core/commands/redownload.hpp"
#include "app/core/view/list/event_log.hpp"
#include "i18n/message_format.hpp"
#include "i18n/translate.hpp"
#include "platform/runtime/log.hpp"

namespace kzo::app {

namespace {

constexpr std::string_view kTarget = "kzo_app::tick";

void apply_one(ListState& list, const platform::Clock& clock, CompletionState& completion,
               const platform::DragMoveReport& r) {
    const model::Item* item = list.find_item(r.download_id);
    const std::string id = std::to_string(r.download_id);
    // A record that has meanwhile been given another path is not touched, so a late report can't
    // overwrite a newer place.
    if (item != nullptr && item->dest == r.old_path) {
        list.edit(item->id, [&](model::Item& moved) {
            if (!r.new_path) {
                log::info(kTarget, "drag out: download " + id + "'s file moved where KZO can't follow");
                // The record keeps its old path here; only this mark says that the file is no
                // longer there.
                moved.moved_away = true;
                add_log_line(
                    moved,
                    i18n::translate(
                        r.from_complete_window
                            ? "Dragged out of Download complete and moved to a place KZO couldn't learn"
                            : "Dragged out of the list and moved to a place KZO couldn't learn"),
                    clock);
            } else {
                log::info(kTarget, "drag out: download " + id + " moved with its file");
                set_download_path(moved, *r.new_path);
                // A path without a parent part is named whole in the log line, so the folder text
                // is not left empty.
                const auto parent = r.new_path->has_parent_path() ? r.new_path->parent_path() : *r.new_path;
                const std::string folder = parent.string();
                add_log_entry(
                    moved,
                    i18n::format_named(
                        i18n::translate(r.from_complete_window
                                            ? "Dragged out of Download complete and moved to {folder}"
                                            : "Dragged out of the list and moved to {folder}"),
                        {{"folder", folder}}),
                    clock);
            }
        });
    }
    // The windows hold their own copy of the path and the mark, so changing the record alone would
    // leave them showing the old place. A known new path also takes the mark away again.
    for (auto& w : completion.windows) {
        if (w.id != r.download_id) continue;
        w.moved_away = !r.new_path;
        if (r.new_path) w.path = *r.new_path;
    }
}

}  // namespace

bool apply_drag_moves(ListState& list, const platform::Clock& clock, CompletionState& completion,
                      const std::vector<platform::DragMoveReport>& reports) {
    for (const auto& r : reports) apply_one(list, clock, completion, r);
    return !reports.empty();
}

void drag_moves_step(ListState& list, const platform::Clock& clock, CompletionState& completion) {
    apply_drag_moves(list, clock, completion, platform::take_drag_moves());
}

}  // namespace kzo::app
