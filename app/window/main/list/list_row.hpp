#pragma once
// One shown download as the list draws it: the fourteen cell texts in column order, its notes and marks.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "app/core/view/list.hpp"
#include "app/window/base/window_namespace.hpp"

namespace kzo::model {
struct Item;
}

namespace kzo::window {

// The row's status symbol.
enum class StatusIconKind : std::uint8_t {
    Complete = 0,
    Downloading = 1,
    Stopped = 2,
    Waiting = 3,
    Error = 4,  // or damaged
    Seeding = 5,
    Checking = 6,  // moving, extracting, testing, merging, verifying
};

struct ListRow {
    bool show_progress = false;  // a done fraction is known and below 1
    double progress = 0;         // at most 1, held at 0.999 until complete
    std::string file_extension;  // lower case
    std::array<std::string, app::kColumns> cells;
    std::optional<std::string> status_detail;
    std::optional<std::string> limiter_note;
    std::optional<std::string> private_note;
    std::string status_key;  // English, never translated: "Waiting", "Downloading", ...
    bool checksum_warning = false;
    bool in_queue = false;
    StatusIconKind status_icon = StatusIconKind::Waiting;
};

}  // namespace kzo::window

namespace kzo::window {

// The shown rows, in display order, as the list reads them: a row is asked for only when it is painted,
// exposed, searched or measured, so a source may format rows on demand.
class RowSource {
  public:
    virtual ~RowSource() = default;
    virtual std::size_t size() const = 0;
    virtual const ListRow& row(std::size_t index) = 0;
    // The download of a shown row when the source keeps it at hand; none: the caller looks it up by id.
    virtual const model::Item* item(std::size_t) const { return nullptr; }
};

// Rows already made.
class SpanRows final : public RowSource {
  public:
    explicit SpanRows(std::span<const ListRow> rows) : rows_(rows) {}
    std::size_t size() const override { return rows_.size(); }
    const ListRow& row(std::size_t index) override { return rows_[index]; }

  private:
    std::span<const ListRow> rows_;
};

}  // namespace kzo::window
