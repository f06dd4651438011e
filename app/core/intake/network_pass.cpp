/*
 * Keeps downloads in step with the network: it publishes the connection options, stops running
 * downloads when the adapter binding changes, and starts them again once their old runs are gone.
 * follow_adapter publishes the binding that publish_network_settings reads back, so options
 * published before it in a pass carry the earlier binding. Stopped ids wait in lists kept in the
 * core's commands, and a restart may take several passes, because a run needs time to end.
 */
#include "app/core/intake/network_pass.hpp"

#include <algorithm>
#include <memory>

#include "app/core/commands/start_download.hpp"
#include "app/core/commands/stop_commands.hpp"
#include "app/core/intake/net_watch.hpp"
#include "app/core/intake/pac_fetch.hpp"
#include "app/core/intake/proxy_checks.hpp"
#include "app/core/list/event_log.hpp"
#include "engine/task/network_options.hpp"
#include "i18n/message_format.hpp"
#include "i18n/translate.hpp"

namespace kzo::app {
namespace {

void start_again(AppCore& core, std::uint64_t id) {
    core.services->start_download(core, id, false);
}

// Starts, in list order, the ids of `waiting` whose runs are gone; a run still ending keeps its id for a
// later pass, and an id no longer in the list is dropped.
void restart_from(AppCore& core, std::vector<std::uint64_t>& waiting) {
    if (waiting.empty()) return;
    // Collected first and started last: start_download is given the whole core, so it must not run
    // while the items or the waiting list are being walked.
    std::vector<std::uint64_t> due;
    for (const model::Item& item : core.items) {
        if (std::find(waiting.begin(), waiting.end(), item.id) != waiting.end() &&
            !core.jobs.has_task(item.id))
            due.push_back(item.id);
    }
    // With 1, 2 and 3 waiting, where 1 is still ending, 2 has left the list and 3 has no task,
    // only 1 stays here and 3 is started below.
    std::erase_if(waiting, [&](std::uint64_t id) {
        return !core.find_item(id) || std::find(due.begin(), due.end(), id) != due.end();
    });
    for (std::uint64_t id : due) start_again(core, id);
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

void publish_network_settings(AppCore& core) {
    const model::Settings& settings = *core.settings;
    // Without a runtime the system's proxy script is not refreshed, but the options are still
    // published.
    if (core.runtime && follows_system_proxy(settings)) refresh_system_pac(*core.runtime, *core.clock);
    // No adapter listing here: the binding is the watch's.
    engine::NetworkOptions options = engine::network_options(settings, engine::NetworkFacts{});
    options.adapter = engine::published_adapter_binding();
    engine::set_current_network_options(std::move(options));
}

void follow_adapter(AppCore& core) {
    // The first binding is where the program started from, no change.
    if (!core.net_watch) core.net_watch = std::make_shared<NetWatch>(AdapterLister{}, *core.clock);
    // On the first pass this result becomes the binding to compare with, so the second call below
    // finds a change only if the adapter changed in between.
    if (!core.net_watch->started())
        core.last_binding = watch_adapter(*core.net_watch, core.settings->net_adapter, core.repaint_fn());
    net::AdapterBinding binding =
        watch_adapter(*core.net_watch, core.settings->net_adapter, core.repaint_fn());
    // Published before anything is stopped or started, so a download restarted below can already
    // read the new binding.
    engine::publish_adapter_binding(binding);

    if (binding_changed(binding, core.last_binding)) {
        core.last_binding = binding;
        // A named binding is the case of an adapter that is away; the same test further down holds
        // the restarts back.
        const std::string message =
            binding.as_named() ? adapter_gone_text(binding.as_named()->name) : adapter_changed_text();
        for (model::Item& item : core.items) {
            auto found = core.jobs.tasks.find(item.id);
            // Downloads without a live run get no log line and do not join the waiting list, so a
            // later pass does not start them on their own.
            if (found == core.jobs.tasks.end() || found->second.ended()) continue;
            stop_download_run(found->second);
            add_log_entry(item, message, *core.clock);
            // An id may still be waiting from an earlier change; a second copy would be of no use.
            if (std::find(core.commands.adapter_waits.begin(), core.commands.adapter_waits.end(), item.id) ==
                core.commands.adapter_waits.end())
                core.commands.adapter_waits.push_back(item.id);
        }
        core.mark_list_changed();
    }
    // Runs on every pass, not just after a change: right after the stop the runs are usually still
    // ending, and a later pass picks them up.
    if (!binding.as_named()) restart_from(core, core.commands.adapter_waits);
}

void restart_due_downloads(AppCore& core) {
    restart_from(core, core.commands.limit_restarts);
}

}  // namespace kzo::app
