// The public tracker list's download from a loopback server: what reaches the cache and its file, what is
// refused with its warning, and that no temporary file stays behind.
#include <gtest/gtest.h>

#include "app/core/torrents/lists/public_list_fetch.hpp"
#include "i18n/active_language.hpp"
#include "platform/files/fs_helpers.hpp"
#include "platform/runtime/log.hpp"
#include "platform/runtime/runtime.hpp"
#include "testing/http_test_server.hpp"
#include "testing/netns.hpp"
#include "testing/temp_dir.hpp"

namespace kzo::app {
namespace {

namespace fs = std::filesystem;
using kzo::testing::TestReply;

KZO_IN_FRESH_NETWORK_NAMESPACE();

// Stands in for the caller of the task: it owns the folder, the cache and the flag, and runs one
// fetch to its end on the test's own thread.
struct ListRun {
    kzo::testing::TempDir dir;
    std::shared_ptr<SharedPublicList> list = std::make_shared<SharedPublicList>();
    // Set from the start, as the task expects of its caller, so finding it false afterwards shows
    // that the task cleared it.
    std::shared_ptr<std::atomic<bool>> busy = std::make_shared<std::atomic<bool>>(true);
    fs::path folder() const { return dir.path() / "torrents"; }

    // The task to its end; the warnings and lines it logged.
    // As the caller does, the try is noted on the cache first.
    std::string fetch(const std::string& address) {
        list->cache = torrent::read_public_trackers(folder());
        torrent::note_public_list_try(*list->cache, address, 1000);
        // Created before the runtime and so destroyed after it: the capture covers the runtime's
        // whole life.
        log::Capture capture;
        platform::Runtime runtime("public list test", 2);
        PublicListFetch f;
        f.address = address;
        f.folder = folder();
        f.list = list;
        f.busy = busy;
        // Holding a bare "this" is enough, because the run below blocks until the task has ended.
        f.torrents_folder = [this] { return std::optional<fs::path>(folder()); };
        auto done = runtime.run_on_this_thread(fetch_public_trackers(runtime, std::move(f)));
        EXPECT_TRUE(done);
        return capture.text();
    }
    // The hyphen at the end of the prefix matters: it matches the temporary names but not
    // "public-trackers.json", which is meant to stay.
    std::vector<std::string> leftovers() const {
        std::vector<std::string> names;
        // With the error code, a folder that doesn't exist gives an empty loop and not an
        // exception.
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(folder(), ec))
            if (entry.path().filename().string().starts_with("public-trackers-"))
                names.push_back(entry.path().filename().string());
        return names;
    }
};

using kzo::testing::reply;

// Lines of allowed trackers, exactly `size` bytes long.
std::string list_of_size(std::size_t size) {
    std::string body;
    for (int n = 0; body.size() < size; ++n)
        body += "udp://tracker" + std::to_string(n) + ".example.org:6969\n";
    // The loop stops at or past the size, so the cut can fall inside a line. The last byte is then
    // made a line feed, which keeps the length exact and closes the shortened line.
    body.resize(size);
    body.back() = '\n';
    return body;
}

TEST(PublicListFetch, AListIsTakenSavedAndLoggedWithTheAddressAsGiven) {
    KZO_SKIP_WITHOUT_NETNS();
    auto server = kzo::testing::HttpTestServer::start();
    ASSERT_TRUE(server) << server.error();
    (*server)->route("/trackers.txt", reply("udp://open.example.org:1337/announce\n\n"
                                            "http://127.0.0.1:6969/announce\n"
                                            "https://tracker.example.net/announce\n"));
    ListRun run;
    // The spaces must not reach the request, but the log line repeats them, as it shows the
    // address just as it was given.
    const std::string address = "  " + (*server)->url("/trackers.txt") + " ";
    const std::string logged = run.fetch(address);
    EXPECT_NE(logged.find("public trackers: 2 from " + address), std::string::npos) << logged;
    EXPECT_FALSE(run.busy->load());
    ASSERT_TRUE(run.list->cache);
    const std::vector<std::string> want = {"udp://open.example.org:1337/announce",
                                           "https://tracker.example.net/announce"};
    EXPECT_EQ(run.list->cache->trackers, want);
    // The file must hold the same trackers as the cache, or the list would change at the next
    // start.
    EXPECT_EQ(torrent::read_public_trackers(run.folder()).trackers, want);
    EXPECT_TRUE(run.leftovers().empty());
    EXPECT_EQ((*server)->hits("/trackers.txt"), 1u);
}

// Each case begins with a saved list, and after the refusal that file must be the same byte for
// byte, the flag cleared and the folder free of temporary files.
TEST(PublicListFetch, RefusalsKeepTheLastListAndSayWhy) {
    KZO_SKIP_WITHOUT_NETNS();
    auto server = kzo::testing::HttpTestServer::start();
    ASSERT_TRUE(server) << server.error();
    // 300000 bytes lie above the limit of 262144, but the server stops after 1000, so the refusal
    // can't come from counting received bytes: the announced size has to trigger it.
    TestReply announced_large = reply(std::string(300000, 'x'));
    announced_large.stall_after = 1000;  // only the cancel ends it
    (*server)->route("/large", announced_large);
    (*server)->route("/over", reply(list_of_size(kPublicListLimit + 1)));
    (*server)->route("/none", reply("http://192.168.1.1/announce\nnot a tracker\n"));
    struct Case {
        std::string address;
        std::string warning;
    };
    // The warnings are searched for as parts of the log, so most cases give only the end. The
    // first gives the full line, where the address stands twice: once from the task and once
    // inside the reason.
    const Case cases[] = {
        {"ftp://lists.example.org/trackers.txt",
         "public trackers: ftp://lists.example.org/trackers.txt: ftp://lists.example.org/trackers.txt: not a "
         "web address; the last list stays"},
        {"udp://lists.example.org:80/", "not a web address; the last list stays"},
        {(*server)->url("/large"), ": larger than 262144 bytes: not a list; the last list stays"},
        {(*server)->url("/over"), ": larger than 262144 bytes: not a list; the last list stays"},
        {(*server)->url("/missing"), "; the last list stays"},
        {(*server)->url("/none"), " sent no tracker KZO may contact; the last list stays"},
    };
    for (const Case& c : cases) {
        ListRun run;
        // The kept list has another source, "x", than the address being tried; that is no reason
        // to drop it.
        ASSERT_TRUE(torrent::write_public_trackers({"x", {"udp://kept.example.org:1/"}, 1, 1}, run.folder()));
        const std::string before = platform::read_file(run.folder() / "public-trackers.json").value();
        const std::string logged = run.fetch(c.address);
        EXPECT_NE(logged.find(c.warning), std::string::npos) << c.address << "\n" << logged;
        // The line for a list that was taken reads "public trackers: 2 from ...", so " from " must
        // not appear after a refusal.
        EXPECT_EQ(logged.find(" from "), std::string::npos) << logged;
        EXPECT_FALSE(run.busy->load()) << c.address;
        EXPECT_EQ(platform::read_file(run.folder() / "public-trackers.json").value(), before) << c.address;
        EXPECT_TRUE(run.leftovers().empty()) << c.address;
    }
}

// The download's failure reaches the log as the engine said it, in English whatever the interface speaks.
TEST(PublicListFetch, AFailedDownloadIsLoggedInEnglishUnderAnotherLanguage) {
    KZO_SKIP_WITHOUT_NETNS();
    auto server = kzo::testing::HttpTestServer::start();
    ASSERT_TRUE(server) << server.error();
    ListRun run;
    i18n::apply_language_choice("de");
    const std::string logged = run.fetch((*server)->url("/missing"));
    // Put back before the checks, so the tests that follow don't run in German.
    i18n::set_active_language(i18n::kEnglishIndex);
    EXPECT_NE(logged.find("/missing: server answered 404"), std::string::npos) << logged;
    EXPECT_NE(logged.find("; the last list stays"), std::string::npos) << logged;
    EXPECT_EQ(logged.find("der Server"), std::string::npos) << logged;
}

// The other side of the limit from "/over" above: exactly 262144 bytes pass, one more is refused.
TEST(PublicListFetch, AListOfExactlyTheLimitIsTaken) {
    KZO_SKIP_WITHOUT_NETNS();
    auto server = kzo::testing::HttpTestServer::start();
    ASSERT_TRUE(server) << server.error();
    (*server)->route("/edge", reply(list_of_size(kPublicListLimit)));
    ListRun run;
    const std::string logged = run.fetch((*server)->url("/edge"));
    // The body holds more than 7500 trackers, of which 200 are kept. The limits on bytes and on
    // entries are separate, and reaching the second isn't a failure.
    EXPECT_NE(logged.find("public trackers: 200 from "), std::string::npos) << logged;
    EXPECT_EQ(torrent::read_public_trackers(run.folder()).trackers.size(), torrent::kMaxPublicTrackers);
}

}  // namespace
}  // namespace kzo::app
