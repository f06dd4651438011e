// Which downloads a drag out of the list carries: the selected complete ones whose files are there, in the
// list's order, or the pressed row alone when it is not selected.

#include "app/window/main/list/list_drag_out.hpp"

#include <gtest/gtest.h>

#include "app/core/tests/core_fixture.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/tests/window_testing_namespace.hpp"
#include "app/windowed/tests/real_core.hpp"
#include "platform/files/fs_helpers.hpp"
#include "testing/temp_dir.hpp"

namespace kzo::window {
namespace {

using S = model::DownloadStatus;

struct Case {
    const char* what;
    std::vector<std::uint64_t> selected;
    std::uint64_t pressed;
    std::vector<std::uint64_t> dragged;
};

TEST(ListDragOut, CarriesTheSelectedCompleteDownloadsWhoseFilesAreThere) {
    kzo::testing::TempDir folder("drag-out-rows");
    model::LoadedList store = app::testing::empty_store();
    // 1, 2, 5 complete with files; 3 downloading; 4 complete but its file gone; 6 moved away by a drag.
    const auto add = [&](std::uint64_t id, S status, bool file, bool moved_away = false) {
        model::Item item;
        item.id = id;
        item.file_name = "f" + std::to_string(id) + ".bin";
        item.dest = folder.path() / item.file_name;
        item.status = status;
        item.moved_away = moved_away;
        if (file) {
            ASSERT_TRUE(platform::write_text_file(item.dest, "x"));
        }
        store.items.push_back(item);
    };
    add(1, S::Complete, true);
    add(2, S::Complete, true);
    add(3, S::Downloading, true);
    add(4, S::Complete, false);
    add(5, S::Complete, true);
    add(6, S::Complete, true, true);
    store.next_id = 7;
    app::testing::CoreFixture fixture;
    auto core = fixture.build(std::move(store));
    // The list shows them in this order.
    const std::vector<std::uint64_t> shown{5, 1, 2, 3, 4, 6};
    const Case cases[] = {
        {"selected, in the list's order", {1, 5}, 1, {5, 1}},
        {"what cannot be dragged is left out", {2, 3, 4, 6}, 2, {2}},
        {"a pressed row outside the selection drags alone", {1, 5}, 2, {2}},
        {"a pressed row that cannot be dragged drags nothing", {}, 4, {}},
        {"a download moved away drags nothing", {6}, 6, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        core->selection.selected = c.selected;
        std::vector<std::uint64_t> ids;
        for (const auto& d : drag_out_downloads(CoreWindowModel(*core), shown, c.pressed)) {
            ids.push_back(d.id);
            EXPECT_EQ(d.path, core->find_item(d.id)->dest);
        }
        EXPECT_EQ(ids, c.dragged);
    }
    app::drop_app_core(std::move(core));
}

}  // namespace
}  // namespace kzo::window
