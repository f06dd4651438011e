/*
 * Builds application cores from hand-made lists and checks what the start does with them: which
 * stored settings take effect, which background work begins, and which notices and services the
 * finished core holds. A test shapes a list with `store_with`, hands it to `CoreFixture::build`,
 * reads the core's fields and gives the core to `drop_app_core`. Resume reads and interrupted
 * moves end some time after the build, so those tests call `poll_start_work` until nothing is
 * pending. The active language, the seal key path and the keychain handle outlive a core, so a
 * test that changes one puts it back.
 */
#include "app/core/app_core.hpp"

#include <gtest/gtest.h>

#include "app/core/commands/deletion.hpp"
#include "app/core/commands/move_rename.hpp"
#include "app/core/shutdown.hpp"
#include "app/core/tests/core_fixture.hpp"
#include "app/core/view/options.hpp"
#include "engine/naming/suffixes.hpp"
#include "engine/part/limiter.hpp"
#include "engine/part/resume_at_start.hpp"
#include "engine/part/resume_state.hpp"
#include "i18n/active_language.hpp"
#include "i18n/language_table.hpp"
#include "ipc/data_folder.hpp"
#include "model/list_file.hpp"
#include "model/load_at_start.hpp"
#include "model/regional.hpp"
#include "platform/files/fs_helpers.hpp"
#include "platform/secrets/keychain.hpp"
#include "platform/secrets/seal.hpp"
#include "testing/in_language.hpp"

namespace kzo::app {
namespace {

namespace fs = std::filesystem;
using testing::CoreFixture;
using testing::eventually;

// Takes the items by value, moves them in and repairs the list under the current file version, so
// a test starts from a repaired list and not from a bare one. The queue test below counts on two
// queues being in the result.
model::LoadedList store_with(std::vector<model::Item> items = {}) {
    model::LoadedList list;
    list.items = std::move(items);
    model::repair_loaded_list(list, model::kListFileVersion);
    return list;
}

model::Item stopped_item(std::uint64_t id, fs::path dest) {
    model::Item item;
    item.id = id;
    item.url = "http://example.test/" + dest.filename().string();
    item.file_name = dest.filename().string();
    // `dest` is moved last because the URL and the file name above are both derived from it; moved
    // earlier, they would be read from a moved-from path.
    item.dest = std::move(dest);
    item.status = model::DownloadStatus::Stopped;
    return item;
}

TEST(BuildAppState, ZoomComesFromTheInterfaceSizeSnappedToAStep) {
    struct Case {
        std::uint16_t size;
        float zoom;
    };
    // The steps are 0.05 apart: 112 is nearer to 110 than to 115 and gives 1.10, while 113 goes up
    // to 1.15. A size of 90 comes out as 1.00 and one of 300 as 2.00.
    for (Case c : {Case{112, 1.10f}, Case{113, 1.15f}, Case{90, 1.00f}, Case{300, 2.00f}}) {
        CoreFixture f;
        model::LoadedList store = store_with();
        store.settings.interface_size = c.size;
        auto core = f.build(std::move(store));
        EXPECT_FLOAT_EQ(core->zoom, c.zoom) << c.size;
        drop_app_core(std::move(core));
    }
}

TEST(BuildAppState, LimiterOnStartupTurnsTheLimiterOnAndTheProgramWideLimitIsApplied) {
    CoreFixture f;
    model::LoadedList store = store_with();
    // The two switches disagree on purpose: the stored limiter is off, so only
    // `limiter_on_startup` can make it come out on.
    store.settings.limiter_on_startup = true;
    store.settings.speed_limit_on = false;
    store.settings.global_limit_on = true;
    store.settings.global_limit_kb = 300;
    auto core = f.build(std::move(store));
    EXPECT_TRUE(core->settings->speed_limit_on);
    // The setting counts in units of 1024 bytes and the limiter in bytes: 300 becomes 307200.
    EXPECT_EQ(engine::limiter_rate(core->jobs.limiter), std::optional<std::uint64_t>(300 * 1024));
    // The edit reaches the running limiter without a new build. With the program-wide limit off
    // the rate is `nullopt`, not 0, so "no limit" has a value of its own.
    change_settings(*core, [&](model::Settings& s) { s.global_limit_on = false; });
    EXPECT_EQ(engine::limiter_rate(core->jobs.limiter), std::nullopt);
    drop_app_core(std::move(core));
}

// Every date text reads the one published record: the stored choice from the start, an applied edit at once.
TEST(BuildAppState, TheRegionalChoiceIsPublishedAtStartAndAtEachApply) {
    CoreFixture f;
    model::LoadedList store = store_with();
    // The 9 is out of range on purpose: the published record is expected to hold 6 in its place,
    // with the other three fields unchanged.
    store.settings.regional = {true, model::DateOrder::Ymd, true, 9};
    auto core = f.build(std::move(store));
    EXPECT_EQ(model::regional_settings(), (model::Regional{true, model::DateOrder::Ymd, true, 6}));
    // The time is given as seconds since midnight: 28800 + 2280 + 13 = 31093, which reads
    // 08:38:13.
    EXPECT_EQ(model::format_date_time(model::regional_settings(), {2027, 1, 3}, 8 * 3600 + 38 * 60 + 13),
              "2027-01-03 08:38:13");
    change_settings(*core, [](model::Settings& s) { s.regional = {true, model::DateOrder::Mdy, false, 0}; });
    EXPECT_EQ(model::regional_settings(), (model::Regional{true, model::DateOrder::Mdy, false, 0}));
    // Back to the system's way: the locale's formats, not the record's leftovers.
    change_settings(*core, [](model::Settings& s) { s.regional.custom = false; });
    EXPECT_EQ(model::regional_settings(), model::regional_from_locale());
    drop_app_core(std::move(core));
}

TEST(BuildAppState, WithoutLimiterOnStartupTheStoredSwitchStays) {
    CoreFixture f;
    model::LoadedList store = store_with();
    // `limiter_on_startup` is left alone here, so the test also pins its default: were it on, the
    // start would turn this switch to true, as in the limiter test above.
    store.settings.speed_limit_on = false;
    auto core = f.build(std::move(store));
    EXPECT_FALSE(core->settings->speed_limit_on);
    drop_app_core(std::move(core));
}

TEST(BuildAppState, APortableCopyNeverRewritesTheStartupEntry) {
    for (bool portable : {true, false}) {
        CoreFixture f;
        fs::create_directories(f.place().folder);
        // The entry has to be on disk before the build, which reads it. Its command lacks
        // `/startup`: an installed copy's start adds the argument, a portable copy's start leaves
        // the text as it was.
        ASSERT_TRUE(platform::write_text_file(*startup_file(f.place()),
                                              "[Desktop Entry]\nExec=\"/opt/kzo/kivodownloadmanager\"\n"));
        auto core = f.build(store_with(), f.options(portable));
        // Both kinds of copy report the switch as on; they differ only in whether the entry is
        // written again.
        EXPECT_TRUE(core->settings->launch_on_startup);
        EXPECT_EQ(read_startup_command(f.place()),
                  portable ? std::string("\"/opt/kzo/kivodownloadmanager\"")
                           : std::string("\"/opt/kzo/kivodownloadmanager\" /startup"))
            << portable;
        drop_app_core(std::move(core));
    }
}

// A portable copy's save keeps its sign-ins sealed in its own list file; an installed copy's file refers to
// the keyring.
TEST(BuildAppState, APortableCopysListHoldsItsSignInsSealed) {
    for (bool portable : {true, false}) {
        CoreFixture f;
        // The key goes into the fixture's own folder, and the in-memory store set next stands in
        // for the real keyring. Both are in place before the build, so the saves below use them.
        platform::set_seal_key_path(f.dir.path() / "seal.key");
        auto store = std::make_shared<platform::MemoryKeychain>();
        model::set_keychain_handle(
            std::make_shared<model::KeychainHandle>(store, std::string(model::kKeychainService), "df-test"));
        BuildOptions options = f.options(portable);
        options.secrets_in_list = portable;
        model::LoadedList list = store_with();
        list.settings.proxy_pass = "proxy-secret";
        auto core = f.build(std::move(list), std::move(options));
        ASSERT_TRUE(save_list(*core)) << portable;
        // An installed copy's first save seals the secret for the "sign-ins" thread to store; the next
        // writes its reference.
        if (core->keychain->wait_for_worker()) {
            ASSERT_TRUE(save_list(*core)) << portable;
        }
        drop_app_core(std::move(core));
        // The file is read after the core is gone, so the text is what the last save left and
        // nothing can still be writing it.
        const std::string text = platform::read_file(f.list_path()).value_or("");
        EXPECT_NE(text.find(portable ? "\"proxy_pass\": \"dpapi:" : "\"proxy_pass\": \"keychain:"),
                  std::string::npos)
            << text;
        // `writes()` must be empty exactly when the copy is portable: its secret stays in the list
        // file, while the installed copy's secret has to reach the store.
        EXPECT_EQ(store->writes().empty(), portable);
        // Both settings belong to the process and not to the core; left as they are, they would
        // carry over into the next round and into later tests.
        model::set_keychain_handle(nullptr);
        platform::set_seal_key_path(std::nullopt);
    }
}

TEST(BuildAppState, QueuesStartingWithTheProgramRunFromTheStart) {
    CoreFixture f;
    model::LoadedList store = store_with();
    ASSERT_GE(store.queues.size(), 2u);
    store.queues[1].schedule.start_on_startup = true;
    auto core = f.build(std::move(store));
    // `queue_running` runs parallel to `queues`, so the mark on index 1 shows at index 1. Starting
    // a queue is a matter of this run only, which is why the list must not count as unsaved
    // afterwards.
    EXPECT_EQ(core->queue_running, (std::vector<bool>{false, true}));
    EXPECT_FALSE(core->list_unsaved());
    drop_app_core(std::move(core));
}

TEST(BuildAppState, AStartFromTheBrowserIsHiddenForItsFirstMoments) {
    CoreFixture f;
    platform::FakeClock clock;
    BuildOptions o = f.options();
    // The core gets a plain pointer, so the clock is declared before it and outlives it. The fake
    // time stands still during the build, which lets both ends of the hidden span be compared
    // exactly: now, and now plus two seconds.
    o.clock = &clock;
    auto core = f.build(store_with(), std::move(o), StartMode::FromHost);
    EXPECT_TRUE(core->started_hidden());
    EXPECT_TRUE(core->from_browser());
    ASSERT_TRUE(core->hidden_since);
    EXPECT_EQ(*core->hidden_since, clock.steady_now());
    EXPECT_EQ(*core->hidden_until, clock.steady_now() + std::chrono::seconds(2));
    drop_app_core(std::move(core));

    // The same list with the default start mode is the counterpart: no hidden span is set at all,
    // rather than one that has already ended.
    CoreFixture g;
    auto shown = g.build(store_with());
    EXPECT_FALSE(shown->started_hidden());
    EXPECT_FALSE(shown->from_browser());
    EXPECT_FALSE(shown->hidden_since);
    drop_app_core(std::move(shown));
}

// The notice keeps why the receiver does not run: it speaks the language active when it is shown, and the log
// takes it in English.
TEST(BuildAppState, AClickNLoadThatCannotStartLeavesANoticeAndTheStartGoesOn) {
    CoreFixture f;
    BuildOptions o = f.options();
    auto services = std::make_shared<testing::FakePorts>();
    // The fake receiver reports its failure as a returned value. The build must turn that into a
    // notice and still hand back a usable core.
    services->cnl().on.start_click_n_load = [](bool, PendingCnl&) {
        return std::optional<cnl::CnlFailure>(cnl::CnlFailure{cnl::CnlFailure::Kind::PortInUse, 9666, {}});
    };
    o.services = services;
    auto core = f.build(store_with(), std::move(o));
    ASSERT_TRUE(core->intake.cnl_notice);
    const Notice& notice = *core->intake.cnl_notice;
    const std::string english =
        "Click'n'Load can't start: another program (JDownloader?) is using port 9666. "
        "Close it, then turn Click'n'Load off and on again in Options.";
    EXPECT_EQ(notice.title, "Click'n'Load");
    EXPECT_EQ(notice.text.shown(), english);
    i18n::apply_language_choice("de");
    // Both texts are taken while German is active, and English is set again before they are
    // compared. `logged` coming out in English shows that the log text does not follow the active
    // language.
    const std::string german = notice.text.shown();
    const std::string logged = notice.text.logged();
    i18n::set_active_language(i18n::kEnglishIndex);
    EXPECT_EQ(german,
              "Click'n'Load kann nicht starten: Ein anderes Programm (JDownloader?) verwendet Port 9666. "
              "Schließen Sie es und schalten Sie Click'n'Load dann in den Optionen aus und wieder ein.");
    EXPECT_EQ(logged, english);
    drop_app_core(std::move(core));
}

// A program that serves the phone remote starts it with the stored settings and keeps a sender of the
// request channel for it; one without keeps none.
TEST(BuildAppState, AServedRemoteControlStartsWithTheStoredSettingsAndGetsTheRequestChannel) {
    if (!ipc::data_folder()) GTEST_SKIP() << "no data folder: the remote control never starts";
    for (const bool served : {false, true}) {
        CoreFixture f;
        BuildOptions o = f.options();
        auto services = std::make_shared<testing::FakePorts>();
        // The hook writes into this vector by reference, so it is declared ahead of the core.
        // Comparing the whole vector checks the port and the number of starts together: one entry
        // of 8999 when served, none otherwise.
        std::vector<std::uint16_t> started_on;
        services->remote().on.has_remote_control = served;
        services->remote().on.start_remote_control = [&](const model::Settings& s) {
            started_on.push_back(s.remote_port);
        };
        o.services = services;
        model::LoadedList store = store_with();
        store.settings.remote_port = 8999;
        auto core = f.build(std::move(store), std::move(o));
        EXPECT_EQ(started_on, served ? std::vector<std::uint16_t>{8999} : std::vector<std::uint16_t>{})
            << served;
        EXPECT_EQ(core->intake.request_sink.has_value(), served);
        drop_app_core(std::move(core));
    }
}

TEST(BuildAppState, AListRestoredFromAnOlderBackupIsToldInTheWindowOnceAndASoundStartTellsNothing) {
    CoreFixture f;
    {
        auto sound = f.build(store_with());
        EXPECT_FALSE(sound->tick.pending_notice);
        drop_app_core(std::move(sound));
    }
    // What earlier loads recorded about unreadable lists stays in the process, so it is cleared
    // before the load under test.
    model::clear_unreadable_lists_for_tests();
    // The list file and backup 0 cannot be parsed, but backup 1 can. The load must therefore pass
    // over two files and name backup 1 as its source.
    ASSERT_TRUE(platform::write_text_file(f.list_path(), "{ not json"));
    ASSERT_TRUE(platform::write_text_file(model::backup_path(f.list_path(), 0), "also broken"));
    ASSERT_TRUE(
        platform::write_text_file(model::backup_path(f.list_path(), 1), R"({"next_id":1,"items":[]})"));
    model::LoadedList restored = model::load_list_at_start(f.list_path());
    ASSERT_EQ(restored.source, model::backup_path(f.list_path(), 1));
    // Copied out first, because the list itself is moved into the build on the next line.
    const std::string english = restored.notice;
    auto core = f.build(std::move(restored));
    ASSERT_TRUE(core->tick.pending_notice);
    EXPECT_EQ(core->tick.pending_notice->title, "Kivo Download Manager");
    const NoticeText& told = core->tick.pending_notice->text;
    const std::string text = told.shown();
    EXPECT_NE(text.find("restored from an older backup, " + model::backup_path(f.list_path(), 1).string()),
              std::string::npos)
        << text;
    // The unreadable list file is named with a `.corrupt-` suffix, so the user learns where it
    // went. Backup 0, though broken too, is not mentioned.
    EXPECT_NE(text.find(f.list_path().string() + ".corrupt-"), std::string::npos) << text;
    EXPECT_EQ(text.find(model::backup_path(f.list_path(), 0).string()), std::string::npos) << text;
    EXPECT_EQ(text, english);
    // Worded as it is shown (no catalogue has these sentences yet: the pseudo-locale shows each is looked
    // up), and in English in the log.
    i18n::set_active_language(i18n::kPseudoIndex);
    const std::string pseudo = told.shown();
    const std::string logged = told.logged();
    i18n::set_active_language(i18n::kEnglishIndex);
    EXPECT_NE(pseudo.find("\u27E6The download list was restored from an older backup, " +
                          model::backup_path(f.list_path(), 1).string() + ".\u27E7"),
              std::string::npos)
        << pseudo;
    // `rfind` with position 0 can match only at the very start, so this asks whether the text
    // begins with the bracket that the pseudo-locale puts before a sentence it looked up.
    EXPECT_EQ(pseudo.rfind("\u27E6", 0), 0u) << pseudo;
    EXPECT_EQ(logged, english);
    drop_app_core(std::move(core));
}

// Why the list could not be opened stays the file error it was: the notice words it as it is shown, in the
// language of that moment, and the log has the English the start wrote.
TEST(BuildAppState, WhyTheListCouldNotBeOpenedIsWordedWhereTheNoticeIsShown) {
    CoreFixture f;
    model::clear_unreadable_lists_for_tests();
    ASSERT_TRUE(platform::write_text_file(f.list_path(), ""));
    // Growing an empty file gives the size without writing the content by hand. One byte over the
    // limit is the smallest size that must be refused.
    fs::resize_file(f.list_path(), model::kMostListFileBytes + 1);
    model::LoadedList protected_list = model::load_list_at_start(f.list_path());
    ASSERT_TRUE(protected_list.list_protected);
    const std::string english = protected_list.notice;
    EXPECT_NE(english.find("could not be opened (larger than the 512 MiB such a file may have)"),
              std::string::npos)
        << english;
    auto core = f.build(std::move(protected_list));
    ASSERT_TRUE(core->tick.pending_notice);
    const NoticeText& told = core->tick.pending_notice->text;
    EXPECT_EQ(told.shown(), english);
    const std::string german = kzo::testing::worded_in("de", [&] { return told.shown(); });
    // The two fragments stand on either side of the size, so the German sentence is checked
    // without fixing how the number is written.
    EXPECT_NE(german.find("größer als die "), std::string::npos) << german;
    EXPECT_NE(german.find(", die eine solche Datei haben darf"), std::string::npos) << german;
    EXPECT_EQ(kzo::testing::worded_in("de", [&] { return told.logged(); }), english);
    drop_app_core(std::move(core));
    model::clear_unreadable_lists_for_tests();
}

// The start's reads take over the side files of the program's old name, and the list takes what they say.
TEST(BuildAppState, ResumeStatesOfUnfinishedDownloadsAreReadThroughThePoll) {
    CoreFixture f;
    // `+=` appends to the whole name and keeps `.bin`, where `replace_extension` would drop it.
    // The parameter is a copy, and the lambda returns a value, so the caller's path stays
    // unchanged.
    auto legacy_side = [](fs::path target) { return target += ".quorbel.json"; };
    fs::path with_side = f.dir.path() / "a.bin";
    fs::path finished = f.dir.path() / "c.bin";
    engine::ResumeState state;
    state.url = "http://example.test/a.bin";
    state.dest = with_side;
    state.size = 100;
    // One segment of a 100-byte file that has got as far as 40; the list is expected to show 40 of
    // 100 once this has been read.
    state.segments = {engine::Segment{0, 40, 100}};
    ASSERT_TRUE(engine::save_resume_state(state, legacy_side(with_side)));
    ASSERT_TRUE(engine::save_resume_state(state, legacy_side(finished)));
    model::Item done = stopped_item(3, finished);
    done.status = model::DownloadStatus::Complete;
    auto core =
        f.build(store_with({stopped_item(1, with_side), stopped_item(2, f.dir.path() / "b.bin"), done}));
    EXPECT_TRUE(core->resume_reads.channel);
    // Items 1 and 2 are marked and the complete item 3 is not. Item 2 counts although it has no
    // side file, since only the read finds that out.
    EXPECT_EQ(core->resume_reads.marked.size(), 2u);
    // The reads finish on their own time, and their results enter the list only through
    // `poll_start_work`, so it is called again until nothing is pending. The channel is given up
    // after the last result.
    ASSERT_TRUE(eventually([&] {
        poll_start_work(*core);
        return core->resume_reads.pending.empty();
    }));
    EXPECT_FALSE(core->resume_reads.channel);
    EXPECT_TRUE(core->resume_reads.marked.empty()) << "each result was taken";
    EXPECT_FALSE(fs::exists(legacy_side(with_side)));
    ASSERT_TRUE(fs::exists(engine::resume_file_path(with_side))) << "the side file has its current name";
    auto read = engine::load_resume_state(with_side);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->segments, state.segments);
    EXPECT_EQ(core->find_item(1)->downloaded, 40u) << "the list shows what the side file holds";
    EXPECT_EQ(core->find_item(1)->size, std::optional<std::uint64_t>(100));
    EXPECT_TRUE(core->list_unsaved()) << "and saves it";
    // A read that finds no side file leaves the size unknown instead of setting it to 0.
    EXPECT_EQ(core->find_item(2)->size, std::nullopt);
    EXPECT_TRUE(fs::exists(legacy_side(finished))) << "a complete download is not read";
    EXPECT_GE(f.face->repaints.load(), 2);
    drop_app_core(std::move(core));
}

// A download read at start shows the Referer it was saved with; kept from a private window before, it is
// no private download of this run, so the next save keeps it.
TEST(BuildAppState, ADownloadReadAtStartShowsItsSavedRefererAndCarriesNoPrivateMark) {
    CoreFixture f;
    model::Item kept = stopped_item(1, f.dir.path() / "a.bin");
    kept.referer = "https://page.example/";
    kept.private_window = true;
    auto core = f.build(store_with({kept, stopped_item(2, f.dir.path() / "b.bin")}));
    EXPECT_EQ(core->live_side.of(1).referer, kept.referer);
    EXPECT_FALSE(core->live_side.of(1).private_mark);
    // An item saved without a Referer has none here either: `nullopt`, not an empty text.
    EXPECT_EQ(core->live_side.of(2).referer, std::nullopt);
    drop_app_core(std::move(core));
}

TEST(BuildAppState, AnInterruptedMoveIsSettledAndTheItemFollowsIt) {
    CoreFixture f;
    fs::path old_place = f.dir.path() / "old.bin";
    fs::create_directories(f.dir.path() / "moved");
    fs::path new_place = f.dir.path() / "moved" / "old.bin";
    // This is the state halfway through a move: the part file is already in the new folder, the
    // resume file still in the old one. `dest` names the new place and `move_from` the old.
    ASSERT_TRUE(platform::write_text_file(engine::part_file_path(new_place), "0123456789"));
    engine::ResumeState state;
    state.url = "http://example.test/old.bin";
    state.dest = old_place;
    // Matches the ten bytes written to the part file above.
    state.part_length = 10;
    ASSERT_TRUE(engine::save_resume_state(state, engine::resume_file_path(old_place)));
    model::Item item = stopped_item(7, new_place);
    item.move_from = old_place;
    auto core = f.build(store_with({item}));
    // A moving item gets no resume read.
    EXPECT_FALSE(core->resume_reads.channel);
    ASSERT_EQ(core->interrupted_moves.size(), 1u);
    ASSERT_TRUE(eventually([&] {
        poll_start_work(*core);
        return core->interrupted_moves.empty();
    }));
    const model::Item& settled = *core->find_item(7);
    EXPECT_FALSE(settled.move_from);
    // Settling goes back to the old place: `dest` returns there, `move_from` is cleared, and the
    // part file is found beside its resume file again with its content whole.
    EXPECT_EQ(settled.dest, old_place);
    ASSERT_FALSE(settled.log.empty());
    EXPECT_EQ(settled.log.back().second,
              "A move was cut short when KZO closed: the download is in " + f.dir.path().string());
    // The settled item differs from the stored one, so the list must have a new revision.
    EXPECT_GT(core->list_revision(), 0u);
    EXPECT_EQ(platform::read_file(engine::part_file_path(old_place)).value_or(""), "0123456789");
    drop_app_core(std::move(core));
}

// Two cores in one process keep their own path tables: the name one core's deletion holds is taken for
// that core's next download only, and the other core's names are free of it.
TEST(BuildAppState, TwoCoresKeepTheirOwnPathTables) {
    CoreFixture fa;
    CoreFixture fb;
    auto a = fa.build(store_with());
    auto b = fb.build(store_with());
    const std::filesystem::path folder = fa.dir.path() / "Downloads";
    model::Item item;
    item.id = 1;
    item.file_name = "movie.mp4";
    item.dest = folder / "movie.mp4";
    // The entry holds a claim on `movie.mp4` in core `a`'s table. No such file is written to the
    // folder, so the `(1)` below comes from the claim alone.
    DeleteEntry deleting = new_delete_entry(*a->jobs.paths, item);
    ASSERT_TRUE(deleting.claim);
    std::set<std::filesystem::path> handed_a, handed_b;
    EXPECT_EQ(batch_destination(*a->jobs.paths, folder, "movie.mp4", handed_a), folder / "movie (1).mp4");
    EXPECT_EQ(batch_destination(*b->jobs.paths, folder, "movie.mp4", handed_b), folder / "movie.mp4");
    EXPECT_TRUE(new_delete_entry(*b->jobs.paths, item).claim) << "the other core's deletion may claim it too";
    // `deleting` lives to the end of the test, but core `a` goes on the next line. The claim is
    // let go first, while the table it was made in still stands.
    deleting.claim.reset();
    drop_app_core(std::move(a));
    drop_app_core(std::move(b));
}

TEST(BuildAppState, TheServicesAreInstalled) {
    CoreFixture f;
    auto core = f.build(store_with());
    const CorePorts& ports = core->ports;
    ASSERT_TRUE(ports.views);
    ASSERT_TRUE(core->keep_awake);
    KeepAwake& keep = *core->keep_awake;
    EXPECT_TRUE(keep.keep_awake(std::string("downloads run")));
    EXPECT_EQ(f.inhibitor->held, 1);
    // A second reason takes the place of the first without a second hold: `held` stays at 1 while
    // both reasons are passed on. `nullopt` then gives the hold back.
    EXPECT_TRUE(keep.keep_awake(std::string("a queue runs")));
    EXPECT_EQ(f.inhibitor->held, 1);
    EXPECT_EQ(f.inhibitor->reasons, (std::vector<std::string>{"downloads run", "a queue runs"}));
    EXPECT_TRUE(keep.keep_awake(std::nullopt));
    EXPECT_EQ(f.inhibitor->held, 0);
    EXPECT_TRUE(ports.system->name_is_free(f.dir.path() / "free"));
    ports.system->report_deletion_failures(
        core->face.get(), {{"/x", platform::IoError::make(platform::IoErrorKind::Other, "busy")}});
    EXPECT_EQ(f.face->notices_now().size(), 1u);
    drop_app_core(std::move(core));
}

}  // namespace
}  // namespace kzo::app
