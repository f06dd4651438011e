/*
 * Passes the feeds window's reads, edits and refreshes to the RSS port of the core. The port may
 * have no store, and then an edit returns an empty answer and a refresh starts nothing. Edits work
 * on the port's store in place, so saving is a separate step.
 */
#include "app/windowed/core_rss_door.hpp"

#include <algorithm>
#include <iterator>
#include <utility>

#include "app/core/app_core.hpp"
#include "app/core/view/links/entered_address.hpp"
#include "app/core/view/rss/rss_edits.hpp"
#include "app/core/view/rss/rss_store_edit.hpp"
#include "app/window/base/window_namespace.hpp"

namespace kzo::window {

const model::RssStore* CoreRssDoor::rss_store() const {
    return core_.ports.rss->rss_store();
}

// Saves only when the edit reports a change, so an edit without effect costs no save.
app::RssEditAnswer CoreRssDoor::edit_rss(const app::RssEdit& edit) {
    model::RssStore* store = core_.ports.rss->rss_store();
    if (!store) return {};
    const app::RssEditAnswer answer = app::apply_rss_edit(*store, edit);
    if (answer.changed) core_.ports.rss->save_rss_store();
    return answer;
}

std::set<std::uint64_t> CoreRssDoor::feeds_being_read() const {
    return core_.ports.rss->feeds_being_read();
}

// Returns a copy, with a null map from the port turned into an empty one, so callers need no null
// test.
std::map<std::uint64_t, app::JobFailure> CoreRssDoor::feed_failures() const {
    const auto* failures = core_.ports.rss->feed_failures();
    return failures ? *failures : std::map<std::uint64_t, app::JobFailure>();
}

void CoreRssDoor::save_rss_store() {
    core_.ports.rss->save_rss_store();
}

// An empty list means every feed: with feeds 3 and 7 in the store, {} starts both reads and {7}
// starts one. The store is saved before the first read starts.
void CoreRssDoor::read_feeds(const std::vector<std::uint64_t>& ids) {
    model::RssStore* store = core_.ports.rss->rss_store();
    if (!store) return;
    core_.ports.rss->save_rss_store();
    for (std::uint64_t id : ids.empty() ? app::feed_ids(store->feeds) : ids)
        core_.ports.rss->start_feed_read(id);
}

}  // namespace kzo::window
