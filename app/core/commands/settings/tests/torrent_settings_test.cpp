// The Torrent settings window's working copy and the reading of its typed numbers: what opening shows for
// the stored values, how OK reads a ratio typed with a comma, an empty or too large port, an empty limit,
// and what is stored (the two addresses trimmed, the built-in list address stored empty).

#include "app/core/view/torrents.hpp"

#include <gtest/gtest.h>

#include <string>

namespace kzo::app {
namespace {

// The ratio is kept in hundredths, so 2.00 on the screen stands for a stored 200. The false
// argument says that no usable SOCKS5 proxy is set.
TEST(TorrentSettingsState, TheDefaultsShowAsTheWindowOpens) {
    const TorrentSettingsState s = torrent_settings_state(model::default_settings(), false);
    EXPECT_FALSE(s.keep_sharing);
    EXPECT_EQ(s.ratio_text, "2.00");
    EXPECT_EQ(s.minutes_text, "1440");
    EXPECT_FALSE(s.handler) << "not settled counts as off";
    EXPECT_TRUE(s.net.incoming && s.net.upnp && s.net.utp && s.net.dht && s.net.stop_idle);
    EXPECT_FALSE(s.net.lsd);
    EXPECT_EQ(s.port_text, "");
    EXPECT_FALSE(s.net.proxy);
    EXPECT_FALSE(s.upload_on);
    EXPECT_EQ(s.upload_text, "100");
    EXPECT_EQ(s.net.blocklist, "");
    EXPECT_FALSE(s.net.public_trackers);
    EXPECT_EQ(s.net.public_trackers_url, kBuiltInPublicListAddress);
}

// Stored zeros lie below what the fields accept, so each shows as its smallest value. For the
// ratio that is one hundredth, hence 0.01 and not 1.
TEST(TorrentSettingsState, StoredZerosShowAsOneAndTheAddressIsTrimmed) {
    model::Settings stored = model::default_settings();
    stored.torrent_stop_ratio = 0;
    stored.torrent_stop_minutes = 0;
    stored.torrent_upload_kb = 0;
    stored.torrent_port = 6881;
    stored.torrent_handler = true;
    stored.torrent_public_trackers_url = "  https://lists.example/best.txt \n";
    const TorrentSettingsState s = torrent_settings_state(stored, true);
    EXPECT_EQ(s.ratio_text, "0.01");
    EXPECT_EQ(s.minutes_text, "1");
    EXPECT_EQ(s.upload_text, "1");
    EXPECT_EQ(s.port_text, "6881");
    EXPECT_TRUE(s.handler);
    EXPECT_TRUE(s.socks5_set);
    EXPECT_EQ(s.net.public_trackers_url, "https://lists.example/best.txt");
}

// An exact 0 and unreadable texts such as "1.2.3" give the default 200, but "0,004" is a real
// ratio below one hundredth and is raised to 1. "0.125" is 12.5 hundredths and rounds up to 13,
// and "999999" is cut to 1000000.
TEST(TorrentSettingsNumbers, TypedTextsAreReadAsStored) {
    struct Ratio {
        std::string typed;
        std::uint32_t stored;
    } ratios[] = {{"1,5", 150},   {"0,004", 1}, {"0", 200},    {"999999", 1000000}, {".", 200},
                  {"1.2.3", 200}, {"", 200},    {"0.125", 13}, {"3", 300}};
    for (const Ratio& r : ratios) EXPECT_EQ(read_ratio_text(r.typed), r.stored) << r.typed;
    // One text is read by all three readers. 70000 is too large for a port and gives 0, not 65535,
    // while the upload limit and the minutes take it unchanged. Empty and "0" mean port 0 but 1
    // for the other two.
    struct Whole {
        std::string typed;
        std::uint64_t port, upload, minutes;
    } wholes[] = {{"", 0, 1, 1},
                  {"0", 0, 1, 1},
                  {"1", 1, 1, 1},
                  {"70000", 0, 70000, 70000},
                  {"65535", 65535, 65535, 65535},
                  {"1234567", 0, 1234567, 1234567}};
    for (const Whole& w : wholes) {
        EXPECT_EQ(read_port_text(w.typed), w.port) << w.typed;
        EXPECT_EQ(read_upload_text(w.typed), w.upload) << w.typed;
        EXPECT_EQ(read_minutes_text(w.typed), w.minutes) << w.typed;
    }
}

// Filtering comes before cutting: "6x8y8z1" loses its letters first and its four digits fit into
// five places, whereas cutting first would leave "6x8y8" and so 688. In "-3.5e2" the sign and the
// exponent letter just vanish, which joins the digits to 3.52.
TEST(TorrentSettingsNumbers, TheFiltersDropOtherCharactersAndCutTheText) {
    struct Case {
        std::string typed, keep;
        std::size_t longest;
        std::string kept;
    } cases[] = {{"1a,5b", "0123456789,.", 6, "1,5"},
                 {"12345678", "0123456789", 7, "1234567"},
                 {"6x8y8z1", "0123456789", 5, "6881"},
                 {"-3.5e2", "0123456789,.", 6, "3.52"}};
    // A copy of the row, since filter_field changes the text in place.
    for (Case c : cases) {
        filter_field(c.typed, c.keep, c.longest);
        EXPECT_EQ(c.typed, c.kept);
    }
}

TEST(TorrentSettingsWrite, OkStoresEveryKeyAndTheBuiltInAddressEmpty) {
    model::Settings s = model::default_settings();
    // Starting from the defaults, the address field already holds the built-in list address, which
    // is what the check for an empty stored address relies on.
    TorrentSettingsState state = torrent_settings_state(s, false);
    state.ratio_text = "1,5";
    state.port_text = "";
    state.net.incoming = false;  // the port, UPnP and uTP rows are disabled, their values kept
    state.net.upnp = false;
    state.net.proxy = true;
    state.net.blocklist = "  http://lists.example/level1.p2p  ";
    state.keep_sharing = true;
    state.handler = true;
    // The two steps of OK: the edit turns the texts into numbers, "1,5" into 150 and the empty
    // port into 0, and the write then trims the addresses and stores everything.
    write_torrent_settings(s, torrent_settings_edit(state));
    EXPECT_EQ(s.torrent_stop_ratio, 150u);
    EXPECT_EQ(s.torrent_port, 0);
    EXPECT_FALSE(s.torrent_incoming);
    EXPECT_FALSE(s.torrent_upnp);
    EXPECT_TRUE(s.torrent_utp) << "the proxy shows uTP off; the stored choice stays";
    EXPECT_TRUE(s.torrent_proxy);
    EXPECT_EQ(s.torrent_blocklist, "http://lists.example/level1.p2p");
    EXPECT_EQ(s.torrent_public_trackers_url, "") << "the built-in address is stored empty";
    EXPECT_TRUE(s.torrent_keep_sharing);
    EXPECT_EQ(s.torrent_handler, std::optional<bool>(true));
    // The second write goes over the first one's settings: an address other than the built-in one
    // is stored trimmed, and a handler switched off is stored as false, which differs from the
    // unset value that means not settled.
    state.net.public_trackers_url = " https://lists.example/mine.txt ";
    state.handler = false;
    write_torrent_settings(s, torrent_settings_edit(state));
    EXPECT_EQ(s.torrent_public_trackers_url, "https://lists.example/mine.txt");
    EXPECT_EQ(s.torrent_handler, std::optional<bool>(false));
}

}  // namespace
}  // namespace kzo::app
