/*
 * Runs a page look-up with yt-dlp and puts its outcome, a video, a playlist or an error, into the
 * slot the window reads. start_dialog_lookup runs dialog_lookup_thread on a kept thread and turns
 * a thread that cannot start, or a standard exception, into an outcome too, so the window is not
 * left waiting.
 */
#include "app/core/intake/panel/dialog_lookup.hpp"

#include <utility>

#include "app/core/helpers/jobs.hpp"
#include "engine/task/network_options.hpp"
#include "platform/runtime/log.hpp"
#include "tools/helpers/run_captured.hpp"
#include "tools/runs/declared_lookup.hpp"
#include "tools/runs/lookup_source.hpp"

namespace kzo::app {

namespace {

constexpr std::string_view kLogTarget = "kzo_app::video";

}  // namespace

void dialog_lookup_thread(std::shared_ptr<platform::Runtime> runtime, std::shared_ptr<DialogLookupSlot> slot,
                          std::filesystem::path ytdlp, std::string address, tools::BrowserData data,
                          const tools::RunSettings& settings) {
    // The network settings are copied into an object the engine context can share, apart from the
    // caller's settings.
    const tools::EngineContext engine = tools::engine_context(
        runtime.get(), std::make_shared<const engine::NetworkOptions>(settings.network));
    tools::DeclaredLookup found = tools::lookup_with_declared(ytdlp, address, data, engine, settings);
    if (!found.lookup) {
        slot->put(std::move(found.lookup.error()));
        return;
    }
    if (auto* video = std::get_if<tools::VideoInfo>(&found.lookup->kind)) {
        // Asking a server for the size needs the runtime; without one the video is handed over as
        // yt-dlp described it.
        if (runtime) {
            // When the page's declared video was used, the size is asked for that video's address,
            // with browser data drawn from the page it stood on.
            if (found.declared)
                tools::fill_direct_size(*video, engine, found.declared->video,
                                        tools::lookup_source(found.declared->page, data));
            else
                tools::fill_direct_size(*video, engine, address, data);
        }
        // Put only after the size is filled in, as the window may read the outcome at once.
        slot->put(std::move(*video));
        return;
    }
    slot->put(std::get<tools::PagePlaylist>(std::move(found.lookup->kind)));
}

ThreadStarted start_dialog_lookup(OwnedThreads& threads, std::shared_ptr<platform::Runtime> runtime,
                                  LookupStart start) {
    std::shared_ptr<DialogLookupSlot> slot = start.slot;
    auto started = threads.start("kzo-page-lookup", [runtime = std::move(runtime), start]() mutable {
        try {
            // The slot is passed as a copy while the other members are moved, because the catch
            // block still needs it.
            dialog_lookup_thread(std::move(runtime), start.slot, std::move(start.ytdlp),
                                 std::move(start.address), std::move(start.data), start.settings);
        } catch (const std::exception& e) {
            start.slot->put(tools::ProcError{tools::ProcErrorKind::Failed, "yt-dlp", e.what()});
        }
    });
    if (!started) {
        log::warn(kLogTarget, "video look-up: no thread to run it on: " +
                                  platform::thread_start_failure_text(started.error()));
        // The thread never ran, so the failure is put from here.
        slot->put(started.error());
    }
    return started;
}

}  // namespace kzo::app
