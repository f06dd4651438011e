/*
 * Pins down how the process-wide theme is published and read. set_current_theme puts a theme in a
 * shared slot and moves a generation number on; current_theme gives a thread a reference through
 * its own cache and goes back to the slot when the cache is behind. The tests tell a hit from a
 * miss by the change in theme_slot_reads, and a reused theme from an equal copy by its address.
 * Where threads must meet in one order, a step counter under a mutex fixes it.
 */
#include "ui/theme/theme_access.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace kzo::ui::theme {
namespace {

ResolvedTheme custom(std::string id) {
    ResolvedTheme t = classic_theme();
    // Copied here and moved from on the next line; the other way round, the id would come from a
    // moved-from string.
    t.id = id;
    t.name = std::move(id);
    t.light[Role::Window] = Colour::opaque(1, 2, 3);
    return t;
}

// Each test leaves the process as it found it: classic, light.
class ThemeAccess : public ::testing::Test {
  protected:
    void TearDown() override {
        set_current_theme(classic_theme());
        set_dark_mode_active(false);
    }
};

TEST_F(ThemeAccess, NewThreadsStartAtClassicWithoutTakingTheLock) {
    // Fills the slot and moves the generation on, so a new thread that did look there would come
    // back with "published" instead of classic.
    set_current_theme(custom("published"));
    std::uint64_t before = 0, after = 0;
    const ResolvedTheme* seen = nullptr;
    std::thread([&] {
        before = theme_slot_reads();
        // Generation 0 is what a new thread's cache starts with, so neither this call nor the
        // thousand after it adds a slot read.
        seen = &current_theme(0);
        for (int i = 0; i < 1000; ++i) current_theme(0);
        after = theme_slot_reads();
    }).join();
    EXPECT_EQ(seen, theme_registry()[0].get());
    EXPECT_EQ(after, before);
}

TEST_F(ThemeAccess, AStaleCacheRefreshesOnceAndThenHits) {
    const std::uint64_t g0 = theme_generation();
    std::mutex m;
    std::condition_variable cv;
    int step = 0;
    std::uint64_t misses_first = 0, misses_later = 0;
    std::string id;
    std::thread reader([&] {
        // Fills this thread's cache before the counting starts, so that the miss measured below
        // comes from the stale generation alone.
        current_theme(g0);
        {
            std::unique_lock lock(m);
            step = 1;
            cv.notify_all();
            cv.wait(lock, [&] { return step == 2; });
        }
        const std::uint64_t a = theme_slot_reads();
        id = current_theme(g0 + 2).id;
        const std::uint64_t b = theme_slot_reads();
        for (int i = 0; i < 1000; ++i) current_theme(g0 + 2);
        misses_first = b - a;
        misses_later = theme_slot_reads() - b;
    });
    {
        // Both publications are done before step becomes 2, so the reader never meets "first": a
        // single slot read takes it from g0 to g0 + 2.
        std::unique_lock lock(m);
        cv.wait(lock, [&] { return step == 1; });
        set_current_theme(custom("first"));
        set_current_theme(custom("second"));
        step = 2;
        cv.notify_all();
    }
    reader.join();
    EXPECT_EQ(theme_generation(), g0 + 2);
    EXPECT_EQ(id, "second");
    EXPECT_EQ(misses_first, 1u);
    EXPECT_EQ(misses_later, 0u);
}

TEST_F(ThemeAccess, PublishingABuiltInReusesItsInstance) {
    const std::uint64_t g0 = theme_generation();
    for (const ThemePtr& builtin : theme_registry()) {
        // A copy goes in, at an address of its own, so getting the registry's pointer back shows
        // that the match is by value.
        set_current_theme(ResolvedTheme(*builtin));
        EXPECT_EQ(current_theme_ptr().get(), builtin.get()) << builtin->id;
    }
    // A reused instance still counts as a publication: the generation moves by one for each
    // registry entry.
    EXPECT_EQ(theme_generation(), g0 + theme_registry().size());
    // One colour off: a theme of its own.
    ResolvedTheme near = *find_builtin_theme("metro");
    near.dark[Role::Text] = Colour::opaque(1, 1, 1);
    set_current_theme(near);
    EXPECT_NE(current_theme_ptr().get(), find_builtin_theme("metro").get());
    EXPECT_EQ(current_theme(), near);
}

// A reference got before later publications still reads the theme it was given, on this thread and after
// every other thread has moved on.
TEST_F(ThemeAccess, APublishedThemeOutlivesEveryLaterPublication) {
    set_current_theme(custom("old"));
    const ResolvedTheme& held = current_theme();
    // A weak pointer keeps nothing alive, so the check at the end shows that another owner still
    // holds the theme.
    std::weak_ptr<const ResolvedTheme> old = current_theme_ptr();
    std::mutex m;
    std::condition_variable cv;
    int step = 0;
    std::thread holder([&] {
        current_theme();  // caches "old"
        std::unique_lock lock(m);
        step = 1;
        cv.notify_all();
        cv.wait(lock, [&] { return step == 2; });
        current_theme();  // and moves on to the newest
    });
    {
        std::unique_lock lock(m);
        cv.wait(lock, [&] { return step == 1; });
    }
    set_current_theme(custom("new"));
    // This read also moves the main thread's cache off "old". With the holder's last read, neither
    // thread's cache is left to keep that theme alive.
    EXPECT_EQ(current_theme().id, "new");
    set_current_theme(custom("newer"));
    EXPECT_EQ(current_theme().id, "newer");
    {
        std::lock_guard lock(m);
        step = 2;
        cv.notify_all();
    }
    holder.join();
    ASSERT_FALSE(old.expired()) << "a theme once published is kept until the process ends";
    EXPECT_EQ(&held, old.lock().get());
    EXPECT_EQ(held, custom("old"));
}

TEST_F(ThemeAccess, DarkModePicksTheVariantAndItsFlags) {
    struct Case {
        bool dark;
        bool access_keys_always, focus_line_straight;
        std::string_view window;
    };
    const Case cases[] = {{false, false, false, "#f0f0f0"}, {true, true, true, "#393939"}};
    for (const Case& c : cases) {
        set_dark_mode_active(c.dark);
        EXPECT_EQ(theme_flag(Flag::AccessKeysAlways), c.access_keys_always);
        EXPECT_EQ(theme_flag(Flag::FocusLineStraight), c.focus_line_straight);
        EXPECT_EQ(colour_hex(theme_colour(Role::Window)), c.window);
        // Addresses are compared: the active palette is a part of the current theme, not a copy of
        // it.
        EXPECT_EQ(&active_palette(), c.dark ? &current_theme().dark : &current_theme().light);
    }
}

TEST_F(ThemeAccess, SizesAndControlsAreHeldUnchanged) {
    ResolvedTheme t = custom("sizes");
    // Zero is held as a size and does not mean "unset". ChevronWidth is not set here and keeps
    // classic's 1.2.
    t.sizes[Size::Radius] = 0;
    t.sizes[Size::TooltipWidth] = 400;
    t.controls[Control::Check] = 6;
    set_current_theme(t);
    EXPECT_EQ(theme_size(Size::Radius), 0);
    EXPECT_EQ(theme_size(Size::TooltipWidth), 400);
    EXPECT_EQ(theme_size(Size::ChevronWidth), 1.2f);
    EXPECT_EQ(theme_control(Control::Check), 6);
}

TEST_F(ThemeAccess, ReadersSeeWholeThemesWhilePublicationsRun) {
    std::atomic<bool> stop{false};
    std::atomic<int> bad{0};
    std::vector<std::thread> readers;
    for (int i = 0; i < 4; ++i)
        readers.emplace_back([&] {
            while (!stop.load()) {
                const ResolvedTheme& t = current_theme();
                if (t.id != "classic" && t.id != "metro" && t.id != "mine") bad.fetch_add(1);
                // A mix of two themes would show as the id of one with the window colour of
                // another.
                if (t.id == "mine" && t.light[Role::Window] != Colour::opaque(1, 2, 3)) bad.fetch_add(1);
            }
        });
    // Of the 2000 rounds, 667 publish "mine", 667 metro and 666 classic. The last, i = 1999,
    // leaves metro, as 1999 % 3 is 1.
    for (int i = 0; i < 2000; ++i) {
        if (i % 3 == 0) set_current_theme(custom("mine"));
        if (i % 3 == 1) set_current_theme(find_builtin_theme("metro"));
        if (i % 3 == 2) set_current_theme(classic_theme());
    }
    stop = true;
    for (std::thread& t : readers) t.join();
    EXPECT_EQ(bad.load(), 0);
}

}  // namespace
}  // namespace kzo::ui::theme
