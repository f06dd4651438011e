// The launch switches a start reads and the hand-over to a running instance, with the channel, the lock and
// the clock stood in for.

#include "app/window/main/start/launch_switches.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <set>

#include "app/window/base/window_namespace.hpp"
#include "app/window/tests/window_testing_namespace.hpp"

namespace kzo::window {
namespace {

using Args = std::vector<std::string>;

// Starts from a default request and lets `change` set just the fields a case is about. Since the
// whole request is compared, a switch that also touches some other field fails its case.
template <class Change>
ipc::IpcRequest made(Change change) {
    ipc::IpcRequest r;
    change(r);
    return r;
}

TEST(LaunchSwitches, ReadsEachSwitchWhateverItsPrefix) {
    using R = ipc::IpcRequest;
    const std::vector<std::pair<Args, ipc::IpcRequest>> cases = {
        {{"-D", "x"}, made([](R& r) { r.url = "x"; })},
        {{"/d", "x"}, made([](R& r) { r.url = "x"; })},
        {{"--d", "x"}, made([](R& r) { r.url = "x"; })},
        {{"/p", "/tmp/in", "/F", "a.bin"}, made([](R& r) {
             r.dir = "/tmp/in";
             r.name = "a.bin";
         })},
        {{"/a", "-n", "/s", "/h", "/q"}, made([](R& r) {
             // The five switches together change these three fields and no others, and one prefix
             // may be mixed with another in the same start.
             r.later = true;
             r.silent = true;
             r.start_queue = true;
         })},
        {{"///exit"}, made([](R& r) { r.exit = true; })},
        {{"/startup"}, made([](R& r) { r.startup = true; })},
        {{"/fromhost"}, made([](R& r) { r.hidden = true; })},
        {{"/show", "Options"}, made([](R& r) { r.show = "options"; })},
        // Only the name is lower-cased: a path after it is a file's.
        {{"/show", "Import:/home/Me/My List.txt"},
         made([](R& r) { r.show = "import:/home/Me/My List.txt"; })},
        {{"MAGNET:?xt=urn:btih:ABC"}, made([](R& r) { r.url = "MAGNET:?xt=urn:btih:ABC"; })},
        {{"/home/me/Movie.TORRENT"}, made([](R& r) { r.url = "/home/me/Movie.TORRENT"; })},
        // A file manager's file: address of a local .torrent is its path.
        {{"file:///home/me/My%20Films/a%2Bb.torrent"},
         made([](R& r) { r.url = "/home/me/My Films/a+b.torrent"; })},
        {{"FILE://localhost/tmp/x.torrent"}, made([](R& r) { r.url = "/tmp/x.torrent"; })},
        {{"file://other.host/x.torrent"}, made([](R& r) { r.url = "file://other.host/x.torrent"; })},
        {{"file:///tmp/a%00b.torrent"}, made([](R& r) { r.url = "file:///tmp/a%00b.torrent"; })},
        // A value switch at the end clears what came before and still counts.
        {{"magnet:?xt=1", "/d"}, R{}},
        // A value is taken whatever it looks like.
        {{"/d", "/exit"}, made([](R& r) { r.url = "/exit"; })},
    };
    for (const auto& [args, expected] : cases) {
        // Names the arguments of the failing case, which the loop's line number alone can't tell.
        SCOPED_TRACE(::testing::PrintToString(args));
        const auto r = parse_launch_switches(args);
        // Must come before the dereference below. It ends the whole test, so the cases after a
        // refused one are not tried.
        ASSERT_TRUE(r.has_value());
        EXPECT_TRUE(*r == expected);
    }
}

// No request is not the same as an empty one: here the result holds nothing, while a lone value
// switch in the cases above gives a default request.
TEST(LaunchSwitches, NothingRecognisedMakesNoRequest) {
    for (const Args& args : {Args{}, Args{"/home/me/movie.mkv"}, Args{"/updated"}, Args{"--renderer"}}) {
        SCOPED_TRACE(::testing::PrintToString(args));
        EXPECT_FALSE(parse_launch_switches(args).has_value());
    }
    // Letter case is ignored, but the rest must match exactly: a trailing space or a second dash
    // is refused, though the other switches accept "--". The flag is read apart from the request,
    // which is why "/updated" makes none above.
    EXPECT_TRUE(updated_flag({"/UPDATED"}));
    EXPECT_FALSE(updated_flag({"/updated "}));
    EXPECT_FALSE(updated_flag({"--updated"}));
}

// With both fields set, startup wins over hidden. A missing request and an empty one both give the
// shown window.
TEST(LaunchSwitches, StartModeFollowsStartupThenHidden) {
    ipc::IpcRequest both;
    both.startup = true;
    both.hidden = true;
    ipc::IpcRequest host;
    host.hidden = true;
    EXPECT_EQ(start_mode_of(std::nullopt), app::StartMode::Shown);
    EXPECT_EQ(start_mode_of(both), app::StartMode::WithSession);
    EXPECT_EQ(start_mode_of(host), app::StartMode::FromHost);
    EXPECT_EQ(start_mode_of(ipc::IpcRequest{}), app::StartMode::Shown);
}

// A world of one running instance (or none) and a clock that moves only by the sleeps.
struct FakeWorld {
    // What each send reports back: true stands for a running instance that took the request.
    bool answers = false;
    int lock_free_after_tries = 0;  // < 0: never
    int sends = 0, locks = 0;
    // A set, so repeats collapse: its size is the number of different ids over all sends.
    std::set<std::string> ids;
    // Starts at the clock's epoch, so subtracting a default time point gives the time slept so
    // far.
    std::chrono::steady_clock::time_point now{};
    ipc::IpcRequest last_sent;

    // The functions hold a pointer to this object, so it must outlive the ports made from it.
    HandOverPorts ports() {
        HandOverPorts p;
        p.send = [this](const ipc::IpcRequest& r, const std::string& id) {
            ++sends;
            ids.insert(id);
            last_sent = r;
            return answers;
        };
        p.lock = [this]() -> std::optional<ipc::InstanceLock> {
            ++locks;
            // The count has already gone up for this try: with 5, tries 1 to 5 are refused and the
            // sixth gets the lock; with 0 the first does.
            if (lock_free_after_tries < 0 || locks <= lock_free_after_tries) return std::nullopt;
            // A real lock on a real file; the process id in its name keeps test programs running
            // side by side from refusing each other.
            auto file = platform::FileLock::try_lock(std::filesystem::temp_directory_path() /
                                                     ("kzo-handover-" + std::to_string(::getpid())));
            if (!file) return std::nullopt;
            return ipc::InstanceLock{std::nullopt, std::move(*file)};
        };
        // Returns at once and moves the clock by the whole pause, so waits of many seconds take no
        // real time.
        p.sleep = [this](std::chrono::milliseconds d) { now += d; };
        p.now = [this] { return now; };
        return p;
    }
};

// An empty result means this start has nothing left to do. The lock is not even tried once the
// send is answered.
TEST(HandOver, AnsweredOkEndsTheStart) {
    FakeWorld w;
    w.answers = true;
    EXPECT_FALSE(hand_over_or_lock(std::nullopt, false, w.ports()).has_value());
    EXPECT_EQ(w.sends, 1);
    EXPECT_EQ(w.locks, 0);
    // A bare start still hands over an empty request.
    EXPECT_EQ(w.last_sent, ipc::IpcRequest{});
}

// The request is offered once before the lock is taken, and the lock held in the result lets this
// start go on.
TEST(HandOver, NobodyRunningTakesTheLock) {
    FakeWorld w;
    EXPECT_TRUE(hand_over_or_lock(std::nullopt, false, w.ports()).has_value());
    EXPECT_EQ(w.sends, 1);
}

// The lock is free at the first try, yet the result is empty: with nobody to end, an exit request
// must not become a running program.
TEST(HandOver, ExitWithNothingRunningTakesAndDropsTheLock) {
    FakeWorld w;
    ipc::IpcRequest exit;
    exit.exit = true;
    EXPECT_FALSE(hand_over_or_lock(exit, false, w.ports()).has_value());
    EXPECT_EQ(w.locks, 1);
}

TEST(HandOver, SilentInstanceIsRetriedForTenSecondsWithOneId) {
    FakeWorld w;
    w.lock_free_after_tries = -1;
    EXPECT_FALSE(hand_over_or_lock(std::nullopt, false, w.ports()).has_value());
    EXPECT_GE(w.now - std::chrono::steady_clock::time_point{}, std::chrono::seconds(10));
    EXPECT_LT(w.now - std::chrono::steady_clock::time_point{}, std::chrono::milliseconds(10'200));
    // More than 90 sends within 10.2 seconds means pauses of roughly 113 ms at most on average.
    EXPECT_GT(w.sends, 90);
    EXPECT_EQ(w.ids.size(), 1u) << "every retry carries the same id";
}

// Five refused tries and then the sixth gets the lock, which ends the retries well before their
// ten seconds are over.
TEST(HandOver, ExitEndsAsSoonAsTheLockIsFree) {
    FakeWorld w;
    w.lock_free_after_tries = 5;
    ipc::IpcRequest exit;
    exit.exit = true;
    EXPECT_FALSE(hand_over_or_lock(exit, false, w.ports()).has_value());
    EXPECT_EQ(w.locks, 6);
    EXPECT_LT(w.now - std::chrono::steady_clock::time_point{}, std::chrono::seconds(1));
}

TEST(HandOver, UpdatedWaitsForTheLockWithoutSending) {
    FakeWorld w;
    w.lock_free_after_tries = 30;
    EXPECT_TRUE(hand_over_or_lock(std::nullopt, true, w.ports()).has_value());
    EXPECT_EQ(w.sends, 0);
    // Each refused try costs one pause of 200 ms: 30 of them make 6 seconds, and the try that
    // succeeds adds none.
    EXPECT_EQ(w.now - std::chrono::steady_clock::time_point{}, std::chrono::milliseconds(30 * 200));
}

// The two waits add up: 20 seconds for the lock alone, then the usual 10 seconds of sends, so at
// least 30 on the clock before it gives up empty-handed.
TEST(HandOver, UpdatedFallsBackToTheHandOverAfterTwentySeconds) {
    FakeWorld w;
    w.lock_free_after_tries = -1;
    w.answers = false;
    EXPECT_FALSE(hand_over_or_lock(std::nullopt, true, w.ports()).has_value());
    EXPECT_GT(w.sends, 0);
    EXPECT_GE(w.now - std::chrono::steady_clock::time_point{}, std::chrono::seconds(30));
}

}  // namespace
}  // namespace kzo::window
