#include "app/core/intake/links/api_actions.hpp"
#include "app/core/view/categories/categories.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "app/core/commands/tests/command_fixture.hpp"
#include "app/core/tests/core_fixture.hpp"
#include "platform/files/fs_helpers.hpp"

namespace kzo::app {
namespace {

using model::DownloadStatus;
using testing::CommandCore;

struct ActionCase {
    const char* what;
    const char* action;
    DownloadStatus status;
    bool running;
    bool busy_torrent;
    bool gallery;
    std::optional<std::string> why;  // none: done
};

TEST(ApiDownloadAction, EverySkipReasonAndWhatIsDone) {
    const std::vector<ActionCase> cases = {
        {"pause a running one", "pause", DownloadStatus::Downloading, true, false, false, std::nullopt},
        {"pause an idle one", "pause", DownloadStatus::Stopped, false, false, false, "not running"},
        {"start a running one", "start", DownloadStatus::Downloading, true, false, false, "already running"},
        {"start a busy torrent", "start", DownloadStatus::Stopped, true, true, false, "busy"},
        {"start a complete one", "start", DownloadStatus::Complete, false, false, false, "complete"},
        {"start one marked downloading", "start", DownloadStatus::Downloading, false, false, false,
         "complete"},
        {"start a complete gallery", "start", DownloadStatus::Complete, false, false, true, std::nullopt},
        {"start a stopped gallery", "start", DownloadStatus::Error, false, false, true, std::nullopt},
        {"remove a busy torrent", "remove", DownloadStatus::Stopped, false, true, false, "busy"},
        {"delete a running one", "delete", DownloadStatus::Downloading, true, false, false,
         "running: pause it first"},
        {"remove a running one", "remove", DownloadStatus::Downloading, true, false, false,
         "running: pause it first"},
        {"remove a running busy torrent", "remove", DownloadStatus::Downloading, true, true, false, "busy"},
        {"remove an idle one", "remove", DownloadStatus::Complete, false, false, false, std::nullopt},
    };
    for (const ActionCase& c : cases) {
        CommandCore core;
        core.add(5, c.status, {}, [&](model::Item& item) {
            if (c.busy_torrent) item.torrent = testing::torrent("busy");
            if (c.gallery) item.gallery = model::GallerySpec{};
        });
        std::vector<std::uint64_t> started;
        testing::fake_helpers(core.core->ports).on.start_gallery = [&](std::uint64_t id, bool) {
            started.push_back(id);
        };
        testing::fake_torrents(core.core->ports).on.torrent_in_use = [](const model::Item& i) {
            return i.torrent->hash == "busy";
        };
        std::shared_ptr<testing::FakeRun> run;
        if (c.running) run = core.run(5);

        auto outcome = api_download_action(core.core->intake, core.core->starter(), core.core->tell(),
                                           c.action, {5, 40});
        ASSERT_TRUE(outcome) << c.what;
        ASSERT_FALSE(outcome->skipped.empty()) << c.what;
        EXPECT_EQ(outcome->skipped.back(), (SkippedId{"no such download", 40})) << c.what;
        if (c.why) {
            EXPECT_TRUE(outcome->done.empty()) << c.what;
            EXPECT_EQ(outcome->skipped.front(), (SkippedId{*c.why, 5})) << c.what;
            EXPECT_TRUE(core.core->find_item(5)) << c.what;
            if (run) {
                EXPECT_EQ(run->stops, 0) << c.what;
            }
        } else {
            EXPECT_EQ(outcome->done, std::vector<std::uint64_t>{5}) << c.what;
            EXPECT_EQ(outcome->skipped.size(), 1u) << c.what;
        }
    }
}

// The caller's way to remove a running download: pause, then remove, though its run has not ended yet.
TEST(ApiDownloadAction, RemoveAfterPauseTakesARunThatIsStillEnding) {
    CommandCore c;
    c.add(5, DownloadStatus::Downloading);
    std::shared_ptr<testing::FakeRun> run = c.run(5);
    auto act = [&](const char* action) {
        return api_download_action(c.core->intake, c.core->starter(), c.core->tell(), action, {5});
    };
    auto pause = act("pause");
    ASSERT_TRUE(pause);
    EXPECT_EQ(pause->done, std::vector<std::uint64_t>{5});
    ASSERT_TRUE(c.core->jobs.has_task(5));  // its run is still ending
    auto remove = act("remove");
    ASSERT_TRUE(remove);
    EXPECT_EQ(remove->done, std::vector<std::uint64_t>{5});
    EXPECT_TRUE(remove->skipped.empty());
}

TEST(ApiDownloadAction, PauseStopsAndKeepsTheQueueFromRestartingIt) {
    CommandCore c;
    c.add(1, DownloadStatus::Downloading);
    auto run = c.run(1);
    auto outcome = api_download_action(c.core->intake, c.core->starter(), c.core->tell(), "pause", {1});
    ASSERT_TRUE(outcome);
    EXPECT_EQ(run->stops, 1);
    EXPECT_TRUE(c.core->commands.starting.stopped_ids.contains(1));
}

TEST(ApiDownloadAction, RemovesOnceAndAnIdGivenTwiceIsThenMissing) {
    CommandCore c;
    c.add(1, DownloadStatus::Stopped);
    c.add(2, DownloadStatus::Stopped);
    auto outcome = api_download_action(c.core->intake, c.core->starter(), c.core->tell(), "remove", {1, 1});
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->done, std::vector<std::uint64_t>{1});
    EXPECT_EQ(outcome->skipped, (std::vector<SkippedId>{{"no such download", 1}}));
    ASSERT_EQ(c.core->items().size(), 1u);
    EXPECT_EQ(c.core->items().front().id, 2u);
}

// A caller removes half of a long list, some ids it names being gone: each id is found without reading
// the list anew, whether the list was just read from its file, or lost a download or was reordered after
// a look-up.
TEST(ApiDownloadAction, RemovingHalfOfALongListReadsItAFewTimesOnly) {
    constexpr std::uint64_t kListed = 20'000;
    struct Case {
        const char* what;
        std::function<void(CommandCore&)> before;
    };
    const Case cases[] = {
        {"just read", [](CommandCore&) {}},
        {"after a removal",
         [](CommandCore& c) {
             (void)c.core->find_item(kListed);
             c.core->remove_item(1);
         }},
        {"after a reorder",
         [](CommandCore& c) {
             (void)c.core->find_item(kListed);
             c.core->edit_items([](std::vector<model::Item>& items) {
                 std::reverse(items.begin(), items.end());
                 return true;
             });
         }},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        CommandCore c;
        std::vector<model::Item> items(kListed);
        for (std::uint64_t id = 1; id <= kListed; ++id) {
            items[id - 1].id = id;
            items[id - 1].status = DownloadStatus::Complete;
        }
        c.core->load(std::move(items), c.core->queues(), kListed + 1);
        test.before(c);
        std::vector<std::uint64_t> asked, staying;
        for (const model::Item& item : c.core->items())
            (item.id % 2 == 0 ? asked : staying).push_back(item.id);
        std::sort(staying.begin(), staying.end());
        for (std::uint64_t id = kListed + 1; id <= kListed + 1000; ++id) asked.push_back(id);
        const std::uint64_t read_before = c.core->downloads_read_by_id();

        auto outcome =
            api_download_action(c.core->intake, c.core->starter(), c.core->tell(), "remove", asked);
        ASSERT_TRUE(outcome);
        EXPECT_EQ(outcome->done.size(), kListed / 2);
        EXPECT_EQ(outcome->skipped.size(), 1000u);
        std::vector<std::uint64_t> left;
        for (const model::Item& item : c.core->items()) left.push_back(item.id);
        std::sort(left.begin(), left.end());
        EXPECT_EQ(left, staying);
        EXPECT_LE(c.core->downloads_read_by_id() - read_before, 4 * kListed);
    }
}

TEST(ApiDownloadAction, UnknownWordDoesNothing) {
    CommandCore c;
    c.add(1, DownloadStatus::Stopped);
    auto outcome = api_download_action(c.core->intake, c.core->starter(), c.core->tell(), "resume", {1});
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error(), (ipc::ErrorAnswer{"unknown action resume", std::nullopt}));
    auto upper = api_download_action(c.core->intake, c.core->starter(), c.core->tell(), "Remove", {1});
    EXPECT_FALSE(upper);
    EXPECT_EQ(c.core->items().size(), 1u);
}

TEST(ActionAnswers, ExactLines) {
    EXPECT_EQ(write_action_answer({}), R"({"done":[],"skipped":[]})");
    EXPECT_EQ(write_action_answer({{3, 1}, {{"busy", 4}}}),
              R"({"done":[3,1],"skipped":[{"id":4,"why":"busy"}]})");
    EXPECT_EQ(write_added_answer({9, false}), R"({"id":9,"pending":false})");
    EXPECT_EQ(write_added_answer({std::nullopt, true}), R"({"pending":true})");
}

// --- adding ---

class AddRequest : public ::testing::Test {
  protected:
    void SetUp() override {
        model::LoadedList store = testing::empty_store();
        core = fixture.build(std::move(store));
    }
    void TearDown() override { drop_app_core(std::move(core)); }

    static ipc::IpcRequest phone(std::string url) {
        ipc::IpcRequest r;
        r.url = std::move(url);
        r.from_remote = true;
        r.later = true;  // nothing starts: the tests look at the list
        return r;
    }
    std::optional<ipc::ErrorAnswer> refusal(ipc::IpcRequest request) {
        auto e = ipc::read_error_answer(check_add_request(
            core->starter(), core->tell(), core->intake_context().folders(), std::move(request)));
        return e ? std::optional(*e) : std::nullopt;
    }

    testing::CoreFixture fixture;
    std::unique_ptr<AppCore> core;
};

TEST_F(AddRequest, ChecksInOrderAndStopsAtTheFirstFailure) {
    struct Case {
        const char* what;
        std::optional<std::string> url, checksum, category, queue;
        std::string code, error;
    };
    const std::vector<Case> cases = {
        {"checksum before everything", "ftp:nothing", "xyz", "nope", "nope", "bad-request",
         "not a readable checksum (hex MD5, SHA-1, SHA-256, SHA-512 or CRC32, optionally named "
         "\"sha256:…\")"},
        {"category before queue", "ftp:nothing", std::nullopt, "music", "nope", "unknown-category",
         "no such category"},
        {"queue before the address", "ftp:nothing", std::nullopt, "Music", "nope", "unknown-queue",
         "no such queue"},
        {"missing address", std::nullopt, std::nullopt, std::nullopt, std::nullopt, "unsupported",
         "not an address KZO downloads"},
        {"another scheme", "mailto:a@b.test", std::nullopt, std::nullopt, std::nullopt, "unsupported",
         "not an address KZO downloads"},
        {"a magnet link", " magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567 ", std::nullopt,
         std::nullopt, std::nullopt, "unsupported", "torrents are not supported yet"},
    };
    for (const Case& c : cases) {
        ipc::IpcRequest r = phone("");
        r.url = c.url;
        r.checksum = c.checksum;
        r.category = c.category;
        r.queue = c.queue;
        auto error = refusal(r);
        ASSERT_TRUE(error) << c.what;
        EXPECT_EQ(error->code, c.code) << c.what;
        EXPECT_EQ(error->error, c.error) << c.what;
    }
    EXPECT_TRUE(core->items().empty());
}

TEST_F(AddRequest, WithTheTorrentServicesATorrentIsHandedOverAndAnsweredPending) {
    std::vector<TorrentRequest> handed;
    testing::fake_torrents(core->ports).on.add_torrent_request = [&](TorrentRequest request) {
        handed.push_back(std::move(request));
        return true;
    };
    ipc::IpcRequest magnet = phone(" magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567 ");
    magnet.category = "Music";
    EXPECT_EQ(check_add_request(core->starter(), core->tell(), core->intake_context().folders(), magnet),
              R"({"pending":true})");
    ipc::IpcRequest upload = phone("");
    upload.url.reset();
    upload.torrent_data = "d4:infode";
    EXPECT_EQ(check_add_request(core->starter(), core->tell(), core->intake_context().folders(), upload),
              R"({"pending":true})");
    ASSERT_EQ(handed.size(), 2u);
    EXPECT_EQ(handed[0].magnet, "magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567");
    ASSERT_TRUE(handed[0].category);
    EXPECT_EQ(handed[0].category->kind, model::Category::Music);
    EXPECT_TRUE(handed[0].later);
    EXPECT_FALSE(handed[0].folder);  // a phone never chooses the folder
    EXPECT_EQ(handed[1].torrent_data, "d4:infode");
    EXPECT_FALSE(handed[1].magnet);
    // Looked up first: nothing is in the list until its look-up ends.
    EXPECT_TRUE(core->items().empty());
}

TEST_F(AddRequest, PhoneAddGoesToTheCategoryFolderAndTheNamedQueue) {
    ASSERT_GE(core->queues().size(), 2u);
    ipc::IpcRequest r = phone("http://127.0.0.1:9/song.bin");
    r.category = "Music";
    r.queue = core->queues()[1].name;
    r.name = "elsewhere.bin";  // phones never choose names or folders
    r.dir = "/tmp";
    auto answer = check_add_request(core->starter(), core->tell(), core->intake_context().folders(), r);
    ASSERT_EQ(core->items().size(), 1u);
    const model::Item& item = core->items().front();
    EXPECT_EQ(answer, R"({"id":)" + std::to_string(item.id) + R"(,"pending":false})");
    EXPECT_EQ(item.category.kind, model::Category::Music);
    EXPECT_EQ(item.dest,
              category_folder(*core->settings, item.category, core->default_download_folder) / "song.bin");
    EXPECT_TRUE(item.name_from_url);
    EXPECT_TRUE(item.number_at_start);
    EXPECT_EQ(core->queues()[1].items, std::vector<std::uint64_t>{item.id});
    EXPECT_EQ(item.log.back().second, "Added from a paired device");
    EXPECT_TRUE(core->jobs.tasks.empty());
}

TEST_F(AddRequest, DuplicateRuleShowsTheExistingOneOrReplacesIt) {
    const std::string url = "http://127.0.0.1:9/same.bin";
    auto first =
        check_add_request(core->starter(), core->tell(), core->intake_context().folders(), phone(url));
    ASSERT_EQ(core->items().size(), 1u);
    const std::uint64_t old_id = core->items().front().id;

    change_settings(*core, [&](model::Settings& s) { s.duplicate_action = 3; });
    EXPECT_EQ(check_add_request(core->starter(), core->tell(), core->intake_context().folders(), phone(url)),
              first);
    EXPECT_EQ(core->items().size(), 1u);

    change_settings(*core, [&](model::Settings& s) { s.duplicate_action = 2; });
    auto replaced =
        check_add_request(core->starter(), core->tell(), core->intake_context().folders(), phone(url));
    ASSERT_EQ(core->items().size(), 1u);
    EXPECT_NE(core->items().front().id, old_id);
    EXPECT_EQ(replaced, R"({"id":)" + std::to_string(core->items().front().id) + R"(,"pending":false})");

    change_settings(*core, [&](model::Settings& s) { s.duplicate_action = 1; });
    (void)check_add_request(core->starter(), core->tell(), core->intake_context().folders(), phone(url));
    EXPECT_EQ(core->items().size(), 2u);
}

// The replacing rule acts only for an add that goes ahead: a refused one keeps the old download and its file.
TEST_F(AddRequest, ARefusedAddReplacesNothing) {
    const auto folder = fixture.dir.path() / "kept";
    ipc::IpcRequest r = phone("http://127.0.0.1:9/kept.bin");
    r.from_remote = false;
    r.dir = folder.string();
    auto added = add_requested_download(core->starter(), core->tell(), core->intake_context().folders(), r);
    ASSERT_TRUE(added);
    const model::Item* old = core->find_item(*added->id);
    core->edit(old->id, [&](model::Item& held) { held.status = DownloadStatus::Complete; });
    std::filesystem::create_directories(folder);
    ASSERT_TRUE(platform::write_text_file(old->dest, "kept"));

    change_settings(*core, [&](model::Settings& s) { s.duplicate_action = 2; });
    for (const char* name : {"sub/kept.bin", "../kept.bin"}) {
        r.name = name;
        auto refused =
            add_requested_download(core->starter(), core->tell(), core->intake_context().folders(), r);
        ASSERT_FALSE(refused) << name;
        EXPECT_EQ(refused.error().code, "bad-request") << name;
    }
    r.name.reset();
    r.dir = "relative/dir";
    EXPECT_FALSE(add_requested_download(core->starter(), core->tell(), core->intake_context().folders(), r));
    ASSERT_EQ(core->items().size(), 1u);
    EXPECT_EQ(core->items().front().id, *added->id);
    EXPECT_TRUE(std::filesystem::exists(folder / "kept.bin"));
}

TEST_F(AddRequest, LocalClientChoosesNameAndFolderOnlyInPlainForms) {
    const auto folder = fixture.dir.path() / "chosen";
    ipc::IpcRequest r = phone("http://127.0.0.1:9/a.bin");
    r.from_remote = false;
    r.name = "b.bin";
    r.dir = folder.string();
    auto added = add_requested_download(core->starter(), core->tell(), core->intake_context().folders(), r);
    ASSERT_TRUE(added);
    EXPECT_EQ(core->find_item(*added->id)->dest, folder / "b.bin");
    EXPECT_FALSE(core->find_item(*added->id)->name_from_url);
    EXPECT_EQ(core->find_item(*added->id)->log.back().second, "Added from the command line");

    r.name = "../b.bin";
    auto refused = add_requested_download(core->starter(), core->tell(), core->intake_context().folders(), r);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, "bad-request");
    r.name.reset();
    r.dir = "relative/dir";
    EXPECT_FALSE(add_requested_download(core->starter(), core->tell(), core->intake_context().folders(), r));
    EXPECT_EQ(core->items().size(), 1u);
}

}  // namespace
}  // namespace kzo::app
