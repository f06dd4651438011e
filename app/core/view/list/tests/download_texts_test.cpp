/*
 * Checks the texts a download row shows for its status, running phase, damage, checksum warning,
 * size and source. Tables of small edits to one base item and its run facts feed
 * download_status_text, first in English, then in German and Arabic, and the results are matched
 * by position or by row title. The interface language is state shared between tests, so code here
 * that switches it puts English back before the results are compared.
 */
#include "app/core/view/list/download_texts.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>

#include "i18n/active_language.hpp"

namespace kzo::app {
namespace {

using engine::RunState;
using model::DownloadStatus;

// An empty `size` means the size is not known, which is a different case from a size of 0; both
// are tested below.
model::Item item_of(DownloadStatus status, std::uint64_t downloaded, std::optional<std::uint64_t> size) {
    model::Item item;
    item.id = 1;
    item.url = "https://files.example/a.zip";
    item.file_name = "a.zip";
    item.status = status;
    item.downloaded = downloaded;
    item.size = size;
    return item;
}

// Facts of a live run in the given state. The snapshot carries its own counts, 1000 and 400,
// unlike the base item's 250 of 1000, so a percentage tells which of the two it was made from: 40%
// or 25%.
RunFacts running_with(RunState state, std::optional<double> phase_fraction = std::nullopt) {
    RunFacts run;
    run.live_run = true;
    run.snapshot = SnapshotFacts{state, phase_fraction, 1000, 400, std::nullopt, std::nullopt, std::nullopt};
    return run;
}

// One row of the tables: `set_up` edits a fresh base item and empty run facts in place, and
// `english` is the text expected afterwards. `what` is also the key by which the translation test
// finds its row, so the titles it uses must stay the same in both places.
struct StatusCase {
    std::string_view what;
    std::function<void(model::Item&, RunFacts&)> set_up;
    std::string english;
};

// With 250 of 1000 bytes, a row that expects 25.00% shows that the plain download progress was
// used and nothing else won over it.
model::Item base() {
    return item_of(DownloadStatus::Downloading, 250, 1000);
}

// What the state alone says.
std::vector<StatusCase> state_cases() {
    using I = model::Item;
    using R = RunFacts;
    // Percentages are downloaded bytes over the size: 123 of 1000 gives 12.30%. Without a usable
    // size there is nothing to divide by, so a queued or stopped row falls back to its word, and a
    // downloading row shows its bytes (1536 * 1024 is 1.50 MB) or nothing at 0. The tick's count
    // replaces the item's own, 500 instead of 250. A video at its full size stays at 99.90% while
    // it still counts as downloading, and 5000 of 1000 is held at 100.00%.
    return {
        {"queued, nothing yet, size known", [](I& i, R&) { i = item_of(DownloadStatus::Queued, 0, 1000); },
         "Waiting"},
        {"queued with bytes", [](I& i, R&) { i = item_of(DownloadStatus::Queued, 123, 1000); }, "12.30%"},
        {"queued with bytes, size unknown", [](I& i, R&) { i = item_of(DownloadStatus::Queued, 5, {}); },
         "Waiting"},
        {"downloading", [](I&, R&) {}, "25.00%"},
        {"downloading: the tick's count", [](I&, R& r) { r.tick_bytes = 500; }, "50.00%"},
        {"downloading, size unknown",
         [](I& i, R&) { i = item_of(DownloadStatus::Downloading, 1536 * 1024, {}); }, "1.50  MB"},
        {"downloading, nothing yet, size unknown",
         [](I& i, R&) { i = item_of(DownloadStatus::Downloading, 0, {}); }, ""},
        {"a video at its size", [](I& i, R&) { i.video.emplace(), i.downloaded = 1000; }, "99.90%"},
        {"more than the size", [](I& i, R&) { i.downloaded = 5000; }, "100.00%"},
        {"stopped with size 0", [](I& i, R&) { i = item_of(DownloadStatus::Stopped, 10, 0); }, "Stopped"},
        {"stopped with size", [](I& i, R&) { i = item_of(DownloadStatus::Stopped, 10, 1000); }, "1.00%"},
        {"complete", [](I& i, R&) { i.status = DownloadStatus::Complete; }, "Complete"},
        {"error", [](I& i, R&) { i.status = DownloadStatus::Error; }, "Error"},
    };
}

// The after-steps and what a run shows win over the state.
std::vector<StatusCase> run_cases() {
    using I = model::Item;
    using R = RunFacts;
    // Fractions are rounded and stop at 100: 0.426 gives 43%, 1.7 gives 100%, and 4000 thousandths
    // of an archive test give 100% too. Without a number the text ends in dots. For a complete
    // item the order is testing, then damaged, then checksum warning; the last row shows that
    // `damaged` has no effect while the item is still downloading.
    return {
        {"moving, even while it runs",
         [](I& i, R& r) {
             i.move_from = "/old/a.zip";
             // Merging at 0.5 has a text of its own, so this row proves that a pending move comes
             // first.
             r = running_with(RunState::Merging, 0.5);
         },
         "Moving..."},
        {"verifying", [](I&, R& r) { r = running_with(RunState::Verifying, 0.426); }, "Checking 43%"},
        {"verifying, no fraction", [](I&, R& r) { r = running_with(RunState::Verifying); }, "Checking ..."},
        {"merging", [](I&, R& r) { r = running_with(RunState::Merging, 1.7); }, "Merging 100%"},
        {"merging, no fraction", [](I&, R& r) { r = running_with(RunState::Merging); }, "Merging ..."},
        {"archive test",
         [](I& i, R& r) { i.status = DownloadStatus::Complete, i.testing = true, r.test_thousandths = 400; },
         "Checking 40%"},
        {"archive test before its counter",
         [](I& i, R&) { i.status = DownloadStatus::Complete, i.testing = true; }, "Checking ..."},
        {"archive test past 1000",
         [](I& i, R& r) { i.status = DownloadStatus::Complete, i.testing = true, r.test_thousandths = 4000; },
         "Checking 100%"},
        {"damaged wins over a checksum warning",
         [](I& i, R&) {
             i.status = DownloadStatus::Complete, i.damaged = true, i.checksum_warning = model::HashAlgo::Md5;
         },
         "Damaged"},
        {"checksum warning",
         [](I& i, R&) { i.status = DownloadStatus::Complete, i.checksum_warning = model::HashAlgo::Md5; },
         "Checksum warning"},
        {"both hidden while tested",
         [](I& i, R&) {
             i.status = DownloadStatus::Complete, i.testing = true, i.damaged = true,
             i.checksum_warning = model::HashAlgo::Md5;
         },
         "Checking ..."},
        {"damaged but not finished", [](I& i, R&) { i.damaged = true; }, "25.00%"},
    };
}

// A debrid service fetching the file and a torrent checking its pieces.
std::vector<StatusCase> service_cases() {
    using I = model::Item;
    using R = RunFacts;
    return {
        {"a debrid service fetching",
         [](I&, R& r) {
             r = running_with(RunState::Downloading);
             // Here the service's name and fraction sit in the snapshot, while the next rows carry
             // them in `debrid`; both give the same form of text, with two decimals: 0.1234
             // becomes 12.34%.
             r.snapshot->service = "Real-Debrid", r.snapshot->service_fraction = 0.1234;
         },
         "12.34% at Real-Debrid"},
        {"a debrid transfer without a fraction",
         [](I&, R& r) {
             r.live_run = true;
             r.debrid = DebridFacts{"AllDebrid", std::nullopt, false};
         },
         "... at AllDebrid"},
        {"a finished debrid transfer",
         [](I&, R& r) {
             r.live_run = true;
             // The last field marks the transfer as finished: its 0.5 is then passed over and the
             // item's own 250 of 1000 counts again.
             r.debrid = DebridFacts{"AllDebrid", 0.5, true};
         },
         "25.00%"},
        {"a service name without a run",
         [](I&, R& r) {
             r = running_with(RunState::Downloading);
             // running_with has set live_run; taking it back leaves a service name in the snapshot
             // that must no longer show.
             r.snapshot->service = "TorBox", r.live_run = false;
         },
         "25.00%"},
        {"a torrent checking its pieces",
         [](I& i, R& r) {
             i.torrent.emplace();
             // No phase fraction is given, so the torrent's share comes from the snapshot's
             // counts, 400 of 1000. The same facts without a torrent give only "Checking ...".
             r = running_with(RunState::Verifying);
         },
         "Checking 40%"},
        {"a torrent's stored check",
         [](I& i, R& r) {
             // The outer braces fill the optional, the inner ones its two numbers: 3 of 4 is 75%.
             // No snapshot is needed for this.
             i.torrent.emplace(), r.stored_check = {{3, 4}};
         },
         "Checking 75%"},
        {"a torrent's stored check of nothing",
         [](I& i, R& r) {
             // A total of 0 can't be divided by, and the text must still be a plain 0%.
             i.torrent.emplace(), r.stored_check = {{3, 0}};
         },
         "Checking 0%"},
        {"a stored check of a download that is no torrent",
         [](I&, R& r) {
             r.stored_check = {{3, 4}};
         },
         "25.00%"},
    };
}

// Builds the tables anew on each call, in a fixed order. The tests depend on that order: index i
// must mean the same row here and in what status_texts_in returns.
std::vector<StatusCase> status_cases() {
    std::vector<StatusCase> out = state_cases();
    std::ranges::move(run_cases(), std::back_inserter(out));
    std::ranges::move(service_cases(), std::back_inserter(out));
    return out;
}

std::vector<std::string> status_texts_in(std::string_view language) {
    // Has to come before the loop, since the texts are made in the language active at that moment.
    i18n::apply_language_choice(language);
    std::vector<std::string> out;
    for (const StatusCase& c : status_cases()) {
        // Fresh for each case, so that one row's edits can't leak into the next.
        model::Item item = base();
        RunFacts run;
        c.set_up(item, run);
        out.push_back(download_status_text(item, run));
    }
    // Without this, the tests that run afterwards would get their texts in `language`.
    i18n::set_active_language(i18n::kEnglishIndex);
    return out;
}

TEST(DownloadStatusText, EachStateHasItsText) {
    const std::vector<StatusCase> cases = status_cases();
    const std::vector<std::string> got = status_texts_in("en");
    for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(got[i], cases[i].english) << cases[i].what;
}

// Makes the texts of all cases in both languages but compares only the rows listed here, each
// found by its title.
TEST(DownloadStatusText, GermanAndArabicComeFromTheCatalogue) {
    const std::vector<StatusCase> cases = status_cases();
    const std::vector<std::string> german = status_texts_in("de");
    const std::vector<std::string> arabic = status_texts_in("ar");
    struct Case {
        std::string_view what;
        std::string german;
        std::string arabic;
    };
    // 12,30 % and ١٢٫٣٠%; the placeholders isolated where the language or the value asks for it.
    for (const Case& c : {
             Case{"queued, nothing yet, size known", "Wartet", "في الانتظار"},
             Case{"queued with bytes", "12,30\u00A0%", "\u0661\u0662\u066B\u0663\u0660%"},
             Case{"downloading, size unknown", "\u20661,50\u2069 MB",
                  "\u2066\u0661\u066B\u0665\u0660\u2069 \u0645\u064A\u063A\u0627\u0628\u0627\u064A\u062A"},
             Case{"stopped with size 0", "Angehalten", "متوقف"},
             Case{"complete", "Fertig", "مكتمل"},
             Case{"moving, even while it runs", "Wird verschoben...", "جارٍ النقل..."},
             Case{"verifying", "Prüfung 43\u00A0%", "جارٍ الفحص \u2068\u0664\u0663%\u2069"},
             Case{"merging, no fraction", "Zusammenführen ...", "جارٍ الدمج \u2068...\u2069"},
             Case{"damaged wins over a checksum warning", "Beschädigt", "تالف"},
             Case{"checksum warning", "Prüfsummenwarnung", "تحذير المجموع الاختباري"},
             Case{"a debrid service fetching", "12,34\u00A0% bei Real-Debrid",
                  "\u2068\u0661\u0662\u066B\u0663\u0664%\u2069 لدى \u2068Real-Debrid\u2069"},
         }) {
        const auto at = std::ranges::find(cases, c.what, &StatusCase::what);
        // A title missing from the tables ends the test here; going on would index past the end of
        // `german` and `arabic`.
        ASSERT_NE(at, cases.end()) << c.what;
        const std::size_t i = static_cast<std::size_t>(at - cases.begin());
        EXPECT_EQ(german[i], c.german) << c.what;
        EXPECT_EQ(arabic[i], c.arabic) << c.what;
    }
}

// The fraction is held at 0 from below as well: -1 gives 0%. A plain download has no phase to
// name, so it gives no text at all, even with a fraction of 0.5.
TEST(ProgressPhaseText, TheLongFormsSayWhatRuns) {
    model::Item item = base();
    struct Case {
        RunFacts run;
        bool complete_and_tested;
        std::optional<std::string> text;
    };
    RunFacts test;
    // Thousandths, so 250 reads as 25%.
    test.test_thousandths = 250;
    for (const Case& c : {
             Case{running_with(RunState::Verifying, 0.5), false, "Verifying... (50%)"},
             Case{running_with(RunState::Verifying), false, "Verifying..."},
             Case{running_with(RunState::Merging, -1), false, "Merging... (0%)"},
             Case{running_with(RunState::Merging), false, "Merging..."},
             Case{running_with(RunState::Downloading, 0.5), false, std::nullopt},
             Case{RunFacts{}, false, std::nullopt},
             Case{test, true, "Testing the archive... (25%)"},
             Case{RunFacts{}, true, "Testing the archive..."},
         }) {
        // `item` is shared by all rows, so both fields are set in each pass, also back to their
        // plain values.
        item.status = c.complete_and_tested ? DownloadStatus::Complete : DownloadStatus::Downloading;
        item.testing = c.complete_and_tested;
        EXPECT_EQ(progress_phase_text(item, c.run, false), c.text) << c.text.value_or("none");
    }
}

TEST(DamagedAndChecksumTexts, TheLongFormsExplain) {
    model::Item item = item_of(DownloadStatus::Complete, 10, 10);
    item.checksum_warning = model::HashAlgo::Sha256;
    EXPECT_EQ(
        checksum_warning_text(item, false),
        "Downloaded, but the server's SHA-256 checksum didn't match; the file may still be fine. Check it "
        "if it matters");
    // Damage replaces the checksum warning: with both set, only damaged_text answers.
    item.damaged = true;
    EXPECT_EQ(checksum_warning_text(item, false), std::nullopt);
    EXPECT_EQ(damaged_text(item, false),
              "Damaged: its archive test found errors. Right-click → Redownload downloads it again");
    // While the archive is being tested again, the earlier finding is not shown.
    item.testing = true;
    EXPECT_EQ(damaged_text(item, true), std::nullopt);
    // A new item also clears `testing`, so it is the Error status alone that silences both texts
    // here.
    item = item_of(DownloadStatus::Error, 10, 10);
    item.damaged = true;
    item.checksum_warning = model::HashAlgo::Crc32;
    EXPECT_EQ(damaged_text(item, true), std::nullopt);
    EXPECT_EQ(checksum_warning_text(item, true), std::nullopt);
}

TEST(ProgressSizeText, EnglishDoublesTheFirstBlankAndSizesNear2To64StayReadable) {
    EXPECT_EQ(progress_size_text(1536), "1.50  KB");
    // 2^64 - 1 bytes over 2^30 rounds to 2^34, so GB is kept as the unit however large the number
    // gets.
    EXPECT_EQ(progress_size_text(std::numeric_limits<std::uint64_t>::max()), "17179869184.00  GB");
    i18n::apply_language_choice("de");
    // Taken while German is active and compared only after English is back.
    const std::string german = progress_size_text(1536);
    i18n::set_active_language(i18n::kEnglishIndex);
    EXPECT_EQ(german, "\u20661,50\u2069 KB") << "only English doubles the blank";
}

// An address with nothing after the host but a slash counts as a site root and gives way to one
// that says more; a query or a fragment is enough to say more.
TEST(DownloadSourceText, ARealPageWinsOverSiteRoots) {
    struct Case {
        std::optional<std::string> page;
        std::optional<std::string> request_referer;
        std::optional<std::string> referer;
        bool video;
        std::optional<std::string_view> source;
    };
    for (const Case& c : {
             // When all candidates are roots, the page wins. A page that can't be read as an
             // address is still shown as it stands, an empty one is passed over, and a video gives
             // the item's own address even though its page is a real one.
             Case{"https://site.example/", std::nullopt, "https://site.example/files/list", false,
                  "https://site.example/files/list"},
             Case{"https://site.example/post/7", "https://other.example/x", std::nullopt, false,
                  "https://site.example/post/7"},
             Case{"https://a.example/", "https://b.example", "https://c.example/", false,
                  "https://a.example/"},
             Case{"", std::nullopt, "https://c.example/?q=1", false, "https://c.example/?q=1"},
             Case{"https://a.example/", std::nullopt, "https://c.example/#top", false,
                  "https://c.example/#top"},
             Case{"not an address", "https://b.example/x", std::nullopt, false, "not an address"},
             Case{std::nullopt, std::nullopt, std::nullopt, false, std::nullopt},
             Case{"https://a.example/page", std::nullopt, std::nullopt, true, "https://files.example/a.zip"},
         }) {
        // A new item for each row, so a video set by one row is gone in the next; its address is
        // the one the video row expects.
        model::Item item = base();
        item.page = c.page;
        item.referer = c.referer;
        if (c.video) item.video.emplace();
        RunFacts run;
        run.request_referer = c.request_referer;
        EXPECT_EQ(download_source_text(item, run), c.source) << c.page.value_or("-");
    }
}

}  // namespace
}  // namespace kzo::app
