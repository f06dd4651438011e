// A failed helper run that points at an old own copy parks the download for a newer one; every other
// failure stands.
#include "app/core/videos/outdated_check.hpp"

#include <gtest/gtest.h>

#include "app/core/tests/core_fixture.hpp"
#include "i18n/active_language.hpp"
#include "i18n/language_table.hpp"
#include "json/record.hpp"
#include "platform/files/fs_helpers.hpp"
#include "platform/runtime/clock.hpp"
#include "testing/release_world.hpp"
#include "testing/temp_dir.hpp"
#include "tools/helpers/finders.hpp"
#include "tools/helpers/helper_fetch.hpp"
#include "tools/helpers/tool_records.hpp"
#include "tools/helpers/updates/update_state.hpp"

namespace kzo::app {
namespace {

namespace fs = std::filesystem;

// Gives each test a list, a start state and a tools folder with an own copy of both helpers.
// `check` passes a starter that only notes what it was asked, so no look-up runs and a parked item
// stays parked until the test ends.
class OutdatedCheck : public ::testing::Test {
  protected:
    void SetUp() override {
        list.clock = &clock;
        tools = dir.path() / "tools";
        // Both copies get a version record, so an item whose start noted no version can still be
        // told which one failed: the German log line below gets its 2025.01.01 from here.
        own_copy(ToolKind::GalleryDl, "1.30.0");
        own_copy(ToolKind::YtDlp, "2025.01.01");
    }
    void own_copy(ToolKind kind, std::string version) {
        const fs::path folder = tools / std::string(tools::tool_folder_name(kind));
        fs::create_directories(folder);
        const fs::path exe = folder / "program";
        ASSERT_TRUE(platform::write_text_file(exe, "x"));
        auto text = tools::serialize_installed({std::move(version), exe});
        ASSERT_TRUE(text);
        ASSERT_TRUE(platform::write_text_file(folder / "current.json", *text));
    }
    // Adds an item that has already failed with `error` and returns the list's own entry. Ids
    // count from 1 and stay unique because nothing is removed from the list in these tests.
    const model::Item& failed(bool gallery, std::string error) {
        model::Item item;
        item.id = list.items().size() + 1;
        item.url = "https://site.example/a";
        if (gallery)
            item.gallery = model::GallerySpec{};
        else
            item.video = model::VideoSpec{};
        item.status = model::DownloadStatus::Error;
        item.error = std::move(error);
        list.add_item(item);
        return list.items().back();
    }
    // Returns what the check returns: true when the failure stands, false when the item was
    // parked. The slot is dropped unanswered.
    bool check(std::uint64_t id) {
        return check_outdated_helper(
            list, starting, id, tools,
            [this](ToolKind helper, std::string version, std::shared_ptr<HelperLookupSlot>) {
                asked.emplace_back(helper, std::move(version));
            });
    }
    kzo::testing::TempDir dir{"outdated"};
    fs::path tools;
    platform::FakeClock clock;
    ListState list;
    StartState starting;
    // One entry for each look-up the check started, with the helper and the version it was started
    // for.
    std::vector<std::pair<ToolKind, std::string>> asked;
};

TEST_F(OutdatedCheck, ASymptomOfAnOldCopyParksTheDownloadForANewerOne) {
    const model::Item& item = failed(true, "gallery-dl failed: Unsupported URL 'https://site.example/a'");
    // Differs from the 1.30.0 recorded on disk, so the log line and the look-up must both use the
    // version the run started with, not the one installed now.
    starting.started_helper_version[item.id] = "1.29.9";
    EXPECT_FALSE(check(item.id));
    const model::Item& parked = *list.find_item(1);
    EXPECT_EQ(parked.status, model::DownloadStatus::Downloading);
    EXPECT_FALSE(parked.error);
    ASSERT_FALSE(parked.log.empty());
    EXPECT_EQ(parked.log.back().second,
              "gallery-dl 1.29.9 may be out of date for this site: looking for a newer version");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], std::pair(ToolKind::GalleryDl, std::string("1.29.9")));
    // Parking clears the item's error, so the wait has to keep the failure's text.
    const auto wait = starting.helper_update_waits.find(1);
    ASSERT_NE(wait, starting.helper_update_waits.end());
    EXPECT_EQ(wait->second.former_error, "gallery-dl failed: Unsupported URL 'https://site.example/a'");
    EXPECT_TRUE(check(1));  // already waiting
}

// The download's log lines of a look-up are in the interface language.
TEST_F(OutdatedCheck, TheLogLineFollowsTheLanguage) {
    i18n::apply_language_choice("de");
    ASSERT_EQ(i18n::active_language_code(), "de");
    const model::Item& item = failed(false, "yt-dlp failed: ERROR: Unable to extract video data");
    const std::uint64_t id = item.id;
    EXPECT_FALSE(check(id));
    // English comes back before the assertions, so one that fails can't leave German on for later
    // tests. The log line was worded while German was active and must stay German after the
    // switch.
    i18n::set_active_language(i18n::kEnglishIndex);
    ASSERT_FALSE(list.find_item(id)->log.empty());
    EXPECT_EQ(
        list.find_item(id)->log.back().second,
        "yt-dlp 2025.01.01 ist f\u00fcr diese Website wom\u00f6glich veraltet: es wird nach einer neueren "
        "Version gesucht");
}

TEST_F(OutdatedCheck, OtherFailuresStand) {
    struct Case {
        bool gallery;
        const char* error;
        bool stands;
    };
    // The same words count differently for each helper: "unable to extract" parks a yt-dlp item
    // but stands for gallery-dl. The private video and certificate rows hold those words too and
    // still stand, so a symptom can be overruled by the rest of the text.
    const Case cases[] = {
        {false, "yt-dlp failed: ERROR: Unable to extract video data", false},
        {false, "yt-dlp failed: Sign in to confirm you\u2019re not a bot", false},
        {false, "yt-dlp failed: Private video; unable to extract", true},
        {false, "yt-dlp failed: Read timed out", true},
        {true, "gallery-dl failed: unable to extract", true},
        {false, "yt-dlp failed: CERTIFICATE_VERIFY_FAILED unable to extract", true},
    };
    for (const Case& c : cases) {
        // Each row needs an item of its own, since an id that already waits answers true whatever
        // its text says.
        const std::uint64_t id = failed(c.gallery, c.error).id;
        EXPECT_EQ(check(id), c.stands) << c.error;
    }
    // The retried start's failure stands once, and the mark goes.
    const std::uint64_t retried = failed(false, "yt-dlp failed: unable to extract").id;
    // The same text without this mark would park the item, so the mark alone makes the failure
    // stand. It is used up by that one check.
    starting.retried_after_update.insert(retried);
    EXPECT_TRUE(check(retried));
    EXPECT_FALSE(starting.retried_after_update.contains(retried));
    // A helper the user chose (no own copy to update) is not the program's to renew.
    fs::remove_all(tools / "yt-dlp");
    EXPECT_TRUE(check(failed(false, "yt-dlp failed: unable to extract").id));
}

// The look-up against a release server: a newer release is installed and named, a broken one gives the
// user's sentence with its advice, and a second failing download within 600 seconds asks nothing.
TEST_F(OutdatedCheck, TheLookUpInstallsANewerCopyOrSaysWhyItCouldNot) {
    kzo::testing::ReleaseWorld world;
    auto text = platform::read_file_at_most(world.write_sources(), 1 << 20);
    ASSERT_TRUE(text);
    // Builds a new runtime and context for every call, so nothing in memory passes from one
    // look-up to the next. The 600 second limit can hold between calls only through what is kept
    // in the tools folder.
    auto look = [&](std::string failing) {
        platform::RuntimeOptions options;
        options.threads = 1;
        platform::Runtime runtime(options);
        tools::UpdateContext context;
        context.runtime = &runtime;
        context.tools = tools;
        context.options = tools::tools_download_options();
        context.sources = *json::read_text<tools::ReleaseSources>(*text);
        // Real time, not the fixture's fake clock: the calls below count as moments apart because
        // the test runs well within 600 seconds.
        context.now = tools::read_unix_time();
        auto answer = runtime.run_on_this_thread(look_for_newer_helper(context, ToolKind::YtDlp, failing));
        EXPECT_TRUE(answer);
        // A run that gave no answer has already been reported by the EXPECT; the default answer
        // only keeps the caller from reading an empty result.
        return answer.value_or(HelperLookupAnswer{});
    };

    // Published with contents that don't match the signed checksum, so the update fails after the
    // newer release was found.
    world.publish_ytdlp("2025.02.01", kzo::testing::ReleaseFaults::changed());
    HelperLookupAnswer broken = look("2025.01.01");
    EXPECT_EQ(broken.kind, HelperLookupAnswer::Kind::Failed);
    ASSERT_TRUE(broken.failure) << "the fetch's failure is kept, to be worded where it is logged";
    EXPECT_EQ(helper_lookup_failure_text(broken),
              "the downloaded program doesn't match its signed checksum. Try again later, or download yt-dlp "
              "yourself and choose it in Helpers \u2192 Use another program.");
    // A failed update must leave the old copy installed, with its record unchanged.
    EXPECT_EQ(tools::installed_version(tools, ToolKind::YtDlp)->version, "2025.01.01");

    // The failed update counted: a second failing download moments later asks nothing.
    const std::size_t asked_before = world.server().requests().size();
    HelperLookupAnswer soon = look("2025.01.01");
    EXPECT_EQ(soon.kind, HelperLookupAnswer::Kind::NoNewer);
    EXPECT_EQ(world.server().requests().size(), asked_before);

    // Clears the stored mark of the last update, so the next look-up may update at once instead of
    // after 600 seconds.
    tools::change_tool_state(tools, "yt-dlp", [](tools::ToolState& t) { t.healed.reset(); });
    world.publish_ytdlp("2025.03.01");
    HelperLookupAnswer newer = look("2025.01.01");
    EXPECT_EQ(newer.kind, HelperLookupAnswer::Kind::Newer);
    EXPECT_EQ(newer.text, "2025.03.01");
    // Asked through the same finder that a video start retried after an update uses, so the copy
    // named in the answer is one the retry can run.
    ASSERT_TRUE(tools::installed_or_staged(tools, ToolKind::YtDlp));
    EXPECT_TRUE(fs::exists(tools::installed_or_staged(tools, ToolKind::YtDlp)->exe));
    // Another download failing with the old version takes the new copy at once.
    const std::size_t asked_after = world.server().requests().size();
    // The copy on disk, 2025.03.01, is already newer than the failing 2025.01.01, so it is the
    // answer even inside the 600 seconds and without a request.
    EXPECT_EQ(look("2025.01.01").text, "2025.03.01");
    EXPECT_EQ(world.server().requests().size(), asked_after);
}

}  // namespace
}  // namespace kzo::app
