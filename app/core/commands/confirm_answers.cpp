/*
 * Carries out or drops the questions waiting in the store's command state. Each function moves its
 * question out with std::exchange and leaves nullopt, so a second answer finds nothing to act on.
 * The state is checked again when the answer comes, since queues, running tasks and settings can
 * differ from when the question was put. The return value tells the caller what was settled or
 * deleted, so that it can follow up.
 */
#include "app/core/commands/confirm_answers.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include "app/core/commands/redownload.hpp"
#include "app/core/commands/remove_commands.hpp"
#include "app/core/commands/stop_commands.hpp"

namespace kzo::app {

bool answer_delete_confirmation(const Store& store, const model::Settings& settings, const CorePorts& ports,
                                const Tell& tell, bool yes) {
    auto asked = std::exchange(store.commands.delete_confirmation, std::nullopt);
    if (!asked || !yes) return false;
    (void)remove_after_stopping(store, settings, ports, tell, std::move(asked->ids), asked->with_files);
    // Only the ids were moved out of the question above, so its flag can still be read here.
    return asked->dont_show;
}

void answer_redownload_confirmation(const Starter& st, const Tell& tell, bool yes) {
    auto asked = std::exchange(st.store.commands.redownload_confirmation, std::nullopt);
    if (asked && yes) restart_from_start(st, tell, asked->id);
}

std::optional<std::size_t> answer_delete_queue_confirmation(const Store& store, bool yes) {
    auto asked = std::exchange(store.commands.delete_queue_confirmation, std::nullopt);
    if (!asked || !yes) return std::nullopt;
    const std::size_t q = asked->queue;
    // The index dates from the moment of asking and is checked against today's list: with 3 queues
    // only index 2 passes.
    if (q < 2 || q >= store.list.queues().size()) return std::nullopt;
    // Stopped while q still names this queue; after the erase the same index would mean the next
    // one.
    if (q < store.list.queue_running.size() && store.list.queue_running[q]) stop_queue_downloads(store, q);
    store.list.edit_queues([q](std::vector<model::Queue>& queues) {
        queues.erase(queues.begin() + static_cast<std::ptrdiff_t>(q));
    });
    // The running flags go by queue position, so the same position is erased here: queue 3 becomes
    // queue 2 and its flag moves with it. The flags may be fewer than the queues, hence the check.
    if (q < store.list.queue_running.size())
        store.list.queue_running.erase(store.list.queue_running.begin() + static_cast<std::ptrdiff_t>(q));
    return q;
}

std::optional<model::CategoryKind> answer_delete_category_confirmation(const Store& store,
                                                                       const SettingsDoor& settings,
                                                                       const CorePorts& ports,
                                                                       const Tell& tell, bool yes) {
    auto asked = std::exchange(store.commands.delete_category_confirmation, std::nullopt);
    if (!asked || !yes) return std::nullopt;
    const model::CategoryKind category = asked->category;
    if (category.kind == model::Category::General || category.kind == model::Category::Torrents)
        return std::nullopt;
    if (asked->remove_downloads) {
        // The ids are gathered first, so the loop is over before the removal changes the list.
        // Downloads with a task are left out and change category below.
        std::vector<std::uint64_t> ids;
        for (const model::Item& item : store.list.items())
            if (item.category == category && !store.jobs.has_task(item.id)) ids.push_back(item.id);
        remove_list_downloads(store, settings.now(), ports, tell, ids, false);
    }
    model::Settings edited = settings.now();
    if (category.kind == model::Category::Custom) {
        std::erase_if(edited.custom_categories, [&](const auto& c) { return c.id == category.id; });
    } else {
        // A built-in category is not erased but marked deleted in its edit record, which is made
        // here when the user never edited that category.
        auto edit = std::ranges::find(edited.builtin_categories, category.kind,
                                      [](const model::BuiltinEdit& e) { return e.category.kind; });
        if (edit == edited.builtin_categories.end())
            edit = edited.builtin_categories.insert(edit, model::BuiltinEdit{category, {}, {}, false});
        edit->deleted = true;
    }
    // The swap marks the list changed; its downloads of the category change with it.
    settings.swap(std::move(edited));
    store.list.edit_items([&](std::vector<model::Item>& items) {
        bool changed = false;
        for (model::Item& item : items)
            if (item.category == category) {
                item.category = model::CategoryKind{};
                changed = true;
            }
        return changed;
    });
    return category;
}

}  // namespace kzo::app
