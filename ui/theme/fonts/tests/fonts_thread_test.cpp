#include "ui/theme/fonts/fonts_thread.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <regex>
#include <thread>

#include "i18n/active_language.hpp"
#include "platform/runtime/log.hpp"
#include "platform/runtime/owned_threads.hpp"
#include "testing/installed.hpp"
#include "ui/testing/harness.hpp"
#include "ui/theme/fonts/font_set.hpp"
#include "ui/theme/fonts/text_drawing.hpp"

namespace kzo::ui::fonts {
namespace {

using namespace std::chrono_literals;

void use_language(std::string_view code) {
    const auto& table = i18n::language_table();
    for (std::size_t i = 0; i <= table.size(); ++i) {
        if (table.code_of(i) == code) return i18n::set_active_language(i);
    }
    FAIL() << "no language " << code;
}

// A set that names what it was built for, so a test can see which build reached the toolkit.
FontDefinitions marked_set(std::string_view language, bool all_scripts) {
    FontDefinitions defs;
    defs.families[Family{Family::Named, "built-for"}] = {std::string(language) + (all_scripts ? "+all" : "")};
    return defs;
}

std::string installed(testing::Harness& h) {
    h.run([](Ui&) {});
    const auto& families = h.ctx().fonts().definitions().families;
    auto it = families.find(Family{Family::Named, "built-for"});
    return it == families.end() || it->second.empty() ? std::string("-") : it->second.front();
}

// The system refuses the first "fonts" thread and gives the later ones, each owned by `owner`, which joins
// it once the worker is stopped; `starts` counts the asks.
void refuse_the_first_thread(int& starts, platform::OwnedThreads& owner) {
    set_fonts_thread_starter([&starts, &owner](std::function<void()> body) {
        if (++starts == 1) return false;
        return owner.start("fonts", std::move(body)).has_value();
    });
}

class FontsThreadTest : public ::testing::Test {
  protected:
    void SetUp() override { reset_fonts_for_tests(); }
    void TearDown() override {
        reset_fonts_for_tests();
        use_language("en");
    }
    // Workers a test's own starter made: joined after TearDown has stopped them.
    platform::OwnedThreads started;
};

TEST_F(FontsThreadTest, ALanguageOfTheSameScriptGroupRebuildsNothing) {
    std::vector<std::string> builds;
    set_font_set_builder([&](std::string_view language, bool all) {
        builds.push_back(std::string(language) + (all ? "+all" : ""));
        return marked_set(language, all);
    });
    testing::Harness h;
    const struct {
        const char* language;
        bool all_scripts;
        bool forced;
        const char* built;  // nullptr: nothing built
    } steps[] = {
        {"de", false, false, "de"},   {"fr", false, false, nullptr}, {"ru", false, false, nullptr},
        {"ja", false, false, "ja"},   {"ja", false, false, nullptr}, {"ja", true, false, "ja+all"},
        {"ar", true, false, nullptr},                             // every row either way
        {"ar", false, false, "ar"},   {"ar", false, true, "ar"},  // picking a font always rebuilds
        {"pl", false, false, "pl"},
    };
    for (const auto& step : steps) {
        use_language(step.language);
        const auto before = builds.size();
        if (step.forced) {
            reload_fonts(h.ctx());
        } else {
            load_fonts(h.ctx(), step.all_scripts);
        }
        if (step.built == nullptr) {
            EXPECT_EQ(builds.size(), before) << step.language;
        } else {
            ASSERT_EQ(builds.size(), before + 1) << step.language;
            EXPECT_EQ(builds.back(), step.built);
            EXPECT_EQ(installed(h), step.built);
        }
    }
}

TEST_F(FontsThreadTest, OfTwoQuickChangesOnlyTheNewestIsInstalled) {
    // The worker's first build is still running when the second is asked for; the second waits until the
    // test has looked at what the first one left.
    std::promise<void> release_first, second_started, release_second;
    std::shared_future<void> first = release_first.get_future().share();
    std::shared_future<void> second = release_second.get_future().share();
    std::atomic<int> calls{0};
    set_font_set_builder([&](std::string_view language, bool all) {
        const int call = calls.fetch_add(1);
        if (call == 1) first.wait();
        if (call == 2) {
            second_started.set_value();
            second.wait();
        }
        return marked_set(language, all);
    });
    testing::Harness h;
    use_language("de");
    load_fonts(h.ctx(), false);
    EXPECT_EQ(installed(h), "de");
    enter_fonts_worker_mode(h.ctx().handle());
    use_language("ja");
    load_fonts(h.ctx(), false);
    use_language("ar");
    load_fonts(h.ctx(), false);
    release_first.set_value();
    second_started.get_future().wait();  // the first job is over
    EXPECT_EQ(installed(h), "de") << "the older set is dropped";
    release_second.set_value();
    ASSERT_TRUE(wait_fonts_idle(10s));
    EXPECT_EQ(calls.load(), 3);
    EXPECT_EQ(installed(h), "ar");
}

TEST_F(FontsThreadTest, AFailedStartLeavesNoSenderAndTheNextRequestRetries) {
    std::vector<std::string> builds;
    std::mutex mutex;
    set_font_set_builder([&](std::string_view language, bool all) {
        const std::lock_guard lock(mutex);
        builds.emplace_back(language);
        return marked_set(language, all);
    });
    int starts = 0;
    refuse_the_first_thread(starts, started);
    testing::Harness h;
    enter_fonts_worker_mode(h.ctx().handle());
    use_language("ja");
    {
        log::Capture capture;
        load_fonts(h.ctx(), false);
        EXPECT_EQ(capture.text(), "fonts: no thread to read them on: the system refused a new thread\n");
    }
    ASSERT_TRUE(wait_fonts_idle(1s)) << "a job that found no thread is not pending";
    EXPECT_EQ(installed(h), "-");
    use_language("ar");
    load_fonts(h.ctx(), false);
    ASSERT_TRUE(wait_fonts_idle(10s));
    EXPECT_EQ(starts, 2);
    EXPECT_EQ(builds, (std::vector<std::string>{"ar"}));
    EXPECT_EQ(installed(h), "ar");
}

TEST_F(FontsThreadTest, AFailingJobIsLoggedWithItsKeyAndTheNextStillRuns) {
    bool fail = true;
    set_font_set_builder([&](std::string_view language, bool all) {
        if (std::exchange(fail, false)) throw std::runtime_error("broken");
        return marked_set(language, all);
    });
    testing::Harness h;
    enter_fonts_worker_mode(h.ctx().handle());
    log::Capture capture;
    use_language("ja");
    load_fonts(h.ctx(), false);
    ASSERT_TRUE(wait_fonts_idle(10s));
    const std::string text = capture.text();
    EXPECT_NE(text.find("fonts: reading fonts "), std::string::npos) << text;
    EXPECT_NE(text.find(" failed\n"), std::string::npos) << text;
    use_language("ar");
    load_fonts(h.ctx(), false);
    ASSERT_TRUE(wait_fonts_idle(10s));
    EXPECT_EQ(installed(h), "ar");
}

// The window's end: the jobs already queued still run, then the worker is joined; a later job (a later
// window) starts a new one.
TEST_F(FontsThreadTest, TheWindowsEndLetsTheWorkerFinishItsJobsAndJoinsIt) {
    testing::Harness h;
    enter_fonts_worker_mode(h.ctx().handle());
    std::atomic<int> ran{0};
    ASSERT_TRUE(queue_font_job("slow", [&] {
        std::this_thread::sleep_for(50ms);
        ++ran;
    }));
    ASSERT_TRUE(queue_font_job("next", [&] { ++ran; }));
    EXPECT_TRUE(fonts_worker_running());
    stop_fonts_worker();
    EXPECT_EQ(ran.load(), 2);
    EXPECT_FALSE(fonts_worker_running());
    ASSERT_TRUE(queue_font_job("later", [&] { ++ran; }));
    ASSERT_TRUE(wait_fonts_idle(10s));
    EXPECT_EQ(ran.load(), 3);
    stop_fonts_worker();
    EXPECT_FALSE(fonts_worker_running());
}

TEST_F(FontsThreadTest, AScriptFaceIsReadByTheWorkerOnceAndThenServes) {
    testing::Harness h;
    enter_fonts_worker_mode(h.ctx().handle());
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    ASSERT_TRUE(queue_font_job("hold", [released] { released.wait(); }));
    const auto provider = script_fallback_provider();
    const Family tahoma{Family::Named, "tahoma"};
    EXPECT_FALSE(provider(U'\u0E01', tahoma)) << "declined until the worker has read the Thai font";
    EXPECT_FALSE(provider(U'\u0E02', tahoma));
    EXPECT_FALSE(queue_font_job("face /usr/share/fonts/truetype/noto/NotoSansThai-Regular.ttf#", [] {}))
        << "the face job is pending, once";
    release.set_value();
    ASSERT_TRUE(wait_fonts_idle(10s));
    auto face = provider(U'\u0E01', tahoma);
    ASSERT_TRUE(face);
    EXPECT_TRUE(h.ctx().fonts().has_glyph(*face, U'\u0E01'));
    EXPECT_EQ(face->name, "fallback:NotoSansThai-Regular.ttf");
}

// A character a script list owns is not asked of the system while the list's file waits to be read: the
// list answers it once the worker has read the file.
TEST_F(FontsThreadTest, ACharacterWhoseScriptFileIsStillToBeReadIsNotAskedOfTheSystem) {
    testing::Harness h;
    enter_fonts_worker_mode(h.ctx().handle());
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    ASSERT_TRUE(queue_font_job("hold", [released] { released.wait(); }));
    const std::vector<FallbackProvider>& providers = system_font_providers();
    const Family sans{Family::Named, "tahoma"};
    EXPECT_FALSE(providers.front()(U'\u1200', sans));
    EXPECT_FALSE(providers.back()(U'\u1200', sans));
    EXPECT_TRUE(queue_font_job("system U+1200 false", [] {})) << "the system provider queued a look-up";
    release.set_value();
    ASSERT_TRUE(wait_fonts_idle(10s));
}

// A job that found no thread to run on is dropped for good; other jobs start the thread then.
TEST_F(FontsThreadTest, AJobThatFoundNoThreadIsNotQueuedAgain) {
    int starts = 0;
    refuse_the_first_thread(starts, started);
    testing::Harness h;
    enter_fonts_worker_mode(h.ctx().handle());
    EXPECT_FALSE(queue_font_job("face /somewhere/a.ttf#", [] {}));
    EXPECT_FALSE(queue_font_job("face /somewhere/a.ttf#", [] {})) << "tried again";
    EXPECT_TRUE(queue_font_job("face /somewhere/b.ttf#", [] {}));
    ASSERT_TRUE(wait_fonts_idle(10s));
    EXPECT_EQ(starts, 2);
}

// A character of no script group (a snowman) after the first frame: fontconfig is asked on the worker, once,
// never on the asking thread; the face it names serves once the worker has read it.
TEST_F(FontsThreadTest, ACharacterOfNoScriptIsLookedUpByTheWorkerNotTheAskingThread) {
    testing::Harness h;
    enter_fonts_worker_mode(h.ctx().handle());
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    ASSERT_TRUE(queue_font_job("hold", [released] { released.wait(); }));
    const std::vector<FallbackProvider>& providers = system_font_providers();
    ASSERT_EQ(providers.size(), 2u);
    const FallbackProvider& system = providers.back();
    const Family sans{Family::Named, "tahoma"};
    EXPECT_FALSE(providers.front()(U'\u2603', sans)) << "no script font lists it";
    EXPECT_FALSE(system(U'\u2603', sans)) << "declined until the worker has asked fontconfig";
    EXPECT_FALSE(system(U'\u2603', sans));
    EXPECT_FALSE(queue_font_job("system U+2603 false", [] {})) << "the look-up is the worker's, pending once";
    release.set_value();
    ASSERT_TRUE(wait_fonts_idle(10s));
    (void)system(U'\u2603', sans);  // the face file named is read by the worker in its turn
    ASSERT_TRUE(wait_fonts_idle(10s));
    auto face = system(U'\u2603', sans);
    ASSERT_TRUE(face) << "an installed font has it (DejaVu Sans)";
    EXPECT_TRUE(h.ctx().fonts().has_glyph(*face, U'\u2603'));
}

// What the providers found goes to the log: a script list's face read on demand (once a file), the system's
// font for a character of no list, and a character no installed font has.
TEST_F(FontsThreadTest, WhatTheFallbackProvidersFoundIsLoggedOnce) {
    const std::vector<FallbackProvider>& providers = system_font_providers();
    const Family sans{Family::Named, "tahoma"};
    log::Capture capture;
    // Before the first frame the asking thread does the work itself.
    ASSERT_TRUE(providers.front()(U'\u0915', sans)) << "Devanagari is on the script list";
    ASSERT_TRUE(providers.front()(U'\u0916', sans));
    EXPECT_FALSE(providers.back()(U'\U0010FFFD', sans));
    ASSERT_TRUE(providers.back()(U'\u10D0', sans)) << "an installed font covers Georgian";
    ASSERT_TRUE(providers.back()(U'\u10D0', sans))
        << "asked of the system again: nothing kept before the frame";
    const std::vector<log::Capture::Record> records = capture.records();
    ASSERT_EQ(records.size(), 4u) << capture.text();
    EXPECT_EQ(records[3].message.rfind("fonts: U+10D0 from the system's ", 0), 0u) << records[3].message;
    EXPECT_EQ(records[0].message,
              "fonts: /usr/share/fonts/truetype/noto/NotoSansDevanagari-Regular.ttf face 0 loaded on demand "
              "(U+0915)");
    EXPECT_EQ(records[1].message, "fonts: no font on this system has U+10FFFD");
    EXPECT_TRUE(
        std::regex_match(records[2].message, std::regex(R"(fonts: U\+10D0 from the system's .+ \(\d+ ms\))")))
        << records[2].message;
    for (const auto& r : records) EXPECT_EQ(r.level, log::Level::Info) << r.message;
}

TEST_F(FontsThreadTest, AChineseGlyphIsDrawnFromItsFontAfterTheWorkersRepaint) {
    testing::Harness h({.gpu = false});
    start_interface_fonts(h.ctx());
    h.run([](Ui&) {});
    enter_fonts_worker_mode(h.ctx().handle());
    const FontId dialog{13, Family{Family::Named, "tahoma"}};
    auto face_of_han = [&] {
        const auto block = h.ctx().fonts().line("\u4e0b\u8f7d", dialog);
        return h.ctx().fonts().face_name(block->rows.front().clusters.front().face);
    };
    EXPECT_EQ(face_of_han(), "tahoma") << "no face yet: the set's first face draws a box";
    ASSERT_TRUE(wait_fonts_idle(10s));
    EXPECT_TRUE(h.ctx().pass_wanted()) << "the worker asks for a repaint";
    h.run([](Ui&) {});
    EXPECT_EQ(face_of_han().rfind("fallback:NotoSansCJK", 0), 0u) << face_of_han();
}

// The process the next test starts: its case ends while a job still loads a set. The watch, made before the
// worker, goes after the statics made later; a worker still running then would read what already went.
std::atomic<bool> case_over{false};

TEST(FontsWorkerAtExit, DISABLED_EndsWhileAJobLoads) {
    struct Watch {
        ~Watch() {
            if (fonts_worker_running()) std::_Exit(3);
        }
    };
    static const Watch watch;
    ASSERT_TRUE(queue_font_job("set", [] {
        while (!case_over.load()) std::this_thread::yield();
        (void)build_font_definitions("de", true);
    }));
    case_over.store(true);
}

TEST(FontsWorkerAtExit, AProgramEndingWhileAJobLoadsExitsCleanly) {
    const std::string self = std::filesystem::read_symlink("/proc/self/exe");
    for (int run = 0; run < 3; ++run) {
        const auto ended =
            kzo::testing::run_tool(self,
                                   {"--gtest_also_run_disabled_tests",
                                    "--gtest_filter=FontsWorkerAtExit.DISABLED_EndsWhileAJobLoads"},
                                   std::filesystem::temp_directory_path());
        EXPECT_EQ(ended.exit_code, 0) << ended.err;
    }
}

}  // namespace
}  // namespace kzo::ui::fonts
