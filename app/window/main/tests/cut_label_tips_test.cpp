// Every window that shortens a label to its room with "..." shows the label's whole text when the pointer
// rests on it, though the window lays a node for assistive technology over the same place; a whole text
// wider than the window is wrapped inside it.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app/core/torrents/torrent_listing.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/dialogs/batch/batch_window.hpp"
#include "app/window/dialogs/confirm/files_exist_window.hpp"
#include "app/window/dialogs/gallery/gallery_window.hpp"
#include "app/window/dialogs/torrent/add_torrent_window.hpp"
#include "app/window/dialogs/video/tests/video_window_fixture.hpp"
#include "app/window/tests/fake_window_model.hpp"
#include "app/window/tests/window_testing_namespace.hpp"
#include "testing/temp_dir.hpp"
#include "ui/core/shapes.hpp"
#include "ui/testing/harness.hpp"

namespace kzo::window {
namespace {

using namespace std::chrono_literals;
using testing::FakeWindowModel;
using testing::Harness;

// A name far wider than any window.
const std::string kLong =
    "A very long name that a window cannot hold on one row at all, and goes on with more words after that, "
    "and more again, until it is well past the edge of the screen itself";

// Passes until nothing is left to do, also for the file icons decoded on a thread of their own.
void settle(Harness& h, const std::function<void(Ui&)>& frame) {
    // Each round draws, runs dry and then gives the pictures up to five seconds, since a finished
    // picture can call for another draw. The limit of four rounds keeps a window that goes on
    // asking for pictures from holding the test for ever.
    for (int i = 0; i < 4; ++i) {
        h.run(frame, 2);
        h.run_until_idle(frame);
        if (!h.ctx().images().wait_idle(std::chrono::seconds(5))) break;
    }
    // Runs also after the early break, so what the last wait brought is drawn before the caller
    // looks at the shapes.
    h.run_until_idle(frame);
}

// A window of the table opened over the fake door with a label that holds kLong; its frame goes on
// drawing it.
struct Opened {
    ViewportId vp;
    // The gallery, batch, existing-files and torrent openers return a lambda that captures their
    // own `this`, so the opener must neither move nor go away while this is still called.
    std::function<void(Ui&)> frame;
};

// The page is opened first and answered afterwards; only the title of the stock answer is
// replaced, so the rest of the page is laid out as for an ordinary video.
struct VideoTitle {
    video_window_testing::Window w;
    Opened open(Harness& h) {
        w.open(h, std::string(video_window_testing::kPage));
        tools::VideoInfo info = video_window_testing::talk();
        info.title = kLong;
        w.answer(h, info);
        settle(h, w.frame());
        return {video_window_testing::Window::vp(), w.frame()};
    }
};

// The long text goes in as the failure's own words, so the label that gets cut here is an error
// message and not a name.
struct VideoInstallError {
    video_window_testing::Window w;
    Opened open(Harness& h) {
        video_window_testing::failed_ffmpeg_install(h, w, kLong);
        settle(h, w.frame());
        return {video_window_testing::Window::vp(), w.frame()};
    }
};

struct GalleryInstallError {
    kzo::testing::TempDir downloads{"cut-label-tips"};
    FakeWindowModel door;
    WindowsState state;
    Opened open(Harness& h) {
        door.download_folder = downloads.path();
        // With no gallery-dl at the door the window offers the install button that is clicked
        // below.
        door.gallery_dl.reset();
        const auto frame = [this](Ui& root) { gallery_window_step(door, state, root); };
        // The request is queued before the first frame because the step function takes its windows
        // from `waiting`; the window can be focused only once those frames have made it.
        state.waiting.push_back(app::named_window("gallery:https://www.example.com/photos"));
        h.run(frame, 2);
        h.focus_window(dialog_window_id(kGalleryId), true);
        settle(h, frame);
        h.click_node("button:Install gallery-dl");
        settle(h, frame);
        // An ASSERT returns without a value and so does not compile in a function that returns
        // Opened. The expectation records the failure, and the `if` after it keeps the index from
        // reading an empty list.
        EXPECT_EQ(door.gallery_install_slots.size(), 1u);
        if (!door.gallery_install_slots.empty()) {
            door.gallery_install_slots[0]->put(
                std::unexpected(app::InstallFailure{tools::InstallError::http(kLong), "gallery-dl", {}}));
        }
        // The failure put in the slot becomes a label only when the window draws again.
        settle(h, frame);
        return {dialog_window_id(kGalleryId), frame};
    }
};

struct BatchFolderHint {
    FakeWindowModel door;
    WindowsState state;
    Opened open(Harness& h) {
        const auto frame = [this](Ui& root) { batch_window_step(door, state, root); };
        state.waiting.push_back({app::WindowKind::Batch});
        h.run(frame, 2);
        h.focus_window(dialog_window_id(kBatchId), true);
        settle(h, frame);
        // The batch's state is looked up only after the window has been drawn, and may be null.
        // The hint is written straight into it, so it takes another settle before the long text is
        // on screen.
        app::BatchState* batch = open_batch_state(h.ctx());
        EXPECT_NE(batch, nullptr);
        if (batch) batch->folder_hint = kLong;
        settle(h, frame);
        return {dialog_window_id(kBatchId), frame};
    }
};

struct ExistingFilePath {
    WindowsState state;
    // The path is longer than kLong itself, with a folder before it and ".mkv" after it. That is
    // why the test below searches the tip for kLong instead of comparing the two.
    const ExistingFilesRequest request{"/home/user/Downloads/" + kLong + ".mkv", 3};
    Opened open(Harness& h) {
        const auto frame = [this](Ui& root) { (void)files_exist_window(root, state, request); };
        h.run(frame, 2);
        h.focus_window(dialog_window_id(kExistingFilesId), true);
        settle(h, frame);
        return {dialog_window_id(kExistingFilesId), frame};
    }
};

struct TorrentName {
    kzo::testing::TempDir downloads{"cut-label-tips"};
    FakeWindowModel door;
    WindowsState state;
    // Shared by the window and the test: the lookup hands out this slot empty, and the test fills
    // it once the window is waiting on it.
    std::shared_ptr<app::ListingSlot> slot;
    Opened open(Harness& h) {
        // The window's time is the harness's, so it moves only as the test moves it.
        state.clock = &h.clock();
        door.download_folder = downloads.path();
        // Set before the request is queued, so that the lookup the window starts in its first
        // frames already finds it.
        door.on_torrent_lookup = [this](const std::string&, std::shared_ptr<app::PeerProgress>) {
            slot = std::make_shared<app::ListingSlot>();
            return slot;
        };
        const auto frame = [this](Ui& root) { add_torrent_step(door, state, root); };
        state.waiting.push_back(
            {app::WindowKind::AddTorrent, std::nullopt, "magnet:?xt=urn:btih:" + std::string(40, 'f')});
        h.run(frame, 2);
        h.focus_window(dialog_window_id(kAddTorrentId), true);
        h.run(frame, 2);
        // Still null when the window never asked for the listing; the test then goes on to fail
        // for want of a cut label instead of crashing here.
        EXPECT_NE(slot, nullptr);
        if (slot) {
            torrent::ListedTorrent t;
            t.name = kLong;
            // The same forty digits as in the magnet link above, so the listing belongs to the
            // torrent that was asked for.
            t.info_hash = std::string(40, 'f');
            t.files = {{kLong, 1048576, false}};
            // The slot is shared with the window, so its outcome is written under its mutex. The
            // lock ends with this block, before settle draws the window again.
            std::lock_guard hold(slot->mutex);
            slot->outcome = app::TorrentListingOutcome(std::move(t));
        }
        settle(h, frame);
        return {dialog_window_id(kAddTorrentId), frame};
    }
};

struct Painted {
    std::string text;
    Rect rect;
};

// The texts of the window's main band that end in "...", where they were painted.
std::vector<Painted> cut_labels(Harness& h, ViewportId vp) {
    std::vector<Painted> out;
    const ShapeList* shapes = h.ctx().shapes(vp);
    if (shapes == nullptr) return out;
    for (const auto& s : shapes->shapes) {
        const auto* t = std::get_if<Shape::Text>(&s.what);
        // The tooltip band is passed over so that a tip's own text is never taken for a label.
        if (t == nullptr || s.band == BandOrder::Tooltip || !t->block->text.ends_with("...")) continue;
        // The block's rectangle is relative to the text's position: one from (0, 0) to (80, 16)
        // painted at (20, 40) becomes (20, 40) to (100, 56), a place the pointer can be sent to.
        out.push_back({t->block->text, t->block->rect.translated(t->pos)});
    }
    return out;
}

// The tip's rows as shown, its box, and the window's width.
struct Tip {
    std::string text;
    Rect box;
    std::size_t rows = 0;
};
Tip tip_after_rest(Harness& h, const Opened& window, Vec2 at) {
    // The order matters: the window first takes in the move, and only then do 600 ms pass with the
    // pointer still, which is the rest that brings up the tip.
    h.move(at, window.vp);
    h.run_until_idle(window.frame);
    h.advance(600ms);
    Tip tip;
    for (const auto& s : h.ctx().shapes(window.vp)->shapes) {
        if (s.band != BandOrder::Tooltip) continue;
        // Without a tip the box keeps its default value and the text stays empty, so the caller's
        // check of the text fails.
        if (const auto* r = std::get_if<Shape::RectCrisp>(&s.what)) tip.box = r->rect;
        if (const auto* t = std::get_if<Shape::Text>(&s.what)) {
            // Rows are byte ranges of one text and are joined with nothing between them: ranges 0
            // to 12 and 12 to 20 give back the first 20 bytes, and count as two rows.
            for (const Row& row : t->block->rows) {
                tip.text += t->block->text.substr(row.byte_begin, row.byte_end - row.byte_begin);
                ++tip.rows;
            }
        }
    }
    return tip;
}

// The text without the isolating marks a window puts round names from outside.
std::string plain(std::string text) {
    for (const std::string mark : {"\u2068", "\u2069", "\u2066", "\u2067"}) {
        // Searches again after each removal, so a mark that occurs several times is taken out
        // everywhere.
        for (auto at = text.find(mark); at != std::string::npos; at = text.find(mark))
            text.erase(at, mark.size());
    }
    return text;
}

TEST(CutLabelTips, EveryWindowShowsACutLabelsWholeTextWrappedWithinIt) {
    struct Case {
        const char* window;
        std::function<Opened(Harness&)> open;
    };
    // The openers live outside the loop because the frames they return point back into them.
    VideoTitle video;
    VideoInstallError video_error;
    GalleryInstallError gallery;
    BatchFolderHint batch;
    ExistingFilePath existing;
    TorrentName torrent;
    const Case cases[] = {
        {"batch: the folder box's hint", [&](Harness& h) { return batch.open(h); }},
        {"files already there: the first file", [&](Harness& h) { return existing.open(h); }},
        {"video page: the title", [&](Harness& h) { return video.open(h); }},
        {"video page: without ffmpeg, its install failed", [&](Harness& h) { return video_error.open(h); }},
        {"gallery: a failed install", [&](Harness& h) { return gallery.open(h); }},
        {"Add torrent: the name", [&](Harness& h) { return torrent.open(h); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.window);
        // A harness for each case, so no window, focus or tip is carried over from the one before.
        Harness h({.gpu = false});
        const Opened window = c.open(h);
        // A caption that ends in "..." ("Helpers...") is named so; a cut label is named by its whole text.
        const std::string names = h.access_dump(window.vp);
        std::vector<Painted> cut;
        for (const Painted& p : cut_labels(h, window.vp)) {
            // What stays is text that the accessible names do not contain: "Helpers..." is found
            // there and dropped, while a shortened name is not, since its node carries the uncut
            // text.
            if (names.find(plain(p.text)) == std::string::npos) cut.push_back(p);
        }
        // Without this a window that cut nothing would pass with no tip ever looked at.
        ASSERT_FALSE(cut.empty()) << h.shape_dump(window.vp);
        const float width = h.ctx().shapes(window.vp)->size.x;
        for (const Painted& label : cut) {
            SCOPED_TRACE(label.text);
            // Takes off the three dots: "A very long na..." leaves "A very long na", which the
            // whole text must begin with.
            const std::string kept = plain(label.text.substr(0, label.text.size() - 3));
            const Tip tip = tip_after_rest(h, window, label.rect.centre());
            // The length rules out a tip that only repeats the label: with 14 bytes kept the label
            // has 17, so the tip must have more than 17.
            EXPECT_TRUE(plain(tip.text).starts_with(kept) && tip.text.size() > kept.size() + 3)
                << "shown: " << tip.text;
            // Only a tip that holds kLong is sure to be wider than the window; another cut label's
            // whole text may well fit on one row.
            if (plain(tip.text).find(kLong) != std::string::npos) {
                EXPECT_GT(tip.rows, 1u) << "wrapped";
            }
            EXPECT_GE(tip.box.min.x, 0);
            EXPECT_LE(tip.box.max.x, width);
            // Takes the pointer off the label, so the next one is not measured with this one's tip
            // still up.
            h.move({0, 0}, window.vp);
            h.run_until_idle(window.frame);
        }
    }
}

}  // namespace
}  // namespace kzo::window
