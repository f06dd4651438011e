#pragma once
// The Link grabber's link list ("grabber-list"): the packages with their shown links under them, each link
// with its tick, name, size and what its look-up found; packages open and close, tick all their shown links
// at once and show their count and total size. One frame's drawing and its changes to the state (ticks,
// open packages, selection, current package), applied before it returns. Window thread only.

#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/core/view/jobs.hpp"
#include "app/core/view/links.hpp"
#include "app/window/base/window_namespace.hpp"
#include "ui/core/context.hpp"
#include "ui/kit/lists/row_list.hpp"

namespace kzo::window {

// A big paste's links, found on a worker of their own; `links` is set once it is done.
struct PasteScan {
    std::mutex mutex;
    std::optional<std::vector<app::FoundLink>> links;
};

// The list's view between frames, beside the grabber's state, with the big pastes still being scanned.
struct GrabberListView {
    RowListState rows;
    std::vector<std::shared_ptr<PasteScan>> scans;
    // The big pastes' scanners, joined when the view goes (the window's memory at its end).
    std::shared_ptr<app::OwnedThreads> scanners = std::make_shared<app::OwnedThreads>();
};

// One row of a frame: a package or a link.
struct GrabberRow {
    bool package = false;
    std::size_t index = 0;
    bool operator==(const GrabberRow&) const = default;
};

// The rows: each package with a shown link, followed by its shown links while it is open.
std::vector<GrabberRow> grabber_row_order(const app::GrabberState& state,
                                          const std::vector<app::PackageTotals>& totals);

// The Status column's width for the widest short failure text `widest` and the list's inner width.
float status_column_width(float widest, float inner);

// What a link's status cell shows: its text, its hover text, and whether it is in the error colour.
struct LinkStatusText {
    std::string text;
    std::string hover;
    bool error = false;
    bool success = false;
    bool operator==(const LinkStatusText&) const = default;
};
LinkStatusText link_status_text(const app::GrabberLink& link);

// The list in `area` (window coordinates).
void grabber_rows(Ui& ui, app::GrabberState& state, GrabberListView& view, Rect area);

}  // namespace kzo::window
