// The File types, Save to and Downloads pages over the fake door: how each looks (access tree, shapes and
// pictures at two sizes and in Arabic) and what its controls do to the working copy and, on OK, to the live
// settings: "Default" and Cancel, the cleared minimum size, the addresses handed to their sub-window; the
// folder box in one-folder mode, a picked folder, a choice past the list; the box a disabled tick keeps,
// "Resume now" before Cancel, "Automatic" unticked; the General page's shortcut label whole in English and
// German, and no page's text cut in either.

#include <gtest/gtest.h>

#include <optional>
#include <regex>
#include <string>
#include <variant>
#include <vector>

#include "app/core/view/categories/categories.hpp"
#include "app/core/view/options/save_to_options.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/dialogs/categories/category_editor_window.hpp"
#include "app/window/dialogs/options/options_pages.hpp"
#include "app/window/dialogs/options/options_window.hpp"
#include "app/window/dialogs/tests/door_window.hpp"
#include "app/window/dialogs/tests/text_fit.hpp"
#include "app/window/tests/fake_window_model.hpp"
#include "app/window/tests/look.hpp"
#include "app/window/tests/window_testing_namespace.hpp"
#include "engine/net/http/user_agent.hpp"
#include "i18n/translate.hpp"
#include "model/builtin_lists.hpp"
#include "testing/eventually.hpp"
#include "ui/core/shapes.hpp"
#include "ui/host/dialog_host.hpp"
#include "ui/kit/tests/kit_fixtures.hpp"
#include "ui/testing/golden.hpp"
#include "ui/testing/harness.hpp"
#include "ui/theme/fonts/fonts_thread.hpp"

namespace kzo::window {
namespace {

using namespace dialog_names;

struct Window : testing::DoorWindow<Window> {
    static constexpr auto step = &options_step;
    static app::WindowRequest request() { return {app::WindowKind::Options}; }
    static ViewportId vp() { return dialog_window_id(kOptionsId); }
};

void open_on(Harness& h, Window& w, std::size_t page) {
    w.state.waiting.push_back({app::WindowKind::Options, page});
    w.open(h);
}

OptionsState& state(Harness& h) {
    OptionsState* s = open_options_state(h.ctx());
    EXPECT_NE(s, nullptr);
    return *s;
}

void check_look(std::size_t page, std::string_view name, float ppp, bool arabic) {
    const testing::ArabicScope language(arabic);
    Harness h({.native_ppp = ppp});
    Window w;
    w.door.change_settings([](model::Settings& s) {
        s.excluded_addresses = {"http://intranet.example/"};
        s.category_dirs = {{"Music", "/srv/music"}};
    });
    open_on(h, w, page);
    const std::string file =
        testing::look_name(std::string("dialogs/options_") + std::string(name), ppp, arabic);
    testing::expect_look(h, Window::vp(), file);
}

TEST(OptionsPages, FileTypesLooksAtOnePixelPerPoint) {
    check_look(1, "file_types", 1, false);
}
TEST(OptionsPages, FileTypesLooksAtOneAndAQuarter) {
    check_look(1, "file_types", 1.25f, false);
}
TEST(OptionsPages, FileTypesIsMirroredInArabic) {
    check_look(1, "file_types", 1, true);
}
TEST(OptionsPages, SaveToLooksAtOnePixelPerPoint) {
    check_look(2, "save_to", 1, false);
}
TEST(OptionsPages, SaveToLooksAtOneAndAQuarter) {
    check_look(2, "save_to", 1.25f, false);
}
TEST(OptionsPages, SaveToIsMirroredInArabic) {
    check_look(2, "save_to", 1, true);
}
TEST(OptionsPages, DownloadsLooksAtOnePixelPerPoint) {
    check_look(3, "downloads", 1, false);
}
TEST(OptionsPages, DownloadsLooksAtOneAndAQuarter) {
    check_look(3, "downloads", 1.25f, false);
}
TEST(OptionsPages, DownloadsIsMirroredInArabic) {
    check_look(3, "downloads", 1, true);
}

// The tab strip's foot and the page's panel, in points.
constexpr float kBelowTabs = 60;
constexpr Rect kPanel{{0, kBelowTabs}, {422, 468}};

// The painted texts below the tab strip that were shortened with "...": a painted text is one when it is a
// strict beginning of a control's whole name plus "..." (a button named "Edit..." is whole).
std::vector<std::string> shortened_captions(Harness& h) {
    const std::vector<std::string> names = testing::access_names(h, Window::vp());
    std::vector<std::string> cut;
    for (const std::string& text : testing::painted_with_dots(h, Window::vp(), kBelowTabs)) {
        const std::string front = text.substr(0, text.size() - 3);
        bool whole = false, part = false;
        for (const std::string& name : names) {
            whole = whole || name == text;
            part = part || (name.starts_with(front) && name.size() > front.size());
        }
        if (part && !whole) cut.push_back(text);
    }
    return cut;
}

// The shortcut's label is beside its recorder on one line when it fits, else on two lines, never shortened.
TEST(OptionsPages, TheShortcutLabelIsNeverShortenedInEnglishOrGerman) {
    for (const char* language : {"en", "de"}) {
        const LanguageScope in(language);
        Harness h({.native_ppp = 1, .gpu = false});
        Window w;
        open_on(h, w, 0);
        const std::string label(i18n::translate("Shortcut to show or hide window:"));
        for (const std::string& cut : shortened_captions(h))
            EXPECT_NE(label.substr(0, 12), cut.substr(0, 12)) << language << ": " << cut;
        EXPECT_NE(h.shape_dump(Window::vp()).find(label.substr(label.size() - 7)), std::string::npos)
            << language << ": the label's end is painted";
        // The recorder is named by the whole label, not by its last line.
        const std::string name = "text-input \"" + label.substr(0, label.size() - 1) + "\"";
        EXPECT_NE(h.access_dump(Window::vp()).find(name), std::string::npos) << language << ": " << name;
    }
}

// Every check box caption of the General and Downloads pages is shown whole, over two lines when it does not
// fit on one, and the page still ends inside its panel.
TEST(OptionsPages, CheckBoxCaptionsAreNeverShortenedInEnglishOrGerman) {
    const std::regex check_re(R"re(^\s*check-box "((?:[^"\\]|\\.)*)")re", std::regex::multiline);
    const std::regex text_re(R"re(^text px\([0-9.]+,([0-9.]+)\) "(.*)" #)re", std::regex::multiline);
    const struct {
        const char* language;
        std::size_t page;
    } cases[] = {{"en", 0}, {"de", 0}, {"en", 3}, {"de", 3}};
    for (const auto& [language, page] : cases) {
        SCOPED_TRACE(std::string(language) + " page " + std::to_string(page));
        const LanguageScope in(language);
        Harness h({.native_ppp = 1, .gpu = false});
        Window w;
        open_on(h, w, page);
        const std::string access = h.access_dump(Window::vp());
        const std::string shapes = h.shape_dump(Window::vp());
        std::string painted;
        float lowest = 0;
        for (auto it = std::sregex_iterator(shapes.begin(), shapes.end(), text_re);
             it != std::sregex_iterator(); ++it) {
            painted += (*it)[2].str() + "\n";
            if ((*it)[2].str() != "OK" && (*it)[2].str() != i18n::translate("Help"))
                lowest = std::max(lowest, std::stof((*it)[1].str()));
        }
        int boxes = 0;
        for (auto it = std::sregex_iterator(access.begin(), access.end(), check_re);
             it != std::sregex_iterator(); ++it) {
            const std::string name = (*it)[1].str();
            if (name.size() < 12) continue;  // the browsers' ticks and "Automatic"
            ++boxes;
            EXPECT_NE(painted.find(name.substr(name.rfind(' ') + 1) + "\n"), std::string::npos)
                << "the caption's end is painted: " << name;
        }
        EXPECT_GE(boxes, page == 0 ? 9 : 8);
        for (const std::string& cut : shortened_captions(h)) {
            for (auto it = std::sregex_iterator(access.begin(), access.end(), check_re);
                 it != std::sregex_iterator(); ++it)
                EXPECT_FALSE((*it)[1].str().starts_with(cut.substr(0, cut.size() - 3))) << cut;
        }
        EXPECT_LT(lowest, 468) << "every row inside the page's panel";
    }
}

// No page shortens a caption, a label beside its button, a list cell or a column's header, and none paints
// past the panel: a text that does not fit one line takes a second one. In English and German, at two sizes,
// in the stand-in face and in the system's faces the program draws with.
TEST(OptionsPages, NoPageCutsATextInEnglishOrGerman) {
    const struct {
        const char* language;
        float ppp;
        bool system_faces;
    } cases[] = {{"en", 1, false}, {"en", 1.25f, false}, {"de", 1, false}, {"de", 1.25f, false},
                 {"en", 1, true},  {"en", 1.25f, true},  {"de", 1, true},  {"de", 1.25f, true}};
    for (const auto& [language, ppp, system_faces] : cases) {
        const LanguageScope in(language);
        for (std::size_t page = 0; page < 12; ++page) {
            SCOPED_TRACE(std::string(language) + " " + std::to_string(ppp) + (system_faces ? " system" : "") +
                         " page " + std::to_string(page));
            fonts::reset_fonts_for_tests();
            Harness h({.native_ppp = ppp, .gpu = false});
            testing::use_faces(h, system_faces);
            Window w;
            open_on(h, w, page);
            for (const std::string& cut : testing::shortened_texts(h, Window::vp(), kBelowTabs)) {
                // The agent's box shows the start of its value; a group's caption and the two "Edit..."
                // buttons named by their rows end in "..." of their own.
                if (!cut.starts_with("Mozilla/") && cut != i18n::translate("Save To...") &&
                    cut != i18n::translate("Edit..."))
                    ADD_FAILURE() << "shortened: " << cut;
            }
            for (const std::string& cut : testing::past_the_edge(h, Window::vp(), kPanel))
                ADD_FAILURE() << "past the panel: " << cut;
        }
    }
    fonts::reset_fonts_for_tests();
}

TEST(OptionsPages, DefaultTypesReplaceTheEditedOnesAndCancelDropsThem) {
    for (const bool ok : {true, false}) {
        Harness h({.gpu = false});
        Window w;
        w.door.change_settings([](model::Settings& s) { s.auto_types = "ZIP MYTYPE"; });
        open_on(h, w, 1);
        h.click_node("button:Default");
        w.settle(h);
        EXPECT_EQ(state(h).open.edited.auto_types, model::kBuiltinAutoTypes);
        EXPECT_EQ(w.door.settings()->auto_types, "ZIP MYTYPE") << "nothing stored before OK";
        h.key(ok ? Key::Enter : Key::Escape);
        w.settle(h);
        EXPECT_EQ(w.door.settings()->auto_types, ok ? std::string(model::kBuiltinAutoTypes) : "ZIP MYTYPE");
    }
}

TEST(OptionsPages, AClearedMinimumSizeIsStoredAsAnySize) {
    Harness h({.gpu = false});
    Window w;
    w.door.change_settings([](model::Settings& s) { s.capture_min_kb = 500; });
    open_on(h, w, 1);
    EXPECT_EQ(state(h).open.texts.capture_min_kb, "500");
    state(h).open.texts.capture_min_kb.clear();
    h.click_node("button:OK");
    w.settle(h);
    EXPECT_EQ(w.door.settings()->capture_min_kb, 0u);
}

// The page alone, so the request it sets is seen before the window's step drops it.
struct Page {
    OptionsState s;
    void (*draw)(Ui&, OptionsState&, Vec2);
    std::function<void(Ui&)> body() {
        return [this](Ui& ui) { draw(ui, s, {0, 0}); };
    }
};

TEST(OptionsPages, EditListHandsTheAddressesOneALine) {
    const struct {
        std::vector<std::string> addresses;
        std::string text;
    } cases[] = {{{}, ""},
                 {{"http://a.example/", "ftp://b.example/x"}, "http://a.example/\nftp://b.example/x"}};
    for (const auto& c : cases) {
        Harness h({.gpu = false});
        model::Settings settings;
        settings.excluded_addresses = c.addresses;
        Page p{{}, &file_types_page};
        p.s.open = app::options_opening(settings, "/d");
        h.run(p.body());
        h.click_node("button:Edit list ...");
        h.run(p.body(), 2);
        ASSERT_TRUE(p.s.request);
        EXPECT_EQ(p.s.request->kind, OptionsSubwindow::Kind::Addresses);
        EXPECT_EQ(p.s.request->text, c.text);
    }
}

std::size_t choice_of(const model::Settings& s, model::CategoryKind kind) {
    const auto rows = app::category_choices(s);
    return static_cast<std::size_t>(std::ranges::find(rows, kind) - rows.begin());
}

TEST(OptionsPages, OneFolderModeShowsGeneralsFolderAndTouchesNoCategory) {
    Harness h({.gpu = false});
    model::Settings settings;
    settings.one_folder = true;
    settings.category_dirs = {{"General", "/data/all"}, {"Music", "/srv/music"}};
    Page p{{}, &save_to_page};
    p.s.open = app::options_opening(settings, "/data/all", "/home/u/Downloads");
    p.s.category = choice_of(settings, {model::Category::Music});
    p.s.open.folder_text = "/typed/elsewhere/";
    h.run(p.body(), 3);
    EXPECT_EQ(p.s.open.edited.category_dirs, settings.category_dirs);
    const std::string dump = h.access_dump();
    EXPECT_NE(dump.find("/data/all/"), std::string::npos) << dump;
    EXPECT_EQ(dump.find("/typed/elsewhere/"), std::string::npos) << dump;
}

TEST(OptionsPages, APickedFolderGoesToTheChosenCategoryOnOk) {
    Harness h({.gpu = false});
    Window w;
    open_on(h, w, 2);
    OptionsState& s = state(h);
    s.category = choice_of(s.open.edited, {model::Category::Video});
    s.open.folder_text = app::category_folder_text(s.open.edited, s.category, s.open.default_folder);
    std::optional<std::string> asked_at;
    s.chooser = [&asked_at](const platform::ChooserRequest& r) {
        asked_at = r.folder ? r.folder->string() : std::string("none");
        return platform::ChooserAnswer{platform::ChooserOutcome::Chosen, {"/srv/films"}};
    };
    w.settle(h);
    h.click_node("button:Browse");
    EXPECT_TRUE(kzo::testing::eventually(
        [&] {
            h.run(w.frame());
            return state(h).open.folder_text == "/srv/films/";
        },
        std::chrono::seconds(10)));
    h.click_node("button:OK");
    w.settle(h);
    EXPECT_EQ(w.door.settings()->category_dirs, (std::vector<model::CategoryDir>{{"Video", "/srv/films/"}}));
}

TEST(OptionsPages, AChoicePastTheCategoriesIsTheLast) {
    Harness h({.gpu = false});
    Page p{{}, &save_to_page};
    p.s.open = app::options_opening(model::Settings{}, "/d");
    p.s.category = 40;
    h.run(p.body(), 2);
    EXPECT_EQ(p.s.category, app::category_choices(p.s.open.edited).size() - 1);
}

// The Options window with the category editor after it, as the main window's frame runs them.
void options_and_editor(WindowModel& door, WindowsState& windows, Ui& root) {
    options_step(door, windows, root);
    (void)category_editor_step(door, windows, root);
}
struct WithEditor : testing::DoorWindow<WithEditor> {
    static constexpr auto step = &options_and_editor;
    static app::WindowRequest request() { return {app::WindowKind::Options, 2}; }
    static ViewportId vp() { return dialog_window_id(kOptionsId); }
};

TEST(OptionsPages, ANewCategorySavedInTheEditorIsChosenAndKeptByOk) {
    Harness h({.gpu = false});
    WithEditor w;
    w.open(h);
    h.click_node("button:New");
    w.settle(h);
    ASSERT_FALSE(w.door.ran.empty());
    EXPECT_EQ(w.door.ran.back().command.kind, app::CommandKind::AddCategory);
    h.key(Key::Enter);
    w.settle(h);
    EXPECT_TRUE(WithEditor::is_open(h)) << "OK waits for the editor";
    // The core opens its editor; the user names the category and saves.
    w.door.editor = app::new_category_editor();
    w.door.editor->name_text = "Lectures";
    w.door.editor->types_text = "mp4";
    w.settle(h);
    h.focus_window(dialog_window_id(kCategoryEditId), true);
    h.key(Key::Enter);
    w.settle(h);
    ASSERT_EQ(w.door.categories_saved.size(), 1u);
    const OptionsState& s = state(h);
    ASSERT_EQ(s.open.edited.custom_categories.size(), 1u);
    EXPECT_EQ(s.open.edited.custom_categories[0].name, "Lectures");
    EXPECT_EQ(app::category_choices(s.open.edited)[s.category], w.door.categories_saved[0]) << "chosen";
    h.focus_window(WithEditor::vp(), true);
    h.click_node("button:OK");
    w.settle(h);
    EXPECT_FALSE(WithEditor::is_open(h));
    ASSERT_EQ(w.door.settings()->custom_categories.size(), 1u) << "OK keeps the saved category";
    EXPECT_EQ(w.door.settings()->custom_categories[0].types, "mp4");
}

TEST(OptionsPages, TheStartDialogTickDisablesOnlyAddButKeepsIt) {
    Harness h({.gpu = false});
    Window w;
    w.door.change_settings([](model::Settings& s) {
        s.show_start_dialog = false;
        s.only_add_to_queue = true;
    });
    open_on(h, w, 3);
    const std::string only =
        "check-box:" + std::string(i18n::translate("Do not start downloading, only add files to the queue"));
    h.click_node("check-box:Show start download dialog");
    w.settle(h);
    EXPECT_TRUE(state(h).open.edited.show_start_dialog);
    h.click_node(only);
    w.settle(h);
    EXPECT_TRUE(state(h).open.edited.only_add_to_queue) << "a disabled box keeps its value";
    h.click_node("button:OK");
    w.settle(h);
    EXPECT_TRUE(w.door.settings()->only_add_to_queue);
    EXPECT_TRUE(w.door.settings()->show_start_dialog);
}

TEST(OptionsPages, ResumeNowEndsTheSnoozeEvenWhenTheWindowIsCancelled) {
    Harness h({.gpu = false});
    Window w;
    w.door.snooze = {app::CompleteSnooze::Kind::UntilRestart, 0};
    open_on(h, w, 3);
    EXPECT_EQ(state(h).snooze.kind, app::CompleteSnooze::Kind::UntilRestart) << "copied from the core";
    h.click_node("link:Resume now");
    w.settle(h);
    EXPECT_EQ(w.door.snoozes_ended, 1);
    EXPECT_EQ(state(h).snooze.kind, app::CompleteSnooze::Kind::Off);
    h.key(Key::Escape);
    w.settle(h);
    EXPECT_FALSE(Window::is_open(h));
    EXPECT_EQ(w.door.snoozes_ended, 1);
    EXPECT_EQ(w.door.options_confirmed, 0);
}

TEST(OptionsPages, UntickingAutomaticStoresTheDefaultAgentReadyToEdit) {
    Harness h({.gpu = false});
    Window w;
    open_on(h, w, 3);
    h.click_node("check-box:Automatic");
    w.settle(h);
    EXPECT_FALSE(state(h).open.automatic_agent);
    EXPECT_EQ(state(h).open.edited.user_agent, net::default_user_agent());
    h.click_node("button:OK");
    w.settle(h);
    EXPECT_EQ(w.door.settings()->user_agent, net::default_user_agent());
}

}  // namespace
}  // namespace kzo::window
