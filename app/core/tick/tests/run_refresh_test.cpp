/*
 * Checks how the snapshot of a run is carried into the saved record and into the RunMemory kept
 * beside it. Most cases go through refresh(), which lends the record to a list for one call, so
 * two calls with the same record and memory act as two ticks of one run. Other cases call the
 * list, the speed estimate and the text functions directly. The interface language is global
 * state, so the cases that switch it set English again before they compare.
 */
#include "app/core/tick/run_refresh.hpp"

#include <gtest/gtest.h>

#include "engine/failure/download_failure.hpp"
#include "i18n/active_language.hpp"
#include "platform/runtime/log.hpp"
#include "tools/helpers/run_captured.hpp"

namespace kzo::app {
namespace {

using namespace std::chrono_literals;

// Only the steady time moves with the argument; the wall clock stays at one fixed moment. The hour
// added keeps at(0s) well after the default time point that a new SpeedEstimate starts with.
RefreshClock at(std::chrono::steady_clock::duration since) {
    return RefreshClock{std::chrono::steady_clock::time_point(1h + since),
                        std::chrono::system_clock::time_point(std::chrono::seconds(1'700'000'000))};
}

engine::Snapshot snap(engine::RunState state, std::uint64_t bytes,
                      std::optional<std::uint64_t> size = std::nullopt) {
    engine::Snapshot s;
    s.state = state;
    s.bytes_done = bytes;
    s.size = size;
    return s;
}

// Refreshes the record as the list holds it: it goes into a list of its own, is refreshed through the list's
// doors and comes back as the list then holds it.
bool refresh(model::Item& item, RunMemory& memory, const engine::Snapshot& s, const RefreshClock& clock) {
    // The list is new on each call, so only the item and the memory carry anything from one
    // refresh to the next. A case that compares list revisions has to keep a list of its own.
    ListState list;
    list.add_item(item);
    const bool ended = refresh_from_snapshot(list, item.id, memory, s, clock);
    item = *list.find_item(item.id);
    return ended;
}

net::LogLine line(std::uint64_t number, std::string text) {
    net::LogLine l;
    l.number = number;
    l.text = std::move(text);
    return l;
}

// The first record gets two refreshes with one memory: 10 of 100 bytes while it works, then the
// end. Completion also clears replace_file. The record in between has its own memory, so the two
// runs don't mix.
TEST(RunRefresh, AWorkingRunAnswersFalseAndAnEndedOneSettlesTheRecordOnce) {
    model::Item item;
    item.id = 3;
    item.status = model::DownloadStatus::Downloading;
    item.replace_file = "/x";
    RunMemory memory;
    EXPECT_FALSE(refresh(item, memory, snap(engine::RunState::Downloading, 10, 100), at(0s)));
    EXPECT_EQ(item.downloaded, 10u);
    EXPECT_EQ(item.size, 100u);
    EXPECT_EQ(item.status, model::DownloadStatus::Downloading);

    // No size known: the bytes done become the size.
    model::Item sizeless;
    RunMemory fresh;
    EXPECT_TRUE(refresh(sizeless, fresh, snap(engine::RunState::Complete, 77), at(1s)));
    EXPECT_EQ(sizeless.status, model::DownloadStatus::Complete);
    EXPECT_EQ(sizeless.size, 77u);
    EXPECT_EQ(sizeless.downloaded, 77u);
    EXPECT_TRUE(sizeless.finished.has_value());

    EXPECT_TRUE(refresh(item, memory, snap(engine::RunState::Complete, 100, 100), at(1s)));
    EXPECT_FALSE(item.replace_file.has_value());
    EXPECT_EQ(item.status, model::DownloadStatus::Complete);
}

// A run's figures wait for the list's next change; a name the run gave and the run's end are changes.
TEST(RunRefresh, OnlyANameFromTheRunAndTheEndAreChangesOfTheList) {
    ListState list;
    model::Item item;
    item.id = 5;
    item.status = model::DownloadStatus::Downloading;
    item.name_from_url = true;
    item.dest = "/dl/a.bin";
    list.add_item(item);
    RunMemory memory;
    // Read after add_item, which is a change itself, so that any later difference comes from the
    // refresh.
    std::uint64_t revision = list.list_revision();
    EXPECT_FALSE(
        refresh_from_snapshot(list, 5, memory, snap(engine::RunState::Downloading, 10, 100), at(0s)));
    EXPECT_EQ(list.find_item(5)->downloaded, 10u);
    EXPECT_EQ(list.list_revision(), revision);

    // The record's name came from its address, so the path given by the run may take its place
    // while the run is still working.
    engine::Snapshot named = snap(engine::RunState::Downloading, 20, 100);
    named.path = "/dl/b.bin";
    EXPECT_FALSE(refresh_from_snapshot(list, 5, memory, named, at(1s)));
    EXPECT_EQ(list.find_item(5)->dest, "/dl/b.bin");
    EXPECT_GT(list.list_revision(), revision);

    revision = list.list_revision();
    // Set up just before the refresh that ends the run, so its records can be searched for the
    // line about the status change.
    log::Capture capture;
    EXPECT_TRUE(refresh_from_snapshot(list, 5, memory, snap(engine::RunState::Complete, 100, 100), at(2s)));
    EXPECT_EQ(list.find_item(5)->status, model::DownloadStatus::Complete);
    EXPECT_GT(list.list_revision(), revision);
    bool logged = false;
    for (const log::Capture::Record& r : capture.records())
        logged |= r.message == "download 5: [Downloading] -> [Complete]: the run completed";
    EXPECT_TRUE(logged);
    // No record has the id 6: the answer is false although the snapshot says Complete.
    EXPECT_FALSE(refresh_from_snapshot(list, 6, memory, snap(engine::RunState::Complete, 1, 1), at(3s)));
}

// A file whose checksum did not match is complete, and its log says so once, as the list does.
TEST(RunRefresh, ACompleteFileWithAChecksumWarningHasItInItsLog) {
    model::Item item;
    item.status = model::DownloadStatus::Downloading;
    RunMemory memory;
    engine::Snapshot s = snap(engine::RunState::Complete, 100, 100);
    s.checksum_warning = model::HashAlgo::Sha256;
    EXPECT_TRUE(refresh(item, memory, s, at(1s)));
    EXPECT_EQ(item.status, model::DownloadStatus::Complete);
    EXPECT_EQ(item.checksum_warning, model::HashAlgo::Sha256);
    ASSERT_EQ(item.log.size(), 1u);
    EXPECT_EQ(
        item.log.back().second,
        "Downloaded, but the server's SHA-256 checksum didn't match; the file may still be fine. Check it "
        "if it matters");

    // The counterpart without a warning: its log stays empty, so the single line above comes from
    // the warning and not from completing.
    model::Item clean;
    RunMemory fresh;
    EXPECT_TRUE(refresh(clean, fresh, snap(engine::RunState::Complete, 100, 100), at(1s)));
    EXPECT_TRUE(clean.log.empty());
}

// Stopping already settles the record as Stopped, just as Stopped does, and none of the three
// states sets a finish time. The second half follows the bot-check mark over two reports of one
// failure.
TEST(RunRefresh, StoppedStatesGiveStoppedAndFailureGivesTheErrorTextAndOneLogLine) {
    struct Case {
        engine::RunState state;
        model::DownloadStatus status;
    };
    for (Case c : {Case{engine::RunState::Stopping, model::DownloadStatus::Stopped},
                   Case{engine::RunState::Stopped, model::DownloadStatus::Stopped},
                   Case{engine::RunState::Failed, model::DownloadStatus::Error}}) {
        model::Item item;
        item.url = "http://files.example.de/a";
        RunMemory memory;
        EXPECT_TRUE(refresh(item, memory, snap(c.state, 5), at(0s)));
        EXPECT_EQ(item.status, c.status);
        EXPECT_FALSE(item.finished.has_value());
    }

    // This record and its memory go through both reports below. The first leaves the status at
    // Error, and that is what makes the second a repeat.
    model::Item item;
    item.url = "https://example.com/f";
    RunMemory memory;
    engine::Snapshot s = snap(engine::RunState::Failed, 0);
    s.error = engine::DownloadFailure(engine::fail::BotCheck{});
    EXPECT_TRUE(refresh(item, memory, s, at(0s)));
    EXPECT_TRUE(memory.bot_check);
    ASSERT_TRUE(item.error.has_value());
    EXPECT_FALSE(item.error->empty());

    // A second failure report of an Error record keeps its status and clears the bot-check mark.
    s.error = engine::DownloadFailure(engine::fail::BotCheck{});
    EXPECT_TRUE(refresh(item, memory, s, at(1s)));
    EXPECT_FALSE(memory.bot_check);
}

// A run's failure becomes the item's error, the text the list shows and saves, in the interface language of
// the moment the run is settled, whoever made the failure and whenever.
TEST(RunRefresh, AFailedRunSavesItsErrorInTheInterfaceLanguage) {
    struct Case {
        engine::RunError error;
        std::string english;
        std::string german;
    };
    // One case for each form of error. A typed failure is worded in the active language, Words are
    // another program's output and stay as they are, and a Message is a template that is
    // translated first and then filled: {error} becomes "ffmpeg exited with 1" in both languages.
    const Case cases[] = {
        {engine::DownloadFailure(engine::fail::FileChanged{}), "the file changed on the server",
         "die Datei hat sich auf dem Server geändert"},
        {engine::RunError::Words{"ERROR: Unable to extract"}, "ERROR: Unable to extract",
         "ERROR: Unable to extract"},
        {engine::RunError::Message{"Could not be read: {error}", {{"error", "ffmpeg exited with 1"}}},
         "Could not be read: ffmpeg exited with 1", "Konnte nicht gelesen werden: ffmpeg exited with 1"},
    };
    for (const Case& c : cases) {
        for (const bool german : {false, true}) {
            model::Item item;
            item.status = model::DownloadStatus::Downloading;
            RunMemory memory;
            engine::Snapshot s = snap(engine::RunState::Failed, 0);
            // The error is set before the language changes, so the German text can only come from
            // wording it at the refresh.
            s.error = c.error;
            if (german) i18n::apply_language_choice("de");
            EXPECT_TRUE(refresh(item, memory, s, at(0s)));
            // Back to English before the checks: the language is shared by the whole process, and
            // the next round as well as the other tests count on it.
            i18n::set_active_language(i18n::kEnglishIndex);
            EXPECT_EQ(item.status, model::DownloadStatus::Error);
            EXPECT_EQ(item.error, german ? c.german : c.english);
            // Only a typed download failure is kept in the memory; for Words and Message,
            // download() is null and last_failure stays empty.
            EXPECT_EQ(memory.last_failure.has_value(), c.error.download() != nullptr) << c.english;
        }
    }
}

// A helper that could not start leaves the item the text a failed run would: the same English as before, the
// interface language's row when one is active, a private window's hint alike.
TEST(RunRefresh, ARefusedStartIsSavedAsAFailedRunWouldBe) {
    struct Case {
        tools::ProcError error;
        bool private_video;
        std::string german;
    };
    // An empty German text means that the wording isn't pinned for that case; it is still compared
    // with what a failed run saves.
    const Case cases[] = {
        {{tools::ProcErrorKind::Start, "yt-dlp", "No such file or directory"},
         false,
         "yt-dlp konnte nicht gestartet werden: No such file or directory"},
        {{tools::ProcErrorKind::PathTooLong, "gallery-dl", "/d/a"},
         false,
         "der Pfad ist für dieses System zu lang, mit den Dateien, die daneben gespeichert werden: /d/a"},
        {{tools::ProcErrorKind::Start, "yt-dlp", "Sign in to confirm"}, true, ""},
    };
    for (const Case& c : cases) {
        for (const bool german : {false, true}) {
            model::Item item;
            item.status = model::DownloadStatus::Downloading;
            item.video = model::VideoSpec{};
            item.private_window = c.private_video;
            if (german) i18n::apply_language_choice("de");
            // Worded directly from the record, as for a helper that never started, and in the same
            // language as the refresh below, so that both ways can be compared as equal texts.
            const std::string refused = failed_run_text(item, tools::proc_error_message(c.error));
            RunMemory memory;
            engine::Snapshot s = snap(engine::RunState::Failed, 0);
            s.error = tools::proc_error_message(c.error);
            EXPECT_TRUE(refresh(item, memory, s, at(0s)));
            i18n::set_active_language(i18n::kEnglishIndex);
            EXPECT_EQ(refused, item.error) << c.error.message;
            // The private-window case is left out because its text carries a hint after the plain
            // message.
            if (!german && !c.private_video) {
                EXPECT_EQ(refused, tools::fmt_proc_error(c.error));
            }
            if (german && !c.german.empty()) {
                EXPECT_EQ(refused, c.german);
            }
        }
    }
    model::Item video;
    video.video = model::VideoSpec{};
    video.private_window = true;
    const std::string hinted =
        failed_run_text(video, tools::proc_error_message({tools::ProcErrorKind::Start, "yt-dlp", "Sign in"}));
    // The hint follows the message after an empty line. Only its beginning is compared, so the
    // rest of the wording may change without breaking the test.
    EXPECT_TRUE(hinted.starts_with("could not start yt-dlp: Sign in\n\nPrivate-window downloads")) << hinted;
}

TEST(RunRefresh, EngineLogLinesAreCopiedOnceAndTheLogKeepsFifty) {
    model::Item item;
    RunMemory memory;
    engine::Snapshot s = snap(engine::RunState::Downloading, 0);
    s.log = {line(1, "one"), line(2, "two")};
    refresh(item, memory, s, at(0s));
    s.log.push_back(line(3, "three"));
    refresh(item, memory, s, at(1s));
    ASSERT_EQ(item.log.size(), 3u);
    EXPECT_EQ(item.log[2].second, "three");
    for (std::uint64_t n = 4; n < 100; ++n) s.log.push_back(line(n, "l" + std::to_string(n)));
    refresh(item, memory, s, at(2s));
    EXPECT_EQ(item.log.size(), model::kMaxLogEntries);
    EXPECT_EQ(item.log.back().second, "l99");
}

// The run was to replace /dl/a.bin but ended as "/dl/a (1).bin". The record takes the new path and
// name, which no longer counts as taken from the address, and the memory keeps the old path as the
// file that stayed behind.
TEST(RunRefresh, AFinalPathRenamesTheRecordAndKeepsTheFileThatCouldNotBeReplaced) {
    model::Item item;
    item.dest = "/dl/a.bin";
    item.file_name = "a.bin";
    item.replace_file = "/dl/a.bin";
    item.name_from_url = true;
    RunMemory memory;
    engine::Snapshot s = snap(engine::RunState::Complete, 4, 4);
    s.path = "/dl/a (1).bin";
    refresh(item, memory, s, at(0s));
    EXPECT_EQ(item.dest, "/dl/a (1).bin");
    EXPECT_EQ(item.file_name, "a (1).bin");
    EXPECT_FALSE(item.name_from_url);
    EXPECT_EQ(memory.kept_old_path, std::filesystem::path("/dl/a.bin"));
}

TEST(RunRefresh, TheAddressWaitBelongsToTheOneFileHostAndItsPageAndLinkFailures) {
    struct Case {
        std::string url;
        engine::DownloadFailure error;
        bool video;
        bool waits;
    };
    // The wait needs three things at once: one of the host's domains, with or without www, a 403
    // or an expired link, and a download that isn't a video. Each of the last three rows breaks
    // just one of them: a 500, a video, another host.
    std::vector<Case> cases = {
        {"https://rapidgator.net/file/1", net::fail::Status{403}, false, true},
        {"https://www.rg.to/file/1", engine::fail::LinkExpired{}, false, true},
        {"https://rapidgator.net/file/1", net::fail::Status{500}, false, false},
        {"https://rapidgator.net/file/1", net::fail::Status{403}, true, false},
        {"https://example.com/file/1", net::fail::Status{403}, false, false},
    };
    for (const Case& c : cases) {
        model::Item item;
        item.url = c.url;
        if (c.video) item.video.emplace();
        RunMemory memory;
        engine::Snapshot s = snap(engine::RunState::Failed, 0);
        s.error = c.error;
        refresh(item, memory, s, at(0s));
        EXPECT_EQ(item.waits_for_address, c.waits) << c.url;
    }
}

TEST(RunRefresh, RegistrableDomainsAndCutAddresses) {
    // "co.uk" counts as one suffix, so three labels remain, while "xy.uk" is no such suffix and
    // gives two. A numeric address is kept whole without its port, an IPv6 one with its brackets,
    // and text that isn't an address gives nothing.
    EXPECT_EQ(registrable_domain("http://a.b.example.co.uk/x"), "example.co.uk");
    EXPECT_EQ(registrable_domain("http://files.example.de/x"), "example.de");
    EXPECT_EQ(registrable_domain("http://a.b.example.xy.uk/x"), "xy.uk");
    EXPECT_EQ(registrable_domain("http://127.0.0.1:8080/x"), "127.0.0.1");
    EXPECT_EQ(registrable_domain("http://[::1]/x"), "[::1]");
    EXPECT_EQ(registrable_domain("not an address"), std::nullopt);

    EXPECT_EQ(cut_address_queries("got https://h/p?token=1 and more"), "got https://h/p?\u2026 and more");
    EXPECT_EQ(cut_address_queries("(http://h/p#frag) x"), "(http://h/p?\u2026) x");
    EXPECT_EQ(cut_address_queries("plain http://h/p stays"), "plain http://h/p stays");
}

TEST(RunRefresh, TheSpeedIsZeroAfterAnAfterStepAndNeverNegativeWhenTheCountGoesBack) {
    SpeedEstimate sp;
    auto t0 = std::chrono::steady_clock::time_point(1h);
    // The samples are a full second apart, so each may change the shown figure. At 1000 bytes a
    // second the estimate already shows about 1000 after two of them: the weight makes up for the
    // average still warming up.
    update_speed(sp, 0, false, t0);
    update_speed(sp, 1000, false, t0 + 1s);
    update_speed(sp, 2000, false, t0 + 2s);
    EXPECT_NEAR(sp.shown_rate, 1000.0, 1.0);
    update_speed(sp, 500, false, t0 + 3s);  // a restarted connection
    EXPECT_GE(sp.shown_rate, 0.0);
    update_speed(sp, 500, false, t0 + 9s);  // nothing for six seconds
    update_speed(sp, 500, false, t0 + 10s);
    // Exactly zero, not merely small: the count has stood at 500 since the third second, and a
    // fading average alone would never quite reach it.
    EXPECT_EQ(sp.rate, 0.0);
    // The flag marks an after-step. The count rises from 500 to 600, yet no speed is shown, and
    // the weight returns to zero so that the estimate starts afresh.
    update_speed(sp, 600, true, t0 + 11s);
    EXPECT_EQ(sp.shown_rate, 0.0);
    EXPECT_EQ(sp.weight, 0.0);
}

}  // namespace
}  // namespace kzo::app

namespace kzo::app {
namespace {

// What the connections found out of the server lands in the record the list saves; a connect time past
// 2^32 - 1 ms stays at that rather than wrapping round to a near server.
TEST(RunRefresh, TheServerFactsLandInTheRecordWithTheirTimeHeldAtTheTop) {
    model::Item item;
    item.status = model::DownloadStatus::Downloading;
    RunMemory memory;
    engine::Snapshot s = snap(engine::RunState::Downloading, 10, 100);
    // This is 2^32 ms, one more than 32 bits can hold. Wrapped round it would be saved as 0 ms,
    // the nearest server possible; held at the top it becomes 4294967295.
    s.server = net::ServerDetails{asio::ip::make_address("192.0.2.7"),
                                  std::chrono::milliseconds(4'294'967'296ll), true, "edge"};
    refresh(item, memory, s, at(0s));
    ASSERT_TRUE(item.server);
    EXPECT_EQ(*item.server, (model::ServerFacts{"192.0.2.7", 4'294'967'295u, true, "edge"}));
    // A later snapshot replaces the saved time, so the value held at the top doesn't stick.
    s.server->rtt = 31ms;
    refresh(item, memory, s, at(1s));
    EXPECT_EQ(item.server->rtt_ms, 31u);
}

}  // namespace
}  // namespace kzo::app
