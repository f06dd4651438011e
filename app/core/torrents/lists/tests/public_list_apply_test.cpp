// The public tracker list on torrent downloads: its version's fingerprint, what a torrent gains from it and
// the line its log gets, and which downloads still need it.
#include "app/core/torrents/lists/public_list_apply.hpp"

#include <gtest/gtest.h>

#include "platform/files/fs_helpers.hpp"
#include "testing/temp_dir.hpp"
#include "torrent/session.hpp"
#include "torrent/torrent_maker.hpp"

namespace kzo::app {
namespace {

// Equal input gives an equal fingerprint; another address or the same trackers in another order
// gives a different one, so either change counts as a new version.
TEST(PublicListApply, TheFingerprintNamesTheAddressAndTheTrackersInOrder) {
    const std::vector<std::string> list = {"udp://a.example.org:1/announce", "http://b.example.org/announce"};
    const std::uint64_t one = public_list_fingerprint("https://lists.example.org/best.txt", list);
    EXPECT_NE(one, 0u);
    EXPECT_EQ(one, public_list_fingerprint("https://lists.example.org/best.txt", list));
    EXPECT_NE(one, public_list_fingerprint("https://other.example.org/best.txt", list));
    EXPECT_NE(one, public_list_fingerprint("https://lists.example.org/best.txt", {list[1], list[0]}));
    // FNV-1a of the empty source's line feed alone.
    EXPECT_EQ(public_list_fingerprint("", {}), (0xcbf29ce484222325ull ^ 0x0A) * 0x100000001b3ull);
}

TEST(PublicListApply, OnlyTheCachedListOfTheConfiguredAddressIsGiven) {
    SharedPublicList shared;
    EXPECT_FALSE(current_public_trackers(shared, "https://lists.example.org/best.txt"));  // not read yet
    shared.cache = torrent::PublicTrackerCache{
        "https://lists.example.org/best.txt", {"http://b.example.org/announce"}, 10, 10};
    // The setting is trimmed before it is compared, and the fingerprint below is that of the
    // trimmed address.
    auto current = current_public_trackers(shared, " https://lists.example.org/best.txt ");
    ASSERT_TRUE(current);
    EXPECT_EQ(current->trackers, shared.cache->trackers);
    EXPECT_EQ(current->fingerprint,
              public_list_fingerprint("https://lists.example.org/best.txt", shared.cache->trackers));
    // After the setting changes, the list cached for the old address is no longer given out.
    EXPECT_FALSE(current_public_trackers(shared, "https://other.example.org/best.txt"));
    // A cached list without trackers counts as no list, even when its address matches.
    shared.cache->trackers.clear();
    EXPECT_FALSE(current_public_trackers(shared, "https://lists.example.org/best.txt"));
}

TEST(PublicListApply, ATorrentGainsTheNewTrackersAndAPrivateOneNone) {
    kzo::testing::TempDir tmp;
    ASSERT_TRUE(platform::write_text_file(tmp.path() / "x.bin", std::string(40000, 'x')));
    auto made = torrent::make_torrent_of(tmp.path() / "x.bin");
    ASSERT_TRUE(made);
    const std::vector<std::string> list = {"http://b.example.org/announce", "http://c.example.org/announce"};
    auto [merged, outcome] = apply_public_list(made->bytes, list);
    EXPECT_EQ(outcome, std::optional<std::size_t>(2));
    // Compared with the count before, so the test holds whatever trackers the made torrent starts
    // with.
    EXPECT_EQ(torrent::count_trackers(merged), torrent::count_trackers(made->bytes) + 2);
    // U+2068 and U+2069 isolate the number, so that it keeps its place in text of either writing
    // direction.
    EXPECT_EQ(public_list_message(outcome), "\u20662\u2069 trackers added from the public list");
    // The same list again adds nothing and says nothing.
    auto [again, none_new] = apply_public_list(merged, list);
    // With nothing to add, the bytes come back unchanged, not merely equal in meaning.
    EXPECT_EQ(again, merged);
    EXPECT_EQ(none_new, std::optional<std::size_t>(0));
    // Zero added and no outcome are different results: zero gives no message, while the empty
    // outcome of a private torrent gives one, as shown below.
    EXPECT_FALSE(public_list_message(none_new));
    EXPECT_EQ(public_list_message(std::size_t{1}), "\u20661\u2069 tracker added from the public list");

    // A hand-written torrent whose info dictionary holds a length, a name and "private" set to 1.
    // It has no piece hashes, and the refusal doesn't depend on them.
    const std::string private_torrent = "d4:infod6:lengthi1e4:name1:x7:privatei1eee";
    auto [kept, refused] = apply_public_list(private_torrent, list);
    EXPECT_EQ(kept, private_torrent);
    EXPECT_FALSE(refused);
    EXPECT_EQ(public_list_message(refused), "A private torrent: the public tracker list isn't added");
}

TEST(PublicListApply, ADownloadNeedsAVersionItHasNotReceivedUnlessItIsInUse) {
    model::Item plain;
    // An item that isn't a torrent doesn't need the list, whatever the version.
    EXPECT_FALSE(needs_public_list(5, plain, false));
    model::Item item;
    item.torrent = model::TorrentSpec{};
    // The item has received version 5: the same version asks for nothing, version 6 does, and the
    // last argument, for a download in use, holds even version 6 back.
    item.torrent->public_list = 5;
    EXPECT_FALSE(needs_public_list(5, item, false));
    EXPECT_TRUE(needs_public_list(6, item, false));
    EXPECT_FALSE(needs_public_list(6, item, true));
}

}  // namespace
}  // namespace kzo::app
