// Where a torrent download's destination lies for the choices of its add.
#include <gtest/gtest.h>

#include "app/core/view/torrents/torrent_records.hpp"

namespace kzo::app {
namespace {

namespace fs = std::filesystem;

// The colon in the name is there on purpose: the folder made from it is expected as "Show_ S01",
// so a destination built from the raw name would fail.
TorrentListing listing(std::vector<ListingFile> files) {
    TorrentListing l;
    l.name = "Show: S01";
    l.hash = std::string(40, 'c');
    l.files = std::move(files);
    return l;
}

TEST(TorrentDestination, TheTorrentsFolderOrItsOneChosenRealFile) {
    const ListingFile pad{".pad\\1", 10, true};
    struct Case {
        const char* what;
        TorrentListing listing;
        std::optional<std::vector<std::uint64_t>> only;
        bool create_folder;
        fs::path want;
    };
    // No list of chosen files means every file, while an empty list means none. A torrent with one
    // real file gets no folder of its own even with create_folder true, so the unchosen file
    // leaves just "/d". Padding does not count as a second file, or the second case would end in
    // the torrent's folder.
    const Case cases[] = {
        {"one file", listing({{"ep1.mkv", 5}}), std::nullopt, true, "/d/ep1.mkv"},
        {"one real file and padding", listing({{"ep1.mkv", 5}, pad}), std::nullopt, true, "/d/ep1.mkv"},
        {"one file, not chosen", listing({{"ep1.mkv", 5}}), std::vector<std::uint64_t>{}, true, "/d"},
        {"several files in their own folder", listing({{"a\\ep1.mkv", 5}, {"ep2.mkv", 5}}), std::nullopt,
         true, "/d/Show_ S01"},
        {"several files, no folder of their own", listing({{"a\\ep1.mkv", 5}, {"ep2.mkv", 5}}), std::nullopt,
         false, "/d"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(torrent_destination(c.listing, "/d", c.only, c.create_folder), c.want) << c.what;
}

TEST(TorrentListingRecord, ItCarriesTheListedTorrentBothWays) {
    torrent::ListedTorrent listed;
    listed.name = "n";
    listed.info_hash = std::string(40, 'd');
    listed.files = {{"a\\b", 3, false}, {".pad\\0", 1, true}};
    // The bytes need not be a whole torrent: the conversions copy them as they are and parse
    // nothing.
    listed.bytes = "d4:infod...e";
    listed.seen_peers = {"203.0.113.5:6881"};
    listed.piece_length = 16384;
    const TorrentListing listing = listing_from(listed);
    EXPECT_EQ(listing.files[1], (ListingFile{".pad\\0", 1, true}));
    const torrent::ListedTorrent back = listed_from(listing);
    EXPECT_EQ(back.files, listed.files);
    EXPECT_EQ(back.seen_peers, listed.seen_peers);
    EXPECT_EQ(back.bytes, listed.bytes);
}

}  // namespace
}  // namespace kzo::app
