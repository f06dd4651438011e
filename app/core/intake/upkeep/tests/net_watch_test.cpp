/*
 * Checks the network adapter watch from its parts up to its thread: comparing bindings, resolving
 * a setting to a binding, the log text, and then NetWatch itself. A settable adapter list stands
 * in for the computer's and a fake clock paces the thread, so a test changes the list, moves the
 * clock by a second and looks at wakes, log lines and the returned binding. The thread runs beside
 * the test, so its effects are awaited, not read at once.
 */
#include "app/core/intake/upkeep/net_watch.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

#include "app/core/tests/core_fixture.hpp"
#include "platform/runtime/log.hpp"

namespace kzo::app {
namespace {

using namespace std::chrono_literals;
using testing::eventually;

// Builds an adapter as a listing reports it. The addresses must be valid text, since
// make_address_v4 and make_address_v6 throw on anything else.
net::Adapter adapter(std::string name, std::optional<std::string> ipv4,
                     std::optional<std::string> ipv6 = {}) {
    net::Adapter a;
    a.name = std::move(name);
    a.index = 3;
    a.up = true;
    if (ipv4) a.ipv4.push_back(asio::ip::make_address_v4(*ipv4));
    if (ipv6) a.ipv6.push_back(asio::ip::make_address_v6(*ipv6));
    return a;
}

// The computer's adapters as a test sets them, counting how often they are listed.
struct FakeAdapters {
    // Guards the list, which the watch's thread can read while a test replaces it.
    std::mutex mutex;
    std::vector<net::Adapter> list;
    std::atomic<int> listings{0};

    void set(std::vector<net::Adapter> adapters) {
        std::lock_guard lock(mutex);
        list = std::move(adapters);
    }
    // The returned function keeps a pointer to this object, so the object must outlive a watch
    // that holds it. It hands out a copy made under the lock.
    AdapterLister lister() {
        return [this] {
            // Counted before the list is returned, so a higher count shows that a pass has begun
            // to list, not that it has finished.
            ++listings;
            std::lock_guard lock(mutex);
            return list;
        };
    }
};

// Builds the resolved form of an adapter, with the same index 3 that adapter() uses.
net::BoundAdapter bound(std::string name, std::optional<std::string> ipv4) {
    net::BoundAdapter b;
    b.name = b.label = std::move(name);
    b.index = 3;
    if (ipv4) b.ipv4 = asio::ip::make_address_v4(*ipv4);
    return b;
}

// Each adapter variant differs from eth in a single fact, so a fact left out of the comparison
// fails the row that bears its name.
TEST(BindingChanged, ComparesKindTextAndEveryAdapterFact) {
    const auto eth = net::AdapterBinding::bound(bound("eth0", "192.0.2.5"));
    net::BoundAdapter other_index = bound("eth0", "192.0.2.5");
    other_index.index = 4;
    net::BoundAdapter loopback = bound("eth0", "192.0.2.5");
    loopback.keep_loopback = true;
    struct Case {
        const char* name;
        net::AdapterBinding a, b;
        bool changed;
    } cases[] = {
        {"two none", net::AdapterBinding::none(), net::AdapterBinding::none(), false},
        {"none and named", net::AdapterBinding::none(), net::AdapterBinding::named("eth0"), true},
        {"same text", net::AdapterBinding::named("eth0"), net::AdapterBinding::named("eth0"), false},
        {"text differs in case", net::AdapterBinding::named("eth0"), net::AdapterBinding::named("ETH0"),
         true},
        {"named and bound", net::AdapterBinding::named("eth0"), eth, true},
        {"one shared record", eth, eth, false},
        {"equal records", eth, net::AdapterBinding::bound(bound("eth0", "192.0.2.5")), false},
        {"new lease", eth, net::AdapterBinding::bound(bound("eth0", "192.0.2.6")), true},
        {"address gone", eth, net::AdapterBinding::bound(bound("eth0", std::nullopt)), true},
        {"other index", eth, net::AdapterBinding::bound(other_index), true},
        {"loopback flag", eth, net::AdapterBinding::bound(loopback), true},
    };
    for (const Case& c : cases) {
        // Compared in both directions, because the answer must not depend on which binding is the
        // old one.
        EXPECT_EQ(binding_changed(c.a, c.b), c.changed) << c.name;
        EXPECT_EQ(binding_changed(c.b, c.a), c.changed) << c.name;
    }
}

// Covers the possible results: none for a blank setting, bound for an adapter with an address, and
// named for one that has to be waited for.
TEST(BindingForSetting, BlankIsNoneWithoutListingAndOthersResolveAgainstTheList) {
    FakeAdapters adapters;
    adapters.set({adapter("eth0", "192.0.2.5"), adapter("wlan0", std::nullopt)});
    EXPECT_TRUE(binding_for_setting("", adapters.lister()).is_none());
    EXPECT_TRUE(binding_for_setting(" \t ", adapters.lister()).is_none());
    // Spaces and tabs count as blank too, and neither call may spend a listing on that.
    EXPECT_EQ(adapters.listings, 0);

    const auto eth = binding_for_setting("eth0", adapters.lister());
    // Ends the test on null, because the next line follows the pointer.
    ASSERT_NE(eth.as_bound(), nullptr);
    EXPECT_EQ(eth.as_bound()->ipv4, asio::ip::make_address_v4("192.0.2.5"));
    // Listed but without an address, and not listed at all: both wait by name.
    EXPECT_NE(binding_for_setting("wlan0", adapters.lister()).as_named(), nullptr);
    // An unlisted adapter keeps the text of the setting, so it can still be found by that name
    // when it appears.
    EXPECT_EQ(binding_for_setting("usb9", adapters.lister()), net::AdapterBinding::named("usb9"));
}

// In the last case the setting is an address, yet the text begins with eth0: a bound adapter is
// shown by its own name, not by what was typed.
TEST(BindingLogText, NamesTheAdapterAndBothAddresses) {
    net::BoundAdapter both = bound("eth0", "192.0.2.5");
    both.ipv6 = asio::ip::make_address_v6("2001:db8::5");
    EXPECT_EQ(binding_log_text(net::AdapterBinding::none(), ""), "any");
    EXPECT_EQ(binding_log_text(net::AdapterBinding::named("wlan0"), "wlan0"), "wlan0 down");
    EXPECT_EQ(binding_log_text(net::AdapterBinding::bound(both), "eth0"),
              "eth0 Some(192.0.2.5) Some(2001:db8::5)");
    EXPECT_EQ(binding_log_text(net::AdapterBinding::bound(bound("eth0", "192.0.2.5")), "192.0.2.5"),
              "eth0 Some(192.0.2.5) None");
}

// Holds the two adapters, the clock and the wake counter that a watch refers to. The tests create
// the watch as a local, so it is gone before these members are.
class NetWatchTest : public ::testing::Test {
  protected:
    void SetUp() override { adapters.set({adapter("eth0", "192.0.2.5"), adapter("eth1", "198.51.100.7")}); }
    // Lets the thread take one pass: it waits on the clock, the clock moves a second.
    void one_pass() {
        // Waits until the thread sleeps on the fake clock before moving it, so the second passes
        // while the thread is waiting for it. The 10 seconds are a bound for a thread that does
        // not get there.
        ASSERT_TRUE(clock.wait_for_waiters(1, 10s));
        clock.advance(1s);
    }
    FakeAdapters adapters;
    platform::FakeClock clock;
    std::atomic<int> wakes{0};
    std::function<void()> wake = [this] { ++wakes; };
};

// A changed setting is answered by the return value, so the caller already knows: neither a wake
// nor an adapter line in the log is due.
TEST_F(NetWatchTest, ASettingChangeShowsAtOnceWithoutALogLine) {
    log::Capture capture;
    NetWatch watch(adapters.lister(), clock);
    // Creating the watch does not start its thread; the first watch_adapter call does.
    EXPECT_FALSE(watch.started());
    const auto first = watch_adapter(watch, "eth0", wake);
    EXPECT_TRUE(watch.started());
    ASSERT_NE(first.as_bound(), nullptr);
    EXPECT_EQ(first.as_bound()->name, "eth0");

    const auto second = watch_adapter(watch, "eth1", wake);
    ASSERT_NE(second.as_bound(), nullptr);
    EXPECT_EQ(second.as_bound()->name, "eth1");
    // Checks again after the change: the new adapter must count as known and not as a difference
    // to the old one.
    watch.recheck();
    EXPECT_EQ(capture.text().find("network adapter:"), std::string::npos) << capture.text();
    EXPECT_EQ(wakes, 0);
}

// Follows one adapter through loss, return and an idle pass. The setting stays eth0 throughout, so
// each wake comes from the adapter list.
TEST_F(NetWatchTest, TheThreadSeesTheAdapterGoAndComeBackAndWakesTheFirstHandleOnly) {
    log::Capture capture;
    NetWatch watch(adapters.lister(), clock);
    ASSERT_NE(watch_adapter(watch, "eth0", wake).as_bound(), nullptr);
    std::atomic<int> later_wakes{0};
    // A second caller with another wake function: the watch keeps the function it got first, which
    // the zero count near the end confirms.
    watch_adapter(watch, "eth0", [&] { ++later_wakes; });

    // Unplugged: the adapter is listed without addresses.
    adapters.set({adapter("eth0", std::nullopt)});
    one_pass();
    // The thread works on after the clock has moved, so the wake is awaited and not expected at
    // once.
    ASSERT_TRUE(eventually([&] { return wakes.load() == 1; }));
    // Asking again with the same setting returns the state the thread found: eth0 by name, without
    // an address.
    EXPECT_EQ(watch_adapter(watch, "eth0", wake), net::AdapterBinding::named("eth0"));
    EXPECT_NE(capture.text().find("network adapter: eth0 down"), std::string::npos) << capture.text();

    // Back with a new lease.
    adapters.set({adapter("eth0", "192.0.2.99")});
    one_pass();
    ASSERT_TRUE(eventually([&] { return wakes.load() == 2; }));
    const auto back = watch_adapter(watch, "eth0", wake);
    ASSERT_NE(back.as_bound(), nullptr);
    EXPECT_EQ(back.as_bound()->ipv4, asio::ip::make_address_v4("192.0.2.99"));
    EXPECT_NE(capture.text().find("network adapter: eth0 Some(192.0.2.99) None"), std::string::npos);
    EXPECT_EQ(later_wakes, 0);

    // A pass that finds the same adapter again changes nothing.
    const int listed = adapters.listings;
    // Lists the same address once more. The wake count must stay at 2, one for the loss and one
    // for the return.
    one_pass();
    ASSERT_TRUE(eventually([&] { return adapters.listings.load() > listed; }));
    watch.recheck();
    EXPECT_EQ(wakes, 2);
}

// With a blank setting there is no adapter to compare, so three passes and a recheck must leave
// the listing count at zero.
TEST_F(NetWatchTest, ABlankSettingListsNothingOnItsPasses) {
    log::Capture capture;
    NetWatch watch(adapters.lister(), clock);
    EXPECT_TRUE(watch_adapter(watch, " ", wake).is_none());
    for (int i = 0; i < 3; ++i) one_pass();
    watch.recheck();
    EXPECT_EQ(adapters.listings, 0);
    EXPECT_EQ(wakes, 0);
    EXPECT_EQ(capture.text().find("network adapter:"), std::string::npos);
}

}  // namespace
}  // namespace kzo::app
