// The owning thread never waits for the host lists of debrid accounts just set: while the service holds
// the list request, a File Info probe, a start and the window's account look-up all return; once the
// service answers, the probe's size and the download's file come through the account.

#include <gtest/gtest.h>

#include "app/core/debrid/debrid_run.hpp"
#include "app/core/intake/handoffs/file_info_links.hpp"
#include "app/core/intake/links/api_actions.hpp"
#include "app/core/loop_pass.hpp"
#include "app/core/tests/core_fixture.hpp"
#include "debrid/lib/accounts.hpp"
#include "testing/http_test_server.hpp"

namespace kzo::app {
namespace {

using kzo::testing::reply;

constexpr std::string_view kHosts = "/realdebrid/rest/1.0/hosts/domains";
constexpr std::string_view kUnlock = "/realdebrid/rest/1.0/unrestrict/link";
// A host of this machine that refuses: a download that missed the account would fail here, not go out.
constexpr std::string_view kLink = "http://127.0.0.1:9/file/xyz";

// Bytes that do not repeat, so a file cut or shifted anywhere differs.
std::string served_bytes(std::size_t count) {
    std::string out(count, '\0');
    std::uint32_t state = 7;
    for (char& c : out) c = static_cast<char>((state = state * 1103515245u + 12345u) >> 24);
    return out;
}

std::optional<std::expected<engine::FirstAnswer, JobFailure>> outcome_of(FileProbeSlot& slot) {
    std::lock_guard lock(slot.mutex);
    return slot.outcome;
}

TEST(DebridWait, NothingOnTheOwningThreadWaitsForTheHostListsOfNewAccounts) {
    auto started = kzo::testing::HttpTestServer::start();
    ASSERT_TRUE(started) << started.error();
    auto service = std::move(*started);
    const std::string body = served_bytes(70000);
    service->route("/movie.bin", reply(body));
    service->route(std::string(kHosts), reply(200, R"(["127.0.0.1"])"));
    service->route(std::string(kUnlock), reply(200, R"({"download":")" + service->url("/movie.bin") +
                                                        R"(","filename":"movie.bin","filesize":70000})"));
    service->hold(std::string(kHosts));

    testing::CoreFixture f;
    std::unique_ptr<AppCore> core = f.build(testing::empty_store());
    std::filesystem::create_directories(f.dir.path() / "Downloads");
    DebridRun run(std::make_shared<platform::Runtime>("debrid-wait-test", 1),
                  debrid::endpoints_below(service->url("")));
    testing::fake_debrid(core->ports).on.find_unlocker = [&](const model::Settings& s, const net::Url& url) {
        return run.unlocker_for(s, url);
    };
    testing::fake_debrid(core->ports).on.debrid_account_for =
        [&](const model::Settings& s, const net::Url& url) { return run.account_for(s, url); };
    change_settings(*core, [](model::Settings& s) {
        model::DebridAccount account;
        account.id = 5;
        account.service = model::DebridService::RealDebrid;
        account.secret = debrid::credential_to_text(debrid::TokenCredential{"k"});
        s.debrid_accounts = {account};
        s.debrid_on = true;
    });
    run.refresh(*core->settings, std::make_shared<const engine::NetworkOptions>());
    ASSERT_TRUE(testing::eventually([&] { return service->hits(kHosts) == 1; }));

    // Each call returns while the service still holds the host lists.
    ipc::IpcRequest request;
    request.url = std::string(kLink);
    const std::shared_ptr<FileProbeSlot> probe =
        spawn_file_probe(core->command_context().reach, core->command_context().settings, *core->clock,
                         *core->ports.debrid, core->face, std::string(kLink), request, false, {});
    request.name = "movie.bin";
    auto added =
        add_requested_download(core->starter(), core->tell(), core->intake_context().folders(), request);
    ASSERT_TRUE(added && added->id) << (added ? "no id" : added.error().message);
    EXPECT_EQ(debrid_label_for_link(*core->settings, *core->ports.debrid, kLink), std::nullopt);
    EXPECT_EQ(run.fetches_done(), 0u);
    EXPECT_FALSE(outcome_of(*probe)) << "the probe answered before the account knew its hosts";
    EXPECT_TRUE(core->jobs.has_task(*added->id));
    EXPECT_EQ(service->hits(kUnlock), 0u);

    service->release(kHosts);
    ASSERT_TRUE(testing::eventually([&] { return outcome_of(*probe).has_value(); }));
    const auto answer = *outcome_of(*probe);
    ASSERT_TRUE(answer) << job_failure_log_text(answer.error());
    EXPECT_EQ(answer->size, std::optional<std::uint64_t>(body.size()));
    EXPECT_EQ(debrid_label_for_link(*core->settings, *core->ports.debrid, kLink), "Real-Debrid");
    ASSERT_TRUE(testing::eventually([&] {
        run_loop_tick(core->tick_context(), core->power);
        const model::Item* item = core->find_item(*added->id);
        return item && item->status != model::DownloadStatus::Downloading;
    }));
    ASSERT_EQ(core->find_item(*added->id)->status, model::DownloadStatus::Complete)
        << core->find_item(*added->id)->error.value_or("");
    const auto got = platform::read_file(core->find_item(*added->id)->dest);
    ASSERT_TRUE(got);
    EXPECT_TRUE(*got == body) << "the file differs from the one the account unlocked";
    EXPECT_EQ(service->hits(kUnlock), 2u);
    testing::end_all_runs(core->jobs);
}

}  // namespace
}  // namespace kzo::app
