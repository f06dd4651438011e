#pragma once
// The body of the ZIP preview ("zip-preview"): what a ZIP on its server holds, read by byte ranges before
// anything is downloaded. While the listing is read it says so, after a failure it shows why; once listed it
// shows the heading, the entries in a table with tick boxes ("File Name", "Packed", "Size", "Modified"),
// "Select all", the ticked files' count and size, and how many entries cannot be taken out on their own.
// OK (Enter) takes the ticked rows, only while one is ticked; Cancel (Escape) takes nothing.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/view/links.hpp"
#include "app/window/base/window_namespace.hpp"
#include "ui/core/context.hpp"

namespace kzo::window {

inline constexpr Vec2 kZipPreviewSize{548, 440};

enum class ZipPreviewView : std::uint8_t { Reading, Failed, Listed };
enum class ZipPreviewOutcome : std::uint8_t { StillOpen = 0, Ok = 1, Cancel = 2 };

// One preview, a child of one Download File Info window.
struct ZipPreviewState {
    std::string window_id;                   // "zip-preview", "zip-preview-2", ...
    std::string file_name;                   // the archive's, when the preview opened
    std::vector<std::string> previous_pick;  // ticked again once listed
    ZipPreviewView view = ZipPreviewView::Reading;
    std::optional<app::JobFailure> failure;  // Failed: why, a text where it is drawn
    app::ZipRows rows;                       // Listed: built once
    std::shared_ptr<app::ZipListingSlot> slot;
    std::uint64_t first_ticks = 0;
};

// Takes the listing out of the slot while the view reads: a failure's text, or the rows built once, their
// dates in the formats `regional` (the settings' choice) puts in force.
void take_zip_listing(ZipPreviewState& s, const model::Regional& regional);

// One frame of the body in `content`; still open, OK or Cancel.
ZipPreviewOutcome show_zip_preview(ZipPreviewState& s, Ui& ui, Rect content);

// "Ticked: {files}, {size}" of the ticked rows.
std::string zip_ticked_text(const app::ZipRows& rows);

}  // namespace kzo::window
