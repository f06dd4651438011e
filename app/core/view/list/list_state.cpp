#include "app/core/view/list/list_state.hpp"

#include <algorithm>
#include <utility>

#include "platform/runtime/log.hpp"

namespace kzo::app {

namespace {

constexpr std::string_view kLogTarget = "kzo_app::list";

// The list file's own names for the statuses: "Queued", "Downloading", "Stopped", "Complete", "Error".
std::string_view status_name(model::DownloadStatus status) {
    for (const auto& v : json::Enumeration<model::DownloadStatus>::variants)
        if (v.value == status) return v.name;
    return "Queued";
}

// The one rule for a change of a download's status: the error text and the time of the last try that go
// with it, and the debug line that records it. Downloading starts a try: the error goes and the last try is
// `now`. Error keeps `why` as the error (an empty one keeps the error the item has) and is a try of its own
// unless a run was going. Other statuses leave the error as it is.
void apply_status(model::Item& item, model::DownloadStatus status, std::string_view why,
                  std::chrono::system_clock::time_point now) {
    const model::DownloadStatus from = item.status;
    item.status = status;
    if (status == model::DownloadStatus::Downloading) {
        item.error.reset();
        item.last_try = model::time_text(now);
    } else if (status == model::DownloadStatus::Error) {
        if (!why.empty()) item.error = std::string(why);
        if (from != model::DownloadStatus::Downloading) item.last_try = model::time_text(now);
    }
    if (from == status) return;
    std::string line = "download " + std::to_string(item.id) + ": [" + std::string(status_name(from)) +
                       "] -> [" + std::string(status_name(status)) + "]";
    if (!why.empty()) line += ": " + std::string(why);
    log::debug(kLogTarget, line);
}

// Paths are equal element by element ("/a//b" is "/a/b"): the key joins the elements.
std::string dest_key(const std::filesystem::path& dest) {
    std::string key;
    key.reserve(dest.native().size() + 8);
    for (const std::filesystem::path& part : dest) {
        key += part.native();
        key.push_back('\0');
    }
    return key;
}

}  // namespace

void ListState::rebuild_index() {
    index_ = Index{};
    for (std::size_t i = 0; i < items_.size(); ++i) index_at(i);
    index_.built = true;
    index_.revision = revision_;
}

void ListState::rebuild_positions() const {
    positions_.by_id.clear();
    positions_.by_id.reserve(items_.size());
    for (std::size_t i = 0; i < items_.size(); ++i) positions_.by_id.emplace(items_[i].id, i);
    positions_.built = positions_.exact = true;
    positions_.scanned = 0;
    positions_.read += items_.size();
}

void ListState::index_at(std::size_t position) {
    const model::Item& item = items_[position];
    index_.by_url.emplace(item.url, position);
    index_.by_dest.emplace(dest_key(item.dest), position);
}

void ListState::bump_keeping_index() {
    const bool fresh = index_fresh();
    ++revision_;
    if (fresh) index_.revision = revision_;
}

std::optional<std::size_t> ListState::position_of(std::uint64_t id) const {
    // Once the positions moved, a look-up that misses scans; when the scans since have cost about two
    // rebuilds, the positions are made anew: a batch of look-ups stays linear in the list and the batch,
    // and a loop of removals and look-ups does not rebuild at each step.
    if (!positions_.built || (!positions_.exact && positions_.scanned > 2 * items_.size()))
        rebuild_positions();
    if (auto found = positions_.by_id.find(id);
        found != positions_.by_id.end() && found->second < items_.size() && items_[found->second].id == id)
        return found->second;
    if (positions_.exact) return std::nullopt;
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (items_[i].id == id) {
            positions_.scanned += i + 1;
            positions_.read += i + 1;
            return i;
        }
    positions_.scanned += items_.size();
    positions_.read += items_.size();
    return std::nullopt;
}

model::Item* ListState::find_mutable(std::uint64_t id) {
    const std::optional<std::size_t> at = position_of(id);
    return at ? &items_[*at] : nullptr;
}

void ListState::load(std::vector<model::Item> items, std::vector<model::Queue> queues,
                     std::uint64_t next_id) {
    items_ = std::move(items);
    queues_ = std::move(queues);
    next_id_ = next_id;
    index_ = Index{};
    positions_ = Positions{};
}

const model::Item* ListState::find_item(std::uint64_t id) const {
    const std::optional<std::size_t> at = position_of(id);
    return at ? &items_[*at] : nullptr;
}

const model::Item* ListState::first_with_url(const std::string& url) {
    if (!index_fresh()) rebuild_index();
    auto found = index_.by_url.find(url);
    if (found == index_.by_url.end()) return nullptr;
    if (found->second < items_.size() && items_[found->second].url == url) return &items_[found->second];
    rebuild_index();
    found = index_.by_url.find(url);
    return found == index_.by_url.end() ? nullptr : &items_[found->second];
}

const model::Item* ListState::first_with_dest(const std::filesystem::path& dest) {
    if (!index_fresh()) rebuild_index();
    auto found = index_.by_dest.find(dest_key(dest));
    if (found == index_.by_dest.end()) return nullptr;
    if (found->second < items_.size() && items_[found->second].dest == dest) return &items_[found->second];
    rebuild_index();
    found = index_.by_dest.find(dest_key(dest));
    return found == index_.by_dest.end() ? nullptr : &items_[found->second];
}

namespace {

// A change of one download: one added since the watch began is still an add, its journal record made from
// it as it is then (an add that starts its download is journaled, not the whole list written).
void bump_for(std::uint64_t id, const std::vector<AddedDownload>& added, std::uint64_t& revision,
              std::uint64_t& other_changes) {
    ++revision;
    if (std::ranges::none_of(added, [id](const AddedDownload& a) { return a.id == id; })) ++other_changes;
}

}  // namespace

bool ListState::set_status(std::uint64_t id, model::DownloadStatus status, std::string_view why) {
    model::Item* item = find_mutable(id);
    if (!item) return false;
    apply_status(*item, status, why, clock->system_now());
    bump_for(id, watched_.added, revision_, other_changes_);
    return true;
}

bool ListState::edit(std::uint64_t id, const std::function<void(model::Item&)>& change) {
    model::Item* item = find_mutable(id);
    if (!item) return false;
    change(*item);
    item->id = id;
    bump_for(id, watched_.added, revision_, other_changes_);
    return true;
}

bool ListState::edit_if(std::uint64_t id, const std::function<bool(model::Item&)>& change) {
    model::Item* item = find_mutable(id);
    if (!item) return false;
    const bool changed = change(*item);
    item->id = id;
    if (changed) bump_for(id, watched_.added, revision_, other_changes_);
    return changed;
}

bool ListState::edit_items(const std::function<bool(std::vector<model::Item>&)>& change) {
    // The pass may reorder or drop downloads, even one that tells it changed nothing.
    positions_.exact = false;
    if (!change(items_)) return false;
    mark_list_changed();
    return true;
}

void ListState::edit_queues(const std::function<void(std::vector<model::Queue>&)>& change) {
    change(queues_);
    mark_list_changed();
}

bool ListState::move_to_queue(std::uint64_t id, std::size_t queue) {
    if (queue >= queues_.size()) return false;
    for (std::size_t other = 0; other < queues_.size(); ++other)
        if (other != queue) std::erase(queues_[other].items, id);
    std::vector<std::uint64_t>& members = queues_[queue].items;
    if (std::ranges::find(members, id) == members.end()) members.push_back(id);
    mark_list_changed();
    return true;
}

bool ListState::remove_from_queues(std::uint64_t id) {
    std::size_t taken = 0;
    for (model::Queue& queue : queues_) taken += std::erase(queue.items, id);
    if (taken == 0) return false;
    mark_list_changed();
    return true;
}

bool ListState::set_layout(model::Layout next) {
    if (next == layout) return false;
    layout = std::move(next);
    mark_list_changed();
    return true;
}

std::uint64_t ListState::take_next_id() {
    bump_keeping_index();
    return model::take_fresh_id(next_id_, items_);
}

void ListState::add_item(model::Item item) {
    const bool fresh = index_fresh();
    // An id handed out again once the counter is spent holds nothing of the download it named.
    live_side.drop(item.id);
    // A private window's download, whichever door it came by, is marked for this run: the list file and
    // the journal leave it out unless the settings keep such downloads.
    if (item.private_window) live_side.at(item.id).private_mark = true;
    watched_.added.push_back({item.id, std::nullopt});
    if (positions_.exact) positions_.by_id.emplace(item.id, items_.size());
    items_.push_back(std::move(item));
    if (fresh) index_at(items_.size() - 1);
    bump_keeping_index();
}

void ListState::append_to_queue(std::size_t queue, std::uint64_t id) {
    if (queue >= queues_.size()) return;
    queues_[queue].items.push_back(id);
    for (auto it = watched_.added.rbegin(); it != watched_.added.rend(); ++it)
        if (it->id == id) {
            it->queue = queue;
            break;
        }
    bump_keeping_index();
}

bool ListState::remove_item(std::uint64_t id) {
    if (std::erase_if(items_, [id](const model::Item& item) { return item.id == id; }) == 0) return false;
    positions_.exact = false;
    for (model::Queue& queue : queues_) std::erase(queue.items, id);
    live_side.drop(id);
    // The journal can say it.
    ++revision_;
    watched_.removed.push_back(id);
    return true;
}

std::size_t ListState::remove_items(const std::unordered_set<std::uint64_t>& ids) {
    // Each download is looked at once: the journal can say what went, an id not listed says nothing.
    const std::size_t taken = std::erase_if(items_, [&](const model::Item& item) {
        if (!ids.contains(item.id)) return false;
        watched_.removed.push_back(item.id);
        return true;
    });
    if (taken == 0) return 0;
    for (model::Queue& queue : queues_)
        std::erase_if(queue.items, [&](std::uint64_t id) { return ids.contains(id); });
    for (std::uint64_t id : ids) live_side.drop(id);
    ++revision_;
    // The look-ups after a batch stay quick: the positions moved.
    if (index_.built) rebuild_index();
    if (positions_.built) rebuild_positions();
    return taken;
}

std::uint64_t ListState::watch_changes() {
    watched_ = AddsAndRemovals{};
    return other_changes_;
}

std::optional<AddsAndRemovals> ListState::adds_and_removals_since(std::uint64_t watch) const {
    if (other_changes_ != watch) return std::nullopt;
    return watched_;
}

}  // namespace kzo::app
