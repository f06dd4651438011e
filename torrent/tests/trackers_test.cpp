/*
 * Checks the rules for which tracker addresses may be used, and the functions that apply them to
 * torrents and magnet links. Single addresses and IP texts are judged first; then whole torrents,
 * built as bencoded strings, go through stripping, adding and reading, mostly with an exact
 * comparison of the resulting bytes. Nothing here starts a session; the one test that needs a real
 * file writes it to a temporary directory. The final test holds the list of refused ranges and
 * is_public_address to the same answers, so a change to one of them has to be matched in the
 * other.
 */
#include "torrent/trackers.hpp"

#include <gtest/gtest.h>

#include "platform/files/fs_helpers.hpp"
#include "testing/temp_dir.hpp"
#include "torrent/bencode_scan.hpp"
#include "torrent/tests/bencode_fixture.hpp"
#include "torrent/torrent_data.hpp"
#include "torrent/torrent_maker.hpp"

namespace kzo::torrent {
namespace {

using testing::bdict;
using testing::blist;
using testing::bstr;
using testing::bstrings;

TEST(TrackerAllowed, RefusesThisComputerTheLocalNetworkAndLocalNames) {
    struct Case {
        std::string address;
        bool udp_refused;
        bool allowed;
    };
    const std::vector<Case> cases = {
        {"udp://tracker.example.org:1337/announce", true, false},
        {"udp://tracker.example.org:1337/announce", false, true},
        {"http://127.0.0.1/announce", false, false},
        {"http://[::1]/announce", false, false},
        {"http://10.1.2.3/announce", false, false},
        {"http://100.64.0.1/announce", false, false},
        {"http://2130706433/announce", false, false},  // 127.0.0.1 as one number
        {"http://0x7f.1/announce", false, false},
        {"http://printer.local/announce", false, false},
        {"http://nas.lan/announce", false, false},
        {"http://home.arpa/announce", false, false},
        {"http://localhost:8080/announce", false, false},
        {"http://tracker/announce", false, false},
        {"udp://192.168.1.1:80/announce", false, false},
        {"udp://[fe80::1]:80/announce", false, false},
        {"udp://1.2.3.999:80/announce", false, false},
        {"udp://tracker.0x1f:80/announce", false, false},
        {"udp://tracker.0x:80/announce", false, false},
        {"ftp://tracker.example.org/announce", false, false},
        {"http://tracker..example.org/announce", false, false},
        {"http://[::ffff:192.168.0.1]/announce", false, false},
        {"http://[64:ff9b::808:808]/announce", false, true},  // judged as 8.8.8.8
        {"  HTTP://Tracker.Example.ORG/announce \t", false, true},
        {"http://tracker.example.org./announce", false, true},
        {"http://192.0.2.1/announce", false, true},
        {"http://[2001:db8::1]/announce", false, true},
        {"https://tracker.example.org/announce", true, true},
        {"not an address", false, false},
        {"", false, false},
    };
    // The address is added to the message because a failure in a loop would otherwise not tell
    // which row it came from.
    for (const Case& c : cases) EXPECT_EQ(tracker_allowed(c.address, c.udp_refused), c.allowed) << c.address;
}

TEST(ParseIpText, FormsAndRefusals) {
    // Leading zeros are decimal here. Read as octal, 010 would be 8 and the two sides would
    // differ.
    EXPECT_EQ(parse_ip_text("010.1.1.1"), parse_ip_text("10.1.1.1"));
    EXPECT_TRUE(parse_ip_text(" +1.2.3.4 "));
    // One text for each refusal: too few parts, a trailing dot, the brackets that belong to URLs,
    // a part over 255, a zone suffix and no text at all.
    for (std::string_view bad : {"1.2.3", "1.2.3.4.", "[::1]", "256.1.1.1", "fe80::1%eth0", ""})
        EXPECT_FALSE(parse_ip_text(bad)) << bad;
    auto loopback = parse_ip_text("::1");
    ASSERT_TRUE(loopback);
    EXPECT_TRUE(loopback->v6);
    EXPECT_FALSE(is_public_address(*loopback));
    // fe80::/10 ends at febf:ffff:…, so fec0::1 is the first address past the link-local range and
    // counts as public.
    EXPECT_TRUE(is_public_address(*parse_ip_text("fec0::1")));
    EXPECT_FALSE(is_public_address(*parse_ip_text("255.255.255.255")));
    EXPECT_FALSE(is_public_address(*parse_ip_text("192.0.0.8")));
    EXPECT_TRUE(is_public_address(*parse_ip_text("192.0.1.1")));
}

// Builds a torrent with just the tracker keys asked for. The announce address is plain text and is
// wrapped here, but announce_list must already be bencoded. The keys go in sorted, as bencode
// requires.
std::string with_trackers(std::optional<std::string> announce, std::optional<std::string> announce_list,
                          std::string info = bdict({{"name", bstr("x")}})) {
    std::vector<std::pair<std::string, std::string>> top;
    if (announce) top.push_back({"announce", bstr(*announce)});
    if (announce_list) top.push_back({"announce-list", *announce_list});
    top.push_back({"info", info});
    return bdict(top);
}

TEST(StripRefusedTrackers, LeavesOutRefusedAddressesAndKeepsTheInfoBytes) {
    // The info hash is taken over these raw bytes, so each expected torrent below carries them
    // unchanged; a single different byte would make it another torrent.
    const std::string info = bdict({{"name", bstr("x")}, {"private", "i0e"}});
    // Only local tiers: the public announce goes too, since the torrent meant only those.
    auto only_local = strip_refused_trackers(
        with_trackers("http://tracker.example.org/a", blist({bstrings({"http://127.0.0.1/a"})}), info),
        false);
    ASSERT_TRUE(only_local);
    // The emptied announce-list key goes as well; no empty list stays behind.
    EXPECT_EQ(*only_local, bdict({{"info", info}}));

    auto public_announce =
        strip_refused_trackers(with_trackers("http://tracker.example.org/a", std::nullopt, info), false);
    EXPECT_EQ(public_announce, with_trackers("http://tracker.example.org/a", std::nullopt, info));

    auto mixed = strip_refused_trackers(
        with_trackers(std::nullopt,
                      blist({bstrings({"http://10.0.0.1/a", "udp://t.example.org:1/a"}), bstrings({}),
                             bstrings({"https://t.example.net/a"})}),
                      info),
        true);
    EXPECT_EQ(mixed, with_trackers(std::nullopt, blist({bstrings({"https://t.example.net/a"})}), info));

    // A second announce later in the dictionary is dropped; trailing bytes make it no dictionary.
    const std::string twice = "d8:announce" + bstr("http://a.example.org/") + "8:announce" +
                              bstr("http://b.example.org/") + "4:info" + info + "e";
    EXPECT_EQ(strip_refused_trackers(twice, false),
              "d8:announce" + bstr("http://a.example.org/") + "4:info" + info + "e");
    EXPECT_FALSE(strip_refused_trackers(twice + "x", false));
}

TEST(AddTrackersToTorrent, PrivateUnchangedAndMergedTorrents) {
    const std::string base = with_trackers("http://a.example.org/announce", std::nullopt);
    auto added = add_trackers_to_torrent(base, {" http://b.example.org/announce "});
    ASSERT_TRUE(added);
    // The old announce address is repeated as the first tier, because clients that read
    // announce-list ignore announce. The new address gets a tier of its own, without the spaces
    // around it.
    EXPECT_EQ(*added, "d8:announce" + bstr("http://a.example.org/announce") + "13:announce-list" +
                          blist({bstrings({"http://a.example.org/announce"}),
                                 bstrings({"http://b.example.org/announce"})}) +
                          "4:info" + bdict({{"name", bstr("x")}}) + "e");
    // The first address stands in both announce and announce-list but is reported once.
    EXPECT_EQ(torrent_trackers(*added),
              (std::vector<std::string>{"http://a.example.org/announce", "http://b.example.org/announce"}));

    // An address that is already there gives no torrent back, not an unchanged copy, so a caller
    // has to hold on to its own bytes.
    EXPECT_FALSE(add_trackers_to_torrent(base, {"http://a.example.org/announce"})) << "nothing changed";
    EXPECT_FALSE(add_trackers_to_torrent(base, {"http://192.168.1.1/announce"})) << "refused";
    // The part before the filling is 21 bytes, and 21 + 491 = 512. The limit itself is accepted;
    // one byte more is not.
    const std::string at_limit = "http://t.example.org/" + std::string(491, 'p');
    ASSERT_EQ(at_limit.size(), 512u);
    EXPECT_TRUE(add_trackers_to_torrent(base, {at_limit}));
    EXPECT_FALSE(add_trackers_to_torrent(base, {at_limit + "p"})) << "over 512 bytes";
    // A private torrent takes no new trackers. i00e is a zero in a form bencode doesn't allow, and
    // it blocks the addition too instead of passing for "not private".
    for (std::string_view flag : {"i1e", "i00e"})
        EXPECT_FALSE(add_trackers_to_torrent(
            with_trackers(std::nullopt, std::nullopt,
                          bdict({{"name", bstr("x")}, {"private", std::string(flag)}})),
            {"http://b.example.org/announce"}))
            << flag;

    // Without any tracker the first new one becomes the announce address.
    auto bare =
        add_trackers_to_torrent(with_trackers(std::nullopt, std::nullopt), {"udp://c.example.org:1/a"});
    ASSERT_TRUE(bare);
    auto entries = read_top_dictionary(*bare);
    ASSERT_TRUE(entries);
    // The first tracker is written to both keys, and the order checked below is the sorted one.
    ASSERT_EQ(entries->size(), 3u);
    EXPECT_EQ((*entries)[0].key, "announce");
    EXPECT_EQ((*entries)[1].key, "announce-list");
    EXPECT_EQ((*entries)[2].key, "info");
}

TEST(MagnetLinks, StrippingAndReading) {
    // The base32 form of a hash: 32 characters of 5 bits are the 160 bits of a SHA-1.
    const std::string hash32 = "abcdefghijklmnopqrstuvwxyz234567";
    const std::string magnet =
        "magnet:?xt=urn:btih:" + hash32 + "&dn=My+File&tr=http%3A%2F%2F127.0.0.1%2Fa" +
        "&tr=http%3A%2F%2Ft.example.org%2Fa&ws=http%3A%2F%2Fx&xl=5&x.pe=1.2.3.4%3A5&TR=x";
    // The public tracker keeps its percent-encoding and the base32 hash is put in upper case. ws
    // and x.pe go too: they also name hosts to contact, so filtering tr alone would not be enough.
    EXPECT_EQ(
        strip_refused_magnet_trackers(magnet, false),
        "magnet:?xt=urn:btih:ABCDEFGHIJKLMNOPQRSTUVWXYZ234567&dn=My+File&tr=http%3A%2F%2Ft.example.org%2Fa");
    // Forty hex digits keep their case, unlike the base32 form above.
    const std::string hex = "magnet:?xt=urn:btih:" + std::string(40, 'a');
    EXPECT_EQ(strip_refused_magnet_trackers(hex, false), hex);
    // Text that is no link comes back as it was, not empty.
    EXPECT_EQ(strip_refused_magnet_trackers("not a url", false), "not a url");

    // TR counts as tr here, "+" decodes to a blank and is skipped, and the repeated address is
    // reported once, in the place where it was first seen.
    EXPECT_EQ(magnet_trackers("magnet:?xt=urn:btih:" + hash32 + "&TR=http%3A%2F%2Fa.example.org%2F&tr=+" +
                              "&tr=http%3A%2F%2Fa.example.org%2F&tr=udp%3A%2F%2Fb.example.org%3A1"),
              (std::vector<std::string>{"http://a.example.org/", "udp://b.example.org:1"}));

    // Only the space around the link is trimmed; the scheme matches in any case and keeps its
    // spelling.
    EXPECT_EQ(as_magnet_link("  MAGNET:?xt=urn:btih:x \n"), "MAGNET:?xt=urn:btih:x");
    EXPECT_FALSE(as_magnet_link("magnet:"));
}

// The magnet link of a kept .torrent file names its hash, its name and its trackers; other bytes give none.
TEST(MagnetLinks, MadeFromATorrentFile) {
    kzo::testing::TempDir dir;
    ASSERT_TRUE(platform::write_text_file(dir.path() / "set.bin", std::string(5000, 's')));
    auto made = make_torrent_of(dir.path() / "set.bin");
    ASSERT_TRUE(made) << made.error();
    auto with_tracker = add_trackers_to_torrent(made->bytes, {"http://t.example.org/announce"});
    ASSERT_TRUE(with_tracker);
    const std::optional<std::string> magnet = magnet_link_of(*with_tracker);
    ASSERT_TRUE(magnet);
    // The hash is that of the torrent as first made, the link that of the one with a tracker
    // added, so this also shows that adding a tracker leaves the info hash alone.
    EXPECT_TRUE(magnet->starts_with("magnet:?xt=urn:btih:" + made->info_hash)) << *magnet;
    EXPECT_NE(magnet->find("dn=set.bin"), std::string::npos) << *magnet;
    EXPECT_EQ(magnet_trackers(*magnet), std::vector<std::string>{"http://t.example.org/announce"});
    EXPECT_FALSE(magnet_link_of("not a torrent"));
    EXPECT_FALSE(magnet_link_of(""));
}

TEST(ParseTorrentRef, HashesNumbersAndUnknown) {
    auto upper = parse_torrent_ref(std::string(40, 'A'));
    ASSERT_TRUE(upper);
    EXPECT_EQ(std::get<InfoHashRef>(*upper).hash[0], 0xAA);
    // Forty digits could be a number or a hash; the hash wins.
    EXPECT_TRUE(std::holds_alternative<InfoHashRef>(*parse_torrent_ref(std::string(40, '1'))));
    EXPECT_EQ(std::get<SessionIdRef>(*parse_torrent_ref("+7")).id, 7u);
    EXPECT_EQ(std::get<SessionIdRef>(*parse_torrent_ref("007")).id, 7u);
    // Near misses: a space before the number, a hash of the right length with a letter that isn't
    // hex, and 2^64, one more than a 64-bit id can hold.
    for (std::string bad :
         {std::string(" 7"), std::string(39, 'a') + "g", std::string("18446744073709551616"), std::string(""),
          std::string("+"), std::string("-1")})
        EXPECT_EQ(parse_torrent_ref(bad).error(), TorrentError(Unknown{})) << bad;
}

TEST(BuildTrackerPolicy, ExemptsTheProxyHostsAndRefusesUdpBehindAProxy) {
    // Without a proxy address the lookup may be null.
    auto none = build_tracker_policy(std::nullopt, nullptr);
    EXPECT_TRUE(none.exempt_hosts.empty());
    EXPECT_FALSE(none.udp_trackers_refused);
    // Plays the system's proxy settings and has a proxy for https addresses only.
    auto system = [](std::string_view address) -> std::optional<std::string> {
        return address.starts_with("https") ? std::optional<std::string>("http://[FD00::5]:3128")
                                            : std::nullopt;
    };
    auto with = build_tracker_policy("socks5://Proxy.LAN:1080", system);
    // Hosts are stored in lower case without port or brackets, the given proxy before the
    // system's. A name like proxy.lan would be refused as a tracker host, as nas.lan is above.
    EXPECT_EQ(with.exempt_hosts, (std::vector<std::string>{"proxy.lan", "fd00::5"}));
    EXPECT_TRUE(with.udp_trackers_refused);
}

}  // namespace
}  // namespace kzo::torrent

namespace kzo::torrent {
namespace {

// The engine's address filter is made from these ranges: each end is refused, the address just outside a
// refused IPv4 range is allowed unless another range holds it.
TEST(RefusedAddressRanges, EveryEndIsRefusedAndTheNeighboursDecideByThemselves) {
    const auto ranges = refused_address_ranges();
    // An empty list would let the loop below pass without checking anything.
    ASSERT_FALSE(ranges.empty());
    for (const auto& [first, last] : ranges) {
        EXPECT_FALSE(is_public_address(first));
        EXPECT_FALSE(is_public_address(last));
        EXPECT_EQ(first.v6, last.v6);
        EXPECT_LE(first.bytes, last.bytes);
    }
    const struct {
        const char* text;
        bool inside;
    } cases[] = {{"127.0.0.1", true},       {"198.18.0.1", true},      {"198.19.255.255", true},
                 {"198.20.0.0", false},     {"192.0.2.7", false},      {"198.51.100.9", false},
                 {"::ffff:10.1.2.3", true}, {"fe80::1", true},         {"::1", true},
                 {"2001:db8::5", false},    {"64:ff9b::7f00:1", true}, {"100.63.255.255", false}};
    for (const auto& c : cases) {
        // value() throws if a text doesn't parse, so a mistyped row fails the test.
        const IpAddress ip = parse_ip_text(c.text).value();
        bool inside = false;
        // Both ends belong to the range. The family is compared first, since the bytes of an IPv4
        // address mean nothing against an IPv6 range.
        for (const auto& [first, last] : ranges)
            inside = inside || (first.v6 == ip.v6 && first.bytes <= ip.bytes && ip.bytes <= last.bytes);
        EXPECT_EQ(inside, c.inside) << c.text;
        EXPECT_EQ(is_public_address(ip), !c.inside) << c.text;
    }
}

}  // namespace
}  // namespace kzo::torrent
