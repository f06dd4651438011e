/*
 * Checks how a pass reacts to the network: follow_adapter stops live runs when the binding
 * changes, remembers their ids in adapter_waits and starts them again once a binding is there and
 * the old runs are gone. The same core also shows the restarts after a limit change and the
 * settings swap into the network context. Adapters, clock and torrent component are fakes, and a
 * start is seen as an id in a list. The tests call the passes by hand, so the state between two
 * passes can be looked at.
 */
#include "app/core/intake/upkeep/network_pass.hpp"

#include <gtest/gtest.h>

#include <mutex>

#include "app/core/commands/tests/command_fixture.hpp"
#include "app/core/intake/upkeep/net_watch.hpp"
#include "app/core/view/list/event_log.hpp"
#include "engine/net/proxy/pac_scripts.hpp"
#include "engine/task/network_options.hpp"
#include "platform/runtime/runtime.hpp"

namespace kzo::app {
namespace {

using model::DownloadStatus;
using testing::CommandCore;
using testing::FakeRun;

net::Adapter adapter(std::string name, std::optional<std::string> ipv4) {
    net::Adapter a;
    a.name = std::move(name);
    a.index = 2;
    a.up = true;
    if (ipv4) a.ipv4.push_back(asio::ip::make_address_v4(*ipv4));
    return a;
}

// A run that has ended but is not collected yet.
class EndedRun final : public OtherRun {
  public:
    // Counts the calls, so a test can show that a run which has already ended is not stopped
    // again.
    void stop() override { ++stops; }
    bool ended() const override { return true; }
    int stops = 0;
};

// Wires a core to a watch over a settable adapter list, with eth0 as the chosen adapter. Starts
// and stop requests to the torrent component are recorded and not carried out, so a started
// download gets no run unless a test adds one.
class NetworkPass : public ::testing::Test {
  protected:
    void SetUp() override {
        adapters = {adapter("eth0", "192.0.2.5"), adapter("eth1", "198.51.100.7")};
        c.core->clock = &clock;
        c.core->intake.net_watch = std::make_shared<NetWatch>(
            [this] {
                // The watch may list from its own thread while a test sets new adapters.
                std::lock_guard lock(mutex);
                return adapters;
            },
            clock);
        // The downloads are torrents: a start reaches the torrent component, which records it.
        c.core->runtime = std::make_shared<platform::Runtime>("network-pass", 1);
        testing::fake_torrents(c.core->ports).on.start_torrent = [this](std::uint64_t id, bool) {
            started.push_back(id);
        };
        testing::fake_torrents(c.core->ports).on.torrent_adapter_changed = [this] { ++torrent_stops; };
        // Chooses the adapter but does not yet bind it for the runs; the first follow_adapter call
        // in a test does that.
        change_settings(*c.core, [&](model::Settings& s) { s.net_adapter = "eth0"; });
    }
    void set_adapters(std::vector<net::Adapter> list) {
        {
            // The lock ends with this block, before the recheck: the recheck lists the adapters,
            // which takes the same mutex and would block.
            std::lock_guard lock(mutex);
            adapters = std::move(list);
        }
        c.core->intake.net_watch->recheck();
    }
    // The torrent spec sends a start to the fake torrent component, where it is recorded.
    void add(std::uint64_t id, DownloadStatus status) {
        c.add(id, status, {}, [](model::Item& item) { item.torrent = model::TorrentSpec{}; });
    }
    // Needs an existing item with at least one log line, since neither is checked.
    std::string last_log(std::uint64_t id) { return c.core->find_item(id)->log.back().second; }

    platform::FakeClock clock;
    std::mutex mutex;
    std::vector<net::Adapter> adapters;
    // Declared after the clock, mutex and adapters that its watch uses, so it is destroyed before
    // them.
    CommandCore c;
    std::vector<std::uint64_t> started;
    int torrent_stops = 0;  // torrent sessions asked to stop for a new binding
};

// Four downloads set the cases apart: 1 and 3 have live runs, 2 is stopped, and 4 has a run that
// ended but is still in the task map. Just 1 and 3 may be stopped and started again.
TEST_F(NetworkPass, ALostAdapterStopsLiveRunsWhichStartAgainOnceItIsBack) {
    add(1, DownloadStatus::Downloading);
    add(2, DownloadStatus::Stopped);
    add(3, DownloadStatus::Downloading);
    add(4, DownloadStatus::Downloading);
    auto first = c.run(1);
    auto third = c.run(3);
    auto ended = std::make_shared<EndedRun>();
    c.core->jobs.tasks[4].other = ended;

    follow_adapter(c.core->command_context().starter(), c.core->face,
                   c.core->intake);  // the binding found at first is no change
    EXPECT_EQ(first->stops, 0);
    ASSERT_NE(c.core->network.adapter().as_bound(), nullptr);

    // The adapter is still listed but has no address, which turns the binding from bound to named.
    set_adapters({adapter("eth0", std::nullopt)});
    follow_adapter(c.core->command_context().starter(), c.core->face, c.core->intake);
    EXPECT_EQ(first->stops, 1);
    EXPECT_EQ(third->stops, 1);
    EXPECT_EQ(ended->stops, 0);
    EXPECT_EQ(last_log(1), "Stopped: eth0 is not connected; it goes on when it is back");
    EXPECT_EQ(c.core->commands.adapter_waits, (std::vector<std::uint64_t>{1, 3}));
    EXPECT_EQ(c.core->network.adapter(), net::AdapterBinding::named("eth0"));
    EXPECT_GT(c.core->list_revision(), 0u);

    // The runs end and are collected; nothing starts while the adapter is away.
    c.core->jobs.tasks.clear();
    follow_adapter(c.core->command_context().starter(), c.core->face, c.core->intake);
    EXPECT_TRUE(started.empty());
    EXPECT_EQ(first->stops, 1);

    set_adapters({adapter("eth0", "192.0.2.5")});
    follow_adapter(c.core->command_context().starter(), c.core->face, c.core->intake);
    EXPECT_EQ(started, (std::vector<std::uint64_t>{1, 3}));
    EXPECT_TRUE(c.core->commands.adapter_waits.empty());
    // One more pass with the same binding: the waiting list is empty, so nothing is started twice.
    follow_adapter(c.core->command_context().starter(), c.core->face, c.core->intake);
    EXPECT_EQ(started.size(), 2u);
}

// Here the new adapter is usable at once, so the restart waits for the old run and not for the
// network. Download 6 counts as downloading but has no run, so it is neither stopped nor logged.
TEST_F(NetworkPass, AnotherAdapterStopsRunsWithTheChangeTextAndRestartsThemWhenTheirRunsAreGone) {
    add(5, DownloadStatus::Downloading);
    add(6, DownloadStatus::Downloading);
    auto run = c.run(5);
    follow_adapter(c.core->command_context().starter(), c.core->face, c.core->intake);

    EXPECT_EQ(torrent_stops, 0);  // the first binding is no change
    change_settings(*c.core, [&](model::Settings& s) { s.net_adapter = "eth1"; });
    follow_adapter(c.core->command_context().starter(), c.core->face, c.core->intake);
    EXPECT_EQ(run->stops, 1);
    EXPECT_EQ(torrent_stops, 1);
    EXPECT_EQ(last_log(5), "Stopped: the network adapter changed; starting again");
    EXPECT_EQ(c.core->find_item(6)->log.size(), 0u);
    // Its run is still ending: the start waits for it.
    EXPECT_TRUE(started.empty());
    // The id is kept across passes until the run has left the task map.
    EXPECT_EQ(c.core->commands.adapter_waits, std::vector<std::uint64_t>{5});

    // Removes the run as a collecting pass would; the next pass then finds the download free to
    // start.
    c.core->jobs.tasks.erase(5);
    follow_adapter(c.core->command_context().starter(), c.core->face, c.core->intake);
    EXPECT_EQ(started, std::vector<std::uint64_t>{5});
    EXPECT_EQ(torrent_stops, 1);  // the same binding again: the session stays
    ASSERT_NE(c.core->network.adapter().as_bound(), nullptr);
    EXPECT_EQ(c.core->network.adapter().as_bound()->name, "eth1");
}

// Of 9, 42, 8 and 7, the unknown 42 is dropped, 8 stays because its run is still there, and 7
// starts before 9 although it was queued after it.
TEST_F(NetworkPass, WaitingIdsOfRemovedDownloadsAreDroppedAndRunningOnesWait) {
    add(7, DownloadStatus::Stopped);
    add(8, DownloadStatus::Downloading);
    add(9, DownloadStatus::Stopped);
    c.run(8);
    c.core->commands.limit_restarts = {9, 42, 8, 7};
    restart_due_downloads(c.core->command_context().starter());
    EXPECT_EQ(started, (std::vector<std::uint64_t>{7, 9}));
    EXPECT_EQ(c.core->commands.limit_restarts, std::vector<std::uint64_t>{8});

    // The adapter waits follow the same rule. The list of starts keeps growing, so the second 7 is
    // the one from this pass.
    c.core->commands.adapter_waits = {42, 7};
    follow_adapter(c.core->command_context().starter(), c.core->face, c.core->intake);
    EXPECT_EQ(started, (std::vector<std::uint64_t>{7, 9, 7}));
    EXPECT_TRUE(c.core->commands.adapter_waits.empty());
}

// The settings must reach the network context with the swap itself, and a later pass must not
// replace what the swap published.
TEST_F(NetworkPass, TheSwapPutsTheSettingsIntoTheNetworkContextAndAPassChangesNothing) {
    const std::string address = "http://pac.test/publish.pac";
    // Stores the script under its address beforehand, so the swap finds its text without a
    // download.
    c.core->network.scripts()->scripts.store(
        address, "function FindProxyForURL(u, h) { return \"PROXY 192.0.2.1:3128\"; }");
    follow_adapter(c.core->command_context().starter(), c.core->face, c.core->intake);
    change_settings(*c.core, [&](model::Settings& s) {
        s.proxy_mode = 2;
        s.proxy_script = address;
        s.dns_mode = 1;
        s.dns_servers = "192.0.2.53";
    });

    // Read straight after the swap, with no pass between.
    const engine::NetworkOptions published = *c.core->network.snapshot();
    ASSERT_TRUE(published.proxy && std::holds_alternative<net::PacScript>(*published.proxy));
    const auto* script = std::get<net::PacScript>(*published.proxy).script.get();
    EXPECT_NE(script->find("192.0.2.1:3128"), std::string::npos);
    EXPECT_TRUE(std::holds_alternative<net::PlainDns>(published.dns.kind));
    // The watch's binding stays through the swap.
    ASSERT_NE(published.adapter.as_bound(), nullptr);
    EXPECT_EQ(published.adapter.as_bound()->name, "eth0");
    // The download options of the program's own requests follow.
    EXPECT_TRUE(
        std::holds_alternative<net::PacScript>(c.core->network.own_request_options().connection.proxy));

    check_system_script(c.core->command_context().reach, c.core->command_context().settings, *c.core->clock);
    follow_adapter(c.core->command_context().starter(), c.core->face, c.core->intake);
    // Compares the pointers, not the texts: the passes must leave the very same script object in
    // place.
    EXPECT_EQ(std::get<net::PacScript>(*c.core->network.snapshot()->proxy).script.get(), script);

    change_settings(*c.core, [&](model::Settings& s) {
        s.proxy_mode = 0;
        s.proxy_from_browser = false;
        s.proxy_none_chosen = true;
    });
    // No proxy is a present value holding NoProxy, which differs from an empty optional.
    EXPECT_EQ(c.core->network.snapshot()->proxy, std::optional<net::ProxyConfig>(net::NoProxy{}));
    EXPECT_EQ(c.core->network.adapter(), published.adapter);
}

}  // namespace
}  // namespace kzo::app
