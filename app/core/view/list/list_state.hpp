#pragma once
// The download list as the application object holds it: the items, the queues and the next id, with one
// revision that every change bumps. The records are private: what the list file holds (the items and queues,
// and the settings and layout saved beside them) changes only through the changers below, each of which
// bumps it; the list saver records the revision it handed over. The list is due for saving while the two
// differ. Adding a download (take_next_id, add_item, append_to_queue) and removing one are changes of their
// own kind: a request whose changes were only those can have them journaled instead of waiting for a whole
// write. The list keeps
// an index of its downloads by id, address and destination, which the adders keep up to date; any other
// change leaves it to be rebuilt by the next look-up by address or destination. A download's status changes
// only through set_status, which keeps the error and the last try with it and logs the change. What a
// download holds only while the program runs (its private mark, the Referer shown, a torrent's live
// figures) is the list's live side, beside the stored records: never saved, so it bumps nothing.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "app/core/view/list/item_runtime.hpp"
#include "app/core/view/list/selection.hpp"
#include "app/core/view/list/status_change.hpp"
#include "model/column_layout.hpp"
#include "model/item.hpp"
#include "model/list_journal.hpp"
#include "model/queue.hpp"
#include "platform/runtime/clock.hpp"

namespace kzo::app {

// A download added since a watch began, and the queue it joined.
struct AddedDownload {
    std::uint64_t id = 0;
    std::optional<std::size_t> queue;
};

// What a watch saw when the list went only through adds and removals.
struct AddsAndRemovals {
    std::vector<AddedDownload> added;
    std::vector<std::uint64_t> removed;  // the ids taken off (some may be back)
};

struct ListState {
    // The view of it: the selection, which queues run (not stored) and the column layout (saved with it).
    Selection selection;
    std::vector<bool> queue_running;  // by queue index; not stored
    model::Layout layout = model::default_layout();
    // What each download holds only while the program runs; an item's entry goes when it leaves the list.
    LiveSide live_side;
    // The journal beside the list file; none: every change waits for a whole write.
    std::shared_ptr<model::ListJournal> journal;
    // The time of a status change's last try.
    const platform::Clock* clock = &platform::default_clock();

    // The stored records, read only: every change goes through a changer below.
    const std::vector<model::Item>& items() const { return items_; }
    const std::vector<model::Queue>& queues() const { return queues_; }
    std::uint64_t next_id() const { return next_id_; }
    const model::Item* find_item(std::uint64_t id) const;
    // How many downloads the look-ups by id have read, one by one or to make their positions anew, since
    // the list was loaded: their cost, which the tests read.
    std::uint64_t downloads_read_by_id() const { return positions_.read; }
    // The first download (in list order) with this address, or aiming at this file.
    const model::Item* first_with_url(const std::string& url);
    const model::Item* first_with_dest(const std::filesystem::path& dest);

    // The list as read from its file: it replaces the records and is no change, the list on disk being it.
    void load(std::vector<model::Item> items, std::vector<model::Queue> queues, std::uint64_t next_id);

    std::uint64_t list_revision() const { return revision_; }

    // The status door: sets the status with the error and the last try that go with it, bumps the revision
    // and logs the change ("download N: [From] -> [To]: why", at debug level). Downloading starts a try: the
    // error goes and the last try is now. Error keeps `why` as the error (an empty one keeps the error the
    // download has) and is a try of its own unless a run was going. Other statuses leave the error as it
    // is. False when there is no such download.
    bool set_status(std::uint64_t id, model::DownloadStatus status, std::string_view why);
    bool set_status(std::uint64_t id, const StatusChange& change) {
        return set_status(id, change.status, change.why);
    }
    // Changes a download's stored fields (not its id) and bumps the revision; false when there is none.
    // The change must not call back into the list.
    bool edit(std::uint64_t id, const std::function<void(model::Item&)>& change);
    // A change that tells whether it changed anything; the revision moves only then.
    bool edit_if(std::uint64_t id, const std::function<bool(model::Item&)>& change);
    // A pass over the downloads that tells whether it changed any; the revision moves only then.
    bool edit_items(const std::function<bool(std::vector<model::Item>&)>& change);
    // Changes the queues (their members, order, names, runs) and bumps the revision.
    void edit_queues(const std::function<void(std::vector<model::Queue>&)>& change);
    // Puts the download at the end of the queue, out of every other (where it is already, it stays in
    // place); false when there is no such queue.
    bool move_to_queue(std::uint64_t id, std::size_t queue);
    // Takes the download out of every queue; false when it was in none.
    bool remove_from_queues(std::uint64_t id);
    // The column layout saved with the list; false when it is the one held already, which is no change.
    bool set_layout(model::Layout next);
    // The settings saved beside the list were swapped.
    void settings_swapped() { mark_list_changed(); }
    // The credential store's references to the downloads' secrets changed: the list records them.
    void secret_references_changed() { mark_list_changed(); }

    // A fresh id; the next one is saved with the list.
    std::uint64_t take_next_id();
    // Appends an item whose id was taken; one from a private window gets the live side's private mark.
    void add_item(model::Item item);
    // Puts an added download at the end of a queue.
    void append_to_queue(std::size_t queue, std::uint64_t id);
    // Takes the item off the list and out of every queue; false when there is none.
    bool remove_item(std::uint64_t id);
    // Takes these items off the list and out of every queue in one pass, one change for all; how many
    // were there.
    std::size_t remove_items(const std::unordered_set<std::uint64_t>& ids);

    // Starts a watch over what the list goes through; the downloads added and removed since, while
    // nothing else changed (none once something else did).
    std::uint64_t watch_changes();
    std::optional<AddsAndRemovals> adds_and_removals_since(std::uint64_t watch) const;

    // The saver's record of the revision it handed over.
    void mark_list_saved(std::uint64_t revision) { saved_ = covered_ = revision; }
    // The last write failed, or a save is due whatever changed: the list counts as unsaved until the next.
    void mark_list_unsaved() {
        saved_.reset();
        covered_.reset();
    }
    bool list_unsaved() const { return saved_ != revision_; }
    // The journal holds the changes from revision `from` to `to`.
    void mark_journaled(std::uint64_t from, std::uint64_t to) {
        if (covered_ == from) covered_ = to;
    }
    // Unsaved, but every change since the last hand-over is in the journal.
    bool only_journaled_unsaved() const { return list_unsaved() && covered_ == revision_; }

  private:
    std::optional<std::size_t> position_of(std::uint64_t id) const;
    model::Item* find_mutable(std::uint64_t id);
    // The one bump.
    void mark_list_changed() {
        ++revision_;
        ++other_changes_;
    }

    struct Index {
        std::uint64_t revision = 0;
        bool built = false;
        std::unordered_map<std::string, std::size_t> by_url;  // the first position
        std::unordered_map<std::string, std::size_t> by_dest;
    };
    // Where each download is, by id: a cache the look-ups by id fill and use (they read the list and may
    // rebuild it, hence mutable; the list lives on one thread). Edits leave positions alone, so it stays
    // exact through them and through appends; a removal or a pass over the downloads may move them.
    struct Positions {
        bool built = false;
        bool exact = false;       // every download is in it at its position
        std::size_t scanned = 0;  // downloads scanned since it was last exact
        std::uint64_t read = 0;
        std::unordered_map<std::uint64_t, std::size_t> by_id;
    };
    void bump_keeping_index();
    bool index_fresh() const { return index_.built && index_.revision == revision_; }
    void rebuild_index();
    void rebuild_positions() const;
    void index_at(std::size_t position);

    std::uint64_t revision_ = 0;
    std::uint64_t other_changes_ = 0;
    std::optional<std::uint64_t> saved_ = 0;    // a list nobody changed is the one on disk
    std::optional<std::uint64_t> covered_ = 0;  // the whole list or the journal holds every change up to it
    AddsAndRemovals watched_;                   // since the watch began
    std::vector<model::Item> items_;
    std::vector<model::Queue> queues_;
    std::uint64_t next_id_ = 1;
    Index index_;
    mutable Positions positions_;
};

}  // namespace kzo::app
