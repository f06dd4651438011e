// Ownership records over real files: what a preparation makes and records, what needs consent, and what a
// deletion may take; and the record reader on damaged bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <fstream>
#include <functional>
#include <random>
#include <thread>

#include "app/core/torrents/ownership/delete_owned.hpp"
#include "app/core/torrents/ownership/prepare_files.hpp"
#include "app/core/torrents/torrent_claims.hpp"
#include "app/core/torrents/torrent_run.hpp"
#include "i18n/active_language.hpp"
#include "i18n/plural_text.hpp"
#include "i18n/translate.hpp"
#include "platform/files/fs_helpers.hpp"
#include "testing/temp_dir.hpp"
#include "torrent/storage/authorized_storage.hpp"
#include "torrent/torrent_data.hpp"
#include "torrent/torrent_maker.hpp"

namespace kzo::app {
namespace {

namespace fs = std::filesystem;

class Ownership : public ::testing::Test {
  protected:
    void SetUp() override {
        request.ownership.token = std::string(64, 'a');
        for (std::uint64_t i = 0; i < 6; ++i)
            request.ownership.files.push_back({i, fs::path("sub") / ("f" + std::to_string(i) + ".bin")});
        request.torrents_folder = dir.path() / "torrents";
        request.root = dir.path() / "downloads" / "show";
        // As a new download's is: nothing of it was there before.
        Ledger fresh;
        fresh.token = request.ownership.token;
        ASSERT_TRUE(write_ownership(fresh, request.torrents_folder));
    }
    fs::path file(int i) const { return request.root / "sub" / ("f" + std::to_string(i) + ".bin"); }
    std::string content(const fs::path& path) const { return platform::read_file(path).value_or("<gone>"); }

    kzo::testing::TempDir dir;
    PrepareRequest request;
};

TEST_F(Ownership, APreparationMakesMissingFilesAndAFileMadeBeforeIsKeptWhileItIsTheSame) {
    auto first = prepare_torrent_files(request);
    ASSERT_TRUE(first) << prepare_failure_text(first.error());
    EXPECT_EQ(first->files.size(), 6u);
    for (int i = 0; i < 6; ++i) EXPECT_TRUE(fs::is_regular_file(file(i)));
    auto ledger = read_ownership(request.ownership, request.torrents_folder);
    ASSERT_TRUE(ledger);
    EXPECT_EQ(ledger->files.size(), 6u);
    EXPECT_TRUE(ledger->protected_files.empty());
    // The folders it made, the torrent's own included, are recorded too.
    EXPECT_EQ(ledger->directories.size(), 2u);

    // Again: the same files, nothing to ask. A replaced one is foreign and needs consent.
    ASSERT_TRUE(prepare_torrent_files(request));
    fs::remove(file(2));
    ASSERT_TRUE(platform::write_text_file(file(2), "a copy"));
    auto again = prepare_torrent_files(request);
    ASSERT_FALSE(again);
    const auto* ask = std::get_if<ConsentRequired>(&again.error());
    ASSERT_NE(ask, nullptr);
    ASSERT_EQ(ask->files.size(), 1u);
    EXPECT_EQ(ask->files.front().path, file(2));
    EXPECT_NE(prepare_failure_text(again.error()).find(file(2).string()), std::string::npos);
    EXPECT_EQ(content(file(2)), "a copy");
}

// Held to the download folders, a preparation whose folder has been swapped for a link to outside makes and
// opens nothing, each time it is asked, and says which folder; put back, it prepares as before.
TEST_F(Ownership, APreparationHeldToFoldersMakesNothingWhereTheFolderLeadsOutsideNow) {
    const fs::path downloads = dir.path() / "downloads";
    const fs::path outside = dir.path() / "outside";
    fs::create_directories(downloads);
    fs::create_directories(outside);
    request.write_roots = std::vector<fs::path>{downloads};
    fs::create_directory_symlink(outside, request.root);
    for (int attempt = 0; attempt < 2; ++attempt) {
        auto refused = prepare_torrent_files(request);
        ASSERT_FALSE(refused);
        const auto* failure = std::get_if<engine::DownloadFailure>(&refused.error());
        ASSERT_NE(failure, nullptr) << prepare_failure_text(refused.error());
        const auto* outside_now = failure->get<engine::fail::OutsideFolders>();
        ASSERT_NE(outside_now, nullptr);
        EXPECT_EQ(outside_now->path, request.root.string());
        EXPECT_TRUE(fs::is_empty(outside));
    }
    fs::remove(request.root);
    auto prepared = prepare_torrent_files(request);
    ASSERT_TRUE(prepared) << prepare_failure_text(prepared.error());
    EXPECT_TRUE(fs::is_regular_file(file(0)));
}

// A folder that flips between a link inside the download folders and one to outside while preparations run
// (a swap between the check and the making): whatever each one answers, nothing is ever made outside.
TEST_F(Ownership, APreparationRacingALinkSwappedToOutsideMakesNothingThere) {
    const fs::path downloads = dir.path() / "downloads";
    const fs::path real = downloads / "real";
    const fs::path outside = dir.path() / "outside";
    fs::create_directories(real);
    fs::create_directories(outside);
    request.write_roots = std::vector<fs::path>{downloads};
    fs::create_directory_symlink(real, request.root);
    std::atomic<bool> done{false};
    std::thread flipper([&] {
        const fs::path next = downloads / "next";
        for (bool out = true; !done.load(); out = !out) {
            std::error_code ec;
            fs::remove(next, ec);
            fs::create_directory_symlink(out ? outside : real, next, ec);
            fs::rename(next, request.root, ec);
        }
    });
    int made = 0;
    for (int round = 0; round < 400; ++round) {
        if (prepare_torrent_files(request)) ++made;
        std::error_code ec;
        fs::remove_all(real / "sub", ec);
    }
    done = true;
    flipper.join();
    for (const auto& entry : fs::recursive_directory_iterator(outside)) ADD_FAILURE() << entry.path();
    EXPECT_TRUE(fs::is_empty(outside));
    std::error_code ec;
    fs::remove(request.root, ec);
    fs::create_directory_symlink(real, request.root);
    auto prepared = prepare_torrent_files(request);
    ASSERT_TRUE(prepared) << prepare_failure_text(prepared.error());
    EXPECT_TRUE(fs::is_regular_file(real / "sub" / "f0.bin"));
    RecordProperty("made", made);
}

// A start stopped meanwhile (SIGTERM with thousands of files to make): its preparation ends before the next
// file, and the next one without the stop makes them all.
TEST_F(Ownership, AStoppedPreparationEndsBeforeItsNextFile) {
    const std::atomic<bool> stop{true};
    request.stop = &stop;
    auto stopped = prepare_torrent_files(request);
    ASSERT_FALSE(stopped);
    const auto* io = std::get_if<platform::IoError>(&stopped.error());
    ASSERT_NE(io, nullptr) << prepare_failure_text(stopped.error());
    EXPECT_EQ(io->kind, platform::IoErrorKind::Interrupted);
    for (int i = 0; i < 6; ++i) EXPECT_FALSE(fs::exists(file(i))) << i;
    request.stop = nullptr;
    auto prepared = prepare_torrent_files(request);
    ASSERT_TRUE(prepared) << prepare_failure_text(prepared.error());
    for (int i = 0; i < 6; ++i) EXPECT_TRUE(fs::is_regular_file(file(i))) << i;
}

// A path the preparation refuses stays the refusal, and the system's failure its words, until it is shown or
// logged; nothing is made where the torrent may not write.
TEST_F(Ownership, ARefusedPathAndTheSystemsFailureAreKeptAsWhatTheyAre) {
    const fs::path elsewhere = dir.path() / "elsewhere";
    fs::create_directories(elsewhere);
    struct Case {
        std::string what;
        std::function<void(PrepareRequest&)> change;
        std::optional<PathRefused> refused;  // none: the system's failure
        std::string logged;
    };
    const Case cases[] = {
        {"an unsafe path", [](PrepareRequest& r) { r.ownership.files[5].path = "../f5.bin"; },
         PathRefused::UnsafePath, "The torrent ownership record contains an unsafe path"},
        {"a folder that leads outside",
         [&](PrepareRequest& r) {
             fs::create_directories(r.root);
             fs::create_directory_symlink(elsewhere, r.root / "sub");
         },
         PathRefused::OutsideDestination, "A torrent file's folder points outside its destination"},
        {"a file where the folder would be",
         [](PrepareRequest& r) {
             fs::create_directories(r.root);
             ASSERT_TRUE(platform::write_text_file(r.root / "sub", "in the way"));
         },
         std::nullopt, platform::os_error_text(ENOTDIR)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(request.root);
        PrepareRequest given = request;
        c.change(given);
        auto prepared = prepare_torrent_files(given);
        ASSERT_FALSE(prepared);
        const auto* refused = std::get_if<PathRefused>(&prepared.error());
        EXPECT_EQ(refused ? std::optional(*refused) : std::nullopt, c.refused);
        EXPECT_EQ(std::holds_alternative<platform::IoError>(prepared.error()), !c.refused);
        EXPECT_EQ(engine::run_error_log_text(prepare_failure(prepared.error())), c.logged);
        EXPECT_TRUE(fs::is_empty(elsewhere));
    }
}

// A preparation that fails, as the failure a start keeps; the record's fault, when it is one.
engine::RunError failed_preparation(const PrepareRequest& request, std::optional<RecordFault> fault) {
    auto outcome = prepare_torrent_files(request);
    EXPECT_FALSE(outcome);
    if (outcome) return engine::RunError::Words{"prepared"};
    const auto* seen = std::get_if<RecordFault>(&outcome.error());
    EXPECT_EQ(seen ? std::optional(*seen) : std::nullopt, fault);
    EXPECT_EQ(std::holds_alternative<platform::IoError>(outcome.error()), !fault);
    return prepare_failure(outcome.error());
}

std::optional<std::size_t> pseudo_locale() {
    const i18n::LanguageTable& table = i18n::language_table();
    for (std::size_t lang = 0; lang < table.size(); ++lang)
        if (table.code_of(lang) == i18n::kPseudoCode) return lang;
    return std::nullopt;
}

// A record's own fault is kept as the fault until it is shown: read while English is active, it is worded in
// the language of the moment it is shown (the pseudo-locale brackets every catalogue text), and logged in
// English. The system's failure and the torrent's keep their own words.
TEST_F(Ownership, ARecordsFaultIsWordedWhereItIsShownAndOtherFailuresKeepTheirWords) {
    const fs::path record = ownership_record_path(request.torrents_folder, request.ownership.token);
    const fs::path single = dir.path() / "single.bin";
    ASSERT_TRUE(platform::write_text_file(single, "one file"));
    const auto made = torrent::make_torrent_of(single);
    ASSERT_TRUE(made) << made.error();
    Ledger theirs;
    theirs.token = std::string(64, 'b');
    const std::string invalid = "The torrent ownership record is invalid";
    struct Case {
        std::string what;
        std::function<engine::RunError()> fail;
        std::string logged;
        bool catalogued;  // a catalogue text, worded when shown; else the words as they came
    };
    const Case cases[] = {
        {"damaged bytes",
         [&] {
             EXPECT_TRUE(platform::write_text_file(record, "{\"version\":"));
             return failed_preparation(request, RecordFault::Invalid);
         },
         invalid, true},
        {"another download's record",
         [&] {
             EXPECT_TRUE(platform::write_text_file(record, ledger_json(theirs)));
             return failed_preparation(request, RecordFault::Invalid);
         },
         invalid, true},
        {"a token that is no key",
         [&] {
             PrepareRequest given = request;
             given.ownership.token = "../elsewhere";
             return failed_preparation(given, RecordFault::Invalid);
         },
         invalid, true},
        {"a write under no key",
         [&] {
             Ledger bad;
             bad.token = "short";
             auto written = write_ownership(bad, request.torrents_folder);
             EXPECT_FALSE(written);
             return written ? engine::RunError(engine::RunError::Words{"written"})
                            : record_failure(written.error());
         },
         invalid, true},
        {"a record that is a folder",
         [&] {
             fs::remove(record);
             fs::create_directories(record);
             return failed_preparation(request, std::nullopt);
         },
         platform::read_file_at_most(dir.path(), 1).error().text, true},
        {"claims that do not name the torrent's files",
         [&] {
             return check_claims_against_torrent(request.ownership, made->bytes, made->info_hash).error();
         },
         "The torrent ownership record does not match its file list", true},
        // The torrent's own failure is a catalogue message of its kind.
        {"bytes that are no torrent",
         [&] { return check_claims_against_torrent(request.ownership, "junk", made->info_hash).error(); },
         torrent::describe(torrent::read_torrent_files("junk").error()), true},
    };
    const std::optional<std::size_t> pseudo = pseudo_locale();
    ASSERT_TRUE(pseudo);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(record);
        ASSERT_TRUE(
            write_ownership(Ledger{2, request.ownership.token, {}, {}, {}, {}}, request.torrents_folder));
        const engine::RunError failure = c.fail();
        i18n::set_active_language(*pseudo);
        const std::string shown = engine::run_error_text(failure);
        i18n::set_active_language(i18n::kEnglishIndex);
        EXPECT_EQ(engine::run_error_log_text(failure), c.logged);
        EXPECT_EQ(shown, c.catalogued ? i18n::pseudo_rewrite(c.logged) : c.logged);
    }
}

// A file error's own sentence, made while English is active, is worded in the language of the moment it is
// shown, by the record's and the preparation's failure alike; the log and the system's words stay as they
// came.
TEST(OwnershipFailure, AFileErrorsOwnSentenceFollowsAChangeOfLanguage) {
    const platform::IoError locked = platform::IoError::because(platform::IoErrorKind::WouldBlock,
                                                                "the file is locked by another process");
    const platform::IoError denied = platform::IoError::from_errno(EACCES);
    struct Case {
        engine::RunError failure;
        std::string english;
        std::string german;
    };
    i18n::set_active_language(i18n::kEnglishIndex);
    const Case cases[] = {
        {record_failure(locked), locked.text, "die Datei ist von einem anderen Prozess gesperrt"},
        {prepare_failure(locked), locked.text, "die Datei ist von einem anderen Prozess gesperrt"},
        {record_failure(denied), denied.text, denied.text},
    };
    for (const Case& c : cases) {
        i18n::set_active_language(i18n::kEnglishIndex);
        EXPECT_EQ(engine::run_error_text(c.failure), c.english);
        i18n::apply_language_choice("de");
        EXPECT_EQ(engine::run_error_text(c.failure), c.german);
        EXPECT_EQ(engine::run_error_log_text(c.failure), c.english);
    }
    i18n::set_active_language(i18n::kEnglishIndex);
}

// When the program refuses the engine a file while another language is active, the engine's storage (and its
// log) gets the English text, and the row shows the refusal worded in the language of the moment it is shown,
// in place of the engine's words for it; another engine error keeps its own words.
TEST_F(Ownership, AStorageRefusalGoesToTheEngineInEnglishAndIsShownInTheInterfaceLanguage) {
    ASSERT_TRUE(prepare_torrent_files(request));
    const fs::path record = ownership_record_path(request.torrents_folder, request.ownership.token);
    const std::string kept_record = platform::read_file(record).value_or("");
    const fs::path session = dir.path() / "session";
    const std::string key(40, 'c');
    auto refusal = std::make_shared<StorageRefusal>();
    authorize_torrent(session, key, request, {}, refusal);
    const auto registered = torrent::find_authorized_torrent(session, key);
    ASSERT_TRUE(registered && registered->prepare && registered->open);
    const auto refused = [](const auto& outcome) { return outcome ? platform::IoError{} : outcome.error(); };
    const auto prepare = [&] { return refused((*registered->prepare)()); };
    const auto reopen = [&] { return refused((*registered->open)(0)); };
    const auto damage = [&] { ASSERT_TRUE(platform::write_text_file(record, "{\"version\":")); };
    const auto replace = [&] {
        ASSERT_TRUE(platform::write_text_file(record, kept_record));
        // Kept aside, so the new file cannot get its number.
        fs::rename(file(0), dir.path() / "aside.bin");
        ASSERT_TRUE(platform::write_text_file(file(0), "another file"));
    };
    struct Case {
        std::string what;
        std::function<void()> change;
        std::function<platform::IoError()> refuse;
        std::string english;
    };
    const Case cases[] = {
        {"a preparation over a damaged record", damage, prepare, "The torrent ownership record is invalid"},
        {"a reopen over a damaged record", damage, reopen, "The torrent ownership record is invalid"},
        {"a reopen of a replaced file", replace, reopen, std::string(torrent::kReplacedWhilePaused)},
    };
    const std::optional<std::size_t> pseudo = pseudo_locale();
    ASSERT_TRUE(pseudo);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.change();
        i18n::set_active_language(*pseudo);
        const platform::IoError given = c.refuse();
        const auto shown = storage_refusal_behind(*refusal, torrent::storage_error_words(given));
        const std::string shown_text = shown ? engine::run_error_text(*shown) : "<none>";
        i18n::set_active_language(i18n::kEnglishIndex);
        EXPECT_EQ(given.text, c.english);
        EXPECT_EQ(shown_text, i18n::pseudo_rewrite(c.english));
        EXPECT_FALSE(storage_refusal_behind(*refusal, "No space left on device"));
    }
    torrent::forget_authorized_torrent(session, key);
}

TEST_F(Ownership, ANewDownloadsFirstRecordProtectsWhatWasThereAndAllowsWhatTheAddWindowFound) {
    EXPECT_EQ(first_ownership_record(request, {}), (Ledger{2, request.ownership.token, {}, {}, {}, {}}));
    fs::create_directories(file(1).parent_path());
    ASSERT_TRUE(platform::write_text_file(file(1), "theirs, seen by the add window"));
    ASSERT_TRUE(platform::write_text_file(file(2), "theirs, come since"));
    auto seen = platform::file_identity(file(1));
    ASSERT_TRUE(seen);
    const platform::FileIdentity gone_identity{1, 2};
    const std::vector<PathFacts> existing = {{canonical_path_key(file(1)), *seen},
                                             {canonical_path_key(file(3)), gone_identity},  // gone since
                                             {canonical_path_key(file(4)), std::nullopt}};
    const Ledger first = first_ownership_record(request, existing);
    EXPECT_EQ(first.protected_files, (std::vector<std::uint64_t>{1, 2, 3, 4}));
    EXPECT_EQ(first.consented,
              (std::vector<Receipt>{{"sub/f1.bin", 1, *seen}, {"sub/f3.bin", 3, gone_identity}}));
    EXPECT_TRUE(first.files.empty() && first.directories.empty());
    ASSERT_TRUE(write_ownership(first, request.torrents_folder));

    // The start asks only for the file nobody allowed; the deletion keeps both that were there.
    auto asked = prepare_torrent_files(request);
    ASSERT_FALSE(asked);
    auto allowed = std::move(std::get<ConsentRequired>(asked.error()).files);
    ASSERT_EQ(allowed.size(), 1u);
    EXPECT_EQ(allowed.front().path, file(2));
    ASSERT_TRUE(prepare_torrent_files(request, std::move(allowed)));
    DeletionReport report = delete_owned_files(request, {});
    EXPECT_EQ(content(file(1)), "theirs, seen by the add window");
    EXPECT_EQ(content(file(2)), "theirs, come since");
    EXPECT_FALSE(fs::exists(file(0)));
    EXPECT_FALSE(fs::exists(file(5)));
}

TEST_F(Ownership, AnUnchosenMissingFileIsNeitherMadeNorRecorded) {
    request.selected = std::vector<std::uint64_t>{0, 1};
    auto prepared = prepare_torrent_files(request);
    ASSERT_TRUE(prepared);
    EXPECT_EQ(prepared->skipped, (std::vector<int>{2, 3, 4, 5}));
    EXPECT_FALSE(fs::exists(file(2)));
    EXPECT_EQ(read_ownership(request.ownership, request.torrents_folder)->files.size(), 2u);
}

// Every file made empty by a first preparation; then a new choice leaves out 1 to 4, each changed first as
// a download or the user might. Only the empty ones the program made go; the rest stay as they are.
TEST_F(Ownership, AFileLeftOutLaterGoesOnlyWhenTheProgramMadeItAndItIsStillEmpty) {
    ASSERT_TRUE(prepare_torrent_files(request));
    std::ofstream(file(2), std::ios::app) << "bytes that came";  // the same file, grown
    fs::remove(file(3));
    ASSERT_TRUE(platform::write_text_file(file(3), ""));  // an empty file of someone else's
    fs::remove(file(4));                                  // gone already
    request.selected = std::vector<std::uint64_t>{0, 5};
    auto again = prepare_torrent_files(request);
    ASSERT_TRUE(again) << prepare_failure_text(again.error());
    struct Case {
        int index;
        bool there;
        std::string content;
    } cases[] = {{0, true, ""}, {1, false, "<gone>"}, {2, true, "bytes that came"},
                 {3, true, ""}, {4, false, "<gone>"}, {5, true, ""}};
    for (const Case& c : cases) {
        EXPECT_EQ(fs::exists(file(c.index)), c.there) << c.index;
        EXPECT_EQ(content(file(c.index)), c.content) << c.index;
    }
    std::vector<int> skipped = again->skipped;
    std::ranges::sort(skipped);
    EXPECT_EQ(skipped, (std::vector<int>{1, 3, 4})) << "the removed file's bytes would go to the parts";
    auto ledger = read_ownership(request.ownership, request.torrents_folder);
    ASSERT_TRUE(ledger);
    EXPECT_FALSE(std::ranges::any_of(ledger->files, [](const Receipt& r) { return r.index == 1; }))
        << "the record forgets the file it removed";

    // Wanted again: made anew and recorded.
    request.selected = std::vector<std::uint64_t>{0, 1, 5};
    ASSERT_TRUE(prepare_torrent_files(request));
    EXPECT_TRUE(fs::is_regular_file(file(1)));
    ledger = read_ownership(request.ownership, request.torrents_folder);
    EXPECT_TRUE(std::ranges::any_of(ledger->files, [](const Receipt& r) { return r.index == 1; }));
}

// Each file starts as one the program made; the case then changes it as the user or another program might.
TEST_F(Ownership, ADeletionTakesOnlyTheFilesTheRecordProvesTheProgramMade) {
    // f1 was there before the download and the user allowed it.
    fs::create_directories(file(1).parent_path());
    ASSERT_TRUE(platform::write_text_file(file(1), "theirs, allowed"));
    auto asked = prepare_torrent_files(request);
    ASSERT_FALSE(asked);
    auto allowed = std::move(std::get<ConsentRequired>(asked.error()).files);
    ASSERT_TRUE(prepare_torrent_files(request, std::move(allowed)));
    for (int i : {0, 2, 3, 4, 5})
        ASSERT_TRUE(platform::write_text_file(file(i), "data " + std::to_string(i)));

    fs::remove(file(2));  // replaced by another file of the same name
    ASSERT_TRUE(platform::write_text_file(file(2), "replaced"));
    fs::create_hard_link(file(3), dir.path() / "elsewhere-3");  // its data has another name too
    fs::remove(file(4));                                        // now a link to a file outside
    ASSERT_TRUE(platform::write_text_file(dir.path() / "outside-4", "outside"));
    fs::create_symlink(dir.path() / "outside-4", file(4));
    const std::vector<fs::path> claimed = {file(5)};  // another download's

    DeletionReport report = delete_owned_files(request, claimed);
    EXPECT_FALSE(report.stopped);
    EXPECT_EQ(report.deleted, std::vector<fs::path>{file(0)});
    EXPECT_FALSE(fs::exists(file(0)));
    const std::vector<std::pair<int, std::string>> stay = {
        {1, "theirs, allowed"}, {2, "replaced"}, {3, "data 3"}, {5, "data 5"}};
    for (const auto& [i, text] : stay) {
        EXPECT_EQ(content(file(i)), text) << i;
        EXPECT_NE(std::ranges::find(report.kept, file(i)), report.kept.end()) << i;
    }
    EXPECT_TRUE(fs::is_symlink(file(4)));
    EXPECT_EQ(content(dir.path() / "outside-4"), "outside");
    EXPECT_EQ(content(dir.path() / "elsewhere-3"), "data 3");
    // Folders that still hold files stay; the record is gone.
    EXPECT_TRUE(fs::is_directory(request.root / "sub"));
    EXPECT_FALSE(fs::exists(ownership_record_path(request.torrents_folder, request.ownership.token)));
}

TEST_F(Ownership, WithoutARecordOrWithAnUnsafePathNothingIsDeleted) {
    ASSERT_TRUE(prepare_torrent_files(request));
    const fs::path record = ownership_record_path(request.torrents_folder, request.ownership.token);
    const std::string kept = platform::read_file(record).value();

    // A record that names a path outside the torrent's folder stops the deletion before any file goes.
    std::string unsafe = kept;
    const std::string first = "\"path\":\"sub/f0.bin\"";
    unsafe.replace(unsafe.find(first), first.size(), "\"path\":\"../../escape.bin\"");
    ASSERT_TRUE(platform::write_text_file(record, unsafe));
    DeletionReport stopped = delete_owned_files(request, {});
    EXPECT_EQ(engine::run_error_log_text(stopped.stopped),
              "The torrent ownership record contains an unsafe path");
    EXPECT_TRUE(stopped.deleted.empty());

    // No record at all: every file counts as there before.
    fs::remove(record);
    DeletionReport none = delete_owned_files(request, {});
    EXPECT_TRUE(none.deleted.empty());
    EXPECT_EQ(none.kept.size(), 6u);
    for (int i = 0; i < 6; ++i) EXPECT_TRUE(fs::exists(file(i)));
}

TEST(OwnershipRecord, DamagedBytesAreRefusedAndAGoodRecordReadsBack) {
    Ledger ledger;
    ledger.token = std::string(64, 'b');
    ledger.protected_files = {3, 18446744073709551615ull};
    ledger.files = {{"a/b.bin", 0, {1, 2, 3, 4}}, {"c.bin", 1, {5, 6, -7, 999999999}}};
    ledger.directories = {{"", kFolderIndex, {9, 8, 7, 6}}};
    const std::string bytes = ledger_json(ledger);
    ASSERT_EQ(parse_ledger(bytes), ledger);
    EXPECT_EQ(bytes.substr(0, 38), R"({"version":2,"token":"bbbbbbbbbbbbbbbb)");

    const std::string bad[] = {
        "",
        "[]",
        "{}",
        R"({"version":-1})",
        R"({"version":2,"token":1,"protected":[]})",
        R"({"version":2,"token":"x","protected":["1"],"consented":[],"files":[],)"
        R"("directories":[]})",
        R"({"version":2,"token":"x","protected":[],"consented":[],"files":[{"path":"a",)"
        R"("index":0,"identity":"zz"}],"directories":[]})"};
    for (const std::string& b : bad) EXPECT_FALSE(parse_ledger(b)) << b;

    // Fixed-seed mutations: every answer is a record or none, never a crash.
    std::mt19937 gen(20261228);
    for (int round = 0; round < 5000; ++round) {
        std::string mutated = bytes;
        const int edits = 1 + static_cast<int>(gen() % 8);
        for (int e = 0; e < edits && !mutated.empty(); ++e) {
            const std::size_t at = gen() % mutated.size();
            switch (gen() % 3) {
                case 0:
                    mutated[at] = static_cast<char>(gen());
                    break;
                case 1:
                    mutated.erase(at, 1 + gen() % 16);
                    break;
                default:
                    mutated.insert(at, mutated.substr(gen() % mutated.size(), gen() % 32));
            }
        }
        (void)parse_ledger(mutated);
        (void)platform::FileIdentity::parse(mutated.substr(0, 56));
    }
}

TEST(KeptFiles, EightAreNamedAndTheRestCounted) {
    const std::string head =
        "\u2068show\u2069: these files stayed on the disk, because KZO didn't create them or another "
        "download uses them:\n\n";
    for (const std::size_t count : {1u, 8u, 9u, 20u}) {
        std::vector<fs::path> kept;
        std::string lines;
        for (std::size_t i = 0; i < count; ++i) {
            kept.push_back("/d/show/f" + std::to_string(i));
            if (i < 8) lines += "\u2068/d/show/f" + std::to_string(i) + "\u2069\n";
        }
        std::string rest;
        if (count > 8) rest = i18n::plural_text(count - 8, "And {n} other file.", "And {n} other files.");
        EXPECT_EQ(kept_files_text("show", kept), head + lines + rest) << count;
        if (count == 9) {
            EXPECT_TRUE(rest.starts_with("And ") && rest.ends_with(" other file.")) << rest;
        }
        if (count == 20) {
            EXPECT_TRUE(rest.find("12") != std::string::npos && rest.ends_with(" other files."));
        }
    }
}

}  // namespace
}  // namespace kzo::app
