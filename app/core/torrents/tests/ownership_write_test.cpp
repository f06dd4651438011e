// A new download's first ownership record, written beside the loop: its outcome cell, the table of writes
// still running by token, and the work on the download's files that waits for it.
#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "app/core/torrents/ownership/ownership_write.hpp"
#include "app/core/torrents/torrent_run.hpp"
#include "i18n/active_language.hpp"
#include "platform/files/fs_helpers.hpp"
#include "testing/temp_dir.hpp"

namespace kzo::app {
namespace {

namespace fs = std::filesystem;
using State = OwnershipWrite::State;
using Words = engine::RunError::Words;

class NewRecord : public ::testing::Test {
  protected:
    void SetUp() override {
        input.request.ownership.token = std::string(64, 'c');
        input.request.ownership.files = {{0, "a.bin"}, {1, "b.bin"}};
        input.request.root = dir.path() / "dl";
        input.torrents_folder = dir.path() / "torrents";
        fs::create_directories(input.request.root);
    }
    const std::string& token() const { return input.request.ownership.token; }
    bool registered() {
        std::lock_guard hold(table->mutex);
        return table->pending.contains(token());
    }

    // The torrents' context a start waits for the record's write in, and the start of this record's torrent.
    TorrentContext start_context() const {
        TorrentContext context;
        context.torrents_folder = [folder = *input.torrents_folder] {
            return std::optional<fs::path>(folder);
        };
        context.ownership_writes = table;
        return context;
    }
    TorrentStartInput start_input() const {
        TorrentStartInput start;
        start.key = std::string(40, 'd');
        start.spec.hash = start.key;
        start.spec.ownership = input.request.ownership;
        start.dest = input.request.root;
        return start;
    }

    kzo::testing::TempDir dir{"newrecord"};
    std::shared_ptr<OwnershipWrites> table = std::make_shared<OwnershipWrites>();
    NewOwnershipInput input;
};

TEST_F(NewRecord, TheWriteIsPendingUntilTheRecordIsWrittenThenItsEntryGoes) {
    ASSERT_TRUE(platform::write_text_file(input.request.root / "b.bin", "there before"));
    auto identity = platform::file_identity(input.request.root / "b.bin");
    input.existing = {{canonical_path_key(input.request.root / "b.bin"),
                       identity ? std::optional(*identity) : std::nullopt}};
    auto cell = register_ownership_write(*table, token());
    EXPECT_EQ(cell->current().state, State::Pending);
    EXPECT_EQ(cell->version(), 0u);
    EXPECT_TRUE(registered());
    record_new_torrent_ownership(input, OwnershipWriteSender(cell, table, token()));
    EXPECT_EQ(cell->current(), (OwnershipWrite::Outcome{State::Written, {}}));
    EXPECT_EQ(cell->version(), 1u);
    EXPECT_FALSE(registered());
    EXPECT_EQ(await_ownership_write(*table, token()), std::nullopt);

    // Two claims, one there: only its index is protected, and allowed as the file the add window saw.
    auto ledger = read_ownership(input.request.ownership, *input.torrents_folder);
    ASSERT_TRUE(ledger) << engine::run_error_log_text(record_failure(ledger.error()));
    EXPECT_EQ(ledger->version, 2u);
    EXPECT_EQ(ledger->protected_files, std::vector<std::uint64_t>{1});
    if (identity) {
        EXPECT_EQ(ledger->consented, (std::vector<Receipt>{{"b.bin", 1, *identity}}));
    }
    EXPECT_TRUE(ledger->files.empty() && ledger->directories.empty());
}

TEST_F(NewRecord, AFailedWriteIsWhatItsWaitersSee) {
    struct Case {
        std::string name;
        std::function<void(NewOwnershipInput&)> change;
        std::string expected;  // empty: any text but none
    };
    const std::vector<Case> cases = {
        {"no data folder", [](NewOwnershipInput& in) { in.torrents_folder.reset(); }, "no data folder"},
        {"the folder is a file",
         [this](NewOwnershipInput& in) {
             ASSERT_TRUE(platform::write_text_file(dir.path() / "plain", "x"));
             in.torrents_folder = dir.path() / "plain";
         },
         ""},
        {"a bad token", [](NewOwnershipInput& in) { in.request.ownership.token = std::string(63, 'c'); },
         "The torrent ownership record is invalid"},
    };
    for (const Case& c : cases) {
        NewOwnershipInput given = input;
        c.change(given);
        auto cell = register_ownership_write(*table, token());
        std::optional<engine::RunError> seen;
        std::thread waiter([&] { seen = cell->wait(); });
        record_new_torrent_ownership(std::move(given), OwnershipWriteSender(cell, table, token()));
        waiter.join();
        EXPECT_EQ(cell->current().state, State::Failed) << c.name;
        ASSERT_TRUE(seen) << c.name;
        if (c.expected.empty())
            EXPECT_FALSE(engine::run_error_log_text(*seen).empty()) << c.name;
        else
            EXPECT_EQ(engine::run_error_log_text(*seen), c.expected) << c.name;
        // Its entry is gone: a later start finds no write to wait for.
        EXPECT_FALSE(registered()) << c.name;
        EXPECT_EQ(await_ownership_write(*table, token()), std::nullopt) << c.name;
        EXPECT_FALSE(fs::exists(ownership_record_path(dir.path() / "torrents", token()))) << c.name;
    }
}

TEST_F(NewRecord, ATaskDroppedBeforeItRanClosesTheCellAndAnOlderTaskLeavesANewerEntry) {
    auto cell = register_ownership_write(*table, token());
    { OwnershipWriteSender dropped(cell, table, token()); }
    EXPECT_EQ(cell->current().state, State::Closed);
    const std::optional<engine::RunError> closed = cell->wait();
    ASSERT_TRUE(closed);
    EXPECT_EQ(closed, cell->current().error);
    // Worded as it is shown, in the language of that moment.
    i18n::apply_language_choice("de");
    EXPECT_EQ(engine::run_error_text(*closed), "Kanal geschlossen");
    EXPECT_EQ(engine::run_error_log_text(*closed), "channel closed");
    i18n::set_active_language(i18n::kEnglishIndex);
    EXPECT_EQ(engine::run_error_text(*closed), "channel closed");
    EXPECT_FALSE(registered());

    auto older = register_ownership_write(*table, token());
    OwnershipWriteSender older_sender(older, table, token());
    auto newer = register_ownership_write(*table, token());
    older_sender.publish({State::Written, {}});
    EXPECT_TRUE(registered());
    EXPECT_EQ(newer->current().state, State::Pending);
    // Only the first outcome counts.
    older->set({State::Failed, Words{"late"}});
    EXPECT_EQ(older->current().state, State::Written);
    EXPECT_EQ(older->version(), 1u);
    forget_ownership_write(*table, token());
    EXPECT_FALSE(registered());
    EXPECT_EQ(await_ownership_write(*table, token()), std::nullopt);
}

TEST_F(NewRecord, AStartWaitsForTheRecordAndAFailedOneStopsItWithItsText) {
    TorrentContext context = start_context();
    auto cell = register_ownership_write(*table, token());
    TorrentStartInput start = start_input();
    KeptWrites kept;
    TorrentStartState state;
    // Without the wait the start would end at once, on the missing kept .torrent.
    std::thread starting([&] { run_torrent_start(context, kept, start, state); });
    cell->set({State::Failed, Words{"the disk is full"}});
    starting.join();
    EXPECT_EQ(state.phase, TorrentStartState::Phase::Failed);
    EXPECT_EQ(engine::run_error_text(state.failure), "the disk is full");
}

// A write that fails while English is active stops the start, whose row, made later in German, says why in
// German; the log says it in English.
TEST_F(NewRecord, AWriteWithoutADataFolderIsShownInTheLanguageOfTheRowAndLoggedInEnglish) {
    TorrentContext context = start_context();
    NewOwnershipInput given = input;
    given.torrents_folder.reset();
    auto cell = register_ownership_write(*table, token());
    TorrentStartInput start = start_input();
    KeptWrites kept;
    auto state = std::make_shared<TorrentStartState>();
    std::thread starting([&] { run_torrent_start(context, kept, start, *state); });
    // Without the table the entry stays, so the start finds the write however late it looks.
    record_new_torrent_ownership(std::move(given), OwnershipWriteSender(cell, nullptr, token()));
    starting.join();
    ASSERT_EQ(state->phase, TorrentStartState::Phase::Failed);
    const TorrentRun run(start.key, state, false, nullptr, nullptr);
    i18n::apply_language_choice("de");
    const std::optional<engine::Snapshot> row = run.run_snapshot();
    const std::string shown = engine::run_error_text(row ? row->error : std::nullopt);
    const std::string logged = engine::run_error_log_text(row ? row->error : std::nullopt);
    i18n::set_active_language(i18n::kEnglishIndex);
    EXPECT_EQ(shown, "kein Datenordner");
    EXPECT_EQ(logged, "no data folder");
}

}  // namespace
}  // namespace kzo::app
