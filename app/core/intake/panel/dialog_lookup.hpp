#pragma once
// The video window's look-up of a page on a thread of its own: yt-dlp (and the video the page itself
// declares when yt-dlp only knows it generically), a direct file's size asked of its server when yt-dlp
// gave none, and the outcome put once into the window's slot, which wakes the window. A window that closed
// meanwhile has dropped its share of the slot: the outcome goes with it.

#include <expected>
#include <filesystem>
#include <memory>
#include <string>

#include "app/core/view/jobs/owned_threads.hpp"
#include "app/core/view/video/video_page.hpp"
#include "engine/task/network_options.hpp"
#include "platform/runtime/runtime.hpp"

namespace kzo::app {

// On the calling thread, which must not be one of the runtime's (`runtime` none: no size is asked). yt-dlp,
// the page's own requests and the size check go out with the connection choices of `settings`.
void dialog_lookup_thread(std::shared_ptr<platform::Runtime> runtime, std::shared_ptr<DialogLookupSlot> slot,
                          std::filesystem::path ytdlp, std::string address, tools::BrowserData data,
                          const tools::RunSettings& settings);
// The same on a new thread kept by `threads` (joined at shutdown); the failure's text when none could start
// (logged, and the slot then holds it as the look-up's failure).
ThreadStarted start_dialog_lookup(OwnedThreads& threads, std::shared_ptr<platform::Runtime> runtime,
                                  LookupStart start);

}  // namespace kzo::app
