/*
 * Pins down how the browser's video look-ups are kept and answered: which entries leave the lists,
 * and which JSON text goes back for a look-up, a poll or a pick. The first tests work on plain
 * entry lists, with times passed in. The rest put tickets straight into a core that runs on a fake
 * clock and finds no helper program, then send requests through `answer_video_lookup`. A ticket
 * holds its result in a shared state, is found again by its token, and leaves the list once a pick
 * has been served or 600 seconds have passed.
 */
#include "app/core/intake/video/video_lookups.hpp"

#include <gtest/gtest.h>

#include "app/core/tests/core_fixture.hpp"
#include "platform/runtime/clock.hpp"

namespace kzo::app {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Each call makes a fresh `LookupState`, so two entries share one only when an entry is copied.
// The token stays empty unless given, which is enough for the list tests, as they compare
// addresses only.
LookupEntry entry(std::string address, Clock::time_point started, std::string token = {}) {
    LookupEntry e;
    e.key.address = std::move(address);
    e.started = started;
    e.state = std::make_shared<LookupState>();
    e.token = std::move(token);
    return e;
}

std::vector<std::string> addresses(const std::vector<LookupEntry>& list) {
    std::vector<std::string> out;
    for (const auto& e : list) out.push_back(e.key.address);
    return out;
}

// The limit is inclusive: an age of exactly 600 s is stale and 599 s is not. Survivors keep their
// order.
TEST(VideoLookupLists, StaleEntriesGoAtSixHundredSeconds) {
    // A made-up instant gives exact ages; with the real clock, the 599 s and 600 s cases could
    // drift across the limit.
    const Clock::time_point now = Clock::time_point{} + 10000s;
    std::vector<LookupEntry> list;
    list.push_back(entry("a", now - 600s));
    list.push_back(entry("b", now - 599s));
    list.push_back(entry("c", now - 601s));
    list.push_back(entry("d", now + 5s));  // the clock went back: its age cannot be told
    list.push_back(entry("e", now));
    drop_stale_lookups(list, now);
    EXPECT_EQ(addresses(list), (std::vector<std::string>{"b", "d", "e"}));
}

// Each variant changes one thing in a copy of `base`, so an inequality can come only from that
// member.
TEST(VideoLookupLists, KeysAreEqualOnlyWhenEveryMemberIs) {
    ipc::BrowserCookie one{"sid", "1", "example.test", false, "/", true, 100.0};
    ipc::BrowserCookie two{"lang", "en", "example.test", true, "/", false, std::nullopt};
    LookupKey base;
    base.address = "https://video.example.test/watch?v=1";
    base.cookie_jar = {one, two};
    base.referer = "https://example.test/";

    LookupKey expiry = base;
    expiry.cookie_jar[0].expires = 101.0;
    LookupKey order = base;
    // The same two cookies in another order make a different key: the jar is compared as a
    // sequence, not as a set.
    std::swap(order.cookie_jar[0], order.cookie_jar[1]);
    LookupKey no_expiry = base;
    // A cookie without an expiry differs from one with an expiry, even when all else is equal.
    no_expiry.cookie_jar[0].expires.reset();
    LookupKey empty_origin = base;
    empty_origin.origin = "";
    LookupKey ffmpeg = base;
    ffmpeg.has_ffmpeg = true;
    for (const LookupKey* other : {&expiry, &order, &no_expiry, &empty_origin, &ffmpeg})
        EXPECT_NE(base, *other);
    EXPECT_EQ(base, LookupKey(base));

    // Dropping must take out all equal entries, not just the first. The two neighbours at the end
    // catch a loop that skips the element after an erased one.
    std::vector<LookupEntry> list;
    for (const char* a : {"x", "same", "y", "same", "same"}) list.push_back(entry(a, Clock::time_point{}));
    LookupKey same;
    same.address = "same";
    drop_equal_lookups(list, same);
    EXPECT_EQ(addresses(list), (std::vector<std::string>{"x", "y"}));
    LookupKey absent;
    absent.address = "nowhere";
    drop_equal_lookups(list, absent);
    EXPECT_EQ(addresses(list), (std::vector<std::string>{"x", "y"}));
}

class VideoLookupAnswers : public ::testing::Test {
  protected:
    // `find_program` reports no tool, so a look-up with a good address ends at `no-ytdlp` and no
    // process has to run. The fake clock moves only when a test advances it.
    void SetUp() override {
        core.clock = &clock;
        core.intake.video_lookups.find_program = [](tools::ToolKind) { return std::nullopt; };
    }
    std::string ask(ipc::IpcRequest request) {
        return answer_video_lookup(core.intake_context().links(), request);
    }
    std::string look_up(std::string address) {
        ipc::IpcRequest r;
        r.video_lookup = ipc::VideoLookup{std::move(address), std::nullopt, std::nullopt};
        return ask(r);
    }
    std::string poll(std::string token) {
        ipc::IpcRequest r;
        r.video_poll = std::move(token);
        return ask(r);
    }
    // `choice` is a zero-based place in the ticket's lists, so 63 means the 64th quality.
    std::string pick(std::string token, std::uint64_t choice, bool is_private = false) {
        ipc::IpcRequest r;
        r.video_pick = ipc::VideoPick{std::move(token), choice, std::nullopt};
        r.is_private = is_private;
        return ask(r);
    }
    // A ticket whose look-up ended as given.
    LookupState& ticket(std::string token, LookupPhase phase, std::size_t choices) {
        // All tickets have the same address, so two picks of one quality meet as the same
        // download. The start time is the fake clock's present, which makes the ticket fresh.
        LookupEntry e = entry("https://video.example.test/1", clock.steady_now(), token);
        e.state->phase = phase;
        // `choices` and `offered` run in parallel and must keep the same order: a pick names only
        // a place, and the selector exists only in `offered`. Place 63 is labelled `q63` and leads
        // to selector `f63`.
        for (std::size_t i = 0; i < choices; ++i) {
            ipc::VideoChoice choice;
            choice.label = "q" + std::to_string(i);
            choice.ext = "mp4";
            e.state->choices.push_back(std::move(choice));
            tools::Choice offered;
            offered.label = "q" + std::to_string(i);
            offered.selector = "f" + std::to_string(i);
            offered.ext = "mp4";
            e.state->offered.push_back(std::move(offered));
        }
        e.state->title = "The video";
        // The list gets a copy of the entry, but the copy points to the same state. The returned
        // reference therefore survives growth of the list, though not the removal of its ticket
        // once `e` is gone.
        core.intake.video_lookups.tickets.push_back(e);
        return *core.intake.video_lookups.tickets.back().state;
    }
    // The core holds a pointer to the clock. Members are destroyed in reverse order, so the clock
    // must be declared first to outlive it.
    platform::FakeClock clock;
    AppCore core;
};

TEST_F(VideoLookupAnswers, ALookUpChecksTheAddressThenNeedsTheHelper) {
    struct Case {
        const char* address;
        const char* answer;
    };
    const Case cases[] = {
        {"ftp://example.test/v", R"({"state":"use-window"})"},
        {"http:/x", R"({"state":"use-window"})"},
        {"http://", R"({"state":"failed","reason":"no-ytdlp"})"},
        {"http://a", R"({"state":"failed","reason":"no-ytdlp"})"},
        {"https://video.example.test/watch?v=1", R"({"state":"failed","reason":"no-ytdlp"})"},
    };
    for (const Case& c : cases) EXPECT_EQ(look_up(c.address), c.answer) << c.address;
    EXPECT_EQ(ask(ipc::IpcRequest{}), R"({"state":"use-window"})");
    // With this flag set, even an address that passed above is sent to the window, and the missing
    // helper is no longer reported.
    core.intake.video_lookups.use_window = true;
    EXPECT_EQ(look_up("https://video.example.test/watch?v=1"), R"({"state":"use-window"})");
}

TEST_F(VideoLookupAnswers, APollAnswersByTheLookUpsState) {
    EXPECT_EQ(poll("nothing"), R"({"state":"gone"})");
    ticket("run", LookupPhase::Running, 0);
    ticket("list", LookupPhase::Playlist, 0);
    // `Found` with no choices is answered as a failure, and the notice goes along with it.
    LookupState& empty = ticket("none", LookupPhase::Found, 0);
    empty.notice = ipc::VideoNotice{"Needs a runtime", "", "https://help.example.test"};
    LookupState& failed = ticket("bad", LookupPhase::Failed, 0);
    // The error text is longer than the 2000 characters an answer carries, so the last 100 must be
    // cut.
    failed.failure = tools::ProcError{tools::ProcErrorKind::Adapter, "yt-dlp", std::string(2100, 'e')};
    ticket("many", LookupPhase::Found, 70);

    EXPECT_EQ(poll("run"), R"({"state":"pending","token":"run"})");
    EXPECT_EQ(poll("list"), R"({"state":"list"})");
    EXPECT_EQ(
        poll("none"),
        R"({"state":"failed","reason":"no-choices","notice":{"text":"Needs a runtime","link":"","url":"https://help.example.test"}})");
    EXPECT_EQ(poll("bad"),
              R"({"state":"failed","reason":"error","message":")" + std::string(2000, 'e') + "\"}");

    // Reading the answer back with the IPC reader checks both sides of the format. Of the 70
    // choices, the first 64 places are open to a pick.
    auto ready = ipc::read_video_lookup_answer(poll("many"));
    ASSERT_TRUE(ready);
    EXPECT_EQ(ready->state, "ready");
    EXPECT_EQ(ready->token, "many");
    EXPECT_EQ(ready->title, "The video");
    EXPECT_EQ(ready->choices.size(), 64u);
}

TEST_F(VideoLookupAnswers, APickMustMatchItsTicketAndServesOnce) {
    ticket("t", LookupPhase::Found, 70);
    // Set on the ticket's key and not in the pick, so that the new item can only have it from the
    // look-up.
    core.intake.video_lookups.tickets.back().key.referer = "https://page.example.test/";
    EXPECT_EQ(pick("t", 64), R"({"state":"use-window"})");       // beyond what is ever shown
    EXPECT_EQ(pick("t", 1, true), R"({"state":"use-window"})");  // a private window's pick
    EXPECT_EQ(pick("other", 1), R"({"state":"use-window"})");
    // The three refused picks must not use up the ticket; the valid pick below still needs it.
    EXPECT_EQ(core.intake.video_lookups.tickets.size(), 1u);
    EXPECT_EQ(pick("t", 63), R"({"state":"started"})");
    EXPECT_EQ(poll("t"), R"({"state":"gone"})");
    // The pick is a video download of the page in the Video category, named by the title and container.
    ASSERT_EQ(core.items().size(), 1u);
    const model::Item& added = core.items()[0];
    EXPECT_EQ(added.url, "https://video.example.test/1");
    ASSERT_TRUE(added.video);
    EXPECT_EQ(added.video->selector, "f63");
    EXPECT_EQ(added.dest.filename(), "The video.mp4");
    EXPECT_EQ(added.category.kind, model::Category::Video);
    EXPECT_EQ(added.referer, "https://page.example.test/");  // the look-up's browser data
    EXPECT_EQ(added.page, "https://video.example.test/1");
    // The same quality again is that download; another one, with the setting, only waits in the queue.
    ticket("again", LookupPhase::Found, 70);
    // Same address and same selector `f63` as the first item, so nothing is added and the answer
    // is `sent`.
    EXPECT_EQ(pick("again", 63), R"({"state":"sent"})");
    EXPECT_EQ(core.items().size(), 1u);
    // The settings are shared as const, so a change means copying them, altering the copy and
    // replacing the pointer.
    model::Settings queue_only = *core.settings;
    queue_only.only_add_to_queue = true;
    core.settings = std::make_shared<const model::Settings>(queue_only);
    ticket("later", LookupPhase::Found, 70);
    EXPECT_EQ(pick("later", 2), R"({"state":"queued"})");
    ASSERT_EQ(core.items().size(), 2u);
    EXPECT_EQ(core.items()[1].status, model::DownloadStatus::Queued);

    ticket("pending", LookupPhase::Running, 0);
    EXPECT_EQ(pick("pending", 0), R"({"state":"use-window"})");
    // The one ticket left is `pending`, so the tickets of the `sent` and `queued` picks were used
    // up as well.
    EXPECT_EQ(core.intake.video_lookups.tickets.size(), 1u);  // not picked: it is not found yet
}

TEST_F(VideoLookupAnswers, EachPassDropsStaleTicketsAndLookUps) {
    ticket("old", LookupPhase::Running, 0);
    core.intake.video_lookups.recent.push_back(entry("r", clock.steady_now()));
    // At 599 s both lists are still within the limit; the single second added below brings the age
    // to exactly 600 s, and one pass clears tickets and recent look-ups alike.
    clock.advance(599s);
    drop_stale_video_lookups(core.intake, *core.clock);
    EXPECT_EQ(poll("old"), R"({"state":"pending","token":"old"})");
    clock.advance(1s);
    drop_stale_video_lookups(core.intake, *core.clock);
    EXPECT_EQ(poll("old"), R"({"state":"gone"})");
    EXPECT_TRUE(core.intake.video_lookups.recent.empty());
}

}  // namespace
}  // namespace kzo::app
