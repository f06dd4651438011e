/*
 * Keeps downloads in step with the network on each pass of the owning thread. The adapter binding
 * goes into the network context first; only then are running downloads stopped for a change, and
 * their ids put on a waiting list. Later passes take ids off that list once the old run is gone
 * and the binding is usable. Restarts that the program asked for use the same routine on a second
 * list.
 */
#include "app/core/intake/upkeep/network_pass.hpp"

#include <algorithm>
#include <memory>

#include "app/core/commands/start_download.hpp"
#include "app/core/commands/stop_commands.hpp"
#include "app/core/intake/upkeep/net_watch.hpp"
#include "app/core/intake/upkeep/pac_fetch.hpp"
#include "app/core/intake/upkeep/proxy_checks.hpp"
#include "app/core/view/list/event_log.hpp"
#include "engine/task/network_options.hpp"
#include "i18n/message_format.hpp"
#include "i18n/translate.hpp"
#include "tools/relay/helper_relay.hpp"

namespace kzo::app {
namespace {

// Starts, in list order, the ids of `waiting` whose runs are gone; a run still ending keeps its id for a
// later pass, and an id no longer in the list is dropped.
void restart_from(const Starter& st, std::vector<std::uint64_t>& waiting) {
    if (waiting.empty()) return;
    std::vector<std::uint64_t> due;
    // Walking the item list rather than the waiting ids gives the list's order. With 7, 3 and 9
    // waiting, a list holding 3 then 7, and 7 still ending, only 3 is due; 9 is dropped and 7
    // stays.
    for (const model::Item& item : st.store.list.items()) {
        if (std::find(waiting.begin(), waiting.end(), item.id) != waiting.end() &&
            !st.store.jobs.has_task(item.id))
            due.push_back(item.id);
    }
    std::erase_if(waiting, [&](std::uint64_t id) {
        return !st.store.list.find_item(id) || std::find(due.begin(), due.end(), id) != due.end();
    });
    // Starting comes last, when neither the item list nor the waiting ids are being walked.
    for (std::uint64_t id : due) start_download(st, id, false);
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

void check_system_script(const Reach& reach, const SettingsDoor& settings, const platform::Clock& clock) {
    // Without a runtime there is nothing to run the check on, so it is skipped.
    if (reach.runtime && follows_system_proxy(settings.now()))
        refresh_system_pac(*reach.runtime, clock, reach.network.own_request_options(),
                           reach.network.scripts());
}

void follow_adapter(const Starter& st, const std::shared_ptr<AppFace>& face, IntakeState& intake) {
    // The first binding is where the program started from, no change.
    if (!intake.net_watch) intake.net_watch = std::make_shared<NetWatch>(AdapterLister{}, *st.store.clock);
    // Must come before the read below: this call starts the watch, and its binding becomes the one
    // later passes compare with.
    if (!intake.net_watch->started())
        intake.last_binding =
            watch_adapter(*intake.net_watch, st.settings.now().net_adapter, face_repaint(face));
    net::AdapterBinding binding =
        watch_adapter(*intake.net_watch, st.settings.now().net_adapter, face_repaint(face));
    // No helper's tunnel keeps going out through the old adapter.
    if (st.reach.network.set_adapter(binding)) st.reach.relay->close_connections();

    // Compared with the last binding acted on, so one change stops the downloads once. While an
    // adapter stays away, the following passes see the same named binding and skip this block.
    if (binding_changed(binding, intake.last_binding)) {
        intake.last_binding = binding;
        const std::string message =
            binding.as_named() ? adapter_gone_text(binding.as_named()->name) : adapter_changed_text();
        std::vector<std::uint64_t>& waits = st.store.commands.adapter_waits;
        st.store.list.edit_items([&](std::vector<model::Item>& items) {
            for (model::Item& item : items) {
                auto found = st.store.jobs.tasks.find(item.id);
                // An item without a live run has nothing to stop, so it gets no log entry and is
                // not restarted later.
                if (found == st.store.jobs.tasks.end() || found->second.ended()) continue;
                stop_download_run(found->second);
                add_log_entry(item, message, *st.store.clock);
                // An id may still be waiting from the change before, when its stopped run has not
                // ended yet; it must not be listed twice.
                if (std::find(waits.begin(), waits.end(), item.id) == waits.end()) waits.push_back(item.id);
            }
            return true;
        });
        st.ports.torrents->torrent_adapter_changed();
    }
    // A named binding means the adapter is missing, so the waiting downloads stay put. No binding
    // at all counts as usable.
    if (!binding.as_named()) restart_from(st, st.store.commands.adapter_waits);
}

void restart_due_downloads(const Starter& st) {
    restart_from(st, st.store.commands.limit_restarts);
}

}  // namespace kzo::app
