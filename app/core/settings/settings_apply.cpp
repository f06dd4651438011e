/*
 * confirm_options drives the usual path: the typed texts are turned into a finished record, that
 * record is merged over the live one, and the result is swapped in before the services are started
 * from it. set_next_start_renderer is a separate path that clears marker files and swaps in a
 * record with only the renderer choice changed.
 */
#include "app/core/settings/settings_apply.hpp"

#include <algorithm>
#include <limits>
#include <utility>

#include "app/core/setup/startup_entry.hpp"
#include "app/core/view/commands.hpp"
#include "app/core/view/desktop/renderer_failures.hpp"
#include "app/core/view/links/cnl_intake.hpp"
#include "ipc/data_folder.hpp"
#include "model/settings_file/settings_merge.hpp"
#include "platform/runtime/log.hpp"
#include "platform/text/text.hpp"

namespace kzo::app {

namespace {

template <typename T>
std::optional<T> read_as(std::string_view text, bool trimmed) {
    if (trimmed) text = platform::trim_unicode_space(text);
    // The largest value of T is passed as the limit, which is what the narrowing cast below relies
    // on.
    const auto n = read_unsigned(text, std::numeric_limits<T>::max());
    if (!n) return std::nullopt;
    return static_cast<T>(*n);
}

}  // namespace

model::Settings settings_from_options(const model::Settings& edited, const model::Settings& snapshot,
                                      const OptionsTexts& texts) {
    model::Settings out = edited;
    {
        // The cap follows the edited switch, not the snapshot's: 200 typed gives 128 with
        // many_connections on and 32 with it off. Zero becomes 1 and unreadable text becomes 8.
        const std::uint32_t cap = out.many_connections ? 128 : 32;
        std::uint32_t n = read_as<std::uint32_t>(texts.connections, false).value_or(8);
        out.max_connections = std::min(std::max<std::uint32_t>(n, 1), cap);
    }
    // Unreadable text leaves the value already in the edited copy, and 0 is raised to 1; the hours
    // below work the same way.
    if (const auto mb = read_as<std::uint32_t>(texts.limit_mb, false))
        out.limits_mb = std::max<std::uint32_t>(*mb, 1);
    // Unlike the limits around it, this falls back to 0 when the text does not read.
    out.capture_min_kb = read_as<std::uint64_t>(texts.capture_min_kb, false).value_or(0);
    if (const auto hours = read_as<std::uint32_t>(texts.limit_hours, false)) {
        out.limits_hours = std::max<std::uint32_t>(*hours, 1);
    }
    {
        const auto port = read_as<std::uint16_t>(texts.remote_port, true);
        // Typing 80 gives back the snapshot's port, so the merge sees no change to this key.
        out.remote_port = port && *port >= 1024 ? *port : snapshot.remote_port;
    }
    if (const auto gb = read_as<std::uint32_t>(texts.test_archives_gb, true)) {
        out.test_archives_gb = std::min<std::uint32_t>(std::max<std::uint32_t>(*gb, 1), 1024);
    }
    if (const auto depth = read_as<std::uint8_t>(texts.grabber_depth, true)) {
        // Zero is allowed here, and 25 becomes 10.
        out.grabber_depth = std::min<std::uint8_t>(*depth, 10);
    }
    out.grabber_types = std::string(platform::trim_unicode_space(out.grabber_types));
    return out;
}

void apply_confirmed_settings(const SettingsTargets& to, model::Settings merged) {
    // Compare before the swap: to.settings refers to the live pointer, and afterwards the old
    // value could no longer be told from the new one.
    if (merged.launch_on_startup != to.settings->launch_on_startup && !to.portable) {
        set_startup_entry(to.startup_place, merged.launch_on_startup);
    }
    // Switching Click'n'Load off also forgets its site list, so switching it on again starts with
    // an empty one.
    if (!merged.cnl_on) merged.cnl_sites.clear();
    // Categories and the speed limits.
    to.swap_settings(std::move(merged));
    // Taken after the swap to see the new record, and held as an owning copy so that it stays
    // alive through the calls below even if the live pointer is replaced again.
    const std::shared_ptr<const model::Settings> live = to.settings;
    to.ports.remote->start_remote_control(*live);
    const bool cnl_on = live->cnl_on && !to.cnl_hold_off;
    // Called for off as well as on, with the hold-off overriding the setting. A failure replaces
    // any notice still waiting.
    if (auto failure = to.ports.cnl->start_click_n_load(cnl_on, to.pending_cnl)) {
        to.pending_notice = click_n_load_notice(std::move(*failure));
    }
    if (!cnl_on) drop_waiting_cnl_posts(to.cnl);
    if (live->proxy_mode == 2)
        to.ports.system->start_pac_fetch(*live, to.network.own_request_options(), to.runtime.get(),
                                         to.network.scripts());
}

void set_next_start_renderer(const model::Settings& live,
                             const std::function<void(model::Settings)>& swap_settings,
                             model::RendererKind kind, bool software) {
    if (const auto folder = ipc::data_folder()) {
        // The markers of both kinds go, whichever renderer was chosen.
        for (const RendererKind marked : {RendererKind::OpenGl, RendererKind::Llvmpipe}) {
            const auto [starting, failed] = renderer_marker_files_in(*folder, marked);
            std::error_code ec;
            // The error_code form does not throw on a filesystem error, so a marker that is absent
            // or cannot be removed does not stop the choice from being saved.
            std::filesystem::remove(starting, ec);
            std::filesystem::remove(failed, ec);
        }
    }
    log::info("kzo_app::app", "draw with " + std::string(software ? "llvmpipe" : renderer_text(kind)) +
                                  " from the next start");
    // Only the record changes: nothing that acts outside it (the remote control, Click'n'Load) is started
    // again.
    model::Settings next = live;
    next.renderer = kind;
    next.software_renderer_asked = software;
    swap_settings(std::move(next));
}

void confirm_options(const SettingsTargets& to, const model::Settings& snapshot,
                     const model::Settings& edited, const OptionsTexts& texts) {
    const model::Settings built = settings_from_options(edited, snapshot, texts);
    // The snapshot must be the one `edited` started from, because a key counts as changed by its
    // difference from it.
    apply_confirmed_settings(to, model::merge_edited_settings(*to.settings, snapshot, built));
}

}  // namespace kzo::app
