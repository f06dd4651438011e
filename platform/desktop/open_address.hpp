#pragma once
// Opening a web address with the desktop's default handler. Only http and https are opened, by xdg-open
// with an argument vector (no shell) on a thread named "launch" that the caller's `Launches` owns; the
// caller never waits. Other schemes are
// refused and logged. In the off-screen test mode nothing is opened and the log names the address with its
// user information and query masked. A handler that cannot start or fails is logged, and told to the
// caller's `failed` on the launch thread with the reason (its first complaint, else how it ended).

#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/test_hooks.hpp"
#include "platform/runtime/owned_threads.hpp"
#include "platform/runtime/process.hpp"

namespace kzo::platform {

// "http" or "https" (any case) followed by "://".
bool is_web_address(std::string_view address);
// The address with "user:password@" as "***@" and everything from "?" or "#" on as "?***".
std::string masked_address(std::string_view address);

struct OpenAddressOptions {
    std::optional<bool> test_mode;  // none: offscreen_test_mode()
    std::string program = "xdg-open";
    std::vector<EnvChange> environment;  // on top of ours
    // Called on the launch thread when the handler could not start or failed, with why; must not block.
    std::function<void(const std::string& why)> failed;
};

enum class OpenAddressOutcome : std::uint8_t { Launched, Refused, LoggedOnly };

struct OpenAddressResult {
    OpenAddressOutcome outcome = OpenAddressOutcome::Refused;
    // When launched: true once the handler program ended successfully; only tests wait for it.
    std::optional<std::shared_future<bool>> done;
};

// The owner of the handler runs, each on a "launch" thread of its own. Its stop (also its end) ends the
// handlers still running, their own process only, as the program's end always did (a browser one of them
// started keeps running), and joins their threads within a few seconds; a run ended so reports nothing.
// Launches after the stop are refused.
class Launches {
  public:
    Launches();
    Launches(const Launches&) = delete;
    Launches& operator=(const Launches&) = delete;
    ~Launches() { stop(); }

    // Runs the program; the future tells whether it succeeded, `failed` (when given) hears why it did not.
    std::shared_future<bool> launch(ProcessSpec spec,
                                    std::function<void(const std::string& why)> failed = {});
    void stop();
    // Handlers started and not yet ended.
    std::size_t running() const { return threads_.running(); }

  private:
    struct Shared;
    std::shared_ptr<Shared> shared_;
    OwnedThreads threads_;  // last: joined before the rest goes
};

OpenAddressResult open_address(std::string_view address, Launches& launches,
                               const OpenAddressOptions& options = {});

}  // namespace kzo::platform
