/*
 * Checks sleep holds, turning the machine off, hanging up modem connections and the wake timer
 * without touching the real system. The D-Bus tests point DBUS_SYSTEM_BUS_ADDRESS at a private
 * bus, where a python3-dbusmock process plays logind or NetworkManager. Each fixture passes a
 * probe that is repeated until the mock answers, and the variable is put back afterwards. Results
 * are checked from outside the tested functions, by asking the mock for its state or by searching
 * its call log. The wake timer tests need no bus, but one depends on what the kernel allows this
 * process.
 */
#include "platform/desktop/power.hpp"

#include <gtest/gtest.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <sdbus-c++/sdbus-c++.h>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>

#include "testing/eventually.hpp"
#include "testing/session_bus.hpp"
#include "testing/unprivileged.hpp"

namespace kzo::platform {
namespace {

namespace fs = std::filesystem;
using Inhibitors = std::vector<
    sdbus::Struct<std::string, std::string, std::string, std::string, std::uint32_t, std::uint32_t>>;

constexpr const char* kPython = "/usr/bin/python3";

// Looks only for the directory of the distribution's package. A copy installed elsewhere counts as
// absent, and the tests are then skipped.
bool dbusmock_installed() {
    return fs::exists("/usr/lib/python3/dist-packages/dbusmock");
}

// A private bus standing in for the system bus, with one of python3-dbusmock's templates on it. The variable
// that sd-bus reads is set before anything connects.
class FakeSystemService : public ::testing::Test {
  protected:
    // A skip or failed assertion here returns from this function only, so a SetUp must not go on
    // to use the bus after calling it. Both fixtures below call it as their last step.
    void start_template(const std::string& name, const std::function<bool()>& ready) {
        if (auto missing = kzo::testing::SessionBus::missing_program()) GTEST_SKIP() << *missing;
        if (!dbusmock_installed()) GTEST_SKIP() << "python3-dbusmock is not installed (see scripts/packages)";
        auto started = kzo::testing::SessionBus::start();
        ASSERT_TRUE(started) << started.error();
        bus_ = std::move(*started);
        const char* old = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
        // Copied into a string, since the pointer from getenv may not survive the setenv that
        // follows.
        if (old) saved_ = old;
        setenv("DBUS_SYSTEM_BUS_ADDRESS", bus_->address().c_str(), 1);
        ASSERT_EQ(std::string(std::getenv("DBUS_SYSTEM_BUS_ADDRESS")), bus_->address());
        log_ = bus_->folder() / (name + ".log");
        // The child gets this explicit environment, so the bus address has to be added for the
        // mock to join the same private bus.
        auto env = kzo::testing::desktop_free_environment({"DBUS_SYSTEM_BUS_ADDRESS=" + bus_->address()});
        ASSERT_TRUE(mock_.start({kPython, "-m", "dbusmock", "--system", "-t", name, "-l", log_.string()}, env,
                                bus_->folder() / "dbusmock.out", std::nullopt, false));
        // A started process has not necessarily claimed its bus name yet. The probe makes a real
        // call until one succeeds, and on a timeout the mock's output is shown.
        ASSERT_TRUE(kzo::testing::eventually(ready))
            << kzo::testing::read_text_file(bus_->folder() / "dbusmock.out");
    }
    // gtest calls this after a skipped or failed SetUp too, so stop() can be reached without a
    // started mock. The mock is stopped here, while bus_ still exists.
    void TearDown() override {
        mock_.stop();
        if (saved_)
            setenv("DBUS_SYSTEM_BUS_ADDRESS", saved_->c_str(), 1);
        else
            unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    }
    // Reads the log afresh each time, so polling on it sees lines the mock has written since.
    std::string calls() const { return kzo::testing::read_text_file(log_); }

    std::unique_ptr<kzo::testing::SessionBus> bus_;
    kzo::testing::ChildProcess mock_;
    fs::path log_;
    // Empty means the variable was not set, in which case TearDown removes it instead of setting
    // it to an empty text.
    std::optional<std::string> saved_;
};

class FakeLogind : public FakeSystemService {
  protected:
    void SetUp() override {
        start_template("logind", [&] { return inhibitors().has_value(); });
    }
    // Nullopt means that logind did not answer, and an empty list that it answered and nothing is
    // held. The probe in SetUp relies on this difference. The struct's fields are, in order, what,
    // who, why, mode, user id and process id.
    std::optional<Inhibitors> inhibitors() {
        try {
            auto connection = sdbus::createSystemBusConnection();
            auto proxy = sdbus::createProxy(*connection, "org.freedesktop.login1", "/org/freedesktop/login1");
            Inhibitors list;
            proxy->callMethod("ListInhibitors")
                .onInterface("org.freedesktop.login1.Manager")
                .storeResultsTo(list);
            return list;
        } catch (const sdbus::Error&) {
            return std::nullopt;
        }
    }
    // Redefines a method of the mock while it runs. The arguments are the interface, the method,
    // its input signature (one boolean), its empty output signature and the Python code to run,
    // which raises the D-Bus error. Call it before the function under test.
    void refuse(const std::string& method) {
        auto connection = sdbus::createSystemBusConnection();
        auto proxy = sdbus::createProxy(*connection, "org.freedesktop.login1", "/org/freedesktop/login1");
        proxy->callMethod("AddMethod")
            .onInterface("org.freedesktop.DBus.Mock")
            .withArguments(
                std::string("org.freedesktop.login1.Manager"), method, std::string("b"), std::string(""),
                std::string("raise dbus.exceptions.DBusException('Interactive authentication "
                            "required.', name='org.freedesktop.DBus.Error.InteractiveAuthRequired')"));
    }
};

TEST_F(FakeLogind, TheHoldLastsAsLongAsItsDescriptorWithItsReason) {
    auto lock = logind_inhibit("Kivo Download Manager", "Kivo Download Manager is downloading");
    ASSERT_TRUE(lock) << lock.error();
    EXPECT_GE((*lock)->fd(), 0);
    auto held = inhibitors();
    ASSERT_TRUE(held);
    ASSERT_EQ(held->size(), 1u);
    // One hold covers both sleep and idle, joined by a colon as logind writes them.
    EXPECT_EQ(std::get<0>((*held)[0]), "sleep:idle");
    EXPECT_EQ(std::get<1>((*held)[0]), "Kivo Download Manager");
    EXPECT_EQ(std::get<2>((*held)[0]), "Kivo Download Manager is downloading");
    EXPECT_EQ(std::get<3>((*held)[0]), "block");
    // Destroys the lock inside the result, which closes its descriptor. No call is made to release
    // the hold, and the mock notices the closed end in its own time, hence the polling.
    lock->reset();
    EXPECT_TRUE(kzo::testing::eventually([&] {
        auto now = inhibitors();
        // A failed query must not pass for an empty list, so the value is checked first.
        return now && now->empty();
    }));
}

TEST_F(FakeLogind, EachTurnOffCallsItsMethodNotInteractively) {
    struct Case {
        PowerOffKind kind;
        const char* method;
    };
    for (Case c : {Case{PowerOffKind::PowerOff, "PowerOff"}, Case{PowerOffKind::Suspend, "Suspend"},
                   Case{PowerOffKind::Hibernate, "Hibernate"}}) {
        auto done = logind_turn_off(c.kind);
        EXPECT_TRUE(done) << c.method << ": " << done.error();
        EXPECT_TRUE(kzo::testing::eventually([&] {
            // The mock logs arguments in Python's form, so "Suspend False" is a Suspend call with
            // the interactive flag off.
            return calls().find(std::string(c.method) + " False") != std::string::npos;
        })) << calls();
    }
}

TEST_F(FakeLogind, ARefusalGivesTheSystemsText) {
    refuse("Suspend");
    auto done = logind_turn_off(PowerOffKind::Suspend);
    ASSERT_FALSE(done);
    // The error is the message alone, without the D-Bus error name.
    EXPECT_EQ(done.error(), "Interactive authentication required.");
}

// NetworkManager uses the same text as its bus name and as its main interface, so this constant
// serves as both.
constexpr const char* kNm = "org.freedesktop.NetworkManager";
constexpr const char* kNmPath = "/org/freedesktop/NetworkManager";
using ConnectionSettings = std::map<std::string, std::map<std::string, sdbus::Variant>>;

// python3-dbusmock's NetworkManager with one active connection per given type, each on its own device.
class FakeNetworkManager : public FakeSystemService {
  protected:
    void SetUp() override {
        start_template("networkmanager", [&] { return active().has_value(); });
    }
    std::optional<std::vector<sdbus::ObjectPath>> active() {
        try {
            auto connection = sdbus::createSystemBusConnection();
            auto proxy = sdbus::createProxy(*connection, kNm, kNmPath);
            return proxy->getProperty("ActiveConnections")
                .onInterface(kNm)
                .get<std::vector<sdbus::ObjectPath>>();
        } catch (const sdbus::Error&) {
            return std::nullopt;
        }
    }
    // The active connection's path.
    std::string activate(const std::string& name, const std::string& type) {
        auto connection = sdbus::createSystemBusConnection();
        auto manager = sdbus::createProxy(*connection, kNm, kNmPath);
        std::string device;
        manager->callMethod("AddEthernetDevice")
            .onInterface("org.freedesktop.DBus.Mock")
            .withArguments("dev_" + name, "if_" + name, std::int32_t{100})
            .storeResultsTo(device);
        auto settings = sdbus::createProxy(*connection, kNm, "/org/freedesktop/NetworkManager/Settings");
        ConnectionSettings values{
            {"connection", {{"id", sdbus::Variant(name)}, {"type", sdbus::Variant(type)}}}};
        sdbus::ObjectPath stored;
        settings->callMethod("AddConnection")
            .onInterface("org.freedesktop.NetworkManager.Settings")
            .withArguments(values)
            .storeResultsTo(stored);
        std::string path;
        // The C++ types decide the D-Bus signature of the call, so the stored object path is
        // turned into a plain string and the last number is explicitly unsigned.
        manager->callMethod("AddActiveConnection")
            .onInterface("org.freedesktop.DBus.Mock")
            .withArguments(std::vector<std::string>{device}, std::string(stored), std::string("/"), name,
                           std::uint32_t{2})
            .storeResultsTo(path);
        return path;
    }
};

TEST_F(FakeNetworkManager, OnlyDialUpAndModemConnectionsAreHungUp) {
    std::vector<std::string> modems;
    for (const char* type : {"pppoe", "gsm", "cdma", "bluetooth"}) modems.push_back(activate(type, type));
    std::string wired = activate("wired", "802-3-ethernet");
    std::string wifi = activate("wifi", "802-11-wireless");
    auto count = hang_up_modem_connections();
    ASSERT_TRUE(count) << count.error();
    // Six connections are active and four are of a dial-up or modem type, which leaves the wired
    // and the wireless one.
    EXPECT_EQ(*count, 4);
    // The closing quote is part of the search, so a path ending in "/1" does not match one ending
    // in "/10".
    for (const std::string& path : modems)
        EXPECT_NE(calls().find("DeactivateConnection \"" + path + "\""), std::string::npos) << calls();
    auto left = active();
    ASSERT_TRUE(left);
    EXPECT_EQ(*left, (std::vector<sdbus::ObjectPath>{wired, wifi}));
    EXPECT_EQ(calls().find("DeactivateConnection \"" + wired + "\""), std::string::npos);
}

TEST_F(FakeNetworkManager, NothingToHangUpIsNoError) {
    std::string wired = activate("wired", "802-3-ethernet");
    auto count = hang_up_modem_connections();
    ASSERT_TRUE(count) << count.error();
    // Zero is a successful count, distinct from the error given when the service cannot be
    // reached.
    EXPECT_EQ(*count, 0);
    EXPECT_EQ(calls().find("DeactivateConnection"), std::string::npos) << calls();
    EXPECT_EQ(active(), (std::vector<sdbus::ObjectPath>{wired}));
}

TEST(NoLogind, ABusWithoutLogindIsAnErrorNotACrash) {
    if (auto missing = kzo::testing::SessionBus::missing_program()) GTEST_SKIP() << *missing;
    auto bus = kzo::testing::SessionBus::start();
    ASSERT_TRUE(bus) << bus.error();
    const char* old = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
    std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
    setenv("DBUS_SYSTEM_BUS_ADDRESS", (*bus)->address().c_str(), 1);
    // These are EXPECT checks, so a failure does not return early and the variable is still
    // restored at the end.
    EXPECT_FALSE(logind_inhibit("x", "y"));
    EXPECT_FALSE(logind_turn_off(PowerOffKind::PowerOff));
    EXPECT_FALSE(hang_up_modem_connections());
    saved ? setenv("DBUS_SYSTEM_BUS_ADDRESS", saved->c_str(), 1) : unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
}

// The log's English for each refusal: the refused call with its errno or the system's words for it.
TEST(WakeTimer, ARefusalIsWordedInEnglishForTheLog) {
    // The steps are worded differently: Create gives the errno as a number (EPERM is 1), Set gives
    // the system's text for it, and Gone has no errno to show.
    const std::pair<WakeRefusal, std::string> cases[] = {
        {{WakeStep::Create, EPERM}, "timerfd_create failed (1)"},
        {{WakeStep::Set, EINVAL}, "timerfd_settime failed (Invalid argument)"},
        {{WakeStep::Gone, 0}, "the wake timer's thread is gone"},
    };
    for (const auto& [refusal, text] : cases) EXPECT_EQ(wake_refusal_text(refusal), text);
}

TEST(WakeTimer, TheAlarmTimerIsSetAndCancelledWhenTheProcessMayWake) {
    // Tries the same kind of timer directly, to learn whether this process may create one and so
    // which result to expect.
    int probe = timerfd_create(CLOCK_REALTIME_ALARM, TFD_CLOEXEC);
    if (probe < 0) {
        // Without CAP_WAKE_ALARM (or an alarm clock) every command says so, none hangs.
        auto answer = wake_timer_command(std::time(nullptr) + 1, "q");
        // A value here is a refusal, and an empty optional is success.
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->step, WakeStep::Create) << wake_refusal_text(*answer);
        GTEST_SKIP() << "no CLOCK_REALTIME_ALARM timer for this process (errno " << errno << ")";
    }
    ::close(probe);
    EXPECT_EQ(wake_timer_command(std::time(nullptr) + 1, "Night"), std::nullopt);
    // A time of 0 without a name cancels. It follows the set at once, so the alarm one second
    // ahead is not left armed.
    EXPECT_EQ(wake_timer_command(0, std::nullopt), std::nullopt);
}

}  // namespace
}  // namespace kzo::platform
