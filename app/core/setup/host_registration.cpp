/*
 * Reads each browser's manifests to see whether they lead to a host program, and runs that host to
 * register or repair itself. A run's output or failure passes from run_and_wait to
 * report_integration_result, which keeps the last failure in process-wide state. That state also
 * holds the flag that admits one registration at a time and the count of finished ones, which
 * other code compares to notice a change.
 */
#include "app/core/setup/host_registration.hpp"

#include <mutex>
#include <sstream>

#include "app/core/setup/registration_check.hpp"
#include "ipc/browser_integration.hpp"
#include "platform/files/known_folders.hpp"
#include "platform/runtime/log.hpp"
#include "platform/runtime/process.hpp"

namespace kzo::app {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kTarget = "kzo_app::app";

// The mutex guards `failure` only; the two atomics are read and written without it.
struct Shared {
    std::mutex mutex;
    std::optional<IntegrationFailure> failure;
    std::atomic<bool> running{false};
    std::atomic<std::uint64_t> done{0};
};
Shared& shared() {
    // Process-wide: the browser host is registered for the user once, whichever window asked.
    static Shared s;
    return s;
}

// Stream extraction skips any run of white space, so "a\n  b " becomes "a b" and blank text
// becomes empty.
std::string words(const std::string& text) {
    std::istringstream in(text);
    std::string out, word;
    while (in >> word) out += (out.empty() ? "" : " ") + word;
    return out;
}

// Takes the sequence length from the lead byte's high bits, then wants 10xxxxxx in each byte after
// it. For C3 A9, C3 >> 5 is 6, so two bytes, and A9 & C0 is 80, so it passes. A sequence cut off
// at the end of the text fails.
bool valid_utf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        const std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (n == 0 || i + n > s.size()) return false;
        for (std::size_t k = 1; k < n; ++k) {
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        }
        i += n;
    }
    return true;
}

// Without a known program path the bare name is left, with no folder.
fs::path default_host() {
    auto program = platform::program_path();
    return program ? program->parent_path() / "kivodownloadmanager-nmhost"
                   : fs::path("kivodownloadmanager-nmhost");
}

}  // namespace

std::optional<HostRegistration> read_host_registration(const fs::path& manifest) {
    std::error_code ec;
    // symlink_status does not follow links, so a dangling link still counts as a manifest that is
    // there and goes on to be read.
    if (fs::symlink_status(manifest, ec).type() == fs::file_type::not_found) return std::nullopt;
    const auto program = ipc::manifest_host_program(manifest);
    if (!program) return HostRegistration{HostRegistration::State::ManifestGone, manifest};
    // Here links are followed: a link to a regular file is Alive, a folder is ProgramGone.
    const auto status = fs::status(*program, ec);
    if (ec || !fs::is_regular_file(status))
        return HostRegistration{HostRegistration::State::ProgramGone, *program};
    return HostRegistration{HostRegistration::State::Alive, *program};
}

std::vector<BrowserRegistration> host_registrations() {
    std::vector<BrowserRegistration> out;
    // Where the host writes them ($XDG_CONFIG_HOME included), so the pages show what it wrote.
    const auto places = ipc::manifest_places();
    const auto system_root = ipc::system_manifest_root();
    for (const auto& browser : ipc::native_messaging_browsers()) {
        BrowserRegistration row{std::string(browser.name), std::nullopt, std::nullopt};
        // With no known places for the user's manifests the row stays, its user side empty.
        if (places) row.user = read_host_registration(ipc::manifest_path(browser, *places));
        if (auto system = ipc::system_manifest_path(browser, system_root))
            row.system = read_host_registration(*system);
        out.push_back(std::move(row));
    }
    return out;
}

IntegrationOutcome run_and_wait(const fs::path& program, const std::string& argument,
                                std::chrono::milliseconds limit) {
    platform::ProcessSpec spec;
    spec.program = program.string();
    spec.args = {argument};
    spec.time_limit = limit;
    using Kind = IntegrationFailure::Kind;
    const auto ran = platform::run_process(spec);
    if (!ran)
        return std::unexpected(IntegrationFailure{Kind::NotStarted, program.string(), ran.error().text});
    std::string text;
    // Each output is tested by itself, so bytes that are not UTF-8 in one do not cost the text of
    // the other.
    if (valid_utf8(ran->out)) text += ran->out;
    // Keeps the last word of one output from running into the first word of the other; words()
    // turns it into a space.
    text += "\n";
    if (valid_utf8(ran->err)) text += ran->err;
    const std::string output = words(text);
    const std::string head = program.string() + " " + argument;
    // Comes before the exit code, so a program ended at the limit is reported as NoAnswer however
    // it ended.
    if (ran->timed_out) {
        log::warn(kTarget, "a program still running after " + waited_text(limit) + " was ended");
        IntegrationFailure failure{Kind::NoAnswer, head, {}};
        failure.waited = limit;
        return std::unexpected(std::move(failure));
    }
    if (ran->exit_code == 0) return output;
    // An exit code that is present but not 0 is a failure of the host itself; with no code the run
    // is put down to a signal, 0 standing for an unknown one.
    if (ran->exit_code)
        return std::unexpected(IntegrationFailure{Kind::Exited, head, output, *ran->exit_code});
    return std::unexpected(IntegrationFailure{Kind::Signalled, head, output, ran->term_signal.value_or(0)});
}

void report_integration_result(const IntegrationOutcome& outcome) {
    auto& s = shared();
    if (outcome) {
        log::info(kTarget, "browser integration set up: " + *outcome);
    } else {
        log::warn(kTarget, "browser integration not set up: " + integration_failure_text(outcome.error()));
    }
    // Taken only after logging, so readers of the failure do not wait for the log.
    std::lock_guard lock(s.mutex);
    s.failure = outcome ? std::nullopt : std::optional<IntegrationFailure>(outcome.error());
}

std::optional<IntegrationFailure> integration_failure() {
    auto& s = shared();
    std::lock_guard lock(s.mutex);
    return s.failure;
}

void repair_browser_integration(std::optional<fs::path> host) {
    using Kind = Registration::Kind;
    const auto kind = registration_of(host_registrations()).kind;
    // Found and NotFound both leave here: a repair mends a registration that exists and does not
    // create a first one.
    if (kind != Kind::CopyGone && kind != Kind::HelperMissing) return;
    report_integration_result(run_and_wait(host.value_or(default_host()), "--repair"));
}

// The order matters: the result is stored before the flag drops and the count rises, so whoever
// sees a new count and then asks for the failure gets this run's. The wake comes last, so the
// frame it asks for finds all of it in place.
void register_host(const std::function<void()>& wake, std::optional<fs::path> host) {
    report_integration_result(run_and_wait(host.value_or(default_host()), "--register"));
    shared().running.store(false);
    shared().done.fetch_add(1);
    if (wake) wake();
}

bool start_host_registration(OwnedThreads& threads, std::function<void()> wake,
                             std::optional<fs::path> host) {
    // Tests and sets in one step, so of two callers at the same moment only one goes on; the other
    // gets false and leaves the flag alone.
    if (shared().running.exchange(true)) return false;
    // The thread owns its copies of `wake` and `host`, since this function returns while
    // register_host still runs.
    auto started = threads.start(
        "set-up", [wake = std::move(wake), host = std::move(host)] { register_host(wake, host); });
    if (started) return true;
    // Nothing ran, so no result is reported: the page offers the set-up again.
    log::warn(kTarget, "browser integration: not set up, no thread for it: " +
                           platform::thread_start_failure_text(started.error()));
    // register_host, which normally clears the flag, never ran; left set, it would refuse every
    // later set-up in this process.
    shared().running.store(false);
    return false;
}

bool registration_running() {
    return shared().running.load();
}

std::uint64_t registrations_done() {
    return shared().done.load();
}

}  // namespace kzo::app
