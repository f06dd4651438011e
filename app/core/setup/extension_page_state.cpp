/*
 * Wires the extension page to the rest of the program: its browser probe, its status function and
 * the actions behind its buttons. The set-up action leads through start_host_setup to the
 * registration thread, and the count of finished set-ups comes back as the status generation.
 */
#include "app/core/setup/extension_page_state.hpp"

#include "app/core/setup/host_registration.hpp"
#include "app/core/setup/integration_status.hpp"
#include "platform/runtime/log.hpp"

namespace kzo::app {

namespace {

constexpr std::string_view kTarget = "kzo_app::setup";

}  // namespace

ExtensionPageState extension_page_state(OwnedThreads& threads, platform::Receiver<BrowserList> browsers,
                                        StatusFunction status) {
    return extension_page_state(threads, std::move(browsers), std::move(status), status_generation);
}

ExtensionPageState probe_browsers(OwnedThreads& threads, std::function<void()> wake,
                                  std::function<void(const std::string&)> open_address) {
    ExtensionPageState state =
        extension_page_state(threads, platform::probe_browsers(threads), extension_status_answer);
    // `threads` is held by reference, so it must outlive the state's actions; `wake` is copied on
    // each press, so the button works more than once.
    state.actions.start_setup = [&threads, wake = std::move(wake)] { start_host_setup(threads, wake); };
    state.actions.open_in_program = [&threads](const std::filesystem::path& program,
                                               const std::string& address) {
        (void)platform::open_in_browser_thread(threads, program, address);
    };
    state.actions.open_address = std::move(open_address);
    return state;
}

std::uint64_t status_generation() {
    return registrations_done();
}

void start_host_setup(OwnedThreads& threads, std::function<void()> wake) {
    // Tested before any thread starts, because the host that would be registered lies beside this
    // program, in the same temporary folder.
    if (runs_from_temp_folder()) {
        log::warn(kTarget, "browser integration: not set up from a temporary folder");
        return;
    }
    if (!start_host_registration(threads, std::move(wake)))
        log::info(kTarget, "browser integration: a set-up runs already, or no thread to run it on");
}

}  // namespace kzo::app
