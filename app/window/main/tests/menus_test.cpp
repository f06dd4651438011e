/*
 * Checks which menu entries, toolbar buttons and shortcut texts the main window offers for a given
 * list, selection, set of queues and settings, and that commands about the look change both the
 * settings and what is drawn. The menu tests fill a Door, whose fake model is read anew each time
 * a menu is built, so a test can change a setting and ask again. The toolbar's button test uses
 * Core, which holds a real core instead. The renderer that draws, the recorded renderer failures,
 * the theme, the text size and the active language live outside these fixtures, so a test that
 * changes one puts it back before it ends.
 */
#include "app/window/main/main_menus.hpp"

#include <gtest/gtest.h>

#include <ctime>
#include <map>
#include "app/core/view/desktop.hpp"
#include "app/core/view/scheduler.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/main/frame_hooks.hpp"
#include "app/window/main/layout_state.hpp"
#include "app/window/main/tests/main_fixture.hpp"
#include "app/window/main/toolbar.hpp"
#include "app/window/main/window_commands.hpp"
#include "app/window/tests/fake_window_model.hpp"
#include "app/window/tests/window_testing_namespace.hpp"
#include "app/windowed/tests/real_core.hpp"
#include "i18n/active_language.hpp"
#include "i18n/language_table.hpp"
#include "i18n/message_format.hpp"
#include "i18n/number_format.hpp"
#include "model/regional.hpp"
#include "testing/in_language.hpp"
#include "ui/kit/access_keys.hpp"
#include "ui/kit/ui_text.hpp"
#include "ui/menu/menu_labels.hpp"
#include "ui/theme/theme_access.hpp"

namespace kzo::window {
namespace {

using K = app::CommandKind;
using S = model::DownloadStatus;
using main_testing::download;

// The entry of the top level (or of one submenu) by its label.
const menu::MenuEntry* find(const std::vector<menu::MenuEntry>& entries, std::string_view label) {
    // Depth first: an entry, then everything below it, before its next sibling, so the first of
    // two equal labels in that order wins. Labels are matched whole, ampersands included. The
    // pointer aims into the given entries and is good only as long as they live.
    for (const auto& e : entries) {
        if (e.label == label) return &e;
        if (const auto* c = find(e.children, label)) return c;
    }
    // Null means the label is at no depth below here; the recursion relies on it to go on to the
    // next sibling.
    return nullptr;
}

// The menus over the fake door: a list, a selection and the running downloads a test gives.
struct Door {
    // Public so that a test can change the model or the layout between two builds of a menu.
    testing::FakeWindowModel door;
    LayoutState layout;
    explicit Door(std::vector<model::Item> items, std::vector<std::uint64_t> selected = {},
                  std::vector<std::uint64_t> running = {}) {
        // The list was taken by value, so its items can be moved out while the caller's own list
        // stays whole for the next case.
        for (model::Item& item : items) door.state.add_item(std::move(item));
        door.state.selection.selected = std::move(selected);
        // The subscript alone creates a default entry for the id. That the entry exists is what
        // makes the download count as running here; its status field is set apart from this.
        for (const auto id : running) door.figures[id];
    }
    // Builds from the present state at each call and returns the entries alone. A test that must
    // turn an entry's action back into a command calls build_menus itself and keeps the MainMenu.
    std::vector<menu::MenuEntry> menu(std::size_t index) const {
        return build_menus(door, layout, index).entries;
    }
    // One digit for each top-level entry of menu 1, the File menu, in order: "10000" means that
    // the first of five entries is enabled and the others are greyed.
    std::string file_enabled() const {
        std::string out;
        for (const auto& e : menu(1)) out += e.enabled ? '1' : '0';
        return out;
    }
};

// The toolbar over the real core: its Stop all follows the queues the core runs.
struct Core {
    // Bare, as in the main harness: a list and settings with no threads, so nothing changes the
    // state between the set-up and the check.
    testing::RealCore app{testing::RealCore::Bare{}};
    explicit Core(std::vector<model::Item> items, std::vector<std::uint64_t> selected = {},
                  std::vector<std::uint64_t> running = {}) {
        app.replace_items(std::move(items), 1);
        app.select(std::move(selected), std::nullopt);
        // Marks the download as running without a transfer behind it, which is all the buttons
        // need to see.
        for (const auto id : running) app.hold_run(id, nullptr);
    }
};

TEST(MainMenus, FileMenuFollowsTheSelection) {
    // A complete gallery differs from a complete file: it can be downloaded now but not
    // redownloaded, so its case ends in "10" where the plain file's ends in "01".
    model::Item gallery = download(5, "pictures", S::Complete);
    gallery.gallery = model::GallerySpec{};
    const std::vector<model::Item> items{
        download(1, "a.zip", S::Stopped), download(2, "b.zip", S::Downloading),
        download(3, "c.zip", S::Complete), download(4, "d.zip", S::Error), gallery};
    struct Case {
        const char* what;
        std::vector<std::uint64_t> selected, running;
        const char* enabled;  // Stop, Remove, Remove with files, Download Now, Redownload
    };
    // Stop needs a running download in the selection, and the removals need one that isn't
    // running. With 1 stopped and 2 running both hold, which gives "1111"; the last digit stays 0
    // because Redownload wants a single download. That is also why {1} ends in 1 and {1, 4} in 0.
    // An id that is not in the list counts like no selection.
    const std::vector<Case> cases{
        {"nothing selected", {}, {}, "00000"},
        {"one running", {2}, {2}, "10000"},
        {"a running and a stopped", {1, 2}, {2}, "11110"},
        {"one stopped plain download", {1}, {}, "01111"},
        {"two stopped plain downloads", {1, 4}, {}, "01110"},
        {"a complete download", {3}, {}, "01101"},
        {"a complete gallery", {5}, {}, "01110"},
        {"an id no longer in the list", {99}, {}, "00000"},
    };
    for (const auto& c : cases) {
        // A fresh Door for each case, so no selection or running entry carries over; the items are
        // copied into it.
        Door d(items, c.selected, c.running);
        EXPECT_EQ(d.file_enabled(), c.enabled) << c.what;
    }
}

TEST(MainMenus, AnEmptyListDisablesExportDeleteCompletedAndSelectAll) {
    Door empty({});
    // The menu is a temporary that lives to the end of this statement, long enough to read through
    // the pointer that find returns into it.
    EXPECT_FALSE(find(empty.menu(0), "E&xport")->enabled);
    EXPECT_TRUE(find(empty.menu(0), "&Import")->enabled);
    EXPECT_FALSE(find(empty.menu(2), "&Delete All Completed")->enabled);
    EXPECT_FALSE(find(empty.menu(2), "Select &all")->enabled);

    // A filter that hides every download: nothing to select, but still something to export.
    Door hidden({download(1, "a.zip", S::Complete)});
    // The same entry is on before the filter is set, so the check after it shows the filter's
    // effect and not that of the list.
    EXPECT_TRUE(find(hidden.menu(2), "Select &all")->enabled);
    hidden.door.view.filters[app::kFileNameColumn] = app::ColumnFilter::contains("nothing like it");
    EXPECT_TRUE(find(hidden.menu(0), "E&xport")->enabled);
    EXPECT_FALSE(find(hidden.menu(2), "Select &all")->enabled);
    // Deleting the completed downloads looks at the whole list, hidden rows included, while Select
    // all looks at the rows the filter lets through.
    EXPECT_TRUE(find(hidden.menu(2), "&Delete All Completed")->enabled);
}

TEST(MainMenus, QueueEntriesKeepAmpersandsOfNamesAndFollowRunning) {
    Door d({});
    // Two queues with default contents come first; the next edit indexes them, so they must exist
    // by then.
    d.door.state.edit_queues([&](std::vector<model::Queue>& queues) { queues.resize(2); });
    d.door.state.edit_queues([](std::vector<model::Queue>& queues) {
        queues[0].name = "Main queue";
        queues[1].name = "R&D";
    });
    // Goes by position, like the queues: the first runs, the second stands idle.
    d.door.state.queue_running = {true, false};
    // Both calls of queue_entries register their commands in this one menu, and command_of finds
    // them there by the action number an entry carries.
    MainMenu m;
    const auto start = queue_entries(m, d.door, true);
    ASSERT_EQ(start.size(), 2u);
    // A single ampersand in a label marks the access letter, so one that belongs to a name is
    // doubled to be shown as itself: "R&D" becomes "R&&D".
    EXPECT_EQ(start[1].label, "Start R&&D");
    EXPECT_FALSE(start[0].enabled);
    EXPECT_TRUE(start[1].enabled);
    // The command carries the queue's position, 1 for the second queue, and not its name.
    EXPECT_EQ(m.command_of(start[1].action), app::Command::queue(K::StartQueue, 1));
    const auto stop = queue_entries(m, d.door, false);
    // The mirror of the start entries: the running queue can be stopped and the idle one cannot.
    EXPECT_TRUE(stop[0].enabled);
    EXPECT_FALSE(stop[1].enabled);
    // No queues: the submenus open empty.
    Door none({});
    EXPECT_TRUE(find(none.menu(2), "Start &queue")->children.empty());
}

TEST(MainMenus, ViewMenuHasItsFifteenEntriesAndTheirChecks) {
    Door d({});
    // Two switches away from their defaults: the speed limit shows in the Downloads menu, the
    // always dark choice in the View menu.
    d.door.change_settings([](model::Settings& s) {
        s.speed_limit_on = true;
        s.always_dark = true;
    });
    const auto view = d.menu(3);
    // Stops the test here on a wrong count, since the loop and the checks below index the entries
    // by position.
    ASSERT_EQ(view.size(), 15u);
    const std::vector<std::string_view> labels{"Hide &categories",
                                               "Show &preview pane",
                                               "Arrange files",
                                               "Toolbar",
                                               "&Tray icon",
                                               "C&ustomize URL List...",
                                               "Dark Mode support",
                                               "Always dark",
                                               "Theme",
                                               "&Interface size",
                                               "Te&xt",
                                               "Draw with",
                                               "&Font",
                                               "",
                                               "&Language..."};
    // Compared by position, so a moved entry fails as well as a renamed one. The empty label is
    // the separator above Language.
    for (std::size_t i = 0; i < labels.size(); ++i) EXPECT_EQ(view[i].label, labels[i]) << i;
    EXPECT_TRUE(view[7].checked);
    EXPECT_FALSE(view[3].enabled);
    // Nothing above chose an order, a theme or a size, so these three checks sit on the defaults.
    EXPECT_TRUE(find(view, "By &Order Of Addition")->checked);
    EXPECT_TRUE(find(view, "Classic")->checked);
    EXPECT_TRUE(find(view, "100%")->checked);
    const auto downloads = d.menu(2);
    EXPECT_TRUE(find(downloads, "Turn o&n")->checked);
    EXPECT_FALSE(find(downloads, "Turn of&f")->checked);
    EXPECT_EQ(d.menu(9).size(), 14u);  // past 4: Help
}

// The View menu's Arrange files sorts by the columns it names; Referer and Parent Web Page have none, so they
// stand greyed and choose nothing rather than sorting by the Source column.
TEST(MainMenus, ArrangeFilesOffersOnlyTheSortsItHas) {
    Door d({download(1, "a.zip", S::Stopped)});
    // Sorting by size takes the check away from the order of addition, which holds it by default.
    d.door.view.sort = app::SortSpec{app::kSizeColumn, false};
    // Kept whole, not just its entries, because command_of has to look up the actions below.
    const MainMenu view = build_menus(d.door, d.layout, 3);
    const struct {
        std::string_view label;
        bool enabled, checked;
        K kind;
    } cases[] = {
        {"By &Order Of Addition", true, false, K::Arrange}, {"By &Size", true, true, K::Arrange},
        {"By Date &Added", true, false, K::Arrange},        {"By R&eferer", false, false, K::None},
        {"By Parent &Web Page", false, false, K::None},
    };
    for (const auto& c : cases) {
        const menu::MenuEntry* e = find(view.entries, c.label);
        // The lines below read through the pointer, so a label that is gone has to end the test
        // here.
        ASSERT_NE(e, nullptr) << c.label;
        EXPECT_EQ(e->enabled, c.enabled) << c.label;
        EXPECT_EQ(e->checked, c.checked) << c.label;
        // A greyed entry's action leads to the None command, so it would do nothing even if it
        // were chosen.
        EXPECT_EQ(view.command_of(e->action).kind, c.kind) << c.label;
    }
    // The kind is Arrange for several entries; comparing the whole command also checks that the
    // column is the right one.
    EXPECT_EQ(view.command_of(find(view.entries, "By Date &Added")->action),
              app::Command::arrange(app::kAddedColumn));
}

TEST(MainMenus, InterfaceSizeChecksTheSizeInForceAfterAChange) {
    Door d({});
    const auto checked = [&] {
        std::vector<std::string_view> out;
        // The menu needs a name of its own: the loop walks the children inside it, and a temporary
        // would be gone before the first step.
        const auto view = d.menu(3);
        for (const auto& e : find(view, "&Interface size")->children)
            if (e.checked) out.push_back(e.label);
        return out;
    };
    EXPECT_EQ(checked(), std::vector<std::string_view>{"100%"});
    // The window's zoom changed (Ctrl+wheel, a size chosen): the kept size follows, and so does the check.
    d.door.change_settings([](model::Settings& s) { s.interface_size = 125; });
    EXPECT_EQ(checked(), std::vector<std::string_view>{"125%"});
    // 133 is no step of the menu. It lies 8 above 125 and 17 below 150, so 125% gets the check,
    // and it alone.
    d.door.change_settings([](model::Settings& s) { s.interface_size = 133; });
    EXPECT_EQ(checked(), std::vector<std::string_view>{"125%"}) << "the nearest step";
}

// The sizes read as percentages of the interface language, in the Interface size and the Font submenus.
TEST(MainMenus, SizesAreWrittenAsTheLanguageWritesAPercentage) {
    Door d({});
    const auto labels = [&](std::string_view submenu) {
        std::vector<std::string> out;
        const auto view = d.menu(3);
        // Radio entries are the sizes and other choices; separators and plain commands in the same
        // submenu are left out.
        for (const auto& e : find(view, submenu)->children)
            if (e.kind == menu::EntryKind::Radio) out.emplace_back(e.label);
        return out;
    };
    const auto sizes = labels("&Interface size");
    EXPECT_EQ(sizes,
              (std::vector<std::string>{"100%", "110%", "115%", "120%", "125%", "150%", "175%", "200%"}));
    const auto text = labels("&Font");
    ASSERT_FALSE(text.empty());
    // The Font submenu may hold other choices before its sizes, so only its last radio entry is
    // compared.
    EXPECT_EQ(text.back(), "150%");
    for (const std::string_view code : {"de", "tr", "ar"}) {
        // Both sides are built while the language is active, since the label is worded when the
        // menu is built.
        const auto worded = kzo::testing::worded_in(code, [&] { return labels("&Interface size"); });
        const auto expected = kzo::testing::worded_in(code, [&] { return i18n::format_percent(1.5, 0); });
        // Guards the index below: the sixth of the eight sizes is 150%, which is the fraction 1.5
        // given to format_percent.
        ASSERT_EQ(worded.size(), 8u) << code;
        EXPECT_EQ(worded[5], expected) << code;
        EXPECT_NE(worded[5], "150 %") << code;
    }
}

// "Draw with" applies at the next start: its line says so only while the renderer that draws is not the one
// chosen.
TEST(MainMenus, DrawWithSaysTheChoiceWaitsOnlyWhenItDiffersFromWhatDraws) {
    // The kind that draws is shared by the whole process; it is kept here and put back at the end
    // so that later tests find it unchanged.
    const app::RendererKind before = drawing_kind();
    Door d({});
    const auto lines = [&] {
        std::vector<std::string_view> out;
        const auto view = d.menu(3);
        for (const auto& e : find(view, "Draw with")->children) out.push_back(e.label);
        return out;
    };
    const struct {
        app::RendererKind drawing;
        bool software;
        bool waits;
    } cases[] = {
        {app::RendererKind::OpenGl, false, false},
        {app::RendererKind::OpenGl, true, true},
        {app::RendererKind::Llvmpipe, true, false},
        {app::RendererKind::Llvmpipe, false, true},
    };
    // The two extra lines, a separator and the notice, appear when the kind that draws and the
    // kind asked for disagree: OpenGL drawing with software asked for, or llvmpipe drawing without
    // it.
    for (const auto& c : cases) {
        set_drawing_kind(c.drawing);
        d.door.change_settings([&](model::Settings& s) { s.software_renderer_asked = c.software; });
        std::vector<std::string_view> expected{"OpenGL", "Software (llvmpipe)"};
        if (c.waits) expected.insert(expected.end(), {"", "Applies the next time KZO starts"});
        EXPECT_EQ(lines(), expected) << int(c.drawing) << " " << c.software;
    }
    set_drawing_kind(before);
}

namespace {

// The date as the menu writes it: the local day in the regional form, wrapped in a left-to-right
// isolate so that its parts keep their order inside a right-to-left sentence.
std::string menu_date(std::uint64_t t) {
    const auto local = app::date_time_cell(static_cast<std::int64_t>(t));
    return i18n::isolate_text(i18n::kLri, model::format_date(model::regional_settings(), local->date));
}
// The line about when and until when. A retry of 0 stands for no date and is meant for patterns
// without {retry}; formatting it as a time would give a day in 1970 or just before.
std::string since(std::string_view pattern, std::uint64_t when, std::uint64_t retry) {
    return i18n::format_named(pattern, {{"date", menu_date(when)}, {"retry", retry ? menu_date(retry) : ""}});
}
// A failure with its kind and time. With drivers set it also names the ones in use, which is what
// lets the menu speak of a driver update.
app::RendererFailure record(app::FailureKind kind, std::uint64_t when, bool drivers = false) {
    app::RendererFailure f;
    f.kind = kind;
    f.when = when;
    if (drivers) f.drivers = "i915 8086:46a6; kernel 6.1.0";
    return f;
}

}  // namespace

// OpenGL chosen but passed over for a failure while llvmpipe draws: the next start passes it over too, so the
// lines name the failure and when it is tried again instead of promising the next start.
TEST(MainMenus, DrawWithTellsWhyAndUntilWhenOpenGlIsPassedOver) {
    const app::RendererKind before = drawing_kind();
    Door d({});
    const auto lines = [&] {
        std::vector<std::string> out;
        const auto view = d.menu(3);
        for (const auto& e : find(view, "Draw with")->children) out.emplace_back(e.label);
        return out;
    };
    using F = app::FailureKind;
    constexpr std::uint64_t kDay = 86'400;
    // The clock is read once, so the records and the dates expected of them are counted from the
    // same second.
    const auto now = static_cast<std::uint64_t>(std::time(nullptr));
    // A failure during a busy login gets no waiting time: its line promises the next start instead
    // of a date.
    app::RendererFailure login = record(F::NoFirstFrame, now - 10);
    login.login = true;
    app::RendererFailure drew = record(F::EndedEarly, now - kDay);
    // Drawing a minute ago is later than the failure a day ago, so OpenGL is no longer passed over
    // and the line with the date falls away; the reason stays.
    drew.drew = now - 60;
    app::RendererFailure third = record(F::NoAdapter, now - kDay);
    third.tries = 3;
    // The wait counts from the failure, not from now: 2 days past and 5 ahead make 7 for
    // EndedEarly, 1 and 29 make 30 for FrozeInDriver, 1 and 119 make 120 for NoAdapter at its
    // third try. The crash 31 days back has outlived its wait, so its date line is gone, and a
    // time that lies ahead gives none either. TooOld has no date at all: it waits for a driver
    // update, if the drivers are known.
    const struct Case {
        const char* name;
        app::RendererFailure failure;
        std::vector<std::string> tail;
    } cases[] = {
        {"ended early a week ago at most",
         record(F::EndedEarly, now - 2 * kDay),
         {"OpenGL's last start ended before its first frame",
          since("Since {date}: KZO tries it again on {retry}", now - 2 * kDay, now + 5 * kDay)}},
        {"froze in its driver, drivers known",
         record(F::FrozeInDriver, now - kDay, true),
         {"OpenGL froze inside the graphics driver here",
          since("Since {date}: KZO tries it again on {retry}, or after a driver update", now - kDay,
                now + 29 * kDay)}},
        {"a third failure without an adapter",
         third,
         {"OpenGL didn't start here",
          since("Since {date}: KZO tries it again on {retry}", now - kDay, now + 119 * kDay)}},
        {"a busy login's start",
         login,
         {"OpenGL's first frame didn't show within 10 seconds",
          since("Since {date}: KZO tries it again at its next start", now - 10, 0)}},
        {"too old, drivers known",
         record(F::TooOld, now - 400 * kDay, true),
         {"OpenGL here is too old to draw KZO",
          since("Since {date}: KZO tries it again after a driver update", now - 400 * kDay, 0)}},
        {"too old, no drivers",
         record(F::TooOld, now - kDay),
         {"OpenGL here is too old to draw KZO", since("Since {date}", now - kDay, 0)}},
        {"crashed, its time is up",
         record(F::CrashedInDriver, now - 31 * kDay),
         {"OpenGL crashed inside its driver here"}},
        {"drew since", drew, {"OpenGL's last start ended before its first frame"}},
        {"a failure time two days ahead", record(F::LostTwice, now + 2 * kDay), {"OpenGL didn't start here"}},
    };
    // Software drawing while OpenGL is the choice: the state in which a recorded failure explains
    // the difference.
    set_drawing_kind(app::RendererKind::Llvmpipe);
    d.door.change_settings([](model::Settings& s) { s.software_renderer_asked = false; });
    for (const Case& c : cases) {
        // The records outlast a Door, so the one of the case before is dropped first; otherwise it
        // could colour this case's lines.
        app::forget_run_failures();
        app::note_renderer_failure(static_cast<std::uint8_t>(app::RendererKind::OpenGl), c.failure.kind,
                                   c.failure);
        std::vector<std::string> expected{"OpenGL", "Software (llvmpipe)", ""};
        expected.insert(expected.end(), c.tail.begin(), c.tail.end());
        EXPECT_EQ(lines(), expected) << c.name;
    }
    // The software renderer chosen while OpenGL draws: the OpenGL record says nothing of that choice.
    set_drawing_kind(app::RendererKind::OpenGl);
    d.door.change_settings([](model::Settings& s) { s.software_renderer_asked = true; });
    EXPECT_EQ(lines(), (std::vector<std::string>{"OpenGL", "Software (llvmpipe)", "",
                                                 "Applies the next time KZO starts"}));
    app::forget_run_failures();
    set_drawing_kind(before);
}

// Each menu's access letters, in the interface language: the first of two entries with one letter is the
// only one Alt or the letter reaches.
void expect_distinct_letters(const std::vector<menu::MenuEntry>& entries, std::string_view context,
                             const std::string& where) {
    // Each letter with the first label that took it. The map is local to one call, so a submenu
    // starts with all letters free.
    std::map<std::string, std::string> taken;
    for (const menu::MenuEntry& e : entries) {
        if (e.kind == menu::EntryKind::Separator) continue;
        // The letter comes from the translated label, since the place of the ampersand differs
        // from language to language.
        const std::string_view shown = menu::tr_ctx(context, e.label);
        if (const std::optional<std::string> letter = access_key_of(shown)) {
            // emplace leaves an existing entry alone, so on a clash the map still holds the
            // earlier label and the message can name both.
            const auto [at, fresh] = taken.emplace(*letter, std::string(shown));
            if (!fresh)
                ADD_FAILURE() << where << ": \"" << at->second << "\" and \"" << shown << "\" both take "
                              << *letter;
        }
        // A submenu is checked on its own, with the path so far in front, so a failure tells which
        // language and which menu it is in.
        if (!e.children.empty())
            expect_distinct_letters(e.children, context, where + " > " + std::string(shown));
    }
}

TEST(MainMenus, NoTwoEntriesOfOneMenuShareAnAccessLetterInAnyLanguage) {
    const std::size_t before = i18n::language_index();
    const i18n::LanguageTable& table = i18n::language_table();
    // One complete and one stopped download with the first selected, so that the menus are built
    // over a list with something in it.
    Door d({download(1, "a.zip", S::Complete), download(2, "b.zip", S::Stopped)}, {1});
    // One queue, so that the queue submenus have an entry whose letters can be checked too.
    d.door.state.edit_queues([](std::vector<model::Queue>& queues) { queues.resize(1); });
    for (bool flipped : {false, true}) {
        // Both wordings of the View menu's switches and of the Tasks menu's drop target.
        d.layout.show_categories = !flipped;
        d.door.change_settings([&](model::Settings& s) {
            s.preview_pane = flipped;
            s.drop_target = flipped;
        });
        // The menus are rebuilt for each language under both settings of the switches, because an
        // entry can be free of clashes in one wording and not in the other.
        for (std::size_t lang = 0; lang < table.size(); ++lang) {
            i18n::set_active_language(lang);
            const std::string code(table.code_of(lang));
            // The titles are wrapped as entries so that the same check serves the bar itself.
            // Their order has to follow the menu numbers, as bar[i] names menu i below.
            std::vector<menu::MenuEntry> bar;
            for (const std::string_view title : {"&Tasks", "&File", "&Downloads", "&View", "&Help"})
                bar.push_back(menu::MenuEntry::item(title, 0));
            expect_distinct_letters(bar, "menubar", code + " menu bar");
            for (std::size_t i = 0; i < kMenuTitles; ++i)
                expect_distinct_letters(d.menu(i), "menu", code + " " + std::string(bar[i].label));
            expect_distinct_letters(row_menu(d.door, 1).entries, "menu", code + " row menu");
        }
    }
    i18n::set_active_language(before);
}

TEST(MainMenus, ShortcutTexts) {
    EXPECT_EQ(shortcut_label(app::Command::plain(K::AddUrl)), "Ctrl+N");
    EXPECT_EQ(shortcut_label(app::Command::plain(K::RemoveWithFiles)), "Shift+Delete");
    EXPECT_EQ(shortcut_label(app::Command::plain(K::TogglePreview)), "Alt+P");
    // The size is part of the match: 100 has a shortcut, while 110, the same kind of command, has
    // none.
    EXPECT_EQ(shortcut_label(app::Command::size(K::InterfaceSize, 100)), "Ctrl+0");
    EXPECT_EQ(shortcut_label(app::Command::size(K::InterfaceSize, 110)), std::nullopt);
    EXPECT_EQ(shortcut_label(app::Command::plain(K::Options)), std::nullopt);
    EXPECT_EQ(shortcut_label(app::Command::plain(K::Exit)), "Ctrl+Q");
    EXPECT_EQ(shortcut_label(app::Command::plain(K::MoveRename)), "Ctrl+M");
}

TEST(Toolbar, ButtonsFollowTheSelectionAndTheQueues) {
    model::Item gallery = download(4, "pictures", S::Complete);
    gallery.gallery = model::GallerySpec{};
    const std::vector<model::Item> items{download(1, "a", S::Stopped), download(2, "b", S::Downloading),
                                         download(3, "c", S::Complete), gallery};
    struct Case {
        const char* what;
        std::vector<std::uint64_t> selected, running;
        std::vector<bool> queues;
        const char* enabled;  // the twelve items in order
    };
    // The fifth digit, Stop all, is on for a running download and also for a running queue with
    // nothing selected. The tenth and eleventh follow the queues: "00" without any, "10" with one
    // idle, "01" once the main queue runs.
    const std::vector<Case> cases{
        {"nothing selected, no queues", {}, {}, {}, "110000111001"},
        {"a running and a stopped", {1, 2}, {2}, {false}, "111111111101"},
        {"a complete download", {3}, {}, {false}, "110001111101"},
        {"a complete gallery", {4}, {}, {false}, "111001111101"},
        {"the main queue runs", {}, {}, {true, false}, "110010111011"},
    };
    for (const auto& c : cases) {
        Core core(items, c.selected, c.running);
        // The queues are set apart from the list: one flag for each queue, true for one that runs.
        core.app.set_queues(c.queues);
        std::string got;
        for (const auto& it : toolbar_items(core.app.door(), false)) got += it.enabled ? '1' : '0';
        EXPECT_EQ(got, c.enabled) << c.what;
    }
}

TEST(Toolbar, WidthsShareOneCapAndNeverGoBelowTheMinimum) {
    // Eleven buttons and the toggle, three of them split: 12 x 66 + 3 x 15 = 837 at the least.
    const std::vector<float> arrow{0, 15, 0, 0, 0, 0, 0, 0, 0, 15, 15, 0};
    // The fourth label, at 60, is narrower than the minimum of 66 and is widened to it; the
    // seventh, at 120, is the widest and the first to give way.
    std::vector<float> natural{70, 90, 70, 60, 75, 70, 120, 70, 80, 95, 95, 70};
    float sum = 0;
    // The width at which nothing has to be cut: 971 for the labels and 45 for the arrows, 1016
    // together. All the values are whole numbers, so comparing floats for equality is exact.
    for (std::size_t i = 0; i < natural.size(); ++i) sum += std::max(66.0f, natural[i]) + arrow[i];
    const auto full = toolbar_widths(natural, arrow, sum);
    for (std::size_t i = 0; i < natural.size(); ++i)
        EXPECT_EQ(full[i], std::max(66.0f, natural[i]) + arrow[i]);

    // One point less: only the widest label is cut.
    const auto cut = toolbar_widths(natural, arrow, sum - 1);
    EXPECT_EQ(cut[6], 119);
    for (std::size_t i = 0; i < natural.size(); ++i) {
        if (i != 6) {
            EXPECT_EQ(cut[i], full[i]) << i;
        }
    }
    // Exactly the minimum, then too little room: at 600 the buttons still add up to 837, so the
    // result can be wider than the room given.
    for (const float room : {837.0f, 600.0f}) {
        const auto minimum = toolbar_widths(natural, arrow, room);
        float total = 0;
        for (std::size_t i = 0; i < natural.size(); ++i) {
            EXPECT_EQ(minimum[i], 66 + arrow[i]) << room << " " << i;
            total += minimum[i];
        }
        EXPECT_EQ(total, 837);
    }
}

}  // namespace
}  // namespace kzo::window

namespace kzo::window {
namespace {

TEST(LookCommands, ThemeTextAndFontChoicesAreKeptAndTakeEffect) {
    testing::FakeWindowModel door;
    MainWindow window;
    // The theme in force is shared by the whole process; the pointer is kept to put it back at the
    // end.
    const auto before = theme::current_theme_ptr();
    run_window_command(door, window, app::Command::theme("metro"));
    // Two separate effects are checked: the choice is kept in the settings, and the theme that
    // draws has changed at once.
    EXPECT_EQ(door.settings()->theme, "metro");
    EXPECT_EQ(theme::current_theme().name, "Metro");
    run_window_command(door, window, app::Command::flag(app::CommandKind::SmoothText, true));
    EXPECT_TRUE(door.settings()->smooth_text);
    run_window_command(door, window, app::Command::size(app::CommandKind::InterfaceTextSize, 125));
    // The size that text is drawn at and the size kept in the settings are two values, and the
    // command has to move both.
    EXPECT_EQ(text_size_percent(), 125);
    EXPECT_EQ(door.settings()->interface_text_size, 125);
    // A font is put in first, so that going back to the system's has something to clear; an empty
    // setting means the system font.
    door.change_settings([](model::Settings& s) { s.interface_font = "/fonts/x.ttf"; });
    run_window_command(door, window, app::Command::plain(app::CommandKind::InterfaceFontSystem));
    EXPECT_FALSE(door.settings()->interface_font);
    EXPECT_TRUE(door.ran.empty()) << "the look is the window's, not a command of the core";
    // The View menu follows what was chosen.
    EXPECT_TRUE(find(build_menus(door, window.layout, 3).entries, "Metro")->checked);
    EXPECT_TRUE(find(build_menus(door, window.layout, 3).entries, "&Smooth")->checked);
    // Text size and theme outlive this window and its model, so they are put back by hand, the
    // size to 100 percent.
    set_text_size_percent(100);
    theme::set_current_theme(before);
}

}  // namespace
}  // namespace kzo::window
