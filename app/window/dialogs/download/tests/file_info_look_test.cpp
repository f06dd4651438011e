// The Download File Info windows pass by pass over the fake door: Save As paths in the user's folder, the
// one-folder choice, the debrid row, names from the link's type and title, a hand-off with its file facts,
// the preview column, and how it looks (access tree, shapes, pictures at 1 and 1.25, and in Arabic).

#include "app/window/dialogs/download/file_info_window.hpp"

#include "app/window/dialogs/download/file_info_window.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <system_error>

#include "app/core/view/categories/categories.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/dialogs/categories/category_editor_window.hpp"
#include "app/window/dialogs/download/file_info_dialog.hpp"
#include "app/window/dialogs/download/queue_pick_window.hpp"
#include "app/window/dialogs/download/tests/file_info_fixture.hpp"
#include "app/window/dialogs/tests/door_window.hpp"
#include "app/window/tests/fake_window_model.hpp"
#include "app/window/tests/look.hpp"
#include "app/window/tests/window_testing_namespace.hpp"
#include "engine/failure/records.hpp"
#include "platform/runtime/runtime.hpp"
#include "testing/environment.hpp"
#include "testing/eventually.hpp"
#include "testing/temp_dir.hpp"
#include "ui/host/dialog_host.hpp"
#include "ui/kit/tests/kit_fixtures.hpp"
#include "ui/kit/ui_text.hpp"
#include "ui/menu/combo_box.hpp"
#include "ui/menu/menu_entry.hpp"
#include "ui/testing/golden.hpp"
#include "ui/testing/harness.hpp"

namespace kzo::window {
namespace {

namespace fs = std::filesystem;
using namespace file_info_testing;
using namespace dialog_names;

TEST(FileInfoSaveAs, ShowsPathsInTheUsersFolderRelativeToItAndKeepsThemWhole) {
    struct Case {
        const char* path;
        std::string shown, folder;  // Save As, and the path as a folder
    } cases[] = {
        {"/home/al/Downloads/a.zip", "Downloads/a.zip", "Downloads/a.zip"},
        {"/home/al/a.zip", "a.zip", "a.zip"},
        {"/home/al", "", "~"},
        {"/home/alice/a.zip", "/home/alice/a.zip", "/home/alice/a.zip"},  // a sibling is not inside
        {"/srv/files/b.iso", "/srv/files/b.iso", "/srv/files/b.iso"},
        {"/home/al/caf\xE9/a.zip", "caf\uFFFD/a.zip", "caf\uFFFD/a.zip"},
        {"/home/al/~/a.zip", "~/a.zip", "~/a.zip"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        FileInfoState s(std::make_shared<engine::PathTables>());
        s.home = "/home/al";
        show_save_as(s, c.path);
        EXPECT_EQ(s.save_as, c.shown);
        EXPECT_EQ(save_as_path(s), fs::path(c.path)) << "the whole path stays behind the text";
        EXPECT_EQ(shown_folder(c.path, s.home), c.folder);
        s.save_as += "x";
        EXPECT_EQ(save_as_path(s), app::expand_user_folder(s.save_as, s.home)) << "an edited text is read";
    }
}

// Inside the user's folder Save As, the folder list and the category's folder show the path after it (that
// folder itself as "~"), outside it the whole path; the download is handed on with the whole path, also
// when the shown text had to stand in U+FFFD for a folder name that is no UTF-8.
TEST(FileInfoWindow, PathsInTheUsersFolderShowRelativeToItAndGoOnWhole) {
    kzo::testing::TempDir dir;
    const fs::path home = dir.path() / "al";
    const kzo::testing::ScopedVariable home_variable{"HOME", home.string()};
    const fs::path odd = home / "caf\xE9";
    fs::create_directories(odd);
    fs::create_directories(dir.path() / "alice");
    FileInfoFixture f;
    f.door.download_folder = home / "Downloads";
    f.door.category_folders = {{{model::Category::Compressed, 0}, odd}};
    const std::vector<std::string> history = {(home / "Music").string(), (dir.path() / "alice").string(),
                                              home.string(), "Videos"};
    f.door.change_settings([&](model::Settings& s) { s.folder_history = history; });
    Harness h({.gpu = false});
    f.open(h, 1, "https://files.example.org/pack.zip");
    std::string dump = f.dump(h);
    EXPECT_EQ(save_as_value(dump), "caf\uFFFD/pack.zip") << dump;
    EXPECT_TRUE(holds(dump, "text-input \"Category folder\" value=\"caf\uFFFD/\"")) << dump;
    const std::size_t windows = h.open_windows().size();
    h.key(Key::Down, {.alt = true});
    h.run_until_idle(f.frame());
    ASSERT_GT(h.open_windows().size(), windows) << "the list opened";
    std::string list;
    for (ViewportId vp : h.open_windows())
        if (vp != FileInfoFixture::window()) list += h.access_dump(vp);
    const std::vector<std::string> shown_items = {"\"Music\"", "\"" + (dir.path() / "alice").string() + "\"",
                                                  "\"~\"", "\"Videos\""};
    for (const std::string& shown : shown_items) EXPECT_TRUE(holds(list, shown)) << shown << "\n" << list;
    h.key(Key::Escape);
    h.run_until_idle(f.frame());
    h.click_node("button:Start Download");
    (void)f.run_until(h, [&] { return !f.door.decisions.empty(); });
    ASSERT_EQ(f.door.decisions.size(), 1u);
    EXPECT_EQ(f.door.decisions.front().save_as, odd / "pack.zip") << "the bytes of the folder's name kept";
    // A typed text is read back under the user's folder.
    FileInfoFixture typed;
    typed.door.download_folder = home / "Downloads";
    Harness t({.gpu = false});
    typed.open(t, 1, "https://files.example.org/pack.zip");
    dump = typed.dump(t);
    EXPECT_EQ(save_as_value(dump), "Downloads/Compressed/pack.zip") << dump;
    EXPECT_TRUE(holds(dump, "text-input \"Category folder\" value=\"Downloads/Compressed/\"")) << dump;
    t.key(Key::A, {.ctrl = true}).type("Music/song.zip");
    t.run_until_idle(typed.frame());
    const FileInfoState* state = file_info_state(t.ctx(), 1);
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(save_as_path(*state), home / "Music" / "song.zip");
}

// With every category saving into General's folder, the remember box names General and shows its folder,
// whichever category the name belongs to.
TEST(FileInfoWindow, OneFolderRemembersGeneralsFolder) {
    FileInfoFixture f;
    f.door.change_settings([](model::Settings& s) { s.one_folder = true; });
    Harness h({.gpu = false});
    f.open(h, 1, "https://files.example.org/pack.zip");
    const std::string dump = f.dump(h);
    EXPECT_TRUE(holds(dump, "combo-box \"Compressed\"")) << dump;
    EXPECT_TRUE(holds(dump, "check-box \"Remember this path for \\\"General\\\" category\"")) << dump;
    EXPECT_TRUE(holds(dump, "text-input \"Category folder\" value=\"/downloads/\"")) << dump;
    EXPECT_EQ(save_as_value(dump), "/downloads/pack.zip");
}

// The window's size as its shapes are clipped to, "W,H".
std::string window_size(const std::string& shapes) {
    const std::size_t at = shapes.find("clip=(0,0)-(");
    if (at == std::string::npos) return {};
    const std::size_t from = at + 12;
    return shapes.substr(from, shapes.find(')', from) - from);
}

// The rectangle of the button on the Preview row (y 128 to 149), "L,R"; empty when there is none.
std::string preview_span(const std::string& shapes) {
    for (std::size_t at = shapes.find("rect px("); at != std::string::npos;
         at = shapes.find("rect px(", at + 1)) {
        const std::string line = shapes.substr(at, shapes.find('\n', at) - at);
        const std::size_t mid = line.find(",128)-(");
        if (mid == std::string::npos || line.find(",149)", mid) == std::string::npos) continue;
        const std::string left = line.substr(8, mid - 8);
        const std::size_t right_from = mid + 7;
        return left + "," + line.substr(right_from, line.find(',', right_from) - right_from);
    }
    return {};
}

// The debrid row names the account the door finds for the address, follows it as the host lists change
// (the window's height with it) and unticked probes without it; a probe already going without the service
// is not started again when the service goes.
TEST(FileInfoWindow, TheDebridRowNamesTheAccountAndFollowsIt) {
    const std::string work = "Real-Debrid (\u2066work\u2069)";
    FileInfoFixture f;
    f.door.debrid_service = work;
    Harness h({.gpu = false});
    f.open(h, 1, "https://rapid.example.org/f/pack.zip");
    std::string dump = f.dump(h);
    const std::string row = line_of(dump, "check-box \"Download through");
    EXPECT_TRUE(holds(row, work) && holds(row, "\" checked")) << dump;
    EXPECT_EQ(window_size(h.shape_dump(FileInfoFixture::window())), "570,260");
    ASSERT_EQ(f.door.probes.size(), 1u);
    EXPECT_FALSE(f.door.probes[0].no_debrid);
    // The host lists change: the service goes, the row and its height with it, and the probe starts again.
    f.door.debrid_service.reset();
    h.run(f.frame(), 2);
    EXPECT_FALSE(holds(f.dump(h), "Download through")) << f.dump(h);
    EXPECT_EQ(window_size(h.shape_dump(FileInfoFixture::window())), "570,234");
    ASSERT_EQ(f.door.probes.size(), 2u);
    // It comes back; unticked, the address is probed without it, and its going again probes nothing anew.
    f.door.debrid_service = "AllDebrid";
    h.run(f.frame(), 2);
    ASSERT_EQ(f.door.probes.size(), 3u);
    h.click_node("check-box:Download through AllDebrid");
    h.run_until_idle(f.frame());
    dump = f.dump(h);
    EXPECT_TRUE(holds(line_of(dump, "check-box \"Download through"), "\" unchecked")) << dump;
    ASSERT_EQ(f.door.probes.size(), 4u);
    EXPECT_TRUE(f.door.probes.back().no_debrid);
    f.door.debrid_service.reset();
    h.run(f.frame(), 2);
    EXPECT_FALSE(holds(f.dump(h), "Download through")) << f.dump(h);
    EXPECT_EQ(f.door.probes.size(), 4u);
}

// A link without a name of its own is named by its address with the type and the video title it came with.
TEST(FileInfoWindow, ALinkWithoutANameIsNamedWithItsTypeAndTitle) {
    struct Case {
        const char* address;
        std::optional<std::string> mime, title;
        const char* save_as;
    } cases[] = {
        {"https://files.example.org/get", std::nullopt, std::nullopt, "/downloads/get"},
        {"https://files.example.org/get", "application/zip", std::nullopt, "/downloads/Compressed/get.zip"},
        {"https://files.example.org/v/clip.mp4", std::nullopt, "A talk", "/downloads/A talk.mp4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.save_as);
        FileInfoFixture f;
        Harness h({.gpu = false});
        ipc::IpcRequest request;
        request.mime = c.mime;
        request.video_title = c.title;
        f.open(h, 1, c.address, request);
        EXPECT_EQ(save_as_value(f.dump(h)), c.save_as) << f.dump(h);
    }
}

// A hand-off that came with the file's type or size goes without the service at first (it is the browser's
// own file); a new address ticks it again.
TEST(FileInfoWindow, AHandOffWithItsFilesFactsOpensWithTheServiceUnticked) {
    FileInfoFixture f;
    f.door.debrid_service = "Real-Debrid";
    Harness h({.gpu = false});
    ipc::IpcRequest request;
    request.mime = "application/zip";
    f.open(h, 1, "https://rapid.example.org/f/pack.zip", request);
    EXPECT_TRUE(holds(line_of(f.dump(h), "check-box \"Download through"), "\" unchecked")) << f.dump(h);
    ASSERT_FALSE(f.door.probes.empty());
    EXPECT_TRUE(f.door.probes[0].no_debrid);
    h.click_node("text-input:URL").key(Key::A, {.ctrl = true}).type("https://rapid.example.org/f/b.zip");
    h.run_until_idle(f.frame());
    EXPECT_TRUE(holds(line_of(f.dump(h), "check-box \"Download through"), "\" checked")) << f.dump(h);
    EXPECT_FALSE(f.door.probes.back().no_debrid);
}

// The right column makes room for the Preview caption: up to 92 pt on a button it keeps the designed
// places; beyond, the window widens by the rest and the column moves right by half of it, the button as
// wide as its caption and never past 8 pt from the window's edge.
TEST(FileInfoWindow, ThePreviewColumnMakesRoomForItsCaption) {
    struct Case {
        float caption;
        PreviewColumn column;
    } cases[] = {
        {60, {0, 0, 480, 73}},       // a short caption keeps the designed button
        {73, {0, 0, 480, 73}},       //
        {80, {0, 0, 477, 80}},       // wider, centred under the icon
        {92, {0, 0, 470, 92}},       // as wide as the designed room, held at 470
        {130, {38, 19, 470, 130}},   // wider still: the window grows by 38
        {201, {109, 54, 470, 201}},  // half of an odd extra is rounded down
    };
    for (const Case& c : cases) {
        EXPECT_EQ(preview_column(c.caption), c.column) << c.caption;
        EXPECT_LE(c.column.button_left + c.column.button_width, 570 + c.column.extra_width - 8) << c.caption;
    }
}

struct TextSizeScope {
    explicit TextSizeScope(std::uint16_t percent) : before(text_size_percent()) {
        set_text_size_percent(percent);
    }
    ~TextSizeScope() { set_text_size_percent(before); }
    std::uint16_t before;
};

// A caption longer than the room (the pseudo-locale's brackets at the largest text size) widens the window
// and the button; mirrored in Arabic, the button keeps its place from the other edge.
TEST(FileInfoWindow, ALongPreviewCaptionWidensTheWindowAndArabicMirrorsIt) {
    const TextSizeScope large(150);
    struct Case {
        const char* language;
        bool wider;
    } cases[] = {{"pseudo", true}, {"ar", false}, {"en", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        LanguageScope language(c.language);
        FileInfoFixture f;
        Harness h({.gpu = false});
        f.open(h, 1, "https://files.example.org/pack.zip");
        const PreviewColumn column = preview_column(h.ctx());
        EXPECT_EQ(column.extra_width > 0, c.wider) << column.extra_width;
        const std::string shapes = h.shape_dump(FileInfoFixture::window());
        const int width = 570 + static_cast<int>(column.extra_width);
        EXPECT_EQ(window_size(shapes), std::to_string(width) + ",234");
        const int left = static_cast<int>(column.button_left);
        const int right = left + static_cast<int>(column.button_width);
        const bool mirrored = std::string_view(c.language) == "ar";
        EXPECT_EQ(preview_span(shapes),
                  mirrored ? std::to_string(width - right) + "," + std::to_string(width - left)
                           : std::to_string(left) + "," + std::to_string(right))
            << shapes;
        if (c.wider) {
            EXPECT_EQ(right, width - 8) << "the button stops 8 pt from the edge";
        }
    }
}

void check_look(float ppp, bool arabic, bool answered) {
    kzo::testing::ScopedVariable system_icons{"KZO_SYSTEM_ICONS", "0"};
    const testing::ArabicScope language(arabic);
    FileInfoFixture f;
    Harness h({.native_ppp = ppp});
    f.open(h, 1, "https://files.example.org/pack.zip");
    if (answered) {
        f.answer(0, 5 * 1024 * 1024 + 300 * 1024);
        h.run(f.frame(), 2);
    }
    // The file icon is the built-in picture (the desktop's differ from machine to machine), loaded on a
    // thread of its own.
    for (int i = 0; i < 4; ++i) {
        h.run_until_idle(f.frame());
        if (!h.ctx().images().wait_idle(std::chrono::seconds(5))) break;
    }
    h.run_until_idle(f.frame());
    const std::string name = std::string("dialogs/file_info") + (answered ? "_answered" : "") +
                             (arabic ? "_ar" : "") + (ppp == 1 ? "_ppp1" : "_ppp1.25");
    testing::expect_golden_text(f.dump(h), name + "_access.txt");
    testing::expect_golden_text(h.shape_dump(FileInfoFixture::window()), name + ".txt");
    KZO_SKIP_WITHOUT_GPU(h);
    testing::expect_golden(h.screenshot(FileInfoFixture::window()), name + ".png");
}

// The category list shows every category with its icon (the theme's, else the built-in picture).
void check_category_list_look(float ppp) {
    kzo::testing::ScopedVariable system_icons{"KZO_SYSTEM_ICONS", "0"};
    FileInfoFixture f;
    Harness h({.native_ppp = ppp});
    f.open(h, 1, "https://files.example.org/pack.zip");
    menu::ask_combo_open("file-info-category");
    const ViewportId list = menu::menu_window_id(
        menu::combo_list_key(
            Id::of(FileInfoFixture::window(), std::string_view("combo-light"), "file-info-category")),
        0);
    h.run(f.frame(), 2);
    for (int i = 0; i < 4; ++i) {
        h.run_until_idle(f.frame());
        if (!h.ctx().images().wait_idle(std::chrono::seconds(5))) break;
    }
    h.run_until_idle(f.frame());
    const std::string dump = h.access_dump(list);
    EXPECT_TRUE(holds(dump, "\"Torrents\"")) << dump;
    KZO_SKIP_WITHOUT_GPU(h);
    const std::string name = std::string("dialogs/file_info_categories") + (ppp == 1 ? "_ppp1" : "_ppp1.25");
    testing::expect_golden(h.screenshot(list), name + ".png");
}

TEST(FileInfoWindowLook, TheCategoryListAtOneAndAtOneAndAQuarter) {
    check_category_list_look(1);
    check_category_list_look(1.25f);
}

TEST(FileInfoWindowLook, WaitingAtOnePixelPerPoint) {
    check_look(1, false, false);
}
TEST(FileInfoWindowLook, AnsweredAtOnePixelPerPoint) {
    check_look(1, false, true);
}
TEST(FileInfoWindowLook, AnsweredAtOneAndAQuarter) {
    check_look(1.25f, false, true);
}
TEST(FileInfoWindowLook, ArabicIsMirrored) {
    check_look(1, true, true);
}

}  // namespace
}  // namespace kzo::window
