// Files moved by dragging them out: the reports make the downloads follow their files, with the log lines
// the user reads, and leave alone a download that changed meanwhile.

#include "app/core/tick/drag_moves.hpp"

#include <gtest/gtest.h>

#include "app/core/tests/core_fixture.hpp"

namespace kzo::app {
namespace {

namespace fs = std::filesystem;
using testing::CoreFixture;
using testing::empty_store;

// The file name is taken from item.dest because the dest parameter has already been moved from by
// then.
model::Item finished(std::uint64_t id, fs::path dest) {
    model::Item item;
    item.id = id;
    item.dest = std::move(dest);
    item.file_name = item.dest.filename().string();
    item.status = model::DownloadStatus::Complete;
    return item;
}

// Gives an empty string for a record without log lines, so a missing line fails the comparison
// instead of reading past the end.
std::string last_log(const model::Item& item) {
    return item.log.empty() ? "" : item.log.back().second;
}

TEST(DragMoves, DownloadsFollowTheirDraggedFiles) {
    CoreFixture f;
    model::LoadedList store = empty_store();
    // Records 1 and 2 share one path, and each follows the file only through the report that
    // carries its own id.
    store.items = {finished(1, "/home/u/Downloads/a.bin"), finished(2, "/home/u/Downloads/a.bin"),
                   finished(3, "/home/u/Downloads/c.bin"), finished(4, "/home/u/Downloads/moved-since.bin")};
    auto core = f.build(std::move(store), f.options());
    CompleteWindowState window;
    window.id = 3;
    window.path = "/home/u/Downloads/c.bin";
    core->completion.windows.push_back(window);
    const auto before = core->list_revision();
    // A report gives the old path, the new one if known, the download id and whether the drag
    // began in the complete window. The fourth names a path that record 4 no longer has, and the
    // fifth an id that isn't in the list, so both change nothing.
    const std::vector<platform::DragMoveReport> reports = {
        {"/home/u/Downloads/a.bin", fs::path("/home/u/Documents/a.bin"), 1, false},
        {"/home/u/Downloads/a.bin", fs::path("/home/u/Documents/a.bin"), 2, true},
        {"/home/u/Downloads/c.bin", std::nullopt, 3, true},
        {"/home/u/Downloads/old-name.bin", fs::path("/x/y.bin"), 4, false},
        {"/home/u/Downloads/a.bin", fs::path("/x/a.bin"), 99, false},
    };
    EXPECT_TRUE(apply_drag_moves(*core, *core->clock, core->completion, reports));
    EXPECT_GT(core->list_revision(), before);
    const auto& items = core->items();
    EXPECT_EQ(items[0].dest, "/home/u/Documents/a.bin");
    EXPECT_EQ(last_log(items[0]), "Dragged out of the list and moved to /home/u/Documents");
    EXPECT_EQ(items[1].dest, "/home/u/Documents/a.bin");
    EXPECT_EQ(last_log(items[1]), "Dragged out of Download complete and moved to /home/u/Documents");
    EXPECT_EQ(items[2].dest, "/home/u/Downloads/c.bin");
    EXPECT_TRUE(items[2].moved_away);
    EXPECT_EQ(last_log(items[2]), "Dragged out of Download complete and moved to a place KZO couldn't learn");
    // The open window holds its own copy of the flag, so it has to be marked together with the
    // record.
    EXPECT_TRUE(core->completion.windows[0].moved_away);
    EXPECT_EQ(items[3].dest, "/home/u/Downloads/moved-since.bin") << "its file is no longer the dragged one";
    EXPECT_TRUE(items[3].log.empty());
    // With no reports nothing changes, and the result says so.
    EXPECT_FALSE(apply_drag_moves(*core, *core->clock, core->completion, {}));
}

TEST(DragMoves, TheFrameTakesWhatTheDragThreadReported) {
    CoreFixture f;
    model::LoadedList store = empty_store();
    store.items = {finished(7, "/d/a")};
    auto core = f.build(std::move(store), f.options());
    // The reports wait in a place outside the core, so anything left there is taken out first.
    platform::take_drag_moves();
    platform::post_drag_moves({{{7, "/d/a"}}, false, {}}, "/d/a", fs::path("/e/a"));
    drag_moves_step(*core, *core->clock, core->completion);
    EXPECT_EQ(core->items()[0].dest, "/e/a");
    // The step took the report out as it applied it, so a later frame can't apply it twice.
    EXPECT_TRUE(platform::take_drag_moves().empty());
}

}  // namespace
}  // namespace kzo::app
