// The main window's frame over a real core, reached the way a user does: a pointer click on the text of an
// empty list's link, and the window's keys.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/tests/core_fixture.hpp"
#include "app/window/frames/open_windows.hpp"
#include "app/window/main/tests/main_frame_fixture.hpp"

namespace kzo::ui {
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

// Ctrl+V on the list, no text box focused: one link asks about its download as a typed one does, several
// go to the link grabber, a text without links says so.
TEST_F(MainCommands, CtrlVOnTheListHandsTheClipboardsLinksOn) {
    build(app::testing::empty_store());
    h.paste("http://127.0.0.1:9/alone.zip");
    settle();
    core->drain_requests();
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

}  // namespace
}  // namespace kzo::ui
