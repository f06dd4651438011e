#pragma once
// The program's own extension page: the browsers' probe, the status as the integration answers it and the
// host's set-up, over the page's state and refresh of the view layer.

#include <cstdint>
#include <functional>
#include <string>

#include "app/core/setup/extension_status.hpp"
#include "app/core/view/setup/extension_page.hpp"

namespace kzo::app {

// The page's state whose status is asked again after each host set-up of this process.
ExtensionPageState extension_page_state(OwnedThreads& threads, platform::Receiver<BrowserList> browsers,
                                        StatusFunction status);
// The program's own: the "browsers" probe, `extension_status_answer`, the real host set-up (`wake` asks
// for a frame when it ends) and the "open browser" thread; `open_address` the desktop's opening.
ExtensionPageState probe_browsers(OwnedThreads& threads, std::function<void()> wake,
                                  std::function<void(const std::string&)> open_address);

// Process-wide count of integration changes made here: a host set-up that ended.
std::uint64_t status_generation();
// "Set it up": the host registers itself on a thread "set-up" of `threads`, one run at a time; nothing
// from a temporary folder.
void start_host_setup(OwnedThreads& threads, std::function<void()> wake);

}  // namespace kzo::app
