// Windows opened by name: the table of names and what a name does to a real application object and the main
// window, sent the way the intake hands them over (a "show:" window request through the window's face).

#include "app/window/main/names/window_names.hpp"
#include "app/window/main/tests/core_door.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "app/core/tests/core_fixture.hpp"
#include "app/core/view/categories.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/dialogs/options/options_window.hpp"
#include "app/window/door/window_face.hpp"
#include "app/window/main/frame_hooks.hpp"
#include "app/window/main/layout_frame.hpp"
#include "app/window/main/main_frame.hpp"
#include "app/window/main/samples/video_samples.hpp"
#include "app/window/main/samples/window_samples.hpp"
#include "app/window/main/tray/tray_panel.hpp"
#include "app/window/tests/fake_window_model.hpp"
#include "app/window/tests/window_testing_namespace.hpp"
#include "platform/files/fs_helpers.hpp"
#include "platform/files/known_folders.hpp"
#include "ui/host/dialog_host.hpp"
#include "ui/menu/menu_entry.hpp"
#include "ui/testing/harness.hpp"

namespace kzo::window {
namespace {

using K = app::CommandKind;
using S = model::DownloadStatus;

// The third column is on_first_download: here it is set for the two names that act on a download.
// A case compares the whole command, argument included, so "rss" and "rss:rules" differ only in
// their flag.
TEST(WindowNames, NamesAndTheirCommands) {
    const std::vector<std::tuple<std::string_view, app::Command, bool>> cases = {
        {"about", app::Command::plain(K::About), false},
        {"options:network:proxy", app::Command::plain(K::Options), false},
        {"rss", app::Command::flag(K::RssFeeds, false), false},
        {"rss:rules", app::Command::flag(K::RssFeeds, true), false},
        {"theme:dark", app::Command::theme("dark"), false},
        {"properties", app::Command::plain(K::Properties), true},
        {"delete", app::Command::plain(K::Remove), true},
    };
    for (const auto& [text, command, first] : cases) {
        SCOPED_TRACE(text);
        auto named = command_for_window_name(text);
        ASSERT_TRUE(named);
        EXPECT_EQ(named->command, command);
        EXPECT_EQ(named->on_first_download, first);
    }
    // A name must match whole and in its own letter case: neither the shorter "abou" nor the
    // longer "aboutx" passes for "about". "theme" without its argument is refused, while "rss"
    // without one is a command. ":about" fails because the part before the colon is empty.
    for (std::string_view unknown : {"", "About", "theme", "abou", "aboutx", ":about"})
        EXPECT_FALSE(command_for_window_name(unknown)) << unknown;
}

// An unknown word gives page 0, the same answer as "general", so a caller can't tell the two apart
// by the page. Letter case counts ("Types" falls to 0, "types" is 1), and only whole words match
// ("pair" is 11, "pairs" is 0). Several words may share one page.
TEST(WindowNames, OptionsPageWords) {
    const std::vector<std::pair<std::string_view, std::size_t>> cases = {
        {"", 0},          {"general", 0},  {"Types", 0},      {"types", 1},    {"saveto", 2},
        {"downloads", 3}, {"progress", 3}, {"connection", 4}, {"siterule", 4}, {"siterules", 4},
        {"proxy", 5},     {"logins", 6},   {"accounts", 7},   {"sounds", 8},   {"regional", 9},
        {"archives", 10}, {"remote", 11},  {"pair", 11},      {"pairs", 0},
    };
    for (const auto& [word, page] : cases) EXPECT_EQ(options_page_for(word), page) << word;
}

// One leading plus is allowed, then digits up to the very end of the text. 18446744073709551615 is
// the largest 64-bit value; one more must be refused, because a wrapped result would read as 0 and
// pass for a real argument.
TEST(WindowSamples, ArgumentsReadAsTheyShould) {
    EXPECT_EQ(read_unsigned("0"), 0u);
    EXPECT_EQ(read_unsigned("+2"), 2u);
    EXPECT_EQ(read_unsigned("18446744073709551615"), 18446744073709551615u);
    for (std::string_view bad : {"", "+", "-", "-1", "++1", "1x", " 1", "1.0", "18446744073709551616"})
        EXPECT_FALSE(read_unsigned(bad)) << bad;
    // The split is at the first colon only, so the second word may hold colons itself: "1:font:x"
    // gives "1" and "font:x". Without a colon the second word is empty, and a leading colon leaves
    // the first one empty.
    EXPECT_EQ(split_two_words("1:font:x"), (TwoWords{"1", "font:x"}));
    EXPECT_EQ(split_two_words("torrent"), (TwoWords{"torrent", ""}));
    EXPECT_EQ(split_two_words(":b"), (TwoWords{"", "b"}));
    // The playlist's presets: the position given, else the fifth.
    EXPECT_EQ(playlist_preset_choice("0", 7), 0u);
    EXPECT_EQ(playlist_preset_choice("+6", 7), 6u);
    // With seven presets the positions run from 0 to 6, so 7 is out of range and counts as no
    // position given: the answer is index 4, the fifth preset.
    EXPECT_EQ(playlist_preset_choice("7", 7), 4u);
    EXPECT_EQ(playlist_preset_choice("", 7), 4u);
    // With three presets there is no fifth, so the choice falls to the last one, index 2.
    EXPECT_EQ(playlist_preset_choice("x", 3), 2u);
    // With no presets the answer is still 0, so the result is a usable index only when the count
    // is above zero.
    EXPECT_EQ(playlist_preset_choice("", 0), 0u);
}

// A pick is the row and the first row in view. The twelve video labels take rows 0 to 11 and the
// two audio labels rows 12 and 13. With eight rows in view, picking row 12 needs a first row of 12
// - 7 = 5.
TEST(WindowSamples, FormatsPickedByLabelScrollIntoTheirEightRows) {
    std::vector<std::string> labels;
    for (int i = 0; i < 12; ++i) labels.push_back("video " + std::to_string(i) + "p");
    labels.push_back("Audio only, original m4a");
    labels.push_back("audio only, German opus");
    // Below the view: it scrolls so that the row is the last of eight.
    EXPECT_EQ(pick_format_by_label(labels, "AUDIO only, orig", 0), (FormatPick{12, 5}));
    // The word is found here in the middle of its label, in another letter case: "german" lies
    // inside "audio only, German opus", row 13, and 13 - 7 = 6 becomes the first row.
    EXPECT_EQ(pick_format_by_label(labels, "german", 0), (FormatPick{13, 6}));
    // Above it: the row becomes the first; inside it the view stays.
    EXPECT_EQ(pick_format_by_label(labels, "video 2", 6), (FormatPick{2, 2}));
    // From first row 3 the view covers rows 3 to 10, so row 7 is already visible and the view must
    // not move.
    EXPECT_EQ(pick_format_by_label(labels, "video 7", 3), (FormatPick{7, 3}));
    // "video 1" also fits "video 10p" and "video 11p" at rows 10 and 11; the earliest row wins.
    EXPECT_EQ(pick_format_by_label(labels, "video 1", 0), (FormatPick{1, 0}))
        << "the first label that begins so";
    EXPECT_FALSE(pick_format_by_label(labels, "webm", 0));
    // An empty word would fit every label, so it has to be refused by itself or it would pick row
    // 0.
    EXPECT_FALSE(pick_format_by_label(labels, "", 0));
}

model::Item download(std::uint64_t id, std::string name, S status = S::Queued) {
    model::Item item;
    item.id = id;
    // The url is put together before the name is moved into file_name; after the move the content
    // of name can't be relied on.
    item.url = "http://127.0.0.1:9/" + name;
    item.file_name = std::move(name);
    item.status = status;
    return item;
}

// The search for the archive goes by place in the list, latest first: 6 is no archive, 5 did not
// finish, 4 and 3 are second volumes, which leaves 2. The id lists keep the order of the items.
TEST(WindowSamples, LatestFinishedArchiveAndIdsByState) {
    const std::vector<model::Item> items = {
        download(1, "film.part1.rar", S::Complete), download(2, "notes.zip", S::Complete),
        download(3, "set.part2.rar", S::Complete),  download(4, "big.7z.002", S::Complete),
        download(5, "pending.zip", S::Error),       download(6, "report.pdf", S::Complete),
    };
    const model::Item* found = latest_finished_archive(items);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->id, 2u) << "later volumes, unfinished archives and other files are passed over";
    // With only the first item in the span, its first volume (".part1.rar") is accepted: a first
    // volume counts as an archive, a later one does not.
    EXPECT_EQ(latest_finished_archive(std::span(items).first(1))->id, 1u);
    // A span holding nothing but a second volume gives a null pointer, so callers must check the
    // result before they use it.
    EXPECT_EQ(latest_finished_archive(std::span(items).subspan(2, 1)), nullptr);
    EXPECT_EQ(download_ids_in(items, S::Complete), (std::vector<std::uint64_t>{1, 2, 3, 4, 6}));
    EXPECT_EQ(download_ids_in(items, S::Error), (std::vector<std::uint64_t>{5}));
    EXPECT_EQ(all_download_ids(items), (std::vector<std::uint64_t>{1, 2, 3, 4, 5, 6}));
}

// The main window over a real application object in the harness, names sent through its face.
class NamedWindows : public ::testing::Test {
  protected:
    // Sets up the core, the face and the window, then draws one frame, so that a name sent
    // afterwards meets a window that has already been laid out. A test must call this before
    // show() or any use of core, which is empty until then.
    void build(std::vector<model::Item> items) {
        model::LoadedList store = app::testing::empty_store();
        store.items = std::move(items);
        // New downloads would be numbered from 100, above the ids the tests give their own items,
        // so the two can't collide.
        store.next_id = 100;
        core.emplace(std::move(store), app::testing::CoreFace::Attached);
        core->attach_face(face);
        // The window gets a plain pointer while the fixture's shared pointer keeps the face alive.
        window.face = face.get();
        face->attach(h.ctx().handle());
        h.run(frame());
    }
    // The face is detached while the core still exists, and only then is the core destroyed. This
    // also runs after a SetUp that skipped the test; core is then empty and reset() does nothing.
    void TearDown() override {
        face->detach();
        core.reset();
    }
    // The returned function holds this fixture by pointer and reads core when it is run, so it may
    // only run between build() and TearDown.
    std::function<void(Ui&)> frame() {
        return [this](Ui& root) { testing::frame_on_core(*core, window, root); };
    }
    // Sends the name as a window request through the face, then draws frames until nothing is left
    // to do. When it returns, the name has been handled and the windows it opened have been drawn,
    // so a test can check the result straight away.
    void show(std::string_view text) {
        face->request_window(app::named_window(std::string(text)));
        h.run_until_idle(frame());
    }
    // Straight to the names on the fake door (the real core only for the calls not yet on the door).
    void show_on(testing::FakeWindowModel& door, std::string_view text) {
        // One frame that does nothing but open the name. The rest of the window is not drawn
        // against the fake door, so a request that a drawn window would take at once can still be
        // seen waiting afterwards.
        h.run([&](Ui& root) { open_window_by_name(door, window, text, root); });
    }
    // The requests still waiting for a window, in their order and as text. A request taken by its
    // window is gone from here, which is how the tests tell a drawn window from one not drawn.
    std::vector<std::string> waiting() const {
        std::vector<std::string> out;
        for (const auto& r : window.frame.windows.waiting) out.push_back(app::window_request_text(r));
        return out;
    }

    testing::Harness h{{.gpu = false}};
    std::shared_ptr<WindowFace> face = std::make_shared<WindowFace>();
    std::optional<testing::RealCore> core;
    // Declared last, so it is destroyed first, before the core and before the face it points to.
    MainWindow window;
};

// Confirmation is switched off so that the name removes at once instead of asking. Of 4 and 9 the
// first goes, although nothing was selected beforehand.
TEST_F(NamedWindows, DeleteRemovesTheFirstDownloadOnly) {
    build({download(4, "4"), download(9, "9")});
    core->change_settings([](model::Settings& s) { s.confirm_delete = false; });
    show("delete");
    ASSERT_EQ(core->items().size(), 1u);
    EXPECT_EQ(core->items().front().id, 9u);
    // An empty list: nothing to act on.
    show("delete");
    // The call before this one removed download 9, so this one meets a list that is already empty
    // and must do nothing.
    show("delete");
    EXPECT_TRUE(core->items().empty());
}

// Positions count from 1 in the shown order, so "select:+2" selects id 9. The steps build on each
// other: an argument that is 0, past the end, negative, no number or missing leaves the previous
// selection as it was. The last one doesn't fit 64 bits and is likewise ignored, not cut down to
// the last row.
TEST_F(NamedWindows, SelectTakesTheNthShownDownload) {
    build({download(4, "a"), download(9, "b"), download(12, "c")});
    const std::vector<std::pair<std::string_view, std::vector<std::uint64_t>>> steps = {
        {"select:+2", {9}},  {"select:0", {9}},          {"select:+", {9}},
        {"select:4", {9}},   {"select:-1", {9}},         {"select:x", {9}},
        {"select", {9}},     {"select:3", {12}},         {"select:1", {4}},
        {"select:none", {}}, {"select:all", {4, 9, 12}}, {"select:99999999999999999999", {4, 9, 12}},
    };
    for (const auto& [text, selected] : steps) {
        show(text);
        std::vector<std::uint64_t> now = core->selection().selected;
        // The order in which the core keeps its selection doesn't matter here, so it is sorted
        // before the comparison.
        std::ranges::sort(now);
        EXPECT_EQ(now, selected) << text;
    }
}

// Junk still asks for the preview, with id 0, so the record is set and holds 0. That differs from
// an empty record, which means that nothing was asked.
TEST_F(NamedWindows, ZipPreviewTakesJunkAsZero) {
    build({});
    show("zip-preview:+7");
    EXPECT_EQ(window.frame.named.zip_preview, 7u);
    for (std::string_view junk : {"zip-preview:seven", "zip-preview", "zip-preview:-"}) {
        show(junk);
        EXPECT_EQ(window.frame.named.zip_preview, 0u) << junk;
    }
    // Four names were sent but one request waits: its text carries no id, so the repeats fall
    // together and the id last asked for is the one kept in named.zip_preview.
    EXPECT_EQ(waiting(), (std::vector<std::string>{"zip-preview"}));
}

// The name states the wanted result and does not toggle. A plain toggle would fail at the first
// step, showing the hidden pane on "preview:off", and again at "preview:yes", hiding the shown
// one.
TEST_F(NamedWindows, PreviewOnlyChangesAPaneInTheOtherState) {
    build({});
    core->change_settings([](model::Settings& s) { s.preview_pane = false; });
    show("preview:off");
    EXPECT_FALSE(core->settings()->preview_pane) << "hidden stays hidden";
    show("preview");
    EXPECT_TRUE(core->settings()->preview_pane);
    show("preview:yes");
    EXPECT_TRUE(core->settings()->preview_pane) << "shown stays shown";
    show("preview:off");
    EXPECT_FALSE(core->settings()->preview_pane);
}

// A built-in category is found by its English name in any letter case. A shown name is lowered
// first and then compared with the text as typed, so "work stuff" finds "Work Stuff" while the
// name's own spelling, "Work Stuff", does not.
TEST_F(NamedWindows, CategoriesMatchByEnglishNameOrLowerCaseShownName) {
    build({});
    core->change_settings([](model::Settings& s) {
        s.custom_categories.push_back({7, "Work Stuff", "", std::nullopt});
    });
    const model::CategoryKind compressed{model::Category::Compressed, 0},
        work = model::CategoryKind::custom(7);
    const std::vector<std::tuple<std::string_view, std::optional<CategoryAsk>>> cases = {
        {"category:COMPRESSED", CategoryAsk{K::CategoryProps, compressed, false}},
        {"category:documents", CategoryAsk{K::CategoryProps, {model::Category::Documents, 0}, false}},
        {"category:work stuff", CategoryAsk{K::CategoryProps, work, false}},
        {"category:Work Stuff", std::nullopt},
        {"category:WORK STUFF", std::nullopt},
        {"category:nothing", std::nullopt},
        {"category-delete:general", CategoryAsk{K::DeleteCategory, {}, false}},
        {"category-remove:work stuff", CategoryAsk{K::DeleteCategory, work, true}},
    };
    for (const auto& [text, asked] : cases) {
        // Cleared before each name, or the answer to an earlier case would remain and the names
        // that must ask nothing would appear to ask.
        window.frame.named.category.reset();
        show(text);
        EXPECT_EQ(window.frame.named.category, asked) << text;
    }
}

// The record keeps the word even when no page has it: "nonsense" stays, with page 0. Only the
// first two colons separate, so "options:siterule:a:b" has the word "siterule" and the text "a:b".
TEST_F(NamedWindows, OptionsKeepsItsPageForTheWindow) {
    build({});
    const std::vector<std::tuple<std::string_view, std::size_t, std::string, std::string>> cases = {
        {"options", 0, "", ""},
        {"options:nonsense", 0, "nonsense", ""},
        {"options:remote", 11, "remote", ""},
        {"options:pair", 11, "pair", ""},
        {"options:saveto:Video", 2, "saveto", "Video"},
        {"options:siterule:a:b", 4, "siterule", "a:b"},
    };
    for (const auto& [text, page, word, field] : cases) {
        show(text);
        ASSERT_TRUE(window.frame.named.options) << text;
        const OptionsAsk& ask = *window.frame.named.options;
        EXPECT_EQ(std::tie(ask.page, ask.word, ask.field_text), std::tie(page, word, field)) << text;
        EXPECT_TRUE(ask.to_front) << text;
    }
    // The Save-to folder sample: the category by its shown name in any letter case, its folder with a
    // trailing separator.
    core->change_settings([](model::Settings& s) { s.category_dirs = {{"Video", "/srv/films"}}; });
    show("options:saveto:VIDEO");
    EXPECT_EQ(window.frame.named.options->save_to_field, "/srv/films/");
    show("options:saveto:nothing");
    // A text that names no category leaves the folder empty; the folder found by the previous name
    // must not stay behind.
    EXPECT_FALSE(window.frame.named.options->save_to_field);
    // The window itself took the requests: it is open on the page last asked for.
    EXPECT_TRUE(waiting().empty());
    ASSERT_NE(open_options_state(h.ctx()), nullptr);
    EXPECT_EQ(open_options_state(h.ctx())->page, 2u);
    // Emptied first, so that a record found afterwards could only come from "Options" with its
    // capital letter.
    window.frame.named.options.reset();
    show("Options");
    EXPECT_FALSE(window.frame.named.options) << "names keep their letter case";
}

// What the browser extension asks for besides the page: the sub-window its word names opens over Options,
// the Save-to page shows the named category's folder, and an Options window behind another comes forward.
TEST_F(NamedWindows, OptionsOpensTheSubWindowAndFolderItIsAskedFor) {
    build({});
    using Kind = OptionsSubwindow::Kind;
    const std::vector<std::tuple<std::string_view, std::size_t, std::optional<Kind>>> cases = {
        {"options:panels", 0, Kind::Panels},       {"options:keys", 0, Kind::Keys},
        {"options:test", 0, Kind::Test},           {"options:progress", 3, Kind::Progress},
        {"options:siterules", 4, Kind::SiteRules}, {"options:certs", 0, Kind::AllowedCerts},
        {"options:account", 0, Kind::Account},     {"options:pair", 11, std::nullopt},
        {"options:remote", 11, std::nullopt},      {"options:general", 0, std::nullopt},
    };
    for (const auto& [text, page, kind] : cases) {
        SCOPED_TRACE(text);
        show(text);
        // Looked up again for each name rather than kept from the last round, since it is null
        // whenever no Options window is open.
        OptionsState* s = open_options_state(h.ctx());
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->page, page);
        // The request must be there exactly when the case expects a sub-window. The cases without
        // one then stop here, before the checks that read the request.
        ASSERT_EQ(s->request.has_value(), kind.has_value());
        if (!kind) continue;
        EXPECT_EQ(s->request->kind, *kind);
        const auto windows = h.open_windows();
        EXPECT_NE(std::ranges::find(windows, dialog_window_id(options_subwindow_id(*kind))), windows.end());
        // Closing the sub-window and drawing until idle clears the request, so the next word
        // starts from Options alone and can't pass on the sub-window of the word before.
        h.close_window(dialog_window_id(options_subwindow_id(*kind)));
        h.run_until_idle(frame());
        EXPECT_FALSE(open_options_state(h.ctx())->request);
    }
    // (Without the remote control "pair" only shows the Remote page: there is no code to show.)
    // "siterule" opens the rule editor too, on a new rule while there are none.
    show("options:siterule");
    ASSERT_TRUE(open_options_state(h.ctx())->request);
    ASSERT_TRUE(open_options_state(h.ctx())->request->rules.editor);
    // An editor without a row edits no existing rule: it is open on a new one.
    EXPECT_FALSE(open_options_state(h.ctx())->request->rules.editor->row);
    // The editor lies over the list of rules, so it is closed first and the list after it.
    h.close_window(dialog_window_id("opt-site-rule"));
    h.close_window(dialog_window_id("opt-site-rules"));
    h.run_until_idle(frame());
    // The Save-to folder field: the category by its shown name in any letter case, with a trailing separator.
    core->change_settings([](model::Settings& s) { s.category_dirs = {{"Video", "/srv/films"}}; });
    // Options is closed here so that the next name opens it anew, after the change of settings,
    // instead of reusing the state that was already open.
    h.close_window(dialog_window_id(kOptionsId));
    h.run_until_idle(frame());
    show("options:saveto:VIDEO");
    OptionsState* s = open_options_state(h.ctx());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->page, 2u);
    EXPECT_EQ(s->open.folder_text, "/srv/films/");
    // The state keeps its category as a position in the list of choices, and that list is made
    // from the settings being edited. The position must therefore be looked up in the same edited
    // settings to mean the right category.
    EXPECT_EQ(app::category_choices(s->open.edited).at(s->category),
              (model::CategoryKind{model::Category::Video, 0}));
    // Asked again while the main window has the focus, the open Options window comes to the front.
    h.focus_window(Context::root(), true);
    h.run_until_idle(frame());
    show("options:general");
    EXPECT_EQ(h.platform().focused_window(), dialog_window_id(kOptionsId));
}

// Skipped when the switch is on, because the name would then hold up the thread that runs this
// test. With the switch off the stall or spin is left out, but the window still comes back, which
// shows that bringing it back does not depend on the switch.
TEST_F(NamedWindows, ACrashTestWithTheSwitchOffOnlyBringsTheWindowBack) {
    if (platform::env_var("KZO_CRASH_TEST") == "1") GTEST_SKIP() << "the crash-test switch is on here";
    build({download(3, "a")});
    show("tray");
    EXPECT_TRUE(window.frame.hidden);
    // Hiding to the tray is recorded twice, in the frame and in the tray's own state, and both
    // have to agree.
    EXPECT_TRUE(window.frame.tray.state.hidden_to_tray);
    show("crash-test:hidden-spin:3");
    EXPECT_FALSE(window.frame.hidden) << "brought back, not hidden again";
    show("tray");
    show("crash-test:minimized-stall");
    EXPECT_FALSE(window.frame.hidden);
    EXPECT_EQ(core->items().size(), 1u);
}

// The look's submenus (Theme, Interface size, Draw with, Font) are View's, the bar's fourth menu.
TEST_F(NamedWindows, AMenuOfTheBarOpensWithItsSubmenu) {
    build({});
    show("menu:1:font");
    // The number is a position counted from 0: menu 1 is File and menu 3 is View. A submenu word
    // that the menu doesn't have is ignored and the menu opens anyway.
    ASSERT_EQ(window.layout.open_menu, 1u);
    std::string dump = h.access_dump();
    EXPECT_NE(dump.find("menu-item \"File Alt+F\" expanded"), std::string::npos) << dump;
    EXPECT_EQ(dump.find("\" expanded has-popup\n      menu"), std::string::npos)
        << "File has no Font submenu";
    show("menu:3:font");
    dump = h.access_dump();
    EXPECT_NE(dump.find("menu-item \"Font\" expanded has-popup"), std::string::npos) << dump;
    // With no downloads, a word opens the first menu of the bar.
    show("menu:torrent");
    EXPECT_EQ(window.layout.open_menu, 0u);
    EXPECT_FALSE(window.layout.context_menu);
    dump = h.access_dump();
    // The Font submenu was open a moment ago under View; opening another menu must not leave it
    // expanded.
    EXPECT_EQ(dump.find("\"Font\" expanded"), std::string::npos) << dump;
    show("menu:3:theme");
    EXPECT_EQ(window.layout.open_menu, 3u);
    EXPECT_NE(h.access_dump().find("menu-item \"Theme\" expanded has-popup"), std::string::npos)
        << h.access_dump();
    // 9 is cut down to the last position, 4, since the bar has five menus. This differs from
    // "select", where a number past the end changes nothing.
    show("menu:9");
    EXPECT_EQ(window.layout.open_menu, 4u) << "past the bar: its last menu";
}

TEST_F(NamedWindows, AMenuWordWithDownloadsOpensTheRowMenuOnTheFirst) {
    build({download(4, "a"), download(9, "b")});
    show("menu:1");
    EXPECT_EQ(window.layout.open_menu, 1u);
    show("menu:torrent");
    // The bar's menu and the row menu exclude each other: opening the row menu empties open_menu,
    // so that two menus are never open together here.
    EXPECT_FALSE(window.layout.open_menu) << "the menu bar's menu closes";
    ASSERT_TRUE(window.layout.context_menu);
    EXPECT_EQ(window.layout.context_menu->target.download, 4u);
    EXPECT_EQ(window.layout.context_menu->anchor, (Vec2{240, 150}));
    EXPECT_EQ(core->selection().selected, (std::vector<std::uint64_t>{4}));
    // Copied, not referred to, because the next name closes the popup and the record it came from
    // is gone.
    const std::uint64_t serial = window.layout.context_menu->epoch;
    // The popup's window name is made from its serial, so the dump can only be found with the
    // serial of the popup that is open now.
    const std::string row_menu = h.access_dump(menu::menu_window_id(context_menu_name(serial), 0));
    EXPECT_NE(row_menu.find("menu-item \"Properties"), std::string::npos) << row_menu;
    show("move-rename");
    EXPECT_FALSE(window.layout.context_menu) << "move-rename closes the popup";
    show("context:blank");
    ASSERT_TRUE(window.layout.context_menu);
    EXPECT_GT(window.layout.context_menu->epoch, serial) << "a new popup takes a new serial";
    // "context:blank" opens the menu of the empty area, so its target has no download, even though
    // the list isn't empty.
    EXPECT_FALSE(window.layout.context_menu->target.download);
}

// From the end of the list, 9 is no archive and 8 is a second volume, so the menu opens on 6. The
// selection moves to that download too, so the menu and the selection speak of the same one.
TEST_F(NamedWindows, ContextOpensOnTheLatestFinishedArchive) {
    build({download(4, "old.zip", S::Complete), download(6, "new.part1.rar", S::Complete),
           download(8, "new.part2.rar", S::Complete), download(9, "last.bin")});
    show("context");
    ASSERT_TRUE(window.layout.context_menu);
    EXPECT_EQ(window.layout.context_menu->target.download, 6u);
    EXPECT_EQ(window.layout.context_menu->anchor, (Vec2{360, 220}));
    EXPECT_EQ(core->selection().selected, (std::vector<std::uint64_t>{6}));
    show("context:all");
    EXPECT_EQ(window.layout.context_menu->target.download, 4u) << "the first shown download";
    // The menu's target is one download, the first, while the selection holds all four: "all"
    // widens what is selected, not what the menu points at.
    EXPECT_EQ(core->selection().selected.size(), 4u);
}

TEST_F(NamedWindows, TheGrabberSampleIsAddedOnce) {
    build({});
    show("grabber:empty");
    ASSERT_TRUE(core->grabber_links());
    // An opened grabber without links is present and empty, which is not the same as no grabber at
    // all. Both checks are needed to tell the two apart.
    EXPECT_TRUE(core->grabber_links()->empty());
    show("grabber");
    ASSERT_EQ(core->grabber_links()->size(), 6u);
    for (const auto& link : *core->grabber_links())
        EXPECT_TRUE(link.offer.address.starts_with("https://example.com/") ||
                    link.offer.address.starts_with("https://dl.example.com/"))
            << link.offer.address;
    EXPECT_EQ(core->grabber_links()->front().name, "holiday.part1.rar");
    // 1610612736 bytes is one and a half times 2 to the power of 30, so the sample's first size
    // does not fit a signed 32-bit number.
    EXPECT_EQ(core->grabber_links()->front().size, 1610612736u);
    show("grabber");
    EXPECT_EQ(core->grabber_links()->size(), 6u) << "the grabber's own duplicate check";
}

// Both ids are offered, the finished 4 and the queued 9, without either being selected first. The
// name only puts the question; the list stays whole until it is answered.
TEST_F(NamedWindows, DeleteFilesAsksAboutEveryDownloadWithItsFiles) {
    build({download(4, "a", S::Complete), download(9, "b")});
    show("delete-files");
    ASSERT_TRUE(core->delete_confirmation());
    EXPECT_EQ(core->delete_confirmation()->ids, (std::vector<std::uint64_t>{4, 9}));
    EXPECT_TRUE(core->delete_confirmation()->with_files);
    EXPECT_EQ(core->items().size(), 2u) << "only asked";
}

TEST_F(NamedWindows, ImportReadsTheFileAtTheArgumentsPath) {
    build({});
    show("import");
    EXPECT_TRUE(window.layout.imports.empty()) << "no path, nothing to read";
    const std::filesystem::path list = core->folder() / "links.txt";
    ASSERT_TRUE(
        platform::write_text_file(list, "see http://127.0.0.1:9/one.bin\nhttp://127.0.0.1:9/two.bin\n"));
    show("import:" + list.string());
    ASSERT_TRUE(app::testing::eventually([&] {
        // Each try draws a frame, because a list finished on its own thread is taken in by a step
        // of the frame. Waiting without drawing would never see the result.
        h.run(frame());
        auto door = core->door();
        return door.scheduler().grabber() != nullptr;
    })) << "the list is read on its own thread and handed to the grabber";
    auto door = core->door();
    WindowModel& model = door;
    // The first line has a word before its address; only the two addresses become links. The
    // package takes its name from the file they were read from.
    EXPECT_EQ(model.scheduler().grabber()->links.size(), 2u);
    EXPECT_EQ(model.scheduler().grabber()->packages.front().name, "links.txt");
}

// Requests are told apart by their whole text, argument included. "safari-steps" and
// "safari-steps:x" wait separately, while the second "safari-steps:x" adds nothing, so four names
// leave three waiting.
TEST_F(NamedWindows, WindowsNotDrawnYetKeepTheirNamesWaiting) {
    build({download(4, "a")});
    show("safari-steps");
    show("safari-steps:x");
    show("progress:later");
    show("safari-steps:x");
    EXPECT_EQ(waiting(),
              (std::vector<std::string>{"show:safari-steps", "show:safari-steps:x", "show:progress:later"}));
    ASSERT_EQ(core->progress_windows().size(), 1u);
    // "progress:later" names no page, so it waits, yet the progress window of the last download is
    // opened all the same.
    EXPECT_EQ(core->progress_windows().front().id, 4u) << "the last download's state";
    // A window kind that registered its step gets the argument instead.
    std::vector<std::string> seen;
    // The step keeps a reference to the local list, so it must be forgotten before this test ends;
    // otherwise a later "extension" name would write to a list that no longer exists.
    register_window_sample("extension", [&](WindowModel&, MainWindow&, std::string_view argument) {
        seen.emplace_back(argument);
    });
    show("extension:x");
    forget_window_sample("extension");
    EXPECT_EQ(seen, (std::vector<std::string>{"x"}));
    EXPECT_EQ(waiting().size(), 3u);
    show("existing-files");
    ASSERT_TRUE(window.frame.existing_files);
    EXPECT_EQ(window.frame.existing_files->count, 3u);
    const std::filesystem::path first = window.frame.existing_files->first_path;
    EXPECT_EQ(first.parent_path().filename(), "Big Buck Bunny");
    EXPECT_EQ(first.filename(), "big_buck_bunny_1080p.mkv");
    EXPECT_EQ(waiting().size(), 3u) << "its window is drawn: nothing waits for it";
}

// The progress window's words open its page (also one hidden from the tab row) or a torrent tab under the
// details of the last download's window; nothing waits for them.
TEST_F(NamedWindows, ProgressWordsOpenThePageOrTheTorrentTabTheyName) {
    struct Case {
        const char* word;
        std::uint8_t tab;
        std::uint8_t torrent_tab;
    };
    // The two numbers are the page and the torrent tab. The words for torrent tabs all open page 2
    // and differ only in the second number; "done" and "files" lead to the same place.
    const Case cases[] = {{"stats", 0, 0}, {"limit", 1, 0},    {"done", 2, 0},   {"files", 2, 0},
                          {"peers", 2, 1}, {"trackers", 2, 2}, {"pieces", 2, 3}, {"general", 2, 4}};
    build({download(3, "a"), download(4, "b")});
    show("progress");
    auto door = core->door();
    WindowModel& model = door;
    ASSERT_EQ(model.progress().progress_windows().size(), 1u);
    // A reference into the core's own list. It stays good through the loop because every word
    // reuses the window of download 4 and none adds another.
    app::ProgressWindowState& w = model.progress().progress_windows().front();
    // Pages 1 and 2 start hidden and the details closed, so the checks below can only pass if the
    // words bring them back. "limit" restores page 1 and "done" page 2; page 0 was never hidden.
    w.hidden_tabs = {1, 2};
    w.details_shown = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        show(std::string("progress:") + c.word);
        EXPECT_EQ(w.id, 4u) << "the last download's window";
        EXPECT_EQ(w.tab, c.tab);
        EXPECT_EQ(w.torrent_tab, c.torrent_tab);
        EXPECT_EQ(std::ranges::count(w.hidden_tabs, w.tab), 0) << "the page it opens is shown again";
    }
    EXPECT_TRUE(w.details_shown);
    EXPECT_EQ(w.hidden_tabs, (std::vector<std::uint8_t>{})) << "both hidden pages were opened";
    EXPECT_EQ(waiting(), (std::vector<std::string>{"show:progress"})) << "only the bare name waits";
}

TEST_F(NamedWindows, OnTheDoorTheListNamesAskTheCoreForWhatTheyShow) {
    build({});
    testing::FakeWindowModel door;
    // An empty list: nothing to delete, fetch again or follow.
    for (std::string_view text : {"delete-files", "redownload", "progress"}) show_on(door, text);
    EXPECT_TRUE(door.removals.empty());
    EXPECT_TRUE(door.ran.empty());
    EXPECT_TRUE(door.restarted.empty());
    EXPECT_TRUE(door.progress_samples.empty());
    door.add(4, S::Downloading, "a");
    door.add(9, S::Complete, "b");
    door.add(12, S::Error, "c");
    // Gives 4 an entry in figures besides its Downloading status, so the fake door shows it as a
    // running download.
    door.figures[4] = {};
    show_on(door, "delete-files");
    EXPECT_EQ(door.removals, (std::vector<testing::FakeWindowModel::Removal>{{{9, 12}, true}}))
        << "a running download is not offered for deleting";
    // Emptied so that the entry checked next can only come from "redownload".
    door.ran.clear();
    show_on(door, "redownload");
    ASSERT_EQ(door.ran.size(), 1u) << "asked first, in its confirmation window";
    EXPECT_EQ(door.ran[0].command, app::Command::plain(app::CommandKind::Redownload));
    EXPECT_EQ(door.ran[0].target, std::optional<std::uint64_t>(4)) << "the first download";
    EXPECT_TRUE(door.restarted.empty()) << "nothing starts again before the answer";
    show_on(door, "progress");
    // The last in the list is taken whatever its state: 12 ended with an error and is still the
    // one shown.
    EXPECT_EQ(door.progress_samples, (std::vector<std::uint64_t>{12})) << "the last download";
    EXPECT_EQ(waiting(), (std::vector<std::string>{"show:progress"}));
    show_on(door, "font:/usr/share/fonts/a.ttf");
    EXPECT_EQ(door.live->interface_font, std::filesystem::path("/usr/share/fonts/a.ttf"));
    EXPECT_EQ(door.settings_changes, 1);
    show_on(door, "existing-files");
    ASSERT_TRUE(window.frame.existing_files);
    EXPECT_EQ(std::filesystem::path(window.frame.existing_files->first_path),
              door.download_folder / "Big Buck Bunny" / "big_buck_bunny_1080p.mkv");
    EXPECT_GE(door.shown, 1) << "the main window comes back first";
}

TEST_F(NamedWindows, OnTheDoorTheGrabberOpensEmptyThenWithItsSample) {
    build({});
    testing::FakeWindowModel door;
    show_on(door, "grabber:empty");
    ASSERT_EQ(door.grabber_opens.size(), 1u);
    EXPECT_TRUE(door.grabber_opens[0].first.empty());
    EXPECT_EQ(door.grabber_opens[0].second, "Links from the browser");
    show_on(door, "grabber");
    // One call from "grabber:empty" and two from "grabber", which opens with no links first and
    // hands over the sample in a second call: 1 + 2 = 3.
    ASSERT_EQ(door.grabber_opens.size(), 3u) << "opened, then given the sample";
    EXPECT_TRUE(door.grabber_opens[1].first.empty());
    const std::vector<app::FoundLink>& links = door.grabber_opens[2].first;
    ASSERT_EQ(links.size(), 6u);
    EXPECT_EQ(links.front().address, "https://dl.example.com/files/holiday.part1.rar");
    EXPECT_EQ(links.front().size, 1610612736u);
    EXPECT_FALSE(links[2].size) << "a size not known";
    for (const app::FoundLink& link : links) EXPECT_EQ(link.referer, "https://example.com/files/");
}

// No folder is set for Video, so it is the download folder with the category's name below it.
// General has no folder of its own and gives the download folder itself. Both end in a separator.
TEST_F(NamedWindows, OnTheDoorTheSaveToSampleShowsTheCategorysFolder) {
    build({});
    testing::FakeWindowModel door;
    show_on(door, "options:saveto:VIDEO");
    ASSERT_TRUE(window.frame.named.options);
    const std::string folder = (door.download_folder / "Video").string() + "/";
    EXPECT_EQ(window.frame.named.options->save_to_field, folder);
    show_on(door, "options:saveto:general");
    EXPECT_EQ(window.frame.named.options->save_to_field, door.download_folder.string() + "/");
}

// Skipped when the test mode is on, since these names would then work. Nothing may be left waiting
// either: a refused name must not be kept for a window to take later.
TEST_F(NamedWindows, TestModeNamesDoNothingOutsideTheTestMode) {
    if (window_names_test_mode()) GTEST_SKIP() << "KZO_OFFSCREEN is on here";
    build({download(4, "a", S::Complete)});
    const float zoom = h.ctx().zoom();
    for (std::string_view text : {"zoom:2", "tray-panel", "queue-pick", "group-done", "renderer-lost"})
        show(text);
    EXPECT_EQ(h.ctx().zoom(), zoom);
    EXPECT_FALSE(window.frame.tray.panel);
    EXPECT_FALSE(core->queue_pick());
    EXPECT_EQ(core->completion_reports(), 0u);
    EXPECT_TRUE(waiting().empty());
}

}  // namespace
}  // namespace kzo::window

namespace kzo::window {
namespace {

// A run that only notes being stopped.
class StoppableRun final : public app::OtherRun {
  public:
    void stop() override { stopped = true; }
    // The run never reports its end, so the core goes on holding it even after stop(), and a test
    // decides itself when it is over.
    bool ended() const override { return false; }
    bool stopped = false;
};

// The test mode's names: run by their own ctest entry with KZO_OFFSCREEN=1.
class NamedWindowsTestMode : public NamedWindows {
  protected:
    void SetUp() override {
        if (!window_names_test_mode()) GTEST_SKIP() << "the test mode's names need KZO_OFFSCREEN=1";
    }
    // The core and the test share the run, so the test can still read stopped after the core has
    // let go of it.
    std::shared_ptr<StoppableRun> run(std::uint64_t id) {
        auto fake = std::make_shared<StoppableRun>();
        core->hold_run(id, fake);
        return fake;
    }
};

TEST_F(NamedWindowsTestMode, TrayPanelListsRunsAndStopsThemAsAsked) {
    build({download(4, "a", S::Downloading), download(6, "b"), download(9, "c", S::Downloading)});
    auto first = run(4), second = run(9);
    show("tray-panel");
    ASSERT_TRUE(window.frame.tray.panel);
    // The click is in screen coordinates: the main window's outer corner plus (600, 400). It moves
    // with the window, so a fixed number would not do.
    EXPECT_EQ(window.frame.tray.panel->click, (h.ctx().info(Context::root())->outer->min + Vec2{600, 400}));
    EXPECT_TRUE(window.frame.tray.panel->kept.empty());
    EXPECT_FALSE(first->stopped || second->stopped);
    const std::vector<ViewportId> open = h.open_windows();
    EXPECT_NE(std::ranges::find(open, tray_panel_id()), open.end());
    show("tray-panel:paused");
    // Download 6 is only queued, so the panel lists 4 and 9. "paused" stops the first of them and
    // remembers its id in kept; "idle" then stops the rest and empties kept.
    EXPECT_TRUE(first->stopped);
    EXPECT_FALSE(second->stopped) << "only the first listed";
    EXPECT_EQ(window.frame.tray.panel->kept, (std::vector<std::uint64_t>{4}));
    show("tray-panel:idle");
    EXPECT_TRUE(second->stopped);
    EXPECT_TRUE(window.frame.tray.panel->kept.empty());
    core->end_all_runs();
}

// Download 5 is queued, so "group-done" finds nothing to report although the list isn't empty.
// "queue-pick" needs only some download, which is why the list is emptied before it is tried.
TEST_F(NamedWindowsTestMode, AnEmptyListHasNoQueueToPickNorGroupReport) {
    build({download(5, "a")});
    core->change_settings([](model::Settings& s) { s.confirm_delete = false; });
    show("group-done");
    EXPECT_EQ(core->completion_reports(), 0u) << "nothing finished, nothing to report";
    show("delete");
    show("queue-pick");
    EXPECT_FALSE(core->queue_pick()) << "no download to ask about";
}

TEST_F(NamedWindowsTestMode, QueuePickGroupDoneAndZoom) {
    build({download(4, "a", S::Complete), download(6, "b", S::Error), download(9, "c", S::Complete)});
    show("queue-pick");
    ASSERT_TRUE(core->queue_pick());
    EXPECT_EQ(core->queue_pick()->ids, (std::vector<std::uint64_t>{4}));
    // The question offers one name for each queue the core has.
    EXPECT_EQ(core->queue_pick()->names.size(), core->queue_count());
    // Only the increase is compared, so the check doesn't depend on reports counted earlier.
    const std::size_t before = core->completion_reports();
    show("group-done");
    ASSERT_EQ(core->completion_reports(), before + 1);
    // The sample's report opens its "Downloads complete" window; no request is left waiting for one.
    const std::vector<std::string> asked = waiting();
    EXPECT_EQ(std::ranges::find(asked, "group-done"), asked.end());
    const std::vector<ViewportId> open = h.open_windows();
    EXPECT_NE(std::ranges::find(open, dialog_window_id("group-done-0")), open.end());
    const float zoom = h.ctx().zoom();
    // 0.4 and 4.5 lie outside the range, and "zoom" alone has no number. "1e0" would be a valid 1
    // but is refused for its form. "nan" has to be caught as well: it compares false with any
    // limit, so it can slip through a careless range check.
    for (std::string_view bad : {"zoom:0.4", "zoom:4.5", "zoom:x", "zoom", "zoom:1e0", "zoom:nan"}) show(bad);
    EXPECT_EQ(h.ctx().zoom(), zoom);
    show("zoom:1.5");
    EXPECT_FLOAT_EQ(h.ctx().zoom(), 1.5f);
    // The upper limit itself is still accepted.
    show("zoom:4.0");
    EXPECT_FLOAT_EQ(h.ctx().zoom(), 4.0f);
}

TEST_F(NamedWindowsTestMode, OnTheDoorTheTrayPanelCancelsAndTheCoresWindowsAreSetUp) {
    build({});
    testing::FakeWindowModel door;
    show_on(door, "queue-pick");
    show_on(door, "group-done");
    EXPECT_FALSE(door.queue_pick_sample) << "no download to ask about";
    EXPECT_TRUE(door.group_reports.empty()) << "nothing finished, nothing to report";
    door.add(4, S::Downloading, "a");
    door.add(6, S::Complete, "b");
    door.add(9, S::Error, "c");
    door.add(11, S::Downloading, "d");
    door.figures[4] = {};
    door.figures[11] = {};
    show_on(door, "tray-panel:paused");
    EXPECT_EQ(door.cancelled, (std::vector<std::uint64_t>{4})) << "the first running download";
    ASSERT_TRUE(window.frame.tray.panel);
    EXPECT_EQ(window.frame.tray.panel->kept, (std::vector<std::uint64_t>{4}));
    show_on(door, "tray-panel:idle");
    // "paused" cancelled 4 and "idle" cancels every running download. The fake only notes the
    // calls and leaves 4 running, so 4 appears a second time, followed by 11.
    EXPECT_EQ(door.cancelled, (std::vector<std::uint64_t>{4, 4, 11}));
    show_on(door, "queue-pick");
    EXPECT_EQ(door.queue_pick_sample, (std::vector<std::uint64_t>{4}));
    show_on(door, "group-done");
    // The report keeps the finished and the failed apart: 6 is complete, 9 ended with an error,
    // and the running 4 and 11 are in neither list.
    EXPECT_EQ(door.group_reports, (std::vector<testing::FakeWindowModel::GroupReport>{{{6}, {9}}}));
    const std::vector<std::string> asked = waiting();
    // The fake door opens no report window, so the request is still waiting here; over the real
    // core the same name leaves none behind.
    EXPECT_NE(std::ranges::find(asked, "group-done"), asked.end());
}

TEST_F(NamedWindowsTestMode, RendererLostCountsTheContextAsLostAfterTheFirstFrame) {
    build({});
    FrameState frame_state;
    // The loss is only counted once a first frame has been reported, so the state has to say so
    // before anything can be checked.
    frame_state.first_frame_reported = true;
    // Only without the variable must the context start out as not lost; with it set, that check
    // would not hold.
    if (!platform::env_var("KZO_TEST_LOSE_CONTEXT")) {
        EXPECT_FALSE(context_lost_for_tests(RendererKind::OpenGl, frame_state));
    }
    show("renderer-lost");
    // The same frame_state gave false before the name was sent, so the request is remembered
    // outside it.
    EXPECT_TRUE(context_lost_for_tests(RendererKind::OpenGl, frame_state));
    EXPECT_TRUE(context_lost_for_tests(RendererKind::Llvmpipe, frame_state)) << "whichever draws";
    frame_state.first_frame_reported = false;
    EXPECT_FALSE(context_lost_for_tests(RendererKind::OpenGl, frame_state)) << "not before the first frame";
}

TEST_F(NamedWindowsTestMode, DropTargetMenuOnlyWithTheDropTarget) {
    build({});
    show("drop-target-menu");
    EXPECT_FALSE(window.layout.context_menu) << "no drop target shown";
    core->change_settings([](model::Settings& s) { s.drop_target = true; });
    // The setting alone isn't enough: the drop target's window exists only after frames have been
    // drawn with it, and the menu needs that window's position.
    h.run(frame(), 2);
    h.run_until_idle(frame());
    ASSERT_TRUE(window.layout.drop_window);
    show("drop-target-menu");
    ASSERT_TRUE(window.layout.context_menu);
    EXPECT_EQ(window.layout.context_menu->target.kind, ContextTarget::Kind::DropTarget);
    // The position is on the screen and the anchor is relative to the main window, so the main
    // window's outer corner is subtracted after adding 28 each way into the drop target.
    EXPECT_EQ(window.layout.context_menu->anchor, (window.layout.drop_window->position + Vec2{28, 28} -
                                                   h.ctx().info(Context::root())->outer->min));
}

}  // namespace
}  // namespace kzo::window

namespace kzo::window {
namespace {

// The video window's samples read as real look-up answers, with what its steps pick among them.
TEST(VideoSamples, SamplesReadAsLookUpAnswers) {
    // The second argument asks for the mark that a script runtime is needed; without it the same
    // sample comes back unmarked.
    const auto adaptive = video_sample_info(VideoSample::Adaptive, true);
    ASSERT_TRUE(adaptive);
    EXPECT_EQ(adaptive->title, "A conference talk about download managers, recorded in Lisbon");
    EXPECT_EQ(adaptive->duration, 1830.0);
    EXPECT_EQ(adaptive->formats.size(), 3u);
    EXPECT_TRUE(adaptive->needs_js_runtime);
    EXPECT_FALSE(video_sample_info(VideoSample::Adaptive)->needs_js_runtime);
    const auto dubbed = video_sample_info(VideoSample::Dubbed, true);
    ASSERT_TRUE(dubbed);
    EXPECT_FALSE(dubbed->needs_js_runtime) << "only the adaptive sample is marked";
    EXPECT_EQ(dubbed->formats.size(), 13u);
    ASSERT_EQ(dubbed->subtitles.size(), 1u);
    EXPECT_EQ(dubbed->subtitles.front().name, "German");
    const auto subs = video_sample_info(VideoSample::Subtitles);
    ASSERT_TRUE(subs);
    EXPECT_EQ(subs->formats.size(), 8u);
    EXPECT_EQ(subs->subtitles.size(), 3u);
    EXPECT_EQ(subs->automatic_captions.size(), 2u);
    // Every sample carries the same page address. The quotes in the searched text make sure it is
    // a complete JSON string and not the start of a longer address.
    for (VideoSample s : {VideoSample::Adaptive, VideoSample::Dubbed, VideoSample::Subtitles})
        EXPECT_NE(video_sample_json(s).find("\"https://video.example.org/talk\""), std::string::npos);
}

TEST(VideoSamples, ThePlaylistHasSixEntriesOneOfThemPrivate) {
    const PlaylistSample p = playlist_sample();
    EXPECT_EQ(p.title, "Download managers, a course");
    ASSERT_EQ(p.entries.size(), 6u);
    EXPECT_EQ(p.entries[0].address, "https://video.example.org/watch/1");
    EXPECT_EQ(p.entries[5].address, "https://video.example.org/watch/6");
    // Five of six are available, and the next check pins the missing one to index 3, the fourth
    // entry. It has no duration either, so code that adds up or shows durations must allow for an
    // empty one.
    EXPECT_EQ(std::ranges::count_if(p.entries, &PlaylistSampleEntry::available), 5);
    EXPECT_FALSE(p.entries[3].available);
    EXPECT_FALSE(p.entries[3].duration);
}

}  // namespace
}  // namespace kzo::window
