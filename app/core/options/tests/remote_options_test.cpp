// The Remote page's rules: the port read from its box, what counts as an edit, the "Listen on" entries,
// the status line and the devices' times; the pairing window's time, code, link and the place of its QR code.

#include "app/core/view/options/remote_options.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <string>

#include "app/core/view/options.hpp"
#include "model/regional.hpp"

namespace kzo::app {
namespace {

// Runs the page's and the pairing window's functions on made-up settings, adapters, statuses and
// codes, and compares the texts and numbers they return. The port passes through its box as text,
// so the edit check and the settings to apply are both derived from that text together with the
// edited copy. Listen entries are built first and the shown one is then found by its value in the
// same list. The device time test changes the process's time zone and puts it back at its end.
TEST(RemoteOptions, ThePortBoxReadsAsAPortOrGivesTheSavedOne) {
    // Valid ports run from 1024 to 65535, with spaces around and a leading plus allowed. Numbers
    // above that must be refused before they are narrowed to 16 bits: 70000 would wrap to 4464,
    // which looks like a good port.
    struct Case {
        const char* text;
        std::uint16_t port;
    } cases[] = {{" 8080 ", 8080}, {"+9000", 9000}, {"1024", 1024},  {"65535", 65535},
                 {"80", 8463},     {"1023", 8463},  {"70000", 8463}, {"65536", 8463},
                 {"", 8463},       {"port", 8463},  {"-9000", 8463}, {"80 80", 8463}};
    for (const Case& c : cases) EXPECT_EQ(remote_port_from_text(c.text, 8463), c.port) << c.text;
}

TEST(RemoteOptions, OnlyOnPortAndAddressCountAsAnEdit) {
    OptionsOpening open;
    open.at_open.remote_port = 8463;
    open.edited = open.at_open;
    open.texts.remote_port = "8463";
    EXPECT_FALSE(remote_settings_edited(open));
    open.texts.remote_port = "80";  // not a port the box takes: reads as the one at open
    EXPECT_FALSE(remote_settings_edited(open));
    open.texts.remote_port = " 9000";
    EXPECT_TRUE(remote_settings_edited(open));
    // The port comes from the text box: open.edited.remote_port still holds 8463 at this point.
    EXPECT_EQ(edited_remote_settings(open).remote_port, 9000);
    // Each field is put back before the next one changes, so every check sees a single difference.
    open.texts.remote_port = "8463";
    open.edited.remote_on = true;
    EXPECT_TRUE(remote_settings_edited(open));
    open.edited.remote_on = false;
    open.edited.remote_listen = "127.0.0.1";
    EXPECT_TRUE(remote_settings_edited(open));
    open.edited.remote_listen.clear();
    open.edited.max_connections = 3;  // another page's key
    EXPECT_FALSE(remote_settings_edited(open));
}

net::Adapter adapter(std::string name, std::vector<std::string> v4, std::vector<std::string> v6) {
    net::Adapter a;
    a.name = std::move(name);
    for (const auto& t : v4) a.ipv4.push_back(asio::ip::make_address_v4(t));
    for (const auto& t : v6) a.ipv6.push_back(asio::ip::make_address_v6(t));
    return a;
}

TEST(RemoteOptions, ListenEntriesFollowTheAdaptersAndKeepAnAddressThatLeft) {
    // eth0 has two IPv4 addresses and one IPv6, while wlan0 has IPv6 only, so the order within an
    // adapter and the order between adapters both show.
    const std::vector<net::Adapter> adapters{adapter("eth0", {"192.168.1.20", "10.0.0.5"}, {"fd00::5"}),
                                             adapter("wlan0", {}, {"fd00::9"})};
    const auto entries = listen_entries(adapters, "10.0.0.5");
    // Copying text and value into pairs lets one comparison cover the number of entries, their
    // order and both fields.
    std::vector<std::pair<std::string, std::string>> got;
    for (const auto& e : entries) got.emplace_back(e.text, e.value);
    const std::vector<std::pair<std::string, std::string>> want{
        {"Every local network address", ""},          {"This computer only (127.0.0.1)", "127.0.0.1"},
        {"eth0 \u2014 192.168.1.20", "192.168.1.20"}, {"eth0 \u2014 10.0.0.5", "10.0.0.5"},
        {"eth0 \u2014 fd00::5", "fd00::5"},           {"wlan0 \u2014 fd00::9", "fd00::9"},
    };
    EXPECT_EQ(got, want);
    EXPECT_EQ(shown_listen_entry(entries, "10.0.0.5"), 3u);
    EXPECT_EQ(shown_listen_entry(entries, ""), 0u);

    // An address that no adapter has any more gets an entry of its own after the others, so the
    // stored choice can still be shown.
    const auto gone = listen_entries(adapters, "192.168.7.7");
    ASSERT_EQ(gone.size(), want.size() + 1);
    EXPECT_EQ(gone.back().text, "192.168.7.7 (not connected)");
    EXPECT_EQ(gone.back().value, "192.168.7.7");
    EXPECT_EQ(shown_listen_entry(gone, "192.168.7.7"), want.size());
    // The loopback address is one of the two fixed entries, so even without adapters it is not
    // taken for one that left.
    EXPECT_EQ(listen_entries({}, "127.0.0.1").size(), 2u);
}

TEST(RemoteOptions, TheStatusLineSaysWhatRunsUnlessTheUserChangedSomething) {
    using Kind = remote::RemoteStatus::Kind;
    // Every status carries a port and a failure reason, whatever its kind, so a row also shows
    // that these reach the line only for the kinds that use them.
    const auto status = [](Kind k) {
        remote::RemoteStatus st;
        st.kind = k;
        st.port = 8463;
        st.failure = remote::StartFailure{remote::StartFailure::Step::Key, "no certificate", {}, {}};
        return st;
    };
    // The first row pairs an edit with a busy port: the edit wins and the line is no error, since
    // the status belongs to settings about to be replaced. No status at all reads the same as Off.
    struct Case {
        bool edited;
        std::optional<remote::RemoteStatus> status;
        std::string text;
        bool error;
    } cases[] = {
        {true, status(Kind::PortBusy), "The changes apply when you click OK.", false},
        {false, std::nullopt, "Off: nothing on the network can reach KZO.", false},
        {false, status(Kind::Off), "Off: nothing on the network can reach KZO.", false},
        {false, status(Kind::Listening), "On. On the phone, open this address:", false},
        {false, status(Kind::NoAddress), "No local network now: it starts when the computer joins one.",
         true},
        {false, status(Kind::PortBusy), "Port 8463 is used by another program: choose another.", true},
        {false, status(Kind::Failed), "It could not start: no certificate", true},
    };
    for (const Case& c : cases) {
        const RemoteStatusLine line = remote_status_line(c.edited, c.status);
        EXPECT_EQ(line.text, c.text);
        EXPECT_EQ(line.error, c.error) << c.text;
    }
}

TEST(RemoteOptions, ADeviceTimeShowsInTheRegionalFormatsAndNoTimeStaysEmpty) {
    const char* before = std::getenv("TZ");
    // The old value is copied into a string because the pointer from getenv may no longer be valid
    // once setenv has run.
    const std::optional<std::string> kept = before ? std::optional<std::string>(before) : std::nullopt;
    ::setenv("TZ", "Europe/Berlin", 1);
    ::tzset();
    model::Regional r;
    r.custom = true;
    r.clock24 = true;
    r.order = model::DateOrder::Ymd;
    EXPECT_EQ(device_time_text(0, r), "");
    // Clocks in Berlin went back at 01:00 UTC that night. This moment is 01:45 UTC, shown at +1
    // hour; the next is 3600 seconds earlier, 00:45 UTC, shown at +2. Both read 02:45.
    EXPECT_EQ(device_time_text(1729993500, r),
              "2024-10-27 02:45:00");  // winter time, one hour after summer's
    EXPECT_EQ(device_time_text(1729989900, r), "2024-10-27 02:45:00");
    EXPECT_EQ(device_time_text(1720000000, r), "2024-07-03 11:46:40");
    r.clock24 = false;
    r.order = model::DateOrder::Dmy;
    EXPECT_EQ(device_time_text(1720000000, r), "03/07/2024 11:46:40 AM");
    // The time zone belongs to the whole process, so later tests would inherit Berlin. A variable
    // that was not set is removed again, as one set to nothing is a different state.
    if (kept) {
        ::setenv("TZ", kept->c_str(), 1);
    } else {
        ::unsetenv("TZ");
    }
    ::tzset();
}

TEST(PairingWindowRules, TheTimeLeftIsCutToWholeSecondsAndShownAsMinutesAndSeconds) {
    using std::chrono::milliseconds;
    remote::PairingView read;
    read.code =
        std::pair(std::string("00042017"),
                  std::chrono::duration_cast<std::chrono::steady_clock::duration>(milliseconds(599'900)));
    const PairingWindowView fresh = pairing_window_view({"https://10.0.0.2:8463/"}, read);
    EXPECT_EQ(fresh.code, "00042017");
    // 599.9 seconds give 599, as rounding up would promise time that is not there; 0.4 seconds
    // likewise give 0.
    EXPECT_EQ(fresh.seconds_left, 599);
    read.code->second = std::chrono::duration_cast<std::chrono::steady_clock::duration>(milliseconds(400));
    EXPECT_EQ(pairing_window_view({}, read).seconds_left, 0);
    // Minutes are not padded but seconds are: 599 is 9 × 60 + 59, and 7 becomes 0:07. A time
    // already past is held at 0:00.
    struct Case {
        std::int64_t seconds;
        const char* text;
    } cases[] = {{599, "9:59"}, {7, "0:07"}, {0, "0:00"}, {600, "10:00"}, {-3, "0:00"}};
    for (const Case& c : cases) EXPECT_EQ(time_left_text(c.seconds), c.text) << c.seconds;
    // The code is text throughout; read as a number, 00042017 would shrink to 42017.
    EXPECT_EQ(grouped_code("00042017"), "0004 2017") << "leading zeros stay";
    EXPECT_EQ(grouped_code("12345678"), "1234 5678");
}

TEST(PairingWindowRules, TheLinkIsTheFirstAddressWithTheCodeWhileThereIsOne) {
    PairingWindowView view;
    EXPECT_EQ(pairing_link(view), "");
    view.addresses = {"https://192.168.1.20:8463/", "https://[fd00::5]:8463/"};
    EXPECT_EQ(pairing_link(view), "https://192.168.1.20:8463/");
    view.code = "00042017";
    // The code goes after the "#", a part of the address that a browser does not send in its
    // request. Only the first of the two addresses is used.
    EXPECT_EQ(pairing_link(view), "https://192.168.1.20:8463/#pair=00042017");
}

TEST(PairingWindowRules, TheSymbolIsCentredInItsBoxInWholeModules) {
    // The symbol takes 6 modules more than its own count, and side is that sum times the module
    // size: 31 × 5 = 155 for 25 modules. Left and top put its middle at 180 and 146, so 180 − 77.5
    // = 102.5 becomes 103. With 177 modules the sum is 183 and 180 / 183 would round down to 0, so
    // the size is held at 1 and the symbol is a little wider than 180.
    struct Case {
        int modules;
        float module, side, left, top;
    } cases[] = {
        {21, 6, 162, 99, 65},   // 27 across: floor(180 / 27)
        {25, 5, 155, 103, 69},  // a half point rounds away
        {29, 5, 175, 93, 59},
        {177, 1, 183, 89, 55},  // never below one point
    };
    for (const Case& c : cases) {
        const QrPlacement p = qr_placement(c.modules);
        // Exact comparison of floats works here because each placement value is a whole number.
        EXPECT_EQ(p.module, c.module) << c.modules;
        EXPECT_EQ(p.side, c.side) << c.modules;
        EXPECT_EQ(p.left, c.left) << c.modules;
        EXPECT_EQ(p.top, c.top) << c.modules;
    }
}

}  // namespace
}  // namespace kzo::app
