// The item's own headers (its cookies, its site login, headers the user added) belong to the link's host: the
// host a debrid service hands out gets none of them, neither at first nor after the address was renewed.

#include <gtest/gtest.h>

#include "engine/resolve/inspect.hpp"
#include "engine/task/download.hpp"
#include "engine/task/tests/download_fixture.hpp"
#include "testing/fake_unlocker.hpp"
#include "testing/http_test_server.hpp"

namespace kzo::engine {
namespace {

using namespace test;
using testing::TestReply;

// Sends an item's private headers along with a probe and with a download, and searches the request
// heads the server recorded at the unlocked addresses for their values. The link and the unlocked
// addresses reach the same server under different host names, so one server can play both hosts.
// The download's first address fails part way, so the check covers the address handed out first
// and the renewed one. Heads are read only after the probe or download has ended.
constexpr std::size_t kMiB = 1024 * 1024;

class UnlockedHost : public ServedDownloadTest {
  protected:
    // Heads and requests are matched by their index, up to the shorter of the two lists.
    std::vector<std::string> heads_for(std::string_view path) {
        std::vector<std::string> out;
        const auto heads = server->request_heads();
        const auto requests = server->requests();
        for (std::size_t i = 0; i < requests.size() && i < heads.size(); ++i)
            if (requests[i].path == path) out.push_back(heads[i]);
        return out;
    }
    // An empty list would pass the loop without checking anything, so it fails first. The search
    // is for the header values and not the names, which also catches a value sent under another
    // name. The token must be there: the address's own headers still have to arrive.
    void expect_none_of_the_items(const std::vector<std::string>& heads) {
        ASSERT_FALSE(heads.empty());
        for (const auto& head : heads) {
            EXPECT_EQ(head.find("item-cookie"), std::string::npos) << head;
            EXPECT_EQ(head.find("aXRlbTpsb2dpbg=="), std::string::npos) << head;
            EXPECT_EQ(head.find("item-header"), std::string::npos) << head;
            EXPECT_NE(head.find("X-Token: "), std::string::npos) << head;
        }
    }
    std::string link() const { return "http://localhost:" + std::to_string(server->port()) + "/link"; }
    // These values are spelled out again in expect_none_of_the_items; a change here without one
    // there would make its checks pass for nothing.
    const net::HeaderPairs item_headers{{"Cookie", "sid=item-cookie"},
                                        {"Authorization", "Basic aXRlbTpsb2dpbg=="},
                                        {"X-Extra", "item-header"}};
};

TEST_F(UnlockedHost, TheFileInformationProbeSendsTheItemsHeadersOnlyToTheLink) {
    TestReply file;
    file.body = random_bytes(5000);
    file.ranges = true;
    server->route("/probed", file);
    auto unlocker = std::make_shared<FakeUnlocker>(
        std::vector<UnlockOutcome>{unlocked_at(server->url("/probed"), {{"X-Token", "p"}})});
    DownloadOptions options = quick_options();
    options.unlocker = unlocker;
    // The probe takes the item's headers through the request, while a download takes them through
    // its target, so each path needs its own test.
    auto probing = inspect_download(EngineRequest{options, item_headers}, *net::Url::parse(link()));
    auto probed = runtime.run_on_this_thread(std::move(probing));
    ASSERT_TRUE(probed.has_value());
    ASSERT_TRUE(*probed) << probed->error();
    expect_none_of_the_items(heads_for("/probed"));
}

TEST_F(UnlockedHost, TheItemsCookiesAndLoginNeverGoThere) {
    const std::string data = random_bytes(3 * kMiB + 5);
    TestReply first;
    first.body = data;
    first.ranges = true;
    first.drop_after = kMiB;
    server->route("/first", first);
    TestReply gone;
    gone.status = 410;
    gone.body = "gone";
    // One request is served up to the drop, and the next gets the 410 that forces the renewal;
    // without it /second would never be asked.
    server->route_change_after("/first", 1, gone);
    TestReply second;
    second.body = data;
    second.ranges = true;
    server->route("/second", second);
    auto unlocker = std::make_shared<FakeUnlocker>(
        std::vector<UnlockOutcome>{unlocked_at(server->url("/first"), {{"X-Token", "one"}}),
                                   unlocked_at(server->url("/second"), {{"X-Token", "two"}})});
    DownloadOptions options = quick_options();
    options.unlocker = unlocker;
    options.connections = 1;
    options.reunlock.gap = std::chrono::milliseconds(0);
    options.tuning.tick = std::chrono::milliseconds(20);
    const auto dest = dir.path() / "file.bin";
    // The link names the same machine under another host name than the unlocked addresses.
    Target target = target_for(link(), dest);
    target.headers = item_headers;
    auto handle = spawn_download(runtime, std::move(target), std::move(options));
    auto result = wait_for(runtime, handle);
    ASSERT_TRUE(result) << result.error();
    EXPECT_TRUE(read_file(dest) == data);
    // The link itself is never fetched: it only goes to the unlocker.
    EXPECT_EQ(server->hits("/link"), 0u);
    expect_none_of_the_items(heads_for("/first"));
    // The renewed address is checked on its own, since its requests are built after the first
    // address was given up.
    expect_none_of_the_items(heads_for("/second"));
}

}  // namespace
}  // namespace kzo::engine
