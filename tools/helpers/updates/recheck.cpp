/*
 * Looks for a newer copy on disk first, then through update_helper, and then on disk again, so the
 * answer comes from the helper's records and not from the update's outcome. The time of the last
 * such check is read from the saved state and can stop the update before it starts. The task form
 * runs the same check and hands the result over through a locked slot.
 */
#include "tools/helpers/updates/recheck.hpp"

#include "platform/runtime/log.hpp"
#include "tools/helpers/finders.hpp"
#include "tools/helpers/updates/update_state.hpp"

namespace kzo::tools {

namespace {
std::optional<Installed> newer_than(const std::filesystem::path& tools, ToolKind kind,
                                    const std::string& failed) {
    auto record = installed_or_staged(tools, kind);
    if (record && version_newer(record->version, failed)) return record;
    return std::nullopt;
}
}  // namespace

asio::awaitable<HelperRecheck> recheck_helper(const UpdateContext& context, ToolKind kind,
                                              std::string failed_version) {
    const std::filesystem::path& tools = context.tools;
    if (!installed_version(tools, kind)) co_return NoNewerCopy{};
    if (auto newer = newer_than(tools, kind, failed_version)) co_return std::move(*newer);
    ToolState state = tool_state(read_update_state(tools), kind);
    if (state.healed && context.now - *state.healed < kRecheckEvery) {
        log::info("kzo_tools::autoupdate",
                  std::string(state_key(kind)) + ": checked for a failing download moments ago");
        co_return NoNewerCopy{};
    }
    auto checking = update_helper(context, kind, UpdateMode::AfterFailure);
    auto checked = co_await std::move(checking);
    if (!checked) co_return RecheckFailed{std::move(checked.error())};
    // The outcome's kind is not looked at: a copy that was staged or put in use is found in the
    // records.
    if (auto newer = newer_than(tools, kind, failed_version)) co_return std::move(*newer);
    co_return NoNewerCopy{};
}

// The context is taken by value because recheck_helper keeps a reference to it while this
// coroutine is suspended.
asio::awaitable<void> recheck_helper_task(UpdateContext context, ToolKind kind, std::string failed_version,
                                          std::shared_ptr<RecheckSlot> slot, std::function<void()> wake) {
    auto checking = recheck_helper(context, kind, std::move(failed_version));
    HelperRecheck result = co_await std::move(checking);
    {
        std::lock_guard lock(slot->mutex);
        slot->value = std::move(result);
    }
    if (wake) wake();
}

}  // namespace kzo::tools
