#pragma once
// The formatted columns' lowered texts (Size, Last Try Date, Added, Save To) and the lowered names made
// ahead, off the window's thread, once the list changed: the first letter typed into one of those filters
// over a long list then finds its column made instead of formatting every download's cell first, and the
// first click on File Name finds its sort keys made. The window's list owns it. The worker never reads the
// list: the passes after a change copy the cells' values a slice a pass (reading every download at once cost
// a pass as much as making the column), each asking for the next pass, and the last starts one worker on
// them; a later pass hands the columns it made to the kept filter when they were made for the list, the
// settings and language, and the count of running-number changes that the pass has, and a column that follows
// the running downloads (Size) only while none runs. A pass never waits for the worker; one whose list is
// gone stops at its next look at the stop mark. The workers are joined as it goes (or by `wait`).

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "app/core/view/list.hpp"
#include "app/window/base/window_namespace.hpp"
#include "model/item.hpp"
#include "platform/runtime/owned_threads.hpp"

namespace kzo::app {
class SortedOrders;
}

namespace kzo::window {

// What the columns are made for.
struct AheadKey {
    std::uint64_t list_revision = 0;
    std::uint64_t tasks_changed = 0;  // changes in the number of running downloads
    std::uint64_t cells = 0;          // the settings and language the cells are written with
    const model::Item* items = nullptr;
    std::size_t count = 0;

    bool operator==(const AheadKey&) const = default;
};

// The cells' values copied for the worker.
struct AheadValues;

class FilterTextsAhead {
  public:
    // Shorter lists filter their first letter fast enough without.
    static constexpr std::size_t kFromDownloads = 10'000;
    // Downloads whose values a pass copies (about a millisecond's worth).
    static constexpr std::size_t kCopiedAPass = 8'192;

    FilterTextsAhead() = default;
    FilterTextsAhead(const FilterTextsAhead&) = delete;
    FilterTextsAhead& operator=(const FilterTextsAhead&) = delete;
    ~FilterTextsAhead();
    // The shortest list it makes texts for, and the downloads a pass copies, from the next change on.
    void make_from(std::size_t downloads, std::size_t copied_a_pass = kCopiedAPass) {
        from_ = downloads;
        slice_ = copied_a_pass == 0 ? 1 : copied_a_pass;
    }

    // Goes on making the shown formatted columns of `items` (the list `key` names), or starts again when
    // the list or the shown columns changed (a worker for another list is told to stop): copies the next
    // slice of values, and starts the worker once all are copied. True while values are left to copy, for
    // a pass to come soon. Nothing for a list shorter than the shortest it makes texts for.
    bool follow(const AheadKey& key, std::span<const model::Item> items,
                const std::array<bool, app::kColumns>& shown);
    // Hands the columns made for `key` to `kept` (kept for the same items); Size only when `none_running`;
    // the names to `orders` too as the File Name sort's keys, when they are kept for the same items. The
    // number handed.
    std::size_t hand_to(app::KeptFilter& kept, const AheadKey& key, bool none_running,
                        app::SortedOrders* orders = nullptr);
    // Waits for the workers started (those told to stop end at once).
    void wait() { workers_.join_all(); }
    // Columns handed to a kept filter so far.
    std::uint64_t handed() const { return handed_; }
    // What the last made columns hold.
    std::size_t bytes() const;

  private:
    struct Build {
        AheadKey key;
        std::array<bool, app::kColumns> columns{};
        std::atomic<bool> stop{false};
        std::atomic<bool> done{false};
        // Written by the worker before `done`, read by the owner after it.
        std::vector<std::pair<std::size_t, std::shared_ptr<const app::LoweredColumn>>> made;
    };
    void start(std::shared_ptr<Build> build, std::shared_ptr<AheadValues> values);

    std::size_t from_ = kFromDownloads;
    std::size_t slice_ = kCopiedAPass;
    // The values copied so far, for `build_` (not started while any are left).
    std::shared_ptr<AheadValues> copying_;
    std::size_t copied_ = 0;
    std::shared_ptr<Build> build_;
    std::uint64_t handed_ = 0;
    // Last: joined first as it goes.
    platform::OwnedThreads workers_;
};

}  // namespace kzo::window
