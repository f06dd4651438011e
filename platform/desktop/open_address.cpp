#include "platform/desktop/open_address.hpp"

#include <cstdint>
#include <memory>
#include <thread>

#include "platform/files/known_folders.hpp"
#include "platform/runtime/log.hpp"
#include "platform/runtime/thread.hpp"
#include "platform/text/text.hpp"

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
    static const bool on = env_var("KZO_OFFSCREEN") == std::optional<std::string>("1");
    return on;
}

namespace {

// Why a handler run did not succeed: its first line of complaint, else how it ended; empty when it did.
std::string launch_failure(const std::string& program, const IoResult<ProcessResult>& result) {
    if (!result) return program + " could not be started: " + result.error().text;
    if (result->succeeded()) return {};
    std::string why = result->err.substr(0, result->err.find('\n'));
    if (!why.empty()) return why;
    if (result->timed_out) return program + " did not finish";
    if (result->term_signal) return program + " was ended by signal " + std::to_string(*result->term_signal);
    return program + " ended with " + std::to_string(result->exit_code.value_or(-1));
}

}  // namespace

std::shared_future<bool> launch_on_thread(ProcessSpec spec,
                                          std::function<void(const std::string& why)> failed) {
    auto promise = std::make_shared<std::promise<bool>>();
    std::shared_future<bool> done = promise->get_future().share();
    std::thread([spec = std::move(spec), promise, failed = std::move(failed)] {
        set_thread_name("launch");
        const auto result = run_process(spec);
        const std::string why = launch_failure(spec.program, result);
        if (!why.empty()) {
            // The handler's complaint may quote the address: the log gets it masked.
            std::string logged = why;
            for (const std::string& arg : spec.args) {
                for (auto at = logged.find(arg); !arg.empty() && at != std::string::npos;
                     at = logged.find(arg, at + 1))
                    logged.replace(at, arg.size(), masked_address(arg));
            }
            log::warn(kLogTarget, "open in the browser: failed: " + logged);
            if (failed) failed(why);
        }
        promise->set_value(why.empty());
    }).detach();
    return done;
}

OpenAddressResult open_address(std::string_view address, const OpenAddressOptions& options) {
    if (!is_web_address(address)) {
        log::warn(kLogTarget,
                  "open in the browser: refused, not an http or https address: " + masked_address(address));
        return {OpenAddressOutcome::Refused, std::nullopt};
    }
    if (options.test_mode.value_or(offscreen_test_mode())) {
        log::info(kLogTarget, "open in the browser (off-screen, not opened): " + masked_address(address));
        return {OpenAddressOutcome::LoggedOnly, std::nullopt};
    }
    ProcessSpec spec;
    spec.program = options.program;
    spec.args = {std::string(address)};
    spec.environment = options.environment;
    spec.stdout_mode = OutputMode::Discard;
    // Its complaint is the reason the user is given.
    spec.stderr_mode = OutputMode::Capture;
    spec.output_limit = 4096;
    return {OpenAddressOutcome::Launched, launch_on_thread(std::move(spec), options.failed)};
}

}  // namespace kzo::platform
