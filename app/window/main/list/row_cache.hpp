#pragma once
// The list's rows kept between frames: the shown ids (tree choice, sort and filters applied) and the
// formatted rows of the downloads painted so far, both valid for one generation of what they are made
// from. A frame formats only the rows it paints; a sort or filter change rebuilds the ids alone, a change
// of the list, the settings, the language or the tick's snapshots the rows too.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

#include "app/core/view/list.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/main/list/list_row.hpp"
#include "model/item.hpp"
#include "model/settings.hpp"

namespace kzo::window {

// What the ids are made from.
struct IdsGeneration {
    std::uint64_t list_revision = 0;
    std::uint64_t tick = 0;  // the tick's snapshots: a live sort or filter may change with them
    model::ViewFilter tree;
    std::optional<app::SortSpec> sort;
    std::array<app::ColumnFilter, app::kColumns> filters{};
    std::array<bool, app::kColumns> visible{};
    bool operator==(const IdsGeneration&) const = default;
};

// What one formatted row is made from besides its download.
struct RowsGeneration {
    std::uint64_t list_revision = 0;
    std::uint64_t tick = 0;
    const void* settings = nullptr;  // the settings snapshot (replaced whole on a change)
    std::size_t language = 0;
    std::uint64_t theme = 0;
    bool operator==(const RowsGeneration&) const = default;
};

class RowCache final : public RowSource {
  public:
    using Formatter = std::function<ListRow(const model::Item&)>;
    using IdsBuilder = std::function<std::vector<std::uint64_t>()>;

    // Brings the cache up to the generations; `items` must stay as they are until the next update. True
    // when the shown ids were rebuilt.
    // `refresh`: downloads whose rows are made again whatever the generation (the running ones, whose
    // snapshots move on every tick).
    bool update(const IdsGeneration& ids_gen, const RowsGeneration& rows_gen,
                std::span<const model::Item> items, const IdsBuilder& build_ids, Formatter format,
                std::span<const std::uint64_t> refresh = {});

    std::span<const std::uint64_t> ids() const { return ids_; }
    std::size_t size() const override { return ids_.size(); }
    const ListRow& row(std::size_t index) override;
    // The item of a shown row.
    const model::Item* item(std::size_t index) const override;

    // What the cache holds for each download beyond the formatted rows (which are bounded).
    std::size_t bytes_per_item() const;
    std::size_t formatted_rows() const { return rows_.size(); }

  private:
    std::optional<IdsGeneration> ids_gen_;
    std::optional<RowsGeneration> rows_gen_;
    std::span<const model::Item> items_;
    std::vector<std::uint64_t> ids_;
    std::unordered_map<std::uint64_t, std::uint32_t> index_;  // id -> position in items_
    std::unordered_map<std::uint64_t, ListRow> rows_;         // by id
    Formatter format_;
    ListRow empty_;
};

}  // namespace kzo::window
