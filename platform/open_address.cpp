/*
 * Hands a web address to an external program without blocking the caller. open_address() first
 * refuses other addresses, then stops at a log line in test mode, and only then starts the program
 * on a detached thread, whose result arrives through a shared future. Addresses are masked before
 * they are logged.
 */
#include "platform/open_address.hpp"

#include <cstdint>
#include <memory>
#include <thread>

#include "platform/known_folders.hpp"
#include "platform/log.hpp"
#include "platform/text.hpp"
#include "platform/thread.hpp"

namespace kzo::platform {

namespace {

constexpr std::string_view kLogTarget = "kzo::open_address";

}  // namespace

bool is_web_address(std::string_view address) {
    const std::size_t colon = address.find("://");
    if (colon == std::string_view::npos) return false;
    const std::string scheme = to_ascii_lower(address.substr(0, colon));
    return scheme == "http" || scheme == "https";
}

// For example, "u:p@host/a?x=1" becomes "***@host/a?***"; a fragment is cut off the same way and
// also shows as "?***".
std::string masked_address(std::string_view address) {
    std::string out;
    std::size_t rest = 0;
    if (const std::size_t scheme_end = address.find("://"); scheme_end != std::string_view::npos) {
        rest = scheme_end + 3;
        out.append(address.substr(0, rest));
    }
    std::string_view tail = address.substr(rest);
    const std::size_t cut = tail.find_first_of("?#");
    const std::string_view before = tail.substr(0, cut);
    // User information lies before the first "@" of the authority, which ends at the first "/".
    const std::string_view authority = before.substr(0, before.find('/'));
    // The last "@" counts, so in "u:p@q@host" all of "u:p@q" is hidden. The authority is a prefix
    // of `before`, so the position fits both.
    if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
        out += "***";
        out.append(before.substr(at));
    } else {
        out.append(before);
    }
    if (cut != std::string_view::npos) out += "?***";
    return out;
}

bool offscreen_test_mode() {
    // Read once, on the first call; a later change of the environment has no effect.
    static const bool on = env_var("KZO_OFFSCREEN") == std::optional<std::string>("1");
    return on;
}

std::shared_future<bool> launch_on_thread(ProcessSpec spec) {
    // Shared with the detached thread, which sets the result after this function has returned.
    // Dropping the future does not wait for the program.
    auto promise = std::make_shared<std::promise<bool>>();
    std::shared_future<bool> done = promise->get_future().share();
    std::thread([spec = std::move(spec), promise] {
        set_thread_name("launch");
        const auto result = run_process(spec);
        if (!result) {
            log::warn(kLogTarget, "open in the browser: " + spec.program + " could not be started");
        } else if (!result->succeeded()) {
            log::warn(kLogTarget, "open in the browser: " + spec.program + " failed");
        }
        promise->set_value(result && result->succeeded());
    }).detach();
    return done;
}

OpenAddressResult open_address(std::string_view address, const OpenAddressOptions& options) {
    if (!is_web_address(address)) {
        log::warn(kLogTarget,
                  "open in the browser: refused, not an http or https address: " + masked_address(address));
        return {OpenAddressOutcome::Refused, std::nullopt};
    }
    // An explicit option wins over the process-wide mode. Checked after the refusal, so a bad
    // address is Refused in tests too.
    if (options.test_mode.value_or(offscreen_test_mode())) {
        log::info(kLogTarget, "open in the browser (off-screen, not opened): " + masked_address(address));
        return {OpenAddressOutcome::LoggedOnly, std::nullopt};
    }
    ProcessSpec spec;
    spec.program = options.program;
    // Copied into a string the spec owns, as the thread may outlive the caller's view.
    spec.args = {std::string(address)};
    spec.environment = options.environment;
    spec.stdout_mode = OutputMode::Discard;
    spec.stderr_mode = OutputMode::Discard;
    return {OpenAddressOutcome::Launched, launch_on_thread(std::move(spec))};
}

}  // namespace kzo::platform
