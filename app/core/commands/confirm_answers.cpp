#include "app/core/commands/confirm_answers.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include "app/core/commands/redownload.hpp"
#include "app/core/commands/remove_commands.hpp"
#include "app/core/commands/stop_commands.hpp"

namespace kzo::app {

bool answer_delete_confirmation(const CommandContext& ctx, bool yes) {
    auto asked = std::exchange(ctx.commands.delete_confirmation, std::nullopt);
    if (!asked || !yes) return false;
    (void)remove_after_stopping(ctx, std::move(asked->ids), asked->with_files);
    return asked->dont_show;
}

void answer_redownload_confirmation(const CommandContext& ctx, bool yes) {
    auto asked = std::exchange(ctx.commands.redownload_confirmation, std::nullopt);
    if (asked && yes) restart_from_start(ctx, asked->id);
}

std::optional<std::size_t> answer_delete_queue_confirmation(const CommandContext& ctx, bool yes) {
    auto asked = std::exchange(ctx.commands.delete_queue_confirmation, std::nullopt);
    if (!asked || !yes) return std::nullopt;
    const std::size_t q = asked->queue;
    if (q < 2 || q >= ctx.list.queues.size()) return std::nullopt;
    if (q < ctx.list.queue_running.size() && ctx.list.queue_running[q]) stop_queue_downloads(ctx, q);
    ctx.list.edit_queues([q](std::vector<model::Queue>& queues) {
        queues.erase(queues.begin() + static_cast<std::ptrdiff_t>(q));
    });
    if (q < ctx.list.queue_running.size())
        ctx.list.queue_running.erase(ctx.list.queue_running.begin() + static_cast<std::ptrdiff_t>(q));
    return q;
}

std::optional<model::CategoryKind> answer_delete_category_confirmation(const CommandContext& ctx, bool yes) {
    auto asked = std::exchange(ctx.commands.delete_category_confirmation, std::nullopt);
    if (!asked || !yes) return std::nullopt;
    const model::CategoryKind category = asked->category;
    if (category.kind == model::Category::General || category.kind == model::Category::Torrents)
        return std::nullopt;
    if (asked->remove_downloads) {
        std::vector<std::uint64_t> ids;
        for (const model::Item& item : ctx.list.items)
            if (item.category == category && !ctx.jobs.has_task(item.id)) ids.push_back(item.id);
        remove_list_downloads(ctx, ids, false);
    }
    model::Settings edited = *ctx.settings;
    if (category.kind == model::Category::Custom) {
        std::erase_if(edited.custom_categories, [&](const auto& c) { return c.id == category.id; });
    } else {
        auto edit = std::ranges::find(edited.builtin_categories, category.kind,
                                      [](const model::BuiltinEdit& e) { return e.category.kind; });
        if (edit == edited.builtin_categories.end())
            edit = edited.builtin_categories.insert(edit, model::BuiltinEdit{category, {}, {}, false});
        edit->deleted = true;
    }
    // The swap marks the list changed; its downloads of the category change with it.
    ctx.swap_settings(std::move(edited));
    for (model::Item& item : ctx.list.items)
        if (item.category == category) item.category = model::CategoryKind{};
    return category;
}

}  // namespace kzo::app
