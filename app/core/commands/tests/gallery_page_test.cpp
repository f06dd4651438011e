// The gallery window's rules apart from its drawing: when gallery-dl is asked about the address (http and
// https only, one check at a time, a failed one again only for another address or after its pause), what a
// finished check or install leaves, the files-at-most text as a limit, the folder named after the page, and
// the gallery added over a real core: queued by "Later", handed to its gallery-dl run by "Download Now".

#include "app/core/view/video/gallery_page.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <system_error>

#include "app/core/helpers/jobs.hpp"
#include "app/core/tests/core_fixture.hpp"
#include "i18n/active_language.hpp"

namespace kzo::app {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The lookup of gallery-dl is over and succeeded on this page. The field is an optional within an
// optional: an empty outer one means not looked up yet, a filled outer one with an empty inner one
// means looked up and not found. With both filled, the address and the check fields are what is
// left to decide a test.
GalleryPage found_page(std::string address) {
    GalleryPage page = new_gallery_page(std::move(address), "/pictures");
    page.gallery_dl = std::optional<fs::path>("/usr/bin/gallery-dl");
    return page;
}

TEST(GalleryPage, ACheckIsDueOnlyForAnUncheckedWebAddressWithGalleryDl) {
    // Time is passed in as a plain value, so ages such as 9 s and 10 s are exact and nothing here
    // has to wait.
    const Clock::time_point now{100s};
    // Each case starts from a page whose check is due and changes one condition, so a false result
    // can be put down to that condition. Keep the first case, which changes nothing: without it, a
    // rule that refused everything would pass the negative ones.
    struct Case {
        std::string name;
        std::function<void(GalleryPage&)> change;
        bool due;
    } cases[] = {
        {"a new https address", [](GalleryPage&) {}, true},
        {"http", [](GalleryPage& p) { p.address = "http://pics.example/a"; }, true},
        {"ftp", [](GalleryPage& p) { p.address = "ftp://pics.example/a"; }, false},
        {"no address", [](GalleryPage& p) { p.address = "  "; }, false},
        {"not looked up", [](GalleryPage& p) { p.gallery_dl.reset(); }, false},
        {"not found", [](GalleryPage& p) { p.gallery_dl = std::optional<fs::path>(); }, false},
        {"one runs", [](GalleryPage& p) { p.check = std::make_shared<GalleryCheckSlot>(); }, false},
        {"checked", [](GalleryPage& p) { p.checked_address = "https://pics.example/a"; }, false},
        {"checked before it changed", [](GalleryPage& p) { p.checked_address = "https://pics.example/b"; },
         true},
        {"failed 9 s ago",
         [&](GalleryPage& p) {
             // The pause after a failure is 10 s. At 9 s the same address still has to wait.
             p.failed_address = "https://pics.example/a";
             p.failed_at = now - 9s;
         },
         false},
        {"failed 10 s ago",
         [&](GalleryPage& p) {
             // The end of the pause is inclusive: exactly 10 s after the failure the check is due
             // again.
             p.failed_address = "https://pics.example/a";
             p.failed_at = now - 10s;
         },
         true},
        {"another failed just now",
         [&](GalleryPage& p) {
             // The pause belongs to the address that failed. With "/b" failed this very moment,
             // "/a" is still due.
             p.failed_address = "https://pics.example/b";
             p.failed_at = now;
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GalleryPage page = found_page(" https://pics.example/a ");
        c.change(page);
        EXPECT_EQ(gallery_check_due(page, now), c.due);
    }
    // What is left of the pause is 10 s less the 4 s already gone, so 6 s. A page without a
    // failure has nothing to wait for and gets no time at all.
    GalleryPage waiting = found_page("https://pics.example/a");
    waiting.failed_address = "https://pics.example/a";
    waiting.failed_at = now - 4s;
    EXPECT_EQ(gallery_recheck_in(waiting, now), std::optional<Clock::duration>(6s));
    EXPECT_EQ(gallery_recheck_in(found_page("https://pics.example/a"), now), std::nullopt);
}

// One page is taken through a check that passes, a check that fails and an install that fails. The
// steps build on each other: the failed check has to clear what the passed one left, so their
// order matters.
TEST(GalleryPage, FinishedChecksAndInstallsLeaveTheirAnswer) {
    const Clock::time_point now{50s};
    GalleryPage page = found_page("https://pics.example/a");
    // The slot is the place where the answer will arrive. Noting it also stores the address being
    // asked about, because the user can go on typing before the answer comes.
    note_gallery_check(page, std::make_shared<GalleryCheckSlot>());
    EXPECT_EQ(page.check_address, "https://pics.example/a");
    page.address = "https://pics.example/b";  // typed on while it ran
    // The slot is still empty at this call, so there is nothing to take and the check must stay in
    // place.
    take_gallery_results(page, now);
    ASSERT_TRUE(page.check) << "a running check is kept";
    // Putting the answer in by hand plays the part of the worker; the next take_gallery_results
    // finds it and clears the slot.
    page.check->put(true);
    take_gallery_results(page, now);
    EXPECT_FALSE(page.check);
    EXPECT_EQ(page.checked_address, "https://pics.example/a") << "the answer is for what it looked at";
    EXPECT_FALSE(gallery_ready(page)) << "the address shown now is not the one checked";
    page.address = "https://pics.example/a";
    // Going back to the checked address makes the page ready with no second check, since readiness
    // compares the two addresses.
    EXPECT_TRUE(gallery_ready(page));

    // The error can hold one of several types, so the plain text one is named outright.
    page.error = GalleryPageError(std::in_place_type<std::string>, "old");
    note_gallery_check(page, std::make_shared<GalleryCheckSlot>());
    EXPECT_FALSE(page.error) << "a new check clears the error";
    page.check->put(
        std::unexpected(tools::ProcError{tools::ProcErrorKind::Start, "gallery-dl", "not found"}));
    take_gallery_results(page, now);
    ASSERT_TRUE(page.error);
    EXPECT_EQ(gallery_page_error_text(*page.error), "could not start gallery-dl: not found");
    // The same address passed a moment ago, but that answer does not outlive the new check, so the
    // page can't count as ready on an old result.
    EXPECT_FALSE(page.checked_address);
    EXPECT_EQ(page.failed_address, "https://pics.example/a");
    // The pause counts from the time given to take_gallery_results, so 9 s later is still too
    // early.
    EXPECT_FALSE(gallery_check_due(page, now + 9s));

    page.install = std::make_shared<GalleryInstallSlot>();
    page.install->put(
        std::unexpected(InstallFailure{tools::InstallError::http("no signature"), "gallery-dl", {}}));
    // A failed install also resets the outer optional of gallery_dl, which puts the page back to
    // "not looked up". No check can be due until the lookup has run again.
    take_gallery_results(page, now);
    EXPECT_FALSE(page.install);
    EXPECT_FALSE(page.gallery_dl) << "gallery-dl is looked for again";
    ASSERT_TRUE(page.error);
    EXPECT_EQ(gallery_page_error_text(*page.error), "gallery-dl could not be installed: no signature");
}

// The error row keeps what failed and words it when asked: each failure reads as the window always showed
// it, the install's in the language active then.
TEST(GalleryPage, TheErrorRowIsWordedWhenItIsShown) {
    using tools::ProcError;
    using tools::ProcErrorKind;
    const GalleryPageError install =
        InstallFailure{tools::InstallError::http("no signature"), "gallery-dl", {}};
    // The cases go through the kinds of failure the row can hold. The timeout carries no detail,
    // so its sentence comes from the kind alone. The thread failure expects the message of the
    // same error code, which keeps the test independent of how the system words it.
    struct Case {
        const char* name;
        GalleryPageError error;
        std::string english;
    } cases[] = {
        {"gallery-dl failed", GalleryCheckFailure(ProcError{ProcErrorKind::Failed, "gallery-dl", "HTTP 403"}),
         "gallery-dl failed: HTTP 403"},
        {"gallery-dl too slow", GalleryCheckFailure(ProcError{ProcErrorKind::Timeout, "gallery-dl", {}}),
         "gallery-dl took too long and was stopped"},
        {"no thread for the check",
         GalleryCheckFailure(
             ThreadNotStarted{{std::make_error_code(std::errc::resource_unavailable_try_again)}}),
         "The job couldn't start: " +
             std::make_error_code(std::errc::resource_unavailable_try_again).message()},
        {"the folder check's words",
         GalleryPageError(std::in_place_type<std::string>, "asked: no thread to ask on"),
         "asked: no thread to ask on"},
        {"the install", install, "gallery-dl could not be installed: no signature"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(gallery_page_error_text(c.error), c.english);
    }
}

// A check that was given no thread reads as the row is drawn: in German once the language is German, and in
// the words the same window gives the save folder check that had no thread.
TEST(GalleryPage, ACheckGivenNoThreadIsWordedInTheLanguageOfTheDraw) {
    // The system's own message is put behind the translated sentence unchanged, so the German text
    // below ends in the same words as the English one.
    const std::error_code eagain = std::make_error_code(std::errc::resource_unavailable_try_again);
    // The two errors have different types, one from the gallery check and one from a job, yet they
    // must read the same in either language.
    const GalleryPageError error = GalleryCheckFailure(ThreadNotStarted{{eagain}});
    const GalleryPageError folder = JobFailure(platform::ThreadStartFailure{eagain});
    EXPECT_EQ(gallery_page_error_text(error), "The job couldn't start: " + eagain.message());
    EXPECT_EQ(gallery_page_error_text(error), gallery_page_error_text(folder));
    // The active language is shared by the whole program. Both German texts are therefore taken
    // first and compared once English is back, so the tests that follow start in English.
    i18n::apply_language_choice("de");
    const std::string german = gallery_page_error_text(error);
    const std::string german_folder = gallery_page_error_text(folder);
    i18n::set_active_language(i18n::kEnglishIndex);
    EXPECT_EQ(german, "Der Auftrag konnte nicht starten: " + eagain.message());
    EXPECT_EQ(german, german_folder);
    // The same error object gives English again after it was shown in German, which proves that no
    // wording is stored in it.
    EXPECT_EQ(gallery_page_error_text(error), "The job couldn't start: " + eagain.message());
}

// A check whose gallery-dl is not on PATH keeps the file error: the row says it in the language of the draw,
// the log in English.
TEST(GalleryPage, AHelperNotOnPathIsWordedInTheLanguageOfTheDraw) {
    // The message is kept as a pattern with {program} and its value apart. That lets the German
    // sentence be looked up first and the name filled in afterwards.
    const tools::ProcError missing = tools::ProcError::not_started(
        "gallery-dl",
        platform::IoError::because(platform::IoErrorKind::NotFound, "program not found on PATH: {program}",
                                   {{"program", "gallery-dl"}}));
    const GalleryPageError error = GalleryCheckFailure(missing);
    const std::string english = "could not start gallery-dl: program not found on PATH: gallery-dl";
    EXPECT_EQ(gallery_page_error_text(error), english);
    i18n::apply_language_choice("de");
    const std::string german = gallery_page_error_text(error);
    // Taken while German is active on purpose: the log's wording must not follow the language, or
    // the comparison with the English text below fails.
    const std::string logged = tools::fmt_proc_error(missing);
    i18n::set_active_language(i18n::kEnglishIndex);
    EXPECT_EQ(german,
              "gallery-dl konnte nicht gestartet werden: Programm nicht im PATH gefunden: gallery-dl");
    EXPECT_EQ(logged, english);
}

// The save folder check that could not start keeps the system's failure (`folder_check_failure`): the row
// says it in the sentence of a job that could not start, in the language active as it is worded.
TEST(GalleryPage, AFolderCheckWithoutAThreadIsWordedInTheLanguageOfTheMoment) {
    const std::error_code eagain = std::make_error_code(std::errc::resource_unavailable_try_again);
    const GalleryPageError error = JobFailure(platform::ThreadStartFailure{eagain});
    EXPECT_EQ(gallery_page_error_text(error), "The job couldn't start: " + eagain.message());
    i18n::apply_language_choice("de");
    const std::string german = gallery_page_error_text(error);
    i18n::set_active_language(i18n::kEnglishIndex);
    EXPECT_EQ(german, "Der Auftrag konnte nicht starten: " + eagain.message());
}

// Text that is no usable number means no limit, and so does 0. Spaces around a number are dropped.
// 18446744073709551615 is the largest 64-bit value and still counts; one more must give no limit
// instead of wrapping round to 0.
TEST(GalleryPage, FilesAtMostReadsAsALimit) {
    struct Case {
        std::string text;
        std::optional<std::uint64_t> limit;
    } cases[] = {{"", std::nullopt},
                 {"0", std::nullopt},
                 {"25", 25},
                 {" 7 ", 7},
                 {"1x", std::nullopt},
                 {"18446744073709551615", 18446744073709551615u},
                 {"18446744073709551616", std::nullopt}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(gallery_limit(c.text), c.limit);
    }
    // The letter, the dash, the space and the two bytes above the ASCII range all drop out, and
    // the digits 1, 2 and 3 keep their order.
    EXPECT_EQ(digits_only("a1-2 3\xd9\xa3"), "123") << "only ASCII digits";
}

TEST(GalleryPage, TheDecisionNamesTheFolderAfterThePage) {
    struct Case {
        std::string address;
        std::string folder_name;
    } cases[] = {
        {"https://www.pics.example/albums/summer_trip/", "pics.example - summer trip"},
        {"https://www.pics.example/", "pics.example"},
        {"https://pics.example/a%20b", "pics.example - a b"},
        {"https://pics.example/../../etc", "pics.example - etc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        GalleryPage page = found_page(c.address);
        page.limit = "12";
        // The page holds this choice as a number, 0 for later and 1 for now, and the decision
        // turns it into a bool.
        page.start_now = 0;
        const std::optional<GalleryDecision> d = gallery_decision(page);
        ASSERT_TRUE(d);
        EXPECT_EQ(d->folder_name, c.folder_name);
        EXPECT_EQ(d->folder, fs::path("/pictures") / c.folder_name);
        EXPECT_EQ(d->limit, std::optional<std::uint64_t>(12));
        EXPECT_FALSE(d->start_now);
    }
    // An address that can't be read as one gives no decision at all, so callers have to test the
    // result before they use it.
    EXPECT_FALSE(gallery_decision(found_page("not an address")));
}

TEST(GalleryPage, LaterQueuesTheGalleryAndDownloadNowHandsItToItsRun) {
    testing::CoreFixture fixture;
    std::unique_ptr<AppCore> core = fixture.build(testing::empty_store());
    std::vector<std::uint64_t> started;
    // The fake notes which ids are handed to a gallery-dl run and starts nothing, so an empty list
    // proves that a gallery was merely queued.
    testing::fake_helpers(core->ports).on.start_gallery = [&](std::uint64_t id, bool) {
        started.push_back(id);
    };
    const fs::path pictures = fixture.dir.path() / "pictures";
    // The folder must carry exactly the name the decision will work out for the address, since the
    // check for a folder that was there before depends on it.
    fs::create_directories(pictures / "pics.example - cats");
    GalleryPage page = found_page("https://pics.example/cats");
    page.folder = pictures.string();
    page.limit = "30";
    page.start_now = 0;
    const std::uint64_t later =
        add_gallery_download(core->command_context().starter(), *gallery_decision(page));
    const model::Item* item = core->find_item(later);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->url, "https://pics.example/cats");
    EXPECT_EQ(item->dest, pictures / "pics.example - cats");
    EXPECT_EQ(item->file_name, "pics.example - cats");
    EXPECT_EQ(item->gallery, (model::GallerySpec{30}));
    EXPECT_TRUE(item->preexisting_folder) << "the folder was there before";
    ASSERT_TRUE(core->commands.starting.queue_pick) << "Later asks which queue, as the settings say";
    EXPECT_EQ(core->commands.starting.queue_pick->ids, std::vector<std::uint64_t>{later});
    EXPECT_TRUE(started.empty());

    // The page is used again with the other choice. The emptied limit has to arrive as a
    // GallerySpec without a number, not as the 30 from before.
    page.address = "https://pics.example/dogs";
    page.limit.clear();
    page.start_now = 1;
    const std::uint64_t now =
        add_gallery_download(core->command_context().starter(), *gallery_decision(page));
    EXPECT_EQ(started, std::vector<std::uint64_t>{now});
    EXPECT_FALSE(core->find_item(now)->preexisting_folder);
    EXPECT_EQ(core->find_item(now)->gallery, (model::GallerySpec{}));
    // Still the first id alone: downloading now asks for no queue and leaves the open question as
    // it was.
    EXPECT_EQ(core->commands.starting.queue_pick->ids, std::vector<std::uint64_t>{later});
    EXPECT_EQ(core->items().size(), 2u);
}

}  // namespace
}  // namespace kzo::app
