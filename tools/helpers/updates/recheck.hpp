#pragma once
// The re-check of a helper after a download failed with it as out of date for the site: a newer own copy
// already there (in use or staged) is the answer at once; otherwise the helper is updated now, unless that
// was done for a failing download less than 600 seconds ago. Only the program's own copy is ever updated.

#include <asio/awaitable.hpp>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>

#include "tools/helpers/updates/autoupdate.hpp"

namespace kzo::tools {

inline constexpr std::int64_t kRecheckEvery = 600;  // seconds

struct RecheckPending {};
struct NoNewerCopy {};
// The update's failure, for the caller to put in the user's words.
struct RecheckFailed {
    InstallError error;
};
using HelperRecheck = std::variant<RecheckPending, NoNewerCopy, Installed, RecheckFailed>;

// Written once by the task, read by the window side under the lock.
struct RecheckSlot {
    std::mutex mutex;
    HelperRecheck value = RecheckPending{};
};

// `context.now` is the time the check counts from.
asio::awaitable<HelperRecheck> recheck_helper(const UpdateContext& context, ToolKind kind,
                                              std::string failed_version);

// The task body: the result goes into the slot, then `wake` asks for a repaint.
asio::awaitable<void> recheck_helper_task(UpdateContext context, ToolKind kind, std::string failed_version,
                                          std::shared_ptr<RecheckSlot> slot, std::function<void()> wake);

}  // namespace kzo::tools
