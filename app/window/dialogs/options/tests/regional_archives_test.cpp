// The Regional and Archives pages over the fake door: how each looks (access tree, shapes and pictures at
// two sizes and in Arabic, the example at a fixed time), the own-way rows enabled only with "My own way:",
// the sound language stored by OK, the archive passwords handed to their window and counted, a stored
// choice past the list shown as the last, a program picked as 7-Zip checked before it is taken.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "app/window/base/window_namespace.hpp"
#include "app/window/dialogs/options/options_window.hpp"
#include "app/window/dialogs/options/tests/options_page_fixture.hpp"
#include "app/window/dialogs/tests/door_window.hpp"
#include "app/window/tests/fake_window_model.hpp"
#include "app/window/tests/look.hpp"
#include "app/window/tests/window_testing_namespace.hpp"
#include "testing/eventually.hpp"
#include "testing/installed.hpp"
#include "testing/temp_dir.hpp"
#include "ui/host/dialog_host.hpp"
#include "ui/kit/tests/kit_fixtures.hpp"
#include "ui/testing/golden.hpp"
#include "ui/testing/harness.hpp"

namespace kzo::window {
namespace {

using testing::Harness;

using namespace options_testing;

// Opened on General, then the page shown with the example's time fixed: 5 March 2027, 21:41:07.
void open_on(Harness& h, Window& w, std::size_t page) {
    w.state.waiting.push_back({app::WindowKind::Options, 0});
    w.open(h);
    state(h).local_time = [] { return std::optional<app::LocalDateTime>({{2027, 3, 5}, 78067, 0}); };
    state(h).page = page;
    w.settle(h);
}

void check_look(std::size_t page, std::string_view name, float ppp, bool arabic) {
    const testing::ArabicScope language(arabic);
    Harness h({.native_ppp = ppp});
    Window w;
    w.door.change_settings([](model::Settings& s) {
        s.regional = {.custom = true, .order = model::DateOrder::Ymd, .clock24 = false, .week_start = 1};
        s.video_sound_language = "fr";
        s.archive_passwords = "one\ntwo\n";
    });
    open_on(h, w, page);
    const std::string file =
        testing::look_name(std::string("dialogs/options_") + std::string(name), ppp, arabic);
    testing::expect_look(h, Window::vp(), file);
}

TEST(OptionsRegional, LooksAtOnePixelPerPoint) {
    check_look(9, "regional", 1, false);
}
TEST(OptionsRegional, LooksAtOneAndAQuarter) {
    check_look(9, "regional", 1.25f, false);
}
TEST(OptionsRegional, IsMirroredInArabic) {
    check_look(9, "regional", 1, true);
}
TEST(OptionsArchives, LooksAtOnePixelPerPoint) {
    check_look(10, "archives", 1, false);
}
TEST(OptionsArchives, LooksAtOneAndAQuarter) {
    check_look(10, "archives", 1.25f, false);
}
TEST(OptionsArchives, IsMirroredInArabic) {
    check_look(10, "archives", 1, true);
}

TEST(OptionsRegional, OwnWayRowsFollowTheRadiosAndOkStoresTheChoices) {
    Harness h({.gpu = false});
    Window w;
    w.door.change_settings([](model::Settings& s) {
        s.regional = {.custom = false, .order = model::DateOrder::Ymd, .clock24 = false, .week_start = 3};
    });
    open_on(h, w, 9);
    // The drop-downs are named by the item they show: the stored values, a Wednesday start as Sunday.
    const AccessNode* order = node(h, "combo-box:Year, month, day");
    ASSERT_NE(order, nullptr);
    EXPECT_FALSE(order->enabled) << "greyed while the system's way is chosen";
    ASSERT_NE(node(h, "combo-box:Sunday"), nullptr);
    h.click_node("radio-button:My own way:");
    w.settle(h);
    EXPECT_TRUE(state(h).open.edited.regional.custom);
    EXPECT_TRUE(node(h, "combo-box:Year, month, day")->enabled);
    state(h).open.edited.video_sound_language = " PT ";
    w.settle(h);
    EXPECT_NE(node(h, "combo-box:Português \u00B7 Portuguese"), nullptr) << "a stored PT selects Portuguese";
    h.click_node("button:OK");
    w.settle(h);
    EXPECT_TRUE(w.door.settings()->regional.custom);
    EXPECT_EQ(w.door.settings()->video_sound_language, " PT ") << "kept as stored until another is picked";
}

TEST(OptionsRegional, APageNumberPastTheLastShowsTheRegionalPage) {
    for (const std::size_t page : {std::size_t{12}, std::size_t{200}}) {
        Harness h({.gpu = false});
        Window w;
        open_on(h, w, page);
        EXPECT_NE(node(h, "radio-button:My own way:"), nullptr) << page << "\n"
                                                                << h.access_dump(Window::vp());
    }
}

TEST(OptionsArchives, PasswordsAreCountedAndHandedToTheirWindow) {
    Harness h({.gpu = false});
    testing::FakeWindowModel door;
    door.change_settings([](model::Settings& s) {
        s.archive_passwords = "a\r\nb\n\n  \na\n b";
        s.extract_subfolder = 5;
        s.test_archives = false;
    });
    OptionsState s;
    s.open = door.options().options_opening();
    s.page = 10;
    const auto frame = [&](Ui& ui) { (void)options_window(ui, s, {0, 0}, door); };
    h.run_until_idle(frame);
    EXPECT_NE(h.shape_dump().find("\u20663\u2069 saved"), std::string::npos)
        << "blank lines and the repeat are no passwords";
    EXPECT_NE(h.ctx().access().query(Context::root(), "combo-box:Straight into the archive's folder"),
              nullptr)
        << "a choice past the list shows the last";
    h.click_node("button:Archive passwords...");
    h.run_until_idle(frame);
    ASSERT_TRUE(s.request);
    EXPECT_EQ(s.request->kind, OptionsSubwindow::Kind::ArchivePasswords);
    EXPECT_EQ(s.request->text, "a\r\nb\n\n  \na\n b");
}

// "Use another program...": each file picked is checked through the door before it is taken; a stand-in that
// is no 7-Zip is refused with the rejection line and the setting kept, Debian's 7zz is taken and named.
TEST(OptionsArchives, APickedProgramIsCheckedBeforeItIsTaken) {
    const std::filesystem::path seven("/usr/bin/7zz");
    KZO_SKIP_IF_MISSING(seven, "7zip");
    kzo::testing::TempDir dir("options-7zip");
    const std::filesystem::path other = dir.path() / "not-7zip";
    std::ofstream(other) << "#!/bin/sh\necho 'x : extract'\n";
    std::filesystem::permissions(other, std::filesystem::perms::owner_all);
    Harness h({.gpu = false});
    Window w;
    open_on(h, w, 10);
    std::vector<std::filesystem::path> answers{other, seven};
    std::vector<std::string> titles;
    state(h).chooser = [&](const platform::ChooserRequest& r) {
        titles.push_back(r.title);
        std::filesystem::path next = answers.front();
        answers.erase(answers.begin());
        return platform::ChooserAnswer{platform::ChooserOutcome::Chosen, {next}};
    };
    const auto checked = [&](std::size_t count) {
        return kzo::testing::eventually([&] {
            h.run(w.frame());
            return w.door.seven_zip_checks.size() == count && !state(h).seven_zip_check;
        });
    };
    h.click_node("button:Use another program...");
    ASSERT_TRUE(checked(1));
    w.settle(h);
    EXPECT_EQ(titles, std::vector<std::string>{"Choose 7-Zip"});
    EXPECT_NE(h.shape_dump(Window::vp()).find("\"That isn't 7-Zip"), std::string::npos)
        << h.shape_dump(Window::vp());
    EXPECT_EQ(state(h).open.edited.seven_zip_path, "");
    h.click_node("button:Use another program...");
    ASSERT_TRUE(checked(2));
    w.settle(h);
    EXPECT_EQ(state(h).open.edited.seven_zip_path, seven.string());
    EXPECT_EQ(h.shape_dump(Window::vp()).find("\"That isn't 7-Zip"), std::string::npos)
        << h.shape_dump(Window::vp());
    EXPECT_NE(h.shape_dump(Window::vp()).find("/usr/bin/7zz"), std::string::npos)
        << h.shape_dump(Window::vp());
    ASSERT_NE(node(h, "button:Find 7-Zip automatically"), nullptr);
    h.click_node("button:OK");
    w.settle(h);
    EXPECT_EQ(w.door.settings()->seven_zip_path, seven.string());
}

// "Find 7-Zip automatically" empties the setting at once and looks again through the door; the line names
// the 7-Zip it had until the look-up answers. A program picked and accepted meanwhile wins over the
// look-up's late answer; a look-up that finds nothing says 7-Zip is missing.
TEST(OptionsArchives, FindingAutomaticallyKeepsTheLineUntilTheLookUpAnswers) {
    kzo::testing::TempDir dir("options-7zip-look");
    const std::filesystem::path fake = dir.path() / "own-7zz";
    std::ofstream(fake) << "#!/bin/sh\necho '" << app::kSevenZipUsageLine << "'\n";
    std::filesystem::permissions(fake, std::filesystem::perms::owner_all);
    Harness h({.gpu = false});
    Window w;
    w.door.change_settings([](model::Settings& s) { s.seven_zip_path = "/opt/old/7zz"; });
    app::ToolSurvey survey;
    survey.seven_zip = "/opt/old/7zz";
    w.door.survey_answer = survey;
    open_on(h, w, 10);
    const auto line_names = [&](std::string_view text) {
        return h.shape_dump(Window::vp()).find(text) != std::string::npos;
    };
    ASSERT_TRUE(line_names("/opt/old/7zz")) << h.shape_dump(Window::vp());
    h.click_node("button:Find 7-Zip automatically");
    w.settle(h);
    EXPECT_EQ(state(h).open.edited.seven_zip_path, "");
    ASSERT_EQ(w.door.seven_zip_lookups.size(), 1u);
    EXPECT_TRUE(line_names("/opt/old/7zz")) << "named until the look-up answers";
    ASSERT_TRUE(w.door.seven_zip_lookups[0].send(std::filesystem::path("/usr/lib/7zip/7zz")));
    w.settle(h);
    EXPECT_TRUE(line_names("/usr/lib/7zip/7zz")) << h.shape_dump(Window::vp());
    EXPECT_FALSE(state(h).seven_zip_lookup);

    // A pick accepted while the next look-up runs: the look-up's answer comes too late.
    state(h).open.edited.seven_zip_path = "/opt/old/7zz";
    w.settle(h);
    h.click_node("button:Find 7-Zip automatically");
    w.settle(h);
    ASSERT_EQ(w.door.seven_zip_lookups.size(), 2u);
    state(h).chooser = [&](const platform::ChooserRequest&) {
        return platform::ChooserAnswer{platform::ChooserOutcome::Chosen, {fake}};
    };
    h.click_node("button:Use another program...");
    ASSERT_TRUE(kzo::testing::eventually([&] {
        h.run(w.frame());
        return w.door.seven_zip_checks.size() == 1 && !state(h).seven_zip_check;
    }));
    w.settle(h);
    EXPECT_EQ(state(h).open.edited.seven_zip_path, fake.string());
    EXPECT_FALSE(w.door.seven_zip_lookups[1].send(std::filesystem::path("/elsewhere/7z")))
        << "the running look-up was dropped";
    w.settle(h);
    ASSERT_TRUE(state(h).found);
    EXPECT_EQ(state(h).found->seven_zip, fake) << "the line names the picked program (cut: its path is long)";

    // A look-up that finds nothing: the line says 7-Zip is missing.
    h.click_node("button:Find 7-Zip automatically");
    w.settle(h);
    ASSERT_EQ(w.door.seven_zip_lookups.size(), 3u);
    ASSERT_TRUE(w.door.seven_zip_lookups[2].send(std::nullopt));
    w.settle(h);
    EXPECT_TRUE(line_names("which isn't installed")) << h.shape_dump(Window::vp());
}

}  // namespace
}  // namespace kzo::window
