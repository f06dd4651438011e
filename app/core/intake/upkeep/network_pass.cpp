#include "app/core/intake/upkeep/network_pass.hpp"

#include <algorithm>
#include <memory>

#include "app/core/commands/start/start_download.hpp"
#include "app/core/commands/stop_commands.hpp"
#include "app/core/intake/upkeep/net_watch.hpp"
#include "app/core/intake/upkeep/pac_fetch.hpp"
#include "app/core/intake/upkeep/proxy_checks.hpp"
#include "app/core/list/event_log.hpp"
#include "engine/task/network_options.hpp"
#include "i18n/message_format.hpp"
#include "i18n/translate.hpp"
#include "tools/relay/relay_server.hpp"

namespace kzo::app {
namespace {

void start_again(const IntakeContext& ctx, std::uint64_t id) {
    ctx.pass.cmd.ports.steps->start_download(id, false);
}

// Starts, in list order, the ids of `waiting` whose runs are gone; a run still ending keeps its id for a
// later pass, and an id no longer in the list is dropped.
void restart_from(const IntakeContext& ctx, std::vector<std::uint64_t>& waiting) {
    if (waiting.empty()) return;
    std::vector<std::uint64_t> due;
    for (const model::Item& item : ctx.pass.cmd.list.items) {
        if (std::find(waiting.begin(), waiting.end(), item.id) != waiting.end() &&
            !ctx.pass.cmd.jobs.has_task(item.id))
            due.push_back(item.id);
    }
    std::erase_if(waiting, [&](std::uint64_t id) {
        return !ctx.pass.cmd.list.find_item(id) || std::find(due.begin(), due.end(), id) != due.end();
    });
    for (std::uint64_t id : due) start_again(ctx, id);
}

}  // namespace

std::string adapter_gone_text(std::string_view adapter) {
    return i18n::format_named(
        i18n::translate("Stopped: {adapter} is not connected; it goes on when it is back"),
        {{"adapter", adapter}});
}

std::string adapter_changed_text() {
    return std::string(i18n::translate("Stopped: the network adapter changed; starting again"));
}

void publish_network_settings(const IntakeContext& ctx) {
    const model::Settings& settings = *ctx.pass.cmd.settings;
    if (ctx.pass.cmd.runtime && follows_system_proxy(settings))
        refresh_system_pac(*ctx.pass.cmd.runtime, *ctx.pass.cmd.clock,
                           ctx.pass.cmd.network.own_request_options(), ctx.pass.cmd.network.scripts());
    // Derived again only from a new snapshot; the watch sets the binding on its own.
    if (ctx.intake.network_published == ctx.pass.cmd.settings) return;
    ctx.intake.network_published = ctx.pass.cmd.settings;
    // No adapter listing here: the binding is the watch's.
    engine::NetworkFacts facts;
    facts.scripts = ctx.pass.cmd.network.scripts();
    engine::NetworkOptions options = engine::network_options(settings, facts);
    options.adapter = ctx.pass.cmd.network.adapter();
    ctx.pass.cmd.network.replace(std::move(options));
}

void follow_adapter(const IntakeContext& ctx) {
    // The first binding is where the program started from, no change.
    if (!ctx.intake.net_watch)
        ctx.intake.net_watch = std::make_shared<NetWatch>(AdapterLister{}, *ctx.pass.cmd.clock);
    if (!ctx.intake.net_watch->started())
        ctx.intake.last_binding = watch_adapter(*ctx.intake.net_watch, ctx.pass.cmd.settings->net_adapter,
                                                ctx.pass.cmd.repaint_fn());
    net::AdapterBinding binding =
        watch_adapter(*ctx.intake.net_watch, ctx.pass.cmd.settings->net_adapter, ctx.pass.cmd.repaint_fn());
    // No helper's tunnel keeps going out through the old adapter.
    if (ctx.pass.cmd.network.set_adapter(binding)) tools::close_relay_connections();

    if (binding_changed(binding, ctx.intake.last_binding)) {
        ctx.intake.last_binding = binding;
        const std::string message =
            binding.as_named() ? adapter_gone_text(binding.as_named()->name) : adapter_changed_text();
        ctx.pass.cmd.list.edit_items([&](std::vector<model::Item>& items) {
            for (model::Item& item : items) {
                auto found = ctx.pass.cmd.jobs.tasks.find(item.id);
                if (found == ctx.pass.cmd.jobs.tasks.end() || found->second.ended()) continue;
                stop_download_run(found->second);
                add_log_entry(item, message, *ctx.pass.cmd.clock);
                if (std::find(ctx.pass.cmd.commands.adapter_waits.begin(),
                              ctx.pass.cmd.commands.adapter_waits.end(),
                              item.id) == ctx.pass.cmd.commands.adapter_waits.end())
                    ctx.pass.cmd.commands.adapter_waits.push_back(item.id);
            }
            return true;
        });
        ctx.pass.cmd.ports.torrents->torrent_adapter_changed();
    }
    if (!binding.as_named()) restart_from(ctx, ctx.pass.cmd.commands.adapter_waits);
}

void restart_due_downloads(const IntakeContext& ctx) {
    restart_from(ctx, ctx.pass.cmd.commands.limit_restarts);
}

}  // namespace kzo::app
