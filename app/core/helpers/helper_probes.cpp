/*
 * Scans for the helper programs and passes the result back through a channel. For a HelpersView,
 * probe_helpers_thread leaves the receiving end in view.probe, and take_helpers_scan later empties
 * it and stores the scan. Only the calling side touches the view; the thread works on a copy of
 * the folder path and a sender.
 */
#include "app/core/helpers/helper_probes.hpp"

#include <utility>

#include "platform/runtime/thread.hpp"
#include "tools/helpers/finders.hpp"
#include "tools/helpers/js_runtime.hpp"

namespace kzo::app {

namespace fs = std::filesystem;

HelperPresence helper_presence(const fs::path& tools, std::uint8_t tag) {
    HelperPresence out;
    out.ytdlp = tools::find_helper(tools, tools::ToolKind::YtDlp).has_value();
    out.ffmpeg = tools::find_helper(tools, tools::ToolKind::Ffmpeg).has_value();
    out.own_node = tools::managed_node(tools).has_value();
    out.tag = tag;
    return out;
}

void probe_setup_helpers(OwnedThreads& owner, platform::Sender<HelperPresence> answer, fs::path tools,
                         std::uint8_t tag) {
    platform::spawn_named(owner, std::string(kHelpersProbeThread),
                          [answer = std::move(answer), tools = std::move(tools), tag] {
                              (void)answer.send(helper_presence(tools, tag));
                          });
}

void probe_helpers_thread(HelpersView& view, std::uint64_t generation) {
    if (!view.tools_folder) return;
    fs::path tools = *view.tools_folder;
    // Noted before the scan runs, so a change counted while it runs still differs from this value
    // and makes collect_helpers_work scan again.
    view.scanned_at_generation = generation;
    if (!view.in_background) {
        store_helpers_scan(view, helpers_state(tools));
        return;
    }
    auto [sender, receiver] = platform::make_channel<HelpersState>();
    // A thread that cannot start drops the sender with its job: the view sees a probe that ended.
    platform::spawn_named(
        *view.probes, std::string(kHelpersProbeThread),
        [sender = std::move(sender), tools = std::move(tools)] { (void)sender.send(helpers_state(tools)); });
    view.probe = std::move(receiver);
}

void store_helpers_scan(HelpersView& view, HelpersState scan) {
    view.scan = std::move(scan);
}

bool take_helpers_scan(HelpersView& view, std::chrono::milliseconds wait) {
    if (!view.probe) return false;
    auto [status, scan] = view.probe->recv_for(wait);
    if (status == platform::RecvStatus::Timeout) return false;
    // Past the timeout the probe is over, with a value or with a closed channel. Dropping it keeps
    // the view from polling a thread that has ended.
    view.probe.reset();
    if (status != platform::RecvStatus::Value || !scan) return false;
    store_helpers_scan(view, std::move(*scan));
    return true;
}

}  // namespace kzo::app
