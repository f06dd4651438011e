#include "platform/desktop/open_address.hpp"

#include <signal.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>

#include "platform/files/known_folders.hpp"
#include "platform/runtime/log.hpp"
#include "platform/text/text.hpp"

namespace kzo::platform {

namespace {

constexpr std::string_view kLogTarget = "kzo::open_address";
// How long a stopped handler may take before it is killed.
constexpr std::chrono::seconds kStopGrace{2};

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

void log_failure(const ProcessSpec& spec, const std::string& why) {
    // The handler's complaint may quote the address: the log gets it masked.
    std::string logged = why;
    for (const std::string& arg : spec.args) {
        for (auto at = logged.find(arg); !arg.empty() && at != std::string::npos;
             at = logged.find(arg, at + 1))
            logged.replace(at, arg.size(), masked_address(arg));
    }
    log::warn(kLogTarget, "open in the browser: failed: " + logged);
}

}  // namespace

struct Launches::Shared {
    std::mutex mutex;
    bool stopping = false;
    std::set<int> running;  // the handlers' process ids

    // The handler's end, unless the stop ended it (then none).
    std::optional<IoResult<ProcessResult>> run(const ProcessSpec& spec) {
        auto process = Process::start(spec);
        if (!process) return IoResult<ProcessResult>(std::unexpected(process.error()));
        const int pid = process->pid();
        {
            std::lock_guard lock(mutex);
            if (stopping) ::kill(pid, SIGTERM);
            running.insert(pid);
        }
        IoResult<ProcessResult> result = process->wait();
        std::lock_guard lock(mutex);
        running.erase(pid);
        if (stopping) return std::nullopt;
        return result;
    }

    void signal_all(int signal) {
        std::lock_guard lock(mutex);
        stopping = true;
        for (const int pid : running) ::kill(pid, signal);
    }
};

Launches::Launches() : shared_(std::make_shared<Shared>()) {}

std::shared_future<bool> Launches::launch(ProcessSpec spec,
                                          std::function<void(const std::string& why)> failed) {
    auto promise = std::make_shared<std::promise<bool>>();
    std::shared_future<bool> done = promise->get_future().share();
    {
        std::lock_guard lock(shared_->mutex);
        if (shared_->stopping) {
            promise->set_value(false);
            return done;
        }
    }
    auto body = [spec = std::move(spec), promise, failed = std::move(failed), shared = shared_] {
        const std::optional<IoResult<ProcessResult>> result = shared->run(spec);
        if (!result) {
            promise->set_value(false);
            return;
        }
        const std::string why = launch_failure(spec.program, *result);
        if (!why.empty()) {
            log_failure(spec, why);
            if (failed) failed(why);
        }
        promise->set_value(why.empty());
    };
    if (auto started = threads_.start("launch", std::move(body)); !started) {
        log::warn(kLogTarget, "open in the browser: no thread for the handler: " +
                                  platform::thread_start_failure_text(started.error()));
        // The body, with the promise it held, went with the failed start.
        std::promise<bool> refused;
        refused.set_value(false);
        return refused.get_future().share();
    }
    return done;
}

void Launches::stop() {
    // The handler alone: its group may hold the browser it started, which is the user's now.
    shared_->signal_all(SIGTERM);
    if (!threads_.join_within(kStopGrace).empty()) {
        shared_->signal_all(SIGKILL);
        threads_.join_all();
    }
}

OpenAddressResult open_address(std::string_view address, Launches& launches,
                               const OpenAddressOptions& options) {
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
    return {OpenAddressOutcome::Launched, launches.launch(std::move(spec), options.failed)};
}

}  // namespace kzo::platform
