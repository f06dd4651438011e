// Category names a user may have typed or imported that are hard to show, over a real core: one with bidi
// controls and one of 10 KB. The "Delete category" window names each isolated (its controls cannot reorder
// the question around it) and grows no taller than its extra lines allow; the category editor opens on
// each, and a save keeps the name as it was.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "app/core/tests/core_fixture.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/dialogs/categories/category_editor_window.hpp"
#include "app/window/dialogs/confirm/category_window.hpp"
#include "app/window/tests/window_testing_namespace.hpp"
#include "app/windowed/tests/real_core.hpp"
#include "platform/text/text.hpp"
#include "ui/host/dialog_host.hpp"
#include "ui/testing/harness.hpp"

namespace kzo::window {
namespace {

std::string long_name() {
    std::string name;
    while (name.size() < 10 * 1024) name += "Архив-";
    return name;
}

TEST(CategoryNames, BidiControlsAndTenKilobytesAreShownIsolatedAndSaveUnchanged) {
    struct Case {
        std::string what;
        std::string name;
        std::string shown;  // as the question holds it
    } cases[] = {
        {"bidi controls", "Work \u202Egpj.exe\u202C \u2067x\u2069 \u200F",
         "\u2068Work \u202Egpj.exe\u202C \u2067x\u2069 \u200F\u2069"},
        {"an unclosed override, closed inside the isolate", "Pics \u202E", "\u2068Pics \u202E\u202C\u2069"},
        {"10 KB", long_name(), "\u2068" + long_name() + "\u2069"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing::RealCore core{app::testing::empty_store()};
        core.change_settings([&](model::Settings& s) {
            s.custom_categories.push_back({7, c.name, "iso", {}});
        });
        CoreWindowModel door = core.door();
        WindowsState windows;
        testing::Harness h({.gpu = false});
        const auto frame = [&](Ui& root) {
            (void)delete_category_step(door.questions(), windows, root);
            (void)category_editor_step(door, windows, root);
        };
        door.run(app::Command::category(app::CommandKind::DeleteCategory, model::CategoryKind::custom(7)),
                 std::nullopt);
        h.run(frame, 2);
        h.run_until_idle(frame);
        const ViewportId asked = dialog_window_id(kDeleteCategoryId);
        const std::string dump = h.access_dump(asked);
        ASSERT_NE(dump.find(c.shown), std::string::npos) << "the name stands isolated in the question";
        EXPECT_TRUE(platform::is_valid_utf8(dump));
        ASSERT_TRUE(h.ctx().info(asked) && h.ctx().info(asked)->inner);
        EXPECT_LE(h.ctx().info(asked)->inner->height(), kDeleteCategoryHeight + 26)
            << "grown by two lines at most";
        h.key(Key::Escape);
        h.run_until_idle(frame);

        door.run(app::Command::category(app::CommandKind::CategoryProps, model::CategoryKind::custom(7)),
                 std::nullopt);
        h.run(frame, 2);
        const ViewportId editor = dialog_window_id(kCategoryEditId);
        h.focus_window(editor, true);
        h.run_until_idle(frame);
        const AccessNode* field = h.ctx().access().query(editor, "text-input:Name:");
        ASSERT_NE(field, nullptr) << h.access_dump(editor);
        EXPECT_EQ(field->value, c.name);
        h.key(Key::Enter);
        h.run_until_idle(frame);
        ASSERT_EQ(core.settings()->custom_categories.size(), 1u);
        EXPECT_EQ(core.settings()->custom_categories[0].name, c.name) << "saved as it was";
    }
}

// A folder as long as a path may be on Linux (4,096 bytes, deeper than any real folder) is kept as typed, and
// the editor opens on it again.
TEST(CategoryNames, AFolderOfFourThousandNinetySixBytesIsKeptAsTyped) {
    std::string folder = "/tmp";
    while (folder.size() < 4096) folder += "/d";
    folder.resize(4096);
    testing::RealCore core{app::testing::empty_store()};
    core.change_settings([&](model::Settings& s) { s.custom_categories.push_back({7, "Deep", "iso", {}}); });
    CoreWindowModel door = core.door();
    WindowsState windows;
    testing::Harness h({.gpu = false});
    const auto frame = [&](Ui& root) { (void)category_editor_step(door, windows, root); };
    const ViewportId editor = dialog_window_id(kCategoryEditId);
    for (int round = 0; round < 2; ++round) {
        door.run(app::Command::category(app::CommandKind::CategoryProps, model::CategoryKind::custom(7)),
                 std::nullopt);
        h.run(frame, 2);
        h.focus_window(editor, true);
        h.run_until_idle(frame);
        if (round == 0) {
            h.click_node("text-input:Folder:");
            h.key(Key::A, {.ctrl = true}).type(folder);
            h.run_until_idle(frame);
        } else {
            const AccessNode* field = h.ctx().access().query(editor, "text-input:Folder:");
            ASSERT_NE(field, nullptr) << h.access_dump(editor);
            EXPECT_EQ(field->value, folder);
        }
        h.key(Key::Enter);
        h.run_until_idle(frame);
        ASSERT_EQ(core.settings()->custom_categories.size(), 1u);
        EXPECT_EQ(core.settings()->custom_categories[0].folder, std::optional<std::string>(folder));
    }
}

}  // namespace
}  // namespace kzo::window
