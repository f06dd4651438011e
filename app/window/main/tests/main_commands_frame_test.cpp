// The main window's frame over a real core, reached the way a user does: a pointer click on the text of an
// empty list's link, the window's keys (interface size, quit, paste, Move/Rename with a chooser stand-in) and
// the Tasks menu's Link grabber and its drop-target switch.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <semaphore>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/core/setup/desktop_files.hpp"
#include "app/core/tests/core_fixture.hpp"
#include "app/core/tests/fakes/fake_desktop_port.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/frames/open_windows.hpp"
#include "app/window/main/drops/drop_target_window.hpp"
#include "app/window/main/frame_hooks.hpp"
#include "app/window/main/tests/main_frame_fixture.hpp"
#include "app/window/tests/window_testing_namespace.hpp"
#include "model/list_file.hpp"
#include "platform/files/fs_helpers.hpp"
#include "testing/environment.hpp"
#include "testing/eventually.hpp"
#include "ui/kit/tests/kit_fixtures.hpp"
#include "ui/menu/menu_entry.hpp"

namespace kzo::window {
namespace {

using S = model::DownloadStatus;

// Where the text `text` is drawn (its top-left corner), read from the frame's shapes.
std::optional<Vec2> drawn_text(const std::string& shapes, std::string_view text) {
    const std::string quoted = "\"" + std::string(text) + "\"";
    const auto at = shapes.find(quoted);
    if (at == std::string::npos) return std::nullopt;
    const auto start = shapes.rfind("text px(", at);
    if (start == std::string::npos) return std::nullopt;
    float x = 0, y = 0;
    if (std::sscanf(shapes.c_str() + start, "text px(%f,%f)", &x, &y) != 2) return std::nullopt;
    return Vec2{x, y};
}

model::Item stopped(std::uint64_t id, std::string name) {
    model::Item item;
    item.id = id;
    item.url = "http://127.0.0.1:9/" + name;
    item.file_name = std::move(name);
    item.dest = "/tmp/kzo-commands/" + item.file_name;
    item.status = S::Stopped;
    return item;
}

class MainCommands : public main_testing::MainFrameTest {
  protected:
    bool window_open(std::string_view id) {
        const std::vector<ViewportId> open = h.open_windows();
        return std::ranges::find(open, dialog_window_id(id)) != open.end();
    }
    // A click as the window system tells it, in the middle of the letters' first line.
    void click_text(std::string_view text) {
        const std::optional<Vec2> at = drawn_text(h.shape_dump(), text);
        ASSERT_TRUE(at) << h.shape_dump();
        h.move({at->x + 8, at->y + 7});
        settle();
        h.press();
        h.run(frame());
        h.release();
        settle();
    }
    // The pass as the window's loop runs it: the intake and the tick, the main window, then the pass the
    // tick asked for.
    std::function<void(Ui&)> program_pass() {
        return [this](Ui& root) {
            core->run_loop_pass();
            testing::frame_on_core(*core, window, root);
            request_tick_frame(root.ctx(), core->door());
        };
    }
};

TEST_F(MainCommands, TheEmptyListsLinkOpensAddUrlWhereItsTextIsDrawn) {
    build(app::testing::empty_store());
    ASSERT_FALSE(window_open("add-url"));
    click_text("Add new download");
    EXPECT_TRUE(window_open("add-url")) << h.shape_dump();
}

TEST_F(MainCommands, ShowAllDownloadsLeavesAnEmptyCategoryForEveryDownload) {
    model::LoadedList list = app::testing::empty_store();
    list.items = {stopped(1, "a.zip"), stopped(2, "b.zip")};
    list.next_id = 3;
    list.settings.view = {model::ViewFilter::Kind::Finished, {}, 0};
    build(std::move(list));
    ASSERT_EQ(window.layout.rows.size(), 0u);
    click_text("Show all downloads");
    EXPECT_EQ(window.layout.view.kind, model::ViewFilter::Kind::All);
    EXPECT_EQ(window.layout.rows.size(), 2u);
}

// The interface size keys step through 100, 110, 115, 120, 125, 150, 175 and 200 %, and the step is kept.
TEST_F(MainCommands, TheSizeKeysStepTheInterfaceSizeAndKeepIt) {
    struct Case {
        const char* what;
        float from;
        Key key;
        Modifiers mods;
        std::uint16_t to;
    };
    const Modifiers ctrl{.ctrl = true}, ctrl_shift{.ctrl = true, .shift = true};
    const std::vector<Case> cases{
        {"Ctrl+Plus (Shift and =)", 1.0f, Key::Equals, ctrl_shift, 110},
        {"Ctrl+= at 110", 1.1f, Key::Equals, ctrl, 115},
        {"the keypad's Ctrl+Plus at 112, nearest 110", 1.12f, Key::Plus, ctrl, 115},
        {"Ctrl+Plus at 200 stays", 2.0f, Key::Plus, ctrl, 200},
        {"Ctrl+Minus at 125", 1.25f, Key::Minus, ctrl, 120},
        {"Ctrl+Minus at 100 stays", 1.0f, Key::Minus, ctrl, 100},
        {"Ctrl+0 at 150", 1.5f, Key::Num0, ctrl, 100},
    };
    build(app::testing::empty_store());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        h.ctx().set_zoom(c.from);
        settle();
        h.key(c.key, c.mods);
        settle();
        EXPECT_FLOAT_EQ(h.ctx().zoom(), static_cast<float>(c.to) / 100.0f);
        EXPECT_EQ(core->settings()->interface_size, c.to);
    }
}

TEST_F(MainCommands, CtrlQQuits) {
    build(app::testing::empty_store());
    h.key(Key::Q, {.ctrl = true});
    settle();
    EXPECT_TRUE(core->exit_requested());
    EXPECT_TRUE(window.frame.quitting);
}

// Ctrl+Q with the keys in another window of the program quits as it does in the main window: a window
// the program opened by itself (a download's completion), one the user asked for (Add URL).
class QuitKey : public MainCommands, public ::testing::WithParamInterface<std::string_view> {};

TEST_P(QuitKey, CtrlQQuitsFromEveryWindowOfTheProgram) {
    const std::string_view id = GetParam();
    model::LoadedList list = app::testing::empty_store();
    model::Item done = stopped(1, "done.bin");
    done.status = S::Complete;
    list.items = {done};
    list.next_id = 2;
    list.settings.show_complete = true;
    build(std::move(list));
    if (id == "complete-1") core->tick_finished({1});
    if (id == "add-url") h.key(Key::N, {.ctrl = true});
    settle();
    ASSERT_TRUE(window_open(id)) << h.access_dump();
    h.focus_window(Context::root(), false);
    h.focus_window(dialog_window_id(id), true);
    settle();
    h.key(Key::Q, {.ctrl = true});
    settle();
    EXPECT_TRUE(core->exit_requested());
    EXPECT_TRUE(window.frame.quitting);
}

INSTANTIATE_TEST_SUITE_P(Windows, QuitKey, ::testing::Values("complete-1", "add-url"));

// Open on a finished download whose file is gone: the desktop's worker finds it missing after the window
// went idle, and its notice opens without any input (the window's loop runs only when woken).
TEST_F(MainCommands, OpenOnAMovedFileTellsSoWithoutWaitingForInput) {
    model::LoadedList list = app::testing::empty_store();
    model::Item done = stopped(1, "moved.bin");
    done.status = S::Complete;
    done.dest = files.path() / "moved.bin";
    list.items = {done};
    list.next_id = 2;
    build(std::move(list));
    std::binary_semaphore go(0);
    std::jthread worker;
    core->fake_desktop().on.open_file = [&](const std::filesystem::path& file, bool dragged) {
        worker = std::jthread([&go, file, dragged] {
            go.acquire();
            (void)app::open_file_job(file, dragged);
        });
    };
    testing::run_on_core(*core, window, app::Command::plain(app::CommandKind::Open), 1);
    h.run_until_idle(program_pass());
    ASSERT_TRUE(worker.joinable()) << "the desktop was asked to open the file";
    go.release();
    worker.join();
    EXPECT_TRUE(h.ctx().pass_wanted()) << "the worker's notice woke the window";
    h.run_until_idle(program_pass());
    ASSERT_TRUE(window_open("notice")) << h.access_dump();
    EXPECT_NE(h.access_dump(dialog_window_id("notice")).find("is no longer where it was saved"),
              std::string::npos)
        << h.access_dump(dialog_window_id("notice"));
    // Worded where it is shown, from the catalogue.
    const kit_testing::LanguageScope german("de");
    h.run(program_pass(), 2);
    EXPECT_NE(h.access_dump(dialog_window_id("notice")).find("ist nicht mehr dort, wo es gespeichert wurde"),
              std::string::npos)
        << h.access_dump(dialog_window_id("notice"));
}

// A change of the list's columns from the list header's menu is written with no input after it: the
// window's loop runs a pass only when woken or when a timer it asked for comes due. Each starts from a
// list that hides the Size column.
struct WindowChange {
    const char* what;
    std::function<void(class ColumnsSaved&)> act;
    std::function<bool(const model::ListFile&)> written;
};

class ColumnsSaved : public MainCommands, public ::testing::WithParamInterface<WindowChange> {
  public:
    // A secondary click on the list's header, then `entry` of its menu.
    void header_menu(std::string_view entry) {
        const std::optional<Vec2> at = drawn_text(h.shape_dump(), "File Name");
        ASSERT_TRUE(at) << h.shape_dump();
        h.move({at->x + 8, at->y + 7}).press(Button::Secondary).release(Button::Secondary);
        h.run_until_idle(program_pass());
        ASSERT_TRUE(window.layout.context_menu) << h.access_dump();
        h.click_node(entry);
    }

  protected:
    void start() {
        model::LoadedList list = app::testing::empty_store();
        list.items = {stopped(1, "a.zip")};
        list.next_id = 2;
        list.layout.visible[app::kSizeColumn] = false;
        build(std::move(list), &h.clock());
        core->keep_update_check_off();
        h.ctx().plugin<SettlingPass>();
        idle();
    }
    // Passes until none is wanted, then what the timers asked for over the next seconds.
    void idle() {
        h.run_until_idle(program_pass(), 50);
        for (int i = 0; i < 5; ++i) h.advance(std::chrono::seconds(1));
    }
    std::optional<model::ListFile> saved() const {
        const auto text = platform::read_file(core->list_file());
        if (!text) return std::nullopt;
        auto file = model::read_list_file(*text);
        if (!file) return std::nullopt;
        return std::move(*file);
    }
};

bool size_shown(const model::ListFile& f) {
    return f.columns && f.columns->visible.size() > app::kSizeColumn && f.columns->visible[app::kSizeColumn];
}

TEST_P(ColumnsSaved, AColumnChangeIsWrittenWithNoInputAfterIt) {
    SCOPED_TRACE(GetParam().what);
    start();
    if (const std::optional<model::ListFile> before = saved()) {
        ASSERT_FALSE(GetParam().written(*before));
    }
    GetParam().act(*this);
    idle();
    EXPECT_TRUE(kzo::testing::eventually(
        [&] {
            const std::optional<model::ListFile> file = saved();
            return file && GetParam().written(*file);
        },
        std::chrono::seconds(10)));
}

INSTANTIATE_TEST_SUITE_P(
    Changes, ColumnsSaved,
    ::testing::Values(WindowChange{"a column ticked in the header's menu",
                                   [](ColumnsSaved& test) { test.header_menu("menu-item:Size"); },
                                   size_shown},
                      WindowChange{"Reset columns in the header's menu",
                                   [](ColumnsSaved& test) { test.header_menu("menu-item:Reset columns"); },
                                   size_shown}),
    [](const ::testing::TestParamInfo<WindowChange>& change) {
        return std::string(std::array{"ColumnTicked", "ResetColumns"}[change.index]);
    });

// Tasks, then "Link grabber..." with no links waiting: the grabber opens empty and takes pasted links,
// which "Add to queue" lists as downloads.
TEST_F(MainCommands, TheLinkGrabberOpensEmptyAndItsPastedLinksAreListed) {
    build(app::testing::empty_store());
    h.key_down(Key::Alt, {.alt = true}).key(Key::T, {.alt = true}).key_up(Key::Alt, {});
    settle();
    h.key(Key::L);
    settle();
    ASSERT_TRUE(window_open("grabber")) << h.access_dump();
    const ViewportId grabber = dialog_window_id("grabber");
    EXPECT_NE(h.access_dump(grabber).find("No links yet"), std::string::npos) << h.access_dump(grabber);
    h.focus_window(grabber, true);
    h.paste("see http://127.0.0.1:9/first.zip and http://127.0.0.1:9/second.zip");
    settle();
    const std::vector<app::GrabberLink>* links = core->grabber_links();
    ASSERT_NE(links, nullptr);
    EXPECT_EQ(links->size(), 2u);
    h.access("button:Add to queue", AccessAction::Click);
    settle();
    EXPECT_FALSE(window_open("grabber"));
    std::vector<std::string> names;
    for (const model::Item& item : core->items()) names.push_back(item.file_name);
    EXPECT_EQ(names, (std::vector<std::string>{"first.zip", "second.zip"}));
}

// The Tasks menu's drop-target entry names what a click on it does, and the click does it.
TEST_F(MainCommands, TheTasksMenuOffersToShowTheDropTargetThenToHideIt) {
    build(app::testing::empty_store());
    const auto tasks = [&] {
        h.focus_window(Context::root(), true);  // the drop target's window may have taken the focus
        h.key_down(Key::Alt, {.alt = true}).key(Key::T, {.alt = true}).key_up(Key::Alt, {});
        settle();
        return h.access_dump(menu::menu_window_id("menu-0", 0));
    };
    const auto drop_target_shown = [&] {
        const std::vector<ViewportId> open = h.open_windows();
        return std::ranges::find(open, drop_target_window_id()) != open.end();
    };
    std::string menu = tasks();
    EXPECT_NE(menu.find("menu-item \"Show drop target\"\n"), std::string::npos) << menu;
    EXPECT_EQ(menu.find("Hide drop target"), std::string::npos) << menu;
    h.access("menu-item:Show drop target", AccessAction::Click);
    settle();
    EXPECT_TRUE(drop_target_shown());
    menu = tasks();
    EXPECT_NE(menu.find("menu-item \"Hide drop target\"\n"), std::string::npos) << menu;
    EXPECT_EQ(menu.find("Show drop target"), std::string::npos) << menu;
    h.access("menu-item:Hide drop target", AccessAction::Click);
    settle();
    EXPECT_FALSE(drop_target_shown());
    menu = tasks();
    EXPECT_NE(menu.find("menu-item \"Show drop target\"\n"), std::string::npos) << menu;
}

// Ctrl+V on the list, no text box focused: one link asks about its download as a typed one does, several
// go to the link grabber, a text without links says so.
TEST_F(MainCommands, CtrlVOnTheListHandsTheClipboardsLinksOn) {
    build(app::testing::empty_store());
    h.paste("http://127.0.0.1:9/alone.zip");
    settle();
    core->run_loop_pass();
    settle();
    EXPECT_EQ(core->file_info_windows(), 1u);
    EXPECT_FALSE(window_open("grabber"));

    h.focus_window(Context::root(), true);  // back from the window the link opened
    h.paste(
        "http://127.0.0.1:9/a.zip\nhttp://127.0.0.1:9/b.zip\nmagnet:?xt=urn:btih:"
        "0123456789abcdef0123456789abcdef01234567");
    settle();
    ASSERT_TRUE(window_open("grabber")) << h.access_dump();
    const std::vector<app::GrabberLink>* links = core->grabber_links();
    ASSERT_NE(links, nullptr);
    EXPECT_EQ(links->size(), 3u);
    EXPECT_NE(h.access_dump(dialog_window_id("grabber")).find("Pasted"), std::string::npos)
        << h.access_dump(dialog_window_id("grabber"));

    h.focus_window(Context::root(), true);
    h.paste("no addresses here");
    settle();
    core->run_tick();  // which hands the window's notice on
    settle();
    ASSERT_TRUE(window_open("notice"));
    EXPECT_NE(
        h.access_dump(dialog_window_id("notice")).find("No download links were found in the clipboard."),
        std::string::npos)
        << h.access_dump(dialog_window_id("notice"));
}

// Ctrl+M on finished downloads asks the system's chooser (a stand-in here, answering as zenity does): one
// download gets a new folder and name at once, several move into a folder under their own names.
class MoveRenameKeys : public MainCommands {
  protected:
    void SetUp() override {
        std::filesystem::create_directories(files.path() / "Downloads");
        std::filesystem::create_directories(files.path() / "elsewhere");
    }
    // A finished download of a file of its own, written now.
    model::Item finished(std::uint64_t id, const std::string& name) {
        const std::filesystem::path file = files.path() / "Downloads" / name;
        EXPECT_TRUE(platform::write_text_file(file, "the bytes of " + name));
        model::Item item = stopped(id, name);
        item.dest = file;
        item.size = std::filesystem::file_size(file);
        item.downloaded = *item.size;
        item.status = S::Complete;
        return item;
    }
    // The chooser stand-in: keeps its arguments and answers `answer`.
    void chooser_answers(const std::filesystem::path& answer) {
        const std::filesystem::path script = files.path() / "chooser.sh";
        std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << asked.string() << "'\necho '"
                              << answer.string() << "'\n";
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
        chooser.emplace("KZO_TEST_FILE_CHOOSER", script.string());
    }
    // Frames and ticks until the list says `id` lies at `path`.
    bool moved_to(std::uint64_t id, const std::filesystem::path& path) {
        return kzo::testing::eventually(
            [&] {
                settle();
                core->run_tick();
                const model::Item* item = core->find(id);
                return item != nullptr && item->dest == path;
            },
            std::chrono::seconds(20));
    }

    kzo::testing::ScopedVariable offscreen{"KZO_OFFSCREEN", "1"};
    std::optional<kzo::testing::ScopedVariable> chooser;
    std::filesystem::path asked = files.path() / "asked";
};

TEST_F(MoveRenameKeys, CtrlMMovesAndRenamesOneFinishedDownload) {
    model::LoadedList list = app::testing::empty_store();
    list.items = {finished(1, "report.txt")};
    list.next_id = 2;
    const std::filesystem::path target = files.path() / "elsewhere" / "notes";
    chooser_answers(target);
    build(std::move(list));
    core->select({1}, 1);
    h.key(Key::M, {.ctrl = true});
    ASSERT_TRUE(moved_to(1, target)) << platform::read_file(asked).value_or("not asked");
    EXPECT_EQ(platform::read_file(target).value_or(""), "the bytes of report.txt");
    EXPECT_FALSE(std::filesystem::exists(files.path() / "Downloads" / "report.txt"));
    EXPECT_EQ(core->find(1)->file_name, "notes") << "the new name has no extension, as asked";
    const std::string args = platform::read_file(asked).value_or("");
    EXPECT_NE(args.find("--save"), std::string::npos) << args;
    EXPECT_NE(args.find("--title=Move/Rename"), std::string::npos) << args;
    EXPECT_NE(args.find("--filename=" + (files.path() / "Downloads" / "report.txt").string()),
              std::string::npos)
        << args;
}

TEST_F(MoveRenameKeys, F2MovesSeveralIntoTheChosenFolderUnderTheirNames) {
    model::LoadedList list = app::testing::empty_store();
    list.items = {finished(1, "a.zip"), finished(2, "b.zip")};
    list.next_id = 3;
    const std::filesystem::path folder = files.path() / "elsewhere";
    chooser_answers(folder);
    build(std::move(list));
    core->select({1, 2}, 1);
    h.key(Key::F2);
    ASSERT_TRUE(moved_to(1, folder / "a.zip")) << platform::read_file(asked).value_or("not asked");
    ASSERT_TRUE(moved_to(2, folder / "b.zip"));
    EXPECT_TRUE(std::filesystem::exists(folder / "b.zip"));
    const std::string args = platform::read_file(asked).value_or("");
    EXPECT_NE(args.find("--directory"), std::string::npos) << args;
}

}  // namespace
}  // namespace kzo::window
