#pragma once
// The browsers' registration of our native-messaging host as the program sees it: for each browser,
// whether its manifest is there and names a host program that exists; and the user's "set it up" request,
// which runs the host with "--register" on a thread "set-up" of the caller's owner (joined at its shutdown)
// and keeps the last failure for the extension pages. The host writes the manifests; the program only reads
// them.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/core/view/jobs/owned_threads.hpp"
#include "app/core/view/setup/integration_failure.hpp"

namespace kzo::app {

struct HostRegistration {
    enum class State : std::uint8_t { Alive, ManifestGone, ProgramGone };
    State state = State::Alive;
    std::filesystem::path path;  // Alive, ProgramGone: the host program; ManifestGone: the manifest
    bool operator==(const HostRegistration&) const = default;
};

struct BrowserRegistration {
    std::string browser;
    std::optional<HostRegistration> user;    // none: no manifest in the user's folder
    std::optional<HostRegistration> system;  // none: no machine-wide manifest
    bool operator==(const BrowserRegistration&) const = default;
};

// The manifest at `manifest`: none when there is no file; ManifestGone when it cannot be read, is no JSON
// object or has no non-empty "path"; ProgramGone when that program (relative to the manifest's folder) is
// missing or no regular file.
std::optional<HostRegistration> read_host_registration(const std::filesystem::path& manifest);
// One row per browser, in the browsers' order (the test root of KZO_TEST_REGISTRY stands for home, its
// "system" folder for "/").
std::vector<BrowserRegistration> host_registrations();

// The host's output with its white space runs made single spaces, or why it failed.
using IntegrationOutcome = std::expected<std::string, IntegrationFailure>;
// Runs the program with one argument, reading both of its outputs while it runs, at most `limit`.
IntegrationOutcome run_and_wait(const std::filesystem::path& program, const std::string& argument,
                                std::chrono::milliseconds limit = std::chrono::seconds(20));
// Logs the outcome and keeps a failure for the browser test window (a success clears it).
void report_integration_result(const IntegrationOutcome& outcome);
std::optional<IntegrationFailure> integration_failure();

// Runs the host beside the program with "--repair" and reports its outcome, only when the registration a
// browser uses (the user's, else the machine's) is broken: otherwise nothing is run, logged or changed.
void repair_browser_integration(std::optional<std::filesystem::path> host = std::nullopt);

// "--register" with the host beside the program; `wake` asks the window for a frame when it is done.
void register_host(const std::function<void()>& wake,
                   std::optional<std::filesystem::path> host = std::nullopt);
// Starts register_host on a thread "set-up" of `threads`; false while one runs or when none could start.
bool start_host_registration(OwnedThreads& threads, std::function<void()> wake,
                             std::optional<std::filesystem::path> host = std::nullopt);
bool registration_running();
std::uint64_t registrations_done();

}  // namespace kzo::app
