/*
 * Follows a notice from the moment it is posted to the moment it is shown or logged.
 * post_worker_notice puts it on a list shared by the whole process, and show_notices empties that
 * list in each pass: with its last argument false the result goes to intake.current_notice, with
 * true (headless) it goes to the log. The same pass also brings up the explanation for
 * private-window downloads. The later tests check wording: a notice keeps its message rather than
 * finished text, so shown() follows the active language while logged() and the headless log stay
 * English.
 */
#include "app/core/intake/upkeep/notices.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "app/core/commands/add_downloads.hpp"
#include "app/core/intake/upkeep/checksum_check.hpp"
#include "app/core/intake/upkeep/worker_notices.hpp"
#include "app/core/ports/service_callbacks.hpp"
#include "app/core/tests/core_fixture.hpp"
#include "engine/part/checksum.hpp"
#include "i18n/active_language.hpp"
#include "i18n/message_format.hpp"
#include "platform/runtime/log.hpp"

namespace kzo::app {
namespace {

using testing::CoreFixture;
using testing::empty_store;

// A notice left behind by another test would turn up in this one, so the list is emptied on the
// way in and on the way out. CoreFixture is a base and so is built before core, which needs its
// build().
struct NoticeCore : ::testing::Test, CoreFixture {
    std::unique_ptr<AppCore> core = build(empty_store());
    NoticeCore() { (void)take_worker_notices(); }  // the list is process-wide
    ~NoticeCore() { (void)take_worker_notices(); }

    // The test posts nothing itself here: the is_private flag on the request is what leads
    // show_notices to the explanation.
    void add_private_download() {
        NewDownload download;
        download.url = "https://example.test/private.bin";
        download.dest = dir.path() / "private.bin";
        download.request.is_private = true;
        add_to_list(core->command_context().store, core->command_context().settings, std::move(download));
    }
};

TEST_F(NoticeCore, OnlyTheNewestOfAPassIsShownAndTheOthersNeverAppear) {
    for (const char* title : {"Delete", "Open", "Open folder"}) {
        // Each thread is joined before the next one starts, which fixes the posting order and
        // makes "Open folder" the newest.
        std::thread poster([title] { post_worker_notice(title, std::string(title) + " failed"); });
        poster.join();
    }
    show_notices(core->intake, core->commands, false);
    EXPECT_EQ(core->intake.current_notice, (WorkerNotice{"Open folder", "Open folder failed"}));
    core->intake.current_notice.reset();  // the user closes it
    // The first pass took all three off the list, so closing the newest must not uncover "Open" or
    // "Delete".
    show_notices(core->intake, core->commands, false);
    EXPECT_EQ(core->intake.current_notice, std::nullopt);
}

TEST_F(NoticeCore, ANewNoticeReplacesAnOpenOneAndNoneLeavesItOpen) {
    post_worker_notice("Delete", "first");
    show_notices(core->intake, core->commands, false);
    // A second pass with an empty list: it must leave the open notice alone, not clear it.
    show_notices(core->intake, core->commands, false);
    EXPECT_EQ(core->intake.current_notice, (WorkerNotice{"Delete", "first"}));

    // Posted from the owning thread itself: shown from the next pass on, not at once.
    post_worker_notice("Verify checksum", "");
    // Posting only adds to the list; current_notice changes in show_notices. The empty text is
    // deliberate too: a notice with a title alone still replaces the open one.
    EXPECT_EQ(core->intake.current_notice, (WorkerNotice{"Delete", "first"}));
    show_notices(core->intake, core->commands, false);
    EXPECT_EQ(core->intake.current_notice, (WorkerNotice{"Verify checksum", ""}));
}

TEST_F(NoticeCore, PrivateWindowExplanationWaitsForTheOpenNoticeAndComesOnce) {
    post_worker_notice("Delete", "busy");
    show_notices(core->intake, core->commands, false);
    add_private_download();
    // A worker's notice would replace the open one here, but the explanation holds back until
    // current_notice is empty.
    show_notices(core->intake, core->commands, false);
    EXPECT_EQ(core->intake.current_notice->title, "Delete");

    core->intake.current_notice.reset();
    show_notices(core->intake, core->commands, false);
    // An assertion that ends the test, because the next lines dereference the optional.
    ASSERT_TRUE(core->intake.current_notice);
    EXPECT_EQ(core->intake.current_notice->title, kPrivateNoticeTitle);
    EXPECT_NE(core->intake.current_notice->text.shown().find(
                  "Options → General → Keep private-window downloads in the list"),
              std::string::npos);

    core->intake.current_notice.reset();
    add_private_download();  // a second private download does not bring it back
    show_notices(core->intake, core->commands, false);
    EXPECT_EQ(core->intake.current_notice, std::nullopt);
}

TEST_F(NoticeCore, HeadlessLogsEveryNoticeAndKeepsNoneShown) {
    log::Capture capture;
    // A notice that is already open when a headless pass runs must be logged as well and then
    // cleared, as there is no window to close it.
    core->intake.current_notice = WorkerNotice{"Click'n'Load", "port taken"};
    post_worker_notice("Delete", "a");
    post_worker_notice("Open", "b");
    add_private_download();
    show_notices(core->intake, core->commands, true);
    EXPECT_EQ(core->intake.current_notice, std::nullopt);

    std::vector<std::string> lines;
    for (const auto& record : capture.records())
        if (record.target == kNoticeLogTarget) lines.push_back(record.message);
    // One open notice, two posted ones and the private-window explanation make four. The order
    // matters: the open one first, then the list in posting order, the explanation last.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "headless: notice: Click'n'Load: port taken");
    EXPECT_EQ(lines[1], "headless: notice: Delete: a");
    EXPECT_EQ(lines[2], "headless: notice: Open: b");
    EXPECT_TRUE(lines[3].starts_with("headless: notice: Private-window downloads: Downloads from"));

    show_notices(core->intake, core->commands, true);  // each one is logged once
    std::size_t after = 0;
    // The comparison adds 0 or 1 per record. The capture still holds the first pass, so an
    // unchanged total of 4 means the second pass logged nothing.
    for (const auto& record : capture.records()) after += record.target == kNoticeLogTarget;
    EXPECT_EQ(after, 4u);
}

// Wraps a name in the same invisible direction marks that the messages put round their values;
// without them the expected strings would look right and still differ.
std::string fsi(std::string_view name) {
    return i18n::isolate_text(i18n::kFsi, name);
}

// Other parts of the core may log during a capture, so only records with the notices' own target
// are kept, in the order they were written.
std::vector<std::string> notice_lines(const log::Capture& capture) {
    std::vector<std::string> lines;
    for (const auto& record : capture.records())
        if (record.target == kNoticeLogTarget) lines.push_back(record.message);
    return lines;
}

// A checksum's notice is made on its worker with English active; the language it is shown in is the one
// active as the window takes it, and the log's is English whatever is active.
TEST_F(NoticeCore, AChecksumNoticeIsWordedInTheLanguageActiveWhereItIsShown) {
    // No case states its algorithm: the name in the text comes from the expected value, the long
    // one read as SHA-256 and the 32-digit one as MD5. In the unreadable case the log carries the
    // system's reason, which the window's text leaves out.
    struct Case {
        std::string name;
        std::string file;
        std::string_view expected;
        std::string german;
        std::string logged;
    } cases[] = {
        {"a match", "file.iso", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad",
         fsi("file.iso") + ": Die Datei stimmt mit ihrer Prüfsumme überein (" + fsi("SHA-256") + ")",
         fsi("file.iso") + ": the file matches its checksum (" + fsi("SHA-256") + ")"},
        {"a mismatch", "file.iso", "00000000000000000000000000000001",
         fsi("file.iso") + ": Die Datei stimmt NICHT mit ihrer Prüfsumme überein (" + fsi("MD5") + ")",
         fsi("file.iso") + ": the file does NOT match its checksum (" + fsi("MD5") + ")"},
        {"an unreadable file", "gone.iso", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad",
         fsi("gone.iso") + " konnte zum Prüfen nicht gelesen werden",
         fsi("gone.iso") + " could not be read to check it: No such file or directory (os error 2)"},
    };
    // The temporary stream closes at the end of this statement, so the bytes are on disk before a
    // check reads them. gone.iso is never created.
    std::ofstream(dir.path() / "file.iso") << "abc";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Called directly on the test's thread, so the notice is already on the list when run
        // returns. Each call gets a fresh ChecksumCheck.
        const auto run = [&] {
            auto check = std::make_shared<ChecksumCheck>();
            check->notify = true;  // its window has gone
            verify_checksum_thread({dir.path() / c.file, *engine::parse_checksum(c.expected), check, {}});
        };
        run();
        show_notices(core->intake, core->commands, false);
        ASSERT_TRUE(core->intake.current_notice);
        // German is switched on only after the notice was made and taken, so a German text proves
        // that shown() words it at the time of the call.
        i18n::apply_language_choice("de");
        EXPECT_EQ(core->intake.current_notice->text.shown(), c.german);
        // English has to be back before the second run, which again makes its notice under
        // English.
        i18n::set_active_language(i18n::kEnglishIndex);
        core->intake.current_notice.reset();

        // The pass above took the first notice off the list, so the headless pass needs one of its
        // own.
        run();
        log::Capture capture;
        i18n::apply_language_choice("de");
        show_notices(core->intake, core->commands, true);
        i18n::set_active_language(i18n::kEnglishIndex);
        EXPECT_EQ(notice_lines(capture),
                  std::vector<std::string>{"headless: notice: Verify checksum: " + c.logged});
    }
}

// A notice posted as a catalogue message (values and a plural form inside) is worded apart for the log and
// the window: English in the log line while German is active, German where it is shown.
TEST_F(NoticeCore, AMessageNoticeIsLoggedInEnglishAndShownInTheActiveLanguage) {
    const platform::IoError busy = platform::IoError::make(platform::IoErrorKind::WouldBlock, "busy");
    // The notice names the first file and counts the rest: two failures give "1 more file", the
    // singular form in both languages.
    const std::vector<DeletionFailure> failures{{"/d/a.bin", busy}, {"/d/b.bin", busy}};
    const WorkerNotice notice{"Delete", deletion_failures_notice(failures)};
    log::Capture capture;
    i18n::apply_language_choice("de");
    post_worker_notice(notice);
    show_notices(core->intake, core->commands, true);
    // Posted a second time because the headless pass has already taken the first.
    post_worker_notice(notice);
    show_notices(core->intake, core->commands, false);
    // Worded now, while German is still active. A missing notice gives an empty string instead of
    // ending the test, so the line that restores English is always reached.
    const std::string shown = core->intake.current_notice ? core->intake.current_notice->text.shown() : "";
    i18n::set_active_language(i18n::kEnglishIndex);
    EXPECT_EQ(notice_lines(capture),
              std::vector<std::string>{"headless: notice: Delete: " + fsi("/d/a.bin") +
                                       " could not be deleted from the disk: " + fsi("busy") +
                                       "\n1 more file could not be deleted either."});
    EXPECT_EQ(
        i18n::strip_isolates(shown),
        "/d/a.bin konnte nicht von der Festplatte gelöscht werden: busy\n1 weitere Datei konnte ebenfalls "
        "nicht gelöscht werden.");
}

// The program's own sentence inside a notice is worded as the notice is shown: made while English was active,
// shown after a change to German, it reads German; the log keeps the English it was made with.
TEST_F(NoticeCore, ADeletionsOwnSentenceFollowsTheLanguageAsTheNoticeIsShown) {
    // An error built with because() carries a sentence that is translated with the notice, whereas
    // the "busy" given to make() above reads the same in both languages.
    const platform::IoError locked = platform::IoError::because(platform::IoErrorKind::WouldBlock,
                                                                "the file is locked by another process");
    const NoticeText notice = deletion_failures_notice({{"/d/a.bin", locked}});
    EXPECT_EQ(i18n::strip_isolates(notice.shown()),
              "/d/a.bin could not be deleted from the disk: the file is locked by another process");
    i18n::apply_language_choice("de");
    // Both are worded under German, so any difference between them comes from the method called
    // and not from the moment.
    const std::string shown = notice.shown();
    const std::string logged = notice.logged();
    i18n::set_active_language(i18n::kEnglishIndex);
    EXPECT_EQ(i18n::strip_isolates(shown),
              "/d/a.bin konnte nicht von der Festplatte gelöscht werden: die Datei ist "
              "von einem anderen Prozess gesperrt");
    EXPECT_EQ(i18n::strip_isolates(logged),
              "/d/a.bin could not be deleted from the disk: the file is locked by another process");
}

}  // namespace
}  // namespace kzo::app
