// The real window program taking downloads off its list: with confirmations off, Remove from a row's context
// menu and the Delete key each take the one download they were given and keep its file, and Exit saves the
// list without them; with them on, "Also delete the file from disk" and Yes take the download and its file.

#include <algorithm>
#include <thread>

#include "app/window/base/window_namespace.hpp"
#include "app/window/main/start/tests/window_program_fixture.hpp"
#include "app/window/tests/window_testing_namespace.hpp"
#include "model/list_file.hpp"
#include "ui/menu/menu_level.hpp"

namespace kzo::window::start_testing {
namespace {

using namespace std::chrono_literals;
using kzo::testing::eventually;

class RemoveProgram : public WindowProgram {
  protected:
    // Clicks down the File Name column until the list has the keyboard and a row shows selected; that row's
    // name.
    std::string select_a_row(const std::vector<std::string>& names, int& y) {
        std::string picked;
        const auto at = click_down_the_list([&] {
            const std::string tree = access();
            // A row left selected by an earlier step counts only once the click reached the list.
            if (line_with(tree, "list \"Downloads\"").find(" focused") == std::string::npos) return false;
            for (const std::string& n : names)
                if (line_with(tree, n).find(" selected") != std::string::npos) picked = n;
            return !picked.empty();
        });
        if (!at) return {};
        x = at->first;
        y = at->second;
        return picked;
    }

    bool gone_from_the_list(const std::string& name) {
        return eventually([&] { return access().find(name) == std::string::npos; }, 20s);
    }

    int x = 0;
};

TEST_F(RemoveProgram, RowMenuRemoveAndTheDeleteKeyTakeOneDownloadEachAndKeepItsFile) {
    const std::vector<std::string> names = {"first.txt", "second.txt", "third.txt"};
    std::vector<model::Item> items;
    for (const std::string& n : names) {
        ASSERT_TRUE(platform::write_text_file(downloads / n, "done"));
        items.push_back(finished_download(items.size() + 1, downloads / n));
    }
    model::Settings settings = model::default_settings();
    settings.confirm_delete = false;
    ASSERT_NO_FATAL_FAILURE(write_list(data, settings, items));

    auto program = start();
    ASSERT_TRUE(program) << program.error();
    ASSERT_TRUE(wait_for_window(kTitle, true)) << program->log();
    ASSERT_TRUE(wait_for_log("first frame drawn")) << log_text();
    ASSERT_TRUE(eventually(
        [&] {
            const std::string tree = access();
            return std::ranges::all_of(names,
                                       [&](const auto& n) { return tree.find(n) != std::string::npos; });
        },
        30s))
        << access();

    // The Delete key on the row clicked.
    int y = 0;
    const std::string by_key = select_a_row(names, y);
    ASSERT_FALSE(by_key.empty()) << access();
    std::this_thread::sleep_for(600ms);  // no double click
    ASSERT_TRUE(display->run("xdotool", {"key", "--clearmodifiers", "Delete"}));
    ASSERT_TRUE(gone_from_the_list(by_key)) << access() << log_text();
    EXPECT_TRUE(std::filesystem::exists(downloads / by_key)) << "Delete took the file with it";

    // Remove from another row's menu, walked down from its top past the eleven entries above Remove
    // (disabled ones are lit too, as in the desktop's menus).
    std::vector<std::string> left;
    for (const std::string& n : names)
        if (n != by_key) left.push_back(n);
    std::this_thread::sleep_for(600ms);
    const std::string by_menu = select_a_row(left, y);
    ASSERT_FALSE(by_menu.empty()) << access();
    std::this_thread::sleep_for(600ms);
    ASSERT_TRUE(display->run("xdotool", {"mousemove", std::to_string(x), std::to_string(y), "click", "3"}));
    // The menu's popup window opens (slowly on a busy machine: keys sent before go to the list), then takes
    // the keyboard.
    ASSERT_TRUE(wait_for_window(std::string(menu::kMenuTitle) + "0", true, 30s)) << access();
    std::this_thread::sleep_for(1s);
    std::vector<std::string> keys = {"key"};
    keys.insert(keys.end(), 12, "Down");
    keys.push_back("Return");
    ASSERT_TRUE(display->run("xdotool", keys));
    ASSERT_TRUE(gone_from_the_list(by_menu)) << access() << log_text();
    EXPECT_TRUE(std::filesystem::exists(downloads / by_menu)) << "Remove deleted the file";
    const std::string kept = left.front() == by_menu ? left.back() : left.front();
    EXPECT_NE(access().find(kept), std::string::npos) << "one Remove took two downloads";

    exit_program(*program);
    const std::string saved = platform::read_file(data / "downloads.json").value_or("");
    EXPECT_NE(saved.find(kept), std::string::npos) << saved;
    EXPECT_EQ(saved.find(by_menu), std::string::npos) << saved;
    EXPECT_EQ(saved.find(by_key), std::string::npos) << saved;
}

TEST_F(RemoveProgram, TheConfirmationsTickTakesTheFileWithTheDownload) {
    const std::vector<std::string> names = {"kept.txt", "gone.txt"};
    std::vector<model::Item> items;
    for (const std::string& n : names) {
        ASSERT_TRUE(platform::write_text_file(downloads / n, "done"));
        items.push_back(finished_download(items.size() + 1, downloads / n));
    }
    model::Settings settings = model::default_settings();
    settings.confirm_delete = true;
    ASSERT_NO_FATAL_FAILURE(write_list(data, settings, items));

    auto program = start();
    ASSERT_TRUE(program) << program.error();
    ASSERT_TRUE(wait_for_window(kTitle, true)) << program->log();
    ASSERT_TRUE(wait_for_log("first frame drawn")) << log_text();
    ASSERT_TRUE(eventually([&] { return access().find("gone.txt") != std::string::npos; }, 30s)) << access();

    int y = 0;
    const std::string picked = select_a_row(names, y);
    ASSERT_FALSE(picked.empty()) << access();
    std::this_thread::sleep_for(600ms);  // no double click
    ASSERT_TRUE(display->run("xdotool", {"key", "--clearmodifiers", "Delete"}));
    const std::string title = "Confirm deletion of downloads";
    ASSERT_TRUE(wait_for_window(title, true, 30s)) << access() << log_text();
    std::string id;
    ASSERT_TRUE(eventually(
        [&] {
            const auto ids = windows_titled(title, true);
            if (!ids.empty()) id = ids.front();
            return !id.empty() && middle_of("confirm-delete", "check-box \"Also delete the file from disk\"");
        },
        30s))
        << access("confirm-delete");
    EXPECT_TRUE(eventually(
        [&] {
            if (access("confirm-delete").find("\"Also delete the file from disk\" checked") !=
                std::string::npos)
                return true;
            (void)click_node("confirm-delete", id, "check-box \"Also delete the file from disk\"");
            return false;
        },
        30s, 1s))
        << access("confirm-delete");
    ASSERT_TRUE(click_node("confirm-delete", id, "button \"Yes\""));
    ASSERT_TRUE(gone_from_the_list(picked)) << access() << log_text();
    EXPECT_TRUE(eventually([&] { return !std::filesystem::exists(downloads / picked); }, 20s))
        << "the file stayed on the disk";
    const std::string other = picked == names[0] ? names[1] : names[0];
    EXPECT_TRUE(std::filesystem::exists(downloads / other));
    EXPECT_NE(access().find(other), std::string::npos);
    exit_program(*program);
}

}  // namespace
}  // namespace kzo::window::start_testing
