// Asking the link source again when its address stops working: which failures call for it, the limits on
// how often, and whole downloads (one connection, eight, the probe) whose address expires mid-way.

#include "engine/request/unlock_lease.hpp"

#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "engine/failure/download_failure.hpp"
#include "engine/failure/failure_texts.hpp"
#include "engine/naming/suffixes.hpp"
#include "engine/resolve/inspect.hpp"
#include "engine/task/download.hpp"
#include "engine/task/tests/download_fixture.hpp"
#include "platform/runtime/runtime.hpp"
#include "testing/fake_unlocker.hpp"
#include "testing/http_test_server.hpp"

// GCC 12 takes the fault of an unlock outcome that holds an address, moved into a vector, for uninitialised.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

namespace kzo::engine {
namespace {

using namespace test;
using testing::TestReply;

// Checks when a download may ask its link source for a new address, first on the lease alone and
// then through whole downloads against a local server. A scripted unlocker hands out its outcomes
// in order and records each link it was asked for, so the tests can count the asks. A request that
// failed names the lease generation it had used; the lease then moves it on to a newer address,
// asks the source, or refuses. Routes and outcomes are set up before a download starts, and its
// file, log lines and hit counts are read after it was waited for.
constexpr std::size_t kMiB = 1024 * 1024;
const net::Url kLink = *net::Url::parse("https://host.test/file/abc");

// Copies the texts under the running download's mutex, because the log may still be written by a
// runtime thread while a test polls it.
std::vector<std::string> texts(const RunningDownload& running) {
    std::lock_guard lock(running.mutex);
    std::vector<std::string> out;
    for (const auto& line : running.log) out.push_back(line.text);
    return out;
}

std::size_t count_lines_starting(const std::vector<std::string>& lines, std::string_view prefix) {
    return static_cast<std::size_t>(std::count_if(
        lines.begin(), lines.end(), [&](const std::string& line) { return line.starts_with(prefix); }));
}

// The lease starts at generation 0 with the address ending in /0. The scripted addresses count on
// from 1, so after n renewals both the generation and the end of the address are n.
std::shared_ptr<UnlockLease> lease_for(std::shared_ptr<FakeUnlocker> unlocker, ReunlockLimits limits) {
    LinkSource first{*net::Url::parse("https://cdn.test/0"), {}, true, {}, {}, {}, {}};
    return make_unlock_lease(std::move(unlocker), kLink, std::move(first), limits, 0);
}

// Runs one renewal to its end on the calling thread. `seen` is the generation whose address the
// failed request had used. If the run yields no value, the expectation fails and Stopped is
// returned, which none of the callers expects.
Renewal renew(platform::Runtime& rt, const std::shared_ptr<UnlockLease>& lease, std::uint32_t seen,
              const std::shared_ptr<RunningDownload>& running, platform::CancelToken cancel = {}) {
    auto renewing = renew_lease(lease, seen, "stopped working", running, cancel);
    auto done = rt.run_on_this_thread(std::move(renewing));
    EXPECT_TRUE(done.has_value());
    return done.value_or(Renewal::Stopped);
}

platform::RuntimeOptions single_thread() {
    platform::RuntimeOptions options;
    // Without worker threads the renewal is driven by the test's own thread, inside
    // run_on_this_thread, so no other thread touches the lease between two checks.
    options.threads = 0;
    return options;
}

TEST(UnlockLease, FailuresThatSayTheAddressNoLongerServesTheFile) {
    // A 500 does not call for a new address by itself; a download asks for one only after its
    // retries are used up, which RetriesUsedUpAgainstTheUnlockedAddressAskTheSourceAgain covers.
    const std::vector<std::pair<DownloadFailure, bool>> cases = {
        {DownloadFailure(net::fail::Status{401}), true},
        {DownloadFailure(net::fail::Status{403}), true},
        {DownloadFailure(net::fail::Status{404}), true},
        {DownloadFailure(net::fail::Status{410}), true},
        {DownloadFailure(engine::fail::GotWebPage{}), true},
        {DownloadFailure(engine::fail::LinkExpired{}), true},
        {DownloadFailure(engine::fail::NotTheFile{1, 2}), true},
        {DownloadFailure(net::fail::Status{500}), false},
        {DownloadFailure(net::fail::Status{416}), false},
        {DownloadFailure(net::fail::ShortBody{}), false},
        {DownloadFailure(net::fail::Throttled{503, {}}), false},
    };
    for (const auto& [error, expected] : cases) EXPECT_EQ(calls_for_reunlock(error), expected) << error;
    // With no new address to be had, a gone address is an expired link; other refusals stay what they are.
    EXPECT_EQ(without_new_address(DownloadFailure(net::fail::Status{410})),
              DownloadFailure(engine::fail::LinkExpired{}));
    EXPECT_EQ(without_new_address(DownloadFailure(net::fail::Status{403})),
              DownloadFailure(net::fail::Status{403}));
}

// The script holds four addresses for a limit of three, so the refusal at the end comes from the
// limit and not from a script that ran out.
TEST(UnlockLease, AskedAgainAtMostTheLimitAndNeverAfterARefusal) {
    platform::Runtime rt(single_thread());
    auto running = std::make_shared<RunningDownload>();
    auto unlocker = std::make_shared<FakeUnlocker>(
        std::vector<UnlockOutcome>{unlocked_at("https://cdn.test/1"), unlocked_at("https://cdn.test/2"),
                                   unlocked_at("https://cdn.test/3"), unlocked_at("https://cdn.test/4")});
    auto lease = lease_for(unlocker, ReunlockLimits{3, std::chrono::milliseconds(0)});
    for (std::uint32_t n = 1; n <= 3; ++n) {
        // Passing n - 1 names the generation in use at that moment, which makes the lease ask the
        // source. With n = 2 the request had used generation 1, and the renewal leads to
        // generation 2.
        EXPECT_EQ(renew(rt, lease, n - 1, running), Renewal::Renewed);
        EXPECT_EQ(lease->generation, n);
        EXPECT_EQ(lease->source.address.serialize(), "https://cdn.test/" + std::to_string(n));
    }
    // A request that went to an address already replaced just moves on, without asking.
    EXPECT_EQ(renew(rt, lease, 1, running), Renewal::Renewed);
    // Generation 3 is the current one, so this request does need a new address, but the three asks
    // are spent. The generation 1 request above took none of them, being out of date already.
    EXPECT_EQ(renew(rt, lease, 3, running), Renewal::Refused);
    EXPECT_EQ(unlocker->links(), std::vector<std::string>(3, kLink.serialize()));
    EXPECT_EQ(
        count_lines_starting(texts(*running), "The unlocked address stopped working; asking Fakebrid again"),
        3U);
    EXPECT_TRUE(has_line(texts(*running),
                         "The unlocked address stopped working; Fakebrid was asked again 3 times already"));

    // A source that refuses (a fault, or no longer handling the link) is not asked again.
    const std::vector<UnlockOutcome> refusals = {
        engine::ServiceFault{engine::ServiceFaultKind::FileUnavailable, {}, {}}, NotHandled{}};
    // The second scripted outcome would succeed and the limit leaves two more asks, so the second
    // Refused shows that the lease remembers the first refusal.
    for (const auto& refusal : refusals) {
        auto refusing = std::make_shared<FakeUnlocker>(
            std::vector<UnlockOutcome>{refusal, unlocked_at("https://cdn.test/9")});
        auto refused = lease_for(refusing, ReunlockLimits{3, std::chrono::milliseconds(0)});
        EXPECT_EQ(renew(rt, refused, 0, running), Renewal::Refused);
        EXPECT_EQ(renew(rt, refused, 0, running), Renewal::Refused);
        EXPECT_EQ(refusing->links().size(), 1U);
        // A refused renewal leaves the old address in place.
        EXPECT_EQ(refused->source.address.serialize(), "https://cdn.test/0");
    }
}

TEST(UnlockLease, TheGapSinceTheLastUnlockIsWaitedOutAndAStopEndsTheWait) {
    // This runtime has a thread of its own, since the renewal must sit waiting there while the
    // test thread polls the log and then cancels.
    platform::Runtime rt("lease-test", 1);
    auto running = std::make_shared<RunningDownload>();
    auto unlocker =
        std::make_shared<FakeUnlocker>(std::vector<UnlockOutcome>{unlocked_at("https://cdn.test/1")});
    // An hour is far longer than the test polls, so within the test only the cancel can end the
    // wait.
    auto lease = lease_for(unlocker, ReunlockLimits{3, std::chrono::hours(1)});
    platform::CancelToken cancel;
    auto asked = std::make_shared<std::optional<Renewal>>();
    // The token serves as a plain done flag here, apart from the one that cancels the renewal.
    auto done = std::make_shared<platform::CancelToken>();
    // The coroutine gets everything as parameters by value and captures nothing: its frame then
    // keeps the lease, the log and the result alive, even if a failed ASSERT ends the test while
    // it is still waiting.
    auto task = [](std::shared_ptr<UnlockLease> l, std::shared_ptr<RunningDownload> r,
                   platform::CancelToken c, std::shared_ptr<std::optional<Renewal>> out,
                   std::shared_ptr<platform::CancelToken> fired) -> asio::awaitable<void> {
        auto renewing = renew_lease(l, 0, "stopped working", r, c);
        *out = co_await std::move(renewing);
        // The flag is raised after the result is stored, and the test reads the result only once
        // it sees the flag; the other order would let it read a value still being written.
        fired->cancel();
    };
    auto renewing = task(lease, running, cancel, asked, done);
    rt.spawn(std::move(renewing));
    // The re-unlock has begun (its line is in the log) but waits: the source was asked just now.
    bool logged = false;
    // Up to 4000 rounds of 5 ms give a slow machine about 20 seconds, while the loop ends as soon
    // as the line appears.
    for (int i = 0; i < 4000 && !logged; ++i) {
        logged = has_line(texts(*running), "The unlocked address stopped working; asking Fakebrid again");
        if (!logged) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(logged);
    // The log line comes before the ask, so at this point the source must not have been reached
    // yet.
    EXPECT_TRUE(unlocker->links().empty());
    cancel.cancel();
    for (int i = 0; i < 4000 && !done->is_cancelled(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(done->is_cancelled());
    EXPECT_EQ(*asked, Renewal::Stopped);
    EXPECT_TRUE(unlocker->links().empty());
    // A stopped wait changes nothing in the lease: the generation is still the first one.
    EXPECT_EQ(lease->generation, 0U);
}

// Adds to the served download fixture the routes that stop working, the options for a quick
// re-unlock, and a way to look at the request heads of one path.
class UnlockAgainDownload : public ServedDownloadTest {
  protected:
    // Serves `data` with ranges at `path`: the first `served` requests see the connection dropped after
    // `drop_after` bytes, every later one gets `then` (the address has stopped working).
    void route_expiring(const std::string& path, const std::string& data, std::size_t drop_after,
                        std::size_t served, std::uint16_t then,
                        std::optional<std::size_t> throttle = std::nullopt) {
        TestReply file;
        file.body = data;
        file.ranges = true;
        file.drop_after = drop_after;
        file.throttle_bytes_per_sec = throttle;
        server->route(path, file);
        TestReply gone;
        gone.status = then;
        gone.body = "gone";
        // The change counts requests, not bytes. With `served` 1 the first request gets the file
        // up to the drop and the second one gets `then`; with `served` 0 even the first request
        // finds the address dead.
        server->route_change_after(path, served, gone);
    }

    void route_file(const std::string& path, const std::string& data, net::HeaderPairs headers = {}) {
        TestReply file;
        file.body = data;
        file.ranges = true;
        file.headers = std::move(headers);
        server->route(path, file);
    }

    // With no gap between unlocks the re-asks follow at once. The limit on re-asks is left as
    // quick_options sets it, and WhenTheReunlocksAreUsedUpTheFailureStands counts on three.
    DownloadOptions options_with(std::shared_ptr<FakeUnlocker> unlocker, std::uint32_t connections) {
        auto options = quick_options();
        options.unlocker = std::move(unlocker);
        options.connections = connections;
        options.reunlock.gap = std::chrono::milliseconds(0);
        options.tuning.tick = std::chrono::milliseconds(20);
        return options;
    }

    // The heads of the requests for `path`.
    std::vector<std::string> heads_for(std::string_view path) {
        std::vector<std::string> out;
        // Heads and requests are two separate snapshots matched by index. A request may arrive
        // between the two calls, so the loop stops at the shorter list.
        const auto heads = server->request_heads();
        const auto requests = server->requests();
        for (std::size_t i = 0; i < requests.size() && i < heads.size(); ++i) {
            if (requests[i].path == path) out.push_back(heads[i]);
        }
        return out;
    }
};

TEST_F(UnlockAgainDownload, AnAddressThatStopsAfterOneMebibyteIsUnlockedOnceMoreAndTheFileIsWhole) {
    // The file is not a whole number of mebibytes: after the drop at 1 MiB, 2 MiB and 5 bytes
    // remain for the new address.
    const std::string data = random_bytes(3 * kMiB + 5);
    for (const std::uint16_t status : {403, 410}) {
        SCOPED_TRACE(status);
        const std::string old_path = "/old" + std::to_string(status);
        const std::string new_path = "/new" + std::to_string(status);
        route_expiring(old_path, data, kMiB, 1, status);
        route_file(new_path, data);
        auto unlocker = std::make_shared<FakeUnlocker>(
            std::vector<UnlockOutcome>{unlocked_at(server->url(old_path), {{"X-Token", "one"}}),
                                       unlocked_at(server->url(new_path), {{"X-Token", "two"}})});
        const auto dest = dir.path() / ("file" + std::to_string(status) + ".bin");
        auto handle =
            spawn_download(runtime, target_for(server->url("/link"), dest), options_with(unlocker, 1));
        auto result = wait_for(runtime, handle);
        ASSERT_TRUE(result) << result.error();
        EXPECT_TRUE(read_file(dest) == data);
        // Both asks name the original link; the address that stopped working is never handed to
        // the source.
        EXPECT_EQ(unlocker->links(), std::vector<std::string>(2, server->url("/link")));
        const auto lines = log_texts(handle);
        EXPECT_TRUE(
            has_line(lines, "The unlocked address stopped working (" +
                                engine::failure_log_text(engine::DownloadFailure(net::fail::Status{status})) +
                                "); asking Fakebrid again"));
        EXPECT_TRUE(has_line(lines, "Fakebrid unlocked the link: " + server->url(new_path)));
        // The written mebibyte is kept: the new address is asked only for the rest, with its own token.
        const auto ranges = server->request_ranges(new_path);
        // The two asserts come first because the next line dereferences the first range, and a
        // request without a Range header would leave it empty.
        ASSERT_FALSE(ranges.empty());
        ASSERT_TRUE(ranges.front());
        // A start from scratch would ask for bytes 0 to 3145732, the last index of 3 * 1048576 + 5
        // bytes.
        EXPECT_NE(*ranges.front(), "bytes=0-" + std::to_string(data.size() - 1));
        // Headers belong to the address they came with, so the first token must not be carried
        // over to the second address.
        for (const auto& head : heads_for(new_path)) {
            EXPECT_NE(head.find("X-Token: two"), std::string::npos);
            EXPECT_EQ(head.find("X-Token: one"), std::string::npos);
        }
        EXPECT_EQ(download_snapshot(handle).current_url, server->url(new_path));
    }
}

// Both routes would serve the file, so only the expiry time can cause the second ask; the zero
// hits on the stale route show that it was heeded before any request went out.
TEST_F(UnlockAgainDownload, AnAddressPastItsExpiryIsUnlockedAnewBeforeAConnectionOpens) {
    const std::string data = random_bytes(300000);
    route_file("/stale", data);
    route_file("/fresh", data);
    UnlockedLink stale = unlocked_at(server->url("/stale"));
    stale.expires = std::chrono::system_clock::now() - std::chrono::minutes(1);
    UnlockedLink fresh = unlocked_at(server->url("/fresh"));
    fresh.expires = std::chrono::system_clock::now() + std::chrono::hours(1);
    auto unlocker = std::make_shared<FakeUnlocker>(std::vector<UnlockOutcome>{stale, fresh});
    const auto dest = dir.path() / "expired.bin";
    auto handle = spawn_download(runtime, target_for(server->url("/link"), dest), options_with(unlocker, 4));
    auto result = wait_for(runtime, handle);
    ASSERT_TRUE(result) << result.error();
    EXPECT_TRUE(read_file(dest) == data);
    EXPECT_EQ(server->hits("/stale"), 0U);
    // The first unlock and one renewal make two asks, even though up to four connections are
    // allowed.
    EXPECT_EQ(unlocker->links().size(), 2U);
    EXPECT_TRUE(has_line(log_texts(handle), "The unlocked address has expired; asking Fakebrid again"));
}

TEST_F(UnlockAgainDownload, WhenTheReunlocksAreUsedUpTheFailureStands) {
    const std::string data = random_bytes(2 * kMiB);
    // One way for the asks to run out; `asks` counts the first unlock too.
    struct Case {
        const char* name;
        std::uint16_t status;  // what the addresses answer once they stop working
        bool mid_way;          // the first address serves a part first
        bool source_refuses;   // the second ask gets a fault
        engine::DownloadFailure error;
        std::size_t asks;
    };
    // Three renewals after the first unlock make 4 asks; a source that refuses the first renewal
    // stops at 2. A 410 ends as an expired link, whereas a 404 stays a 404.
    const std::vector<Case> cases = {
        {"gone at once", 410, false, false, engine::DownloadFailure(engine::fail::LinkExpired{}), 4},
        {"gone mid-way", 410, true, false, engine::DownloadFailure(engine::fail::LinkExpired{}), 4},
        {"not found", 404, false, false, engine::DownloadFailure(net::fail::Status{404}), 4},
        {"the source refuses", 410, true, true, engine::DownloadFailure(engine::fail::LinkExpired{}), 2},
    };
    for (std::size_t k = 0; k < cases.size(); ++k) {
        const Case& c = cases[k];
        SCOPED_TRACE(c.name);
        std::vector<UnlockOutcome> outcomes;
        // Five addresses are scripted where at most four are asked for, so the unlocker never runs
        // dry and the limit is what ends the download.
        for (int n = 0; n < 5; ++n) {
            const std::string path = "/c" + std::to_string(k) + "/" + std::to_string(n);
            // Only the first address of a mid-way case serves a request before it fails; all the
            // later ones answer with the status at once.
            route_expiring(path, data, kMiB, c.mid_way && n == 0 ? 1 : 0, c.status);
            outcomes.push_back(unlocked_at(server->url(path)));
        }
        // Outcome 0 is the first unlock, so outcome 1 is the answer to the first renewal.
        if (c.source_refuses)
            outcomes[1] = engine::ServiceFault{engine::ServiceFaultKind::FileUnavailable, {}, {}};
        auto unlocker = std::make_shared<FakeUnlocker>(outcomes);
        const auto dest = dir.path() / (std::string("used-up") + std::to_string(k) + ".bin");
        auto handle =
            spawn_download(runtime, target_for(server->url("/link"), dest), options_with(unlocker, 1));
        auto result = wait_for(runtime, handle);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), c.error);
        EXPECT_EQ(unlocker->links().size(), c.asks);
        const auto lines = log_texts(handle);
        // Each of the three renewals logs one such line, and the fourth failure logs one more to
        // say that the asks are used up. After a refusal by the source only the one line of that
        // renewal is there.
        EXPECT_EQ(count_lines_starting(lines, "The unlocked address stopped working ("),
                  c.source_refuses ? 1U : 3U + 1U);
        if (c.mid_way) {
            // What was written stays for a resume.
            EXPECT_TRUE(std::filesystem::exists(resume_file_path(dest)));
        }
    }
}

// A server error that retrying does not mend may mean the unlocked address went bad quietly: once the
// retries are used up, the source is asked again, at the first request and mid-way alike.
TEST_F(UnlockAgainDownload, RetriesUsedUpAgainstTheUnlockedAddressAskTheSourceAgain) {
    // `served` 0 meets the 500 on the very first request, while `served` 1 meets it after a
    // mebibyte was written.
    const std::string data = random_bytes(2 * kMiB + 3);
    for (const std::size_t served : {std::size_t{0}, std::size_t{1}}) {
        SCOPED_TRACE(served);
        const std::string old_path = "/broken" + std::to_string(served);
        const std::string new_path = "/mended" + std::to_string(served);
        route_expiring(old_path, data, kMiB, served, 500);
        route_file(new_path, data);
        auto unlocker = std::make_shared<FakeUnlocker>(std::vector<UnlockOutcome>{
            unlocked_at(server->url(old_path)), unlocked_at(server->url(new_path))});
        auto options = options_with(unlocker, 1);
        // The limit fixes the three hits expected below: three answers of 500 when nothing was
        // served, or one partial answer and two of 500 when the first request was served.
        options.retry_limit = 2;
        const auto dest = dir.path() / ("retried" + std::to_string(served) + ".bin");
        auto handle = spawn_download(runtime, target_for(server->url("/link"), dest), options);
        auto result = wait_for(runtime, handle);
        ASSERT_TRUE(result) << result.error();
        EXPECT_TRUE(read_file(dest) == data);
        EXPECT_EQ(unlocker->links().size(), 2U);
        EXPECT_TRUE(has_line(log_texts(handle),
                             "The unlocked address stopped working (" +
                                 engine::failure_log_text(engine::DownloadFailure(net::fail::Status{500})) +
                                 "); asking Fakebrid again"));
        // The source is asked again only after the two retries against the unlocked address: connection 1
        // asks again like any connection mid-way (where the dropped connection was the first of them).
        EXPECT_EQ(server->hits(old_path), 3U);
    }
}

// Part of the old file is on disk when the new address takes over, so bytes of a different file
// must not be joined to it.
TEST_F(UnlockAgainDownload, ANewAddressWithAnotherFileFailsAsChanged) {
    const std::string data = random_bytes(3 * kMiB);
    struct Case {
        const char* name;
        std::string served;        // at the new address
        net::HeaderPairs headers;  // of the new address's answers
        std::optional<std::uint64_t> size_hint;
    };
    // Each row differs from the old file in one respect: the length, the ETag, or only the size
    // the source announces. In the last row the served bytes and the tag are the same, but 3145729
    // is announced for a file of 3145728 bytes, and that alone must fail the download.
    const std::vector<Case> cases = {
        {"another size", random_bytes(3 * kMiB + 100), {{"ETag", "\"v1\""}}, std::nullopt},
        {"another ETag", data, {{"ETag", "\"v2\""}}, std::nullopt},
        {"another size announced by the source", data, {{"ETag", "\"v1\""}}, 3 * kMiB + 1},
    };
    for (std::size_t k = 0; k < cases.size(); ++k) {
        const Case& c = cases[k];
        SCOPED_TRACE(c.name);
        const std::string old_path = "/was" + std::to_string(k);
        const std::string new_path = "/now" + std::to_string(k);
        TestReply file;
        file.body = data;
        file.ranges = true;
        file.drop_after = kMiB;
        file.headers = {{"ETag", "\"v1\""}};
        server->route(old_path, file);
        TestReply gone;
        gone.status = 410;
        // The first request leaves up to a mebibyte written; the next one gets the 410 that makes
        // the download ask for the new address.
        server->route_change_after(old_path, 1, gone);
        route_file(new_path, c.served, c.headers);
        UnlockedLink renewed = unlocked_at(server->url(new_path));
        renewed.size = c.size_hint;
        auto unlocker = std::make_shared<FakeUnlocker>(
            std::vector<UnlockOutcome>{unlocked_at(server->url(old_path)), renewed});
        const auto dest = dir.path() / ("changed" + std::to_string(k) + ".bin");
        auto handle =
            spawn_download(runtime, target_for(server->url("/link"), dest), options_with(unlocker, 1));
        auto result = wait_for(runtime, handle);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), engine::DownloadFailure(engine::fail::FileChanged{}));
        EXPECT_EQ(unlocker->links().size(), 2U);
        // The failure must leave no file under the final name.
        EXPECT_FALSE(std::filesystem::exists(dest));
    }
}

TEST_F(UnlockAgainDownload, EveryConnectionMovesToTheNewAddress) {
    // Shared evenly among eight connections, 8 MiB is 1 MiB each, and every reply drops after 256
    // KiB, so no connection could finish such a share on the old address. At the throttled 1 MiB
    // per second those 256 KiB last about a quarter of a second.
    const std::string data = random_bytes(8 * kMiB);
    struct Case {
        const char* name;
        std::optional<std::uint32_t> max_connections;  // the new address's
    };
    const std::vector<Case> cases = {{"as many connections", std::nullopt}, {"fewer connections", 2}};
    for (std::size_t k = 0; k < cases.size(); ++k) {
        const Case& c = cases[k];
        SCOPED_TRACE(c.name);
        const std::string old_path = "/many-old" + std::to_string(k);
        const std::string new_path = "/many-new" + std::to_string(k);
        // Slow enough that all eight connections are on the old address before it stops working.
        route_expiring(old_path, data, 256 * 1024, 8, 410, 1024 * 1024);
        route_file(new_path, data);
        UnlockedLink renewed = unlocked_at(server->url(new_path), {{"X-Token", "two"}});
        // The new address may allow fewer connections than the download uses; the limit must then
        // be kept even though eight were running before.
        renewed.max_connections = c.max_connections;
        auto unlocker = std::make_shared<FakeUnlocker>(
            std::vector<UnlockOutcome>{unlocked_at(server->url(old_path), {{"X-Token", "one"}}), renewed});
        const auto dest = dir.path() / ("many" + std::to_string(k) + ".bin");
        auto handle =
            spawn_download(runtime, target_for(server->url("/link"), dest), options_with(unlocker, 8));
        auto result = wait_for(runtime, handle);
        ASSERT_TRUE(result) << result.error();
        EXPECT_TRUE(read_file(dest) == data);
        // One re-unlock for all of them, and none went back to the old address after its 410.
        EXPECT_EQ(unlocker->links().size(), 2U);
        // How many connections really open depends on timing, so four is enough to show that
        // several were running when the address failed.
        EXPECT_GE(server->connections(old_path), 4U);
        // The first eight requests are served in part, and each of the eight connections may then
        // meet the 410 once: at most 16 hits.
        EXPECT_LE(server->hits(old_path), 8U + 8U);
        for (const auto& head : heads_for(new_path)) EXPECT_NE(head.find("X-Token: two"), std::string::npos);
        if (c.max_connections) {
            EXPECT_LE(server->peak_concurrency(new_path), *c.max_connections);
        } else {
            EXPECT_GE(server->connections(new_path), 4U);
        }
    }
}

// The three addresses are used up in order: the probe gets the dead one and then the one that
// answers it, and the download gets the last.
TEST_F(UnlockAgainDownload, TheProbeUnlocksAgainAndTheDownloadKeepsItsAddress) {
    const std::string data = random_bytes(3 * kMiB);
    TestReply dead;
    dead.status = 410;
    server->route("/dead", dead);
    // The probe's address serves the first mebibyte, then stops working too.
    route_expiring("/probed", data, kMiB, 1, 403);
    route_file("/last", data);
    auto unlocker = std::make_shared<FakeUnlocker>(
        std::vector<UnlockOutcome>{unlocked_at(server->url("/dead")), unlocked_at(server->url("/probed")),
                                   unlocked_at(server->url("/last"))});
    auto options = options_with(unlocker, 1);
    auto probing = inspect_download(EngineRequest{options, {}}, *net::Url::parse(server->url("/link")));
    auto probed = runtime.run_on_this_thread(std::move(probing));
    ASSERT_TRUE(probed.has_value());
    ASSERT_TRUE(*probed) << probed->error();
    EXPECT_EQ((*probed)->final_url, server->url("/probed"));
    EXPECT_EQ((*probed)->size, data.size());
    EXPECT_TRUE(has_line((*probed)->log,
                         "The unlocked address stopped working (" +
                             engine::failure_log_text(engine::DownloadFailure(net::fail::Status{410})) +
                             "); asking Fakebrid again"));
    // The probe has made two asks by now, the first unlock and its own renewal.
    EXPECT_EQ(unlocker->links().size(), 2U);

    // The download reads on from the probe's answer and renews the probe's address, not its own.
    const auto dest = dir.path() / "probed.bin";
    // The probe's result is moved into the download, so everything the test wants to know of it
    // has to be checked before this call.
    auto handle =
        spawn_download(runtime, target_for(server->url("/link"), dest), options, std::move(**probed));
    auto result = wait_for(runtime, handle);
    ASSERT_TRUE(result) << result.error();
    EXPECT_TRUE(read_file(dest) == data);
    // One more ask than after the probe: the download renewed once and did not unlock the link
    // afresh when it started, which would have made four.
    EXPECT_EQ(unlocker->links().size(), 3U);
    // The single hit is the probe's; the download never went back to the address that was already
    // replaced.
    EXPECT_EQ(server->hits("/dead"), 1U);
    EXPECT_TRUE(has_line(log_texts(handle), "Fakebrid unlocked the link: " + server->url("/last")));
}

}  // namespace
}  // namespace kzo::engine
