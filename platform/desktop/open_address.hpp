#pragma once
// Opening a web address with the desktop's default handler. Only http and https are opened, by xdg-open
// with an argument vector (no shell) on a thread named "launch"; the caller never waits. Other schemes are
// refused and logged. In the off-screen test mode nothing is opened and the log names the address with its
// user information and query masked. A handler that cannot start or fails is logged, and told to the
// caller's `failed` on the launch thread with the reason (its first complaint, else how it ended).

#include <cstdint>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/runtime/process.hpp"

namespace kzo::platform {

// "http" or "https" (any case) followed by "://".
bool is_web_address(std::string_view address);
// The address with "user:password@" as "***@" and everything from "?" or "#" on as "?***".
std::string masked_address(std::string_view address);
// KZO_OFFSCREEN exactly "1", read once per process.
bool offscreen_test_mode();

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

OpenAddressResult open_address(std::string_view address, const OpenAddressOptions& options = {});

// Runs the program on a detached thread named "launch"; the future tells whether it succeeded, `failed`
// (when given) hears why it did not.
std::shared_future<bool> launch_on_thread(ProcessSpec spec,
                                          std::function<void(const std::string& why)> failed = {});

}  // namespace kzo::platform
