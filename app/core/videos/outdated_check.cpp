/*
 * Decides whether a failed download may be due to an outdated helper program and, if so, starts a
 * search for a newer one and parks the download meanwhile. The check changes the item only after
 * all its conditions hold, then records the wait under the download's id. The look-up coroutine
 * turns the result of a recheck into the answer for such a search.
 */
#include "app/core/videos/outdated_check.hpp"

#include "app/core/commands/outdated_helper.hpp"
#include "app/core/view/jobs/error_texts.hpp"
#include "app/core/view/list/event_log.hpp"
#include "i18n/message_format.hpp"
#include "i18n/translate.hpp"
#include "platform/runtime/log.hpp"
#include "tools/helpers/finders.hpp"
#include "tools/helpers/updates/recheck.hpp"
#include "tools/helpers/updates/update_state.hpp"
#include "tools/runs/lookups.hpp"

namespace kzo::app {

namespace {

// An item with neither part has no helper that could be outdated; with both, video decides.
std::optional<ToolKind> helper_of(const model::Item& item) {
    if (item.video) return ToolKind::YtDlp;
    if (item.gallery) return ToolKind::GalleryDl;
    return std::nullopt;
}

// The own copy a newer one would replace; none when the helper is not the program's to update.
std::optional<tools::Installed> own_copy(const std::filesystem::path& tools, ToolKind helper) {
    if (!tools::read_update_state(tools).auto_updates) return std::nullopt;
    return tools::installed_version(tools, helper);
}

}  // namespace

// Returns false only when the download has been set to wait; each early true leaves the item as it
// was.
bool check_outdated_helper(ListState& list, StartState& starting, std::uint64_t id,
                           const std::optional<std::filesystem::path>& tools,
                           const HelperHealStarter& start_heal) {
    StartState& st = starting;
    // The mark is used up by this test, so a failure right after the retry stands instead of
    // starting another search, while a later one may search again.
    if (st.retried_after_update.erase(id)) return true;
    if (st.helper_update_waits.contains(id) || !tools) return true;
    const model::Item* item = list.find_item(id);
    if (!item) return true;
    const std::optional<ToolKind> helper = helper_of(*item);
    if (!helper) return true;
    const std::string failure = item->error.value_or("");
    // A timeout says nothing about the helper's age, so it is ruled out before the text is judged.
    if (tools::is_timeout_error(failure) || !failure_points_at_old_helper(*helper, failure)) return true;
    const std::optional<tools::Installed> own = own_copy(*tools, *helper);
    if (!own) return true;

    const std::string name(helper_name(*helper));
    auto started = st.started_helper_version.find(id);
    // The version the download started with comes first, since the installed copy may have been
    // replaced while it ran.
    const std::string version = started != st.started_helper_version.end() ? started->second : own->version;
    // Shared between the started search and the wait stored below, so both refer to the same slot.
    auto slot = std::make_shared<HelperLookupSlot>();
    start_heal(*helper, version, slot);
    log::info("kzo_app::app", "download " + std::to_string(id) + ": " + name + " " + version +
                                  " may be out of date for it: looking for a newer one");
    HelperUpdateWait wait;
    list.edit(id, [&](model::Item& waiting) {
        add_log_line(waiting,
                     i18n::format_named(i18n::translate("{name} {version} may be out of date for this site: "
                                                        "looking for a newer version"),
                                        {{"name", name}, {"version", version}}),
                     *list.clock);
        // The original error is kept in the wait, so it is not lost while the item shows as
        // downloading.
        wait.former_error = std::move(*waiting.error);
    });
    wait.helper = *helper;
    wait.slot = std::move(slot);
    list.set_status(item->id, model::DownloadStatus::Downloading, "waits for a newer " + name);
    st.helper_update_waits[id] = std::move(wait);
    return false;
}

asio::awaitable<HelperLookupAnswer> look_for_newer_helper(tools::UpdateContext context, ToolKind helper,
                                                          std::string failing_version) {
    auto checking = tools::recheck_helper(context, helper, std::move(failing_version));
    tools::HelperRecheck result = co_await std::move(checking);
    if (const auto* newer = std::get_if<tools::Installed>(&result))
        co_return HelperLookupAnswer{HelperLookupAnswer::Kind::Newer, newer->version, std::nullopt};
    if (const auto* failed = std::get_if<tools::RecheckFailed>(&result))
        co_return HelperLookupAnswer{HelperLookupAnswer::Kind::Failed,
                                     {},
                                     InstallFailure{failed->error, std::string(helper_name(helper)),
                                                    proxy_address_text(context.options.connection.proxy)}};
    // Any other result of the recheck gives the default answer, with neither a version nor a
    // failure filled in here.
    co_return HelperLookupAnswer{};
}

}  // namespace kzo::app
