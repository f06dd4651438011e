// The saved torrent list: what is set aside, dropped, mended and written back before a session starts.
#include "torrent/saved_list.hpp"

#include <gtest/gtest.h>

#include "platform/files/fs_helpers.hpp"
#include "platform/runtime/log.hpp"
#include "testing/temp_dir.hpp"
#include "torrent/tests/bencode_fixture.hpp"
#include "torrent/torrent_data.hpp"

namespace kzo::torrent {
namespace {

namespace fs = std::filesystem;
using namespace testing;

// The members stand sorted and without spaces, the form the list is written back in, so a test can
// compare the rewritten file with this text byte for byte. `trackers` is pasted in as raw JSON,
// which lets a test put something other than a string into the array.
std::string entry(const std::string& hash, const std::string& trackers = "[]") {
    return "{\"info_hash\":\"" + hash +
           "\",\"is_paused\":false,\"output_folder\":\"/d\",\"trackers\":" + trackers + "}";
}

class SavedListCheck : public ::testing::Test {
  protected:
    // A valid .torrent copy with these trackers, its hash.
    std::string keep_copy(const std::vector<std::string>& trackers, const std::string& name = "x") {
        TorrentSpec spec;
        spec.name = name;
        // All trackers go into a single tier. Without any, the announce-list is left out instead
        // of written empty.
        if (!trackers.empty()) spec.top = {{"announce-list", blist({bstrings(trackers)})}};
        const std::string bytes = make_torrent(spec);
        // The copy is named by the info hash of its own bytes, which is how a list entry finds it.
        const std::string hash = info_hash_hex(bytes).value();
        EXPECT_TRUE(platform::write_text_file(dir.path() / (hash + ".torrent"), bytes));
        return hash;
    }
    void write_list(const std::string& text) {
        ASSERT_TRUE(platform::write_text_file(dir.path() / "session.json", text));
    }
    // The fallback keeps a missing list apart from an empty file.
    std::string list_text() { return platform::read_file(dir.path() / "session.json").value_or("<none>"); }
    std::vector<std::string> names() {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(dir.path())) out.push_back(e.path().filename().string());
        // A directory is walked in no fixed order, so the names are sorted before they are
        // compared.
        std::sort(out.begin(), out.end());
        return out;
    }
    kzo::testing::TempDir dir;
};

TEST_F(SavedListCheck, NoListIsLeftAlone) {
    log::Capture logs;
    // The second argument says whether a proxy is in use. With true, UDP trackers are taken out.
    EXPECT_TRUE(check_saved_torrent_list(dir.path(), false).empty());
    EXPECT_TRUE(names().empty());
    // A missing list is the normal first start, not damage: nothing is logged and nothing is
    // created.
    EXPECT_EQ(logs.text(), "");
}

TEST_F(SavedListCheck, ADamagedListIsSetAsideWithItsReasonAndSize) {
    const struct {
        std::string text;
        std::string reason;
    } cases[] = {
        {"[1,2]", "no list of torrents in it"},
        {"{}", "no list of torrents in it"},
        {"{\"torrents\":[]}", "no list of torrents in it"},
        {"{\"torrents\":", "EOF while parsing a value at line 1 column 12"},
    };
    // The files set aside by earlier cases stay in the folder, so the count expected grows by one
    // with each case and ends at 4. A case that overwrote an earlier file would leave it short.
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        write_list(c.text);
        // A new capture for each case, so a line logged for an earlier one cannot match.
        log::Capture logs;
        EXPECT_TRUE(check_saved_torrent_list(dir.path(), false).empty());
        EXPECT_FALSE(fs::exists(dir.path() / "session.json"));
        const std::string text = logs.text();
        // The size is that of the damaged text in bytes: "[1,2]" has to give "(5 bytes: no list of
        // torrents in it); kept as ".
        EXPECT_NE(text.find("(" + std::to_string(c.text.size()) + " bytes: " + c.reason + "); kept as "),
                  std::string::npos)
            << text;
        // Set aside within one second: the later ones get "-1", "-2", ...
        std::size_t aside = 0;
        for (const auto& name : names()) aside += name.starts_with("session.json.broken-") ? 1 : 0;
        EXPECT_EQ(aside, static_cast<std::size_t>(++n));
    }
}

TEST_F(SavedListCheck, EntriesWithoutAUsableCopyGoWithTheirSideFiles) {
    const std::string good = keep_copy({});
    const std::string missing(40, 'c');
    // A piece map with no .torrent beside it: the entry is dropped, and the map has to go with it.
    ASSERT_TRUE(platform::write_text_file(dir.path() / (missing + ".bitv"), "\xff"));
    // A copy that names a device: unsafe, deleted with its piece map.
    const std::string unsafe(40, 'd');
    ASSERT_TRUE(platform::write_text_file(dir.path() / (unsafe + ".torrent"),
                                          make_torrent(multi_file({FileSpec({"CON"}, 5)}))));
    ASSERT_TRUE(platform::write_text_file(dir.path() / (unsafe + ".bitv"), "\x80"));
    // Of five entries only the first is usable. The others have no copy, an unsafe copy, a number
    // in place of an object, and a number in place of a hash.
    write_list("{\"torrents\":{\"1\":" + entry(good) + ",\"2\":" + entry(missing) +
               ",\"3\":" + entry(unsafe) + ",\"4\":7,\"5\":{\"info_hash\":3}}}");
    const SavedList kept = check_saved_torrent_list(dir.path(), false);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_TRUE(kept.contains(good));
    // The whole folder is compared, which shows that the side files are gone and also that the
    // list was mended in place, with no broken one set aside.
    EXPECT_EQ(names(), (std::vector<std::string>{good + ".torrent", "session.json"}));
    // The entry that came in under "1" is written back under its info hash.
    EXPECT_EQ(list_text(), "{\"torrents\":{\"" + good + "\":" + entry(good) + "}}");
}

TEST_F(SavedListCheck, WithAProxyUdpTrackersLeaveTheEntryAndItsCopy) {
    const std::string hash = keep_copy({"udp://t.example.org:80/a", "http://t.example.org/a"});
    // The 5 is no tracker address and goes out together with the UDP one.
    const std::string list =
        "{\"torrents\":{\"" + hash +
        "\":" + entry(hash, "[\"udp://t.example.org:80/a\",\"http://t.example.org/a\",5]") + "}}";
    write_list(list);
    auto kept = check_saved_torrent_list(dir.path(), true);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept.at(hash).trackers, (std::vector<std::string>{"http://t.example.org/a"}));
    // The copy is rewritten as well as the list. Trackers lie outside the info dictionary, so the
    // info hash, and with it the file's name, stays the same.
    EXPECT_EQ(torrent_trackers(platform::read_file(dir.path() / (hash + ".torrent")).value_or("")),
              (std::vector<std::string>{"http://t.example.org/a"}));
    EXPECT_EQ(list_text(),
              "{\"torrents\":{\"" + hash + "\":" + entry(hash, "[\"http://t.example.org/a\"]") + "}}");
}

TEST_F(SavedListCheck, AListThatNeedsNothingIsNotRewritten) {
    const std::string hash = keep_copy({"udp://t.example.org:80/a"});
    // Spaces and another member order, as another writer may leave them.
    const std::string list = "{ \"torrents\" : { \"" + hash +
                             "\" : { \"trackers\" : [\"udp://t.example.org:80/a\"], "
                             "\"output_folder\" : \"/d\", \"info_hash\" : \"" +
                             hash + "\" } } }";
    write_list(list);
    // Without a proxy the UDP tracker may stay, so there is nothing to mend.
    auto kept = check_saved_torrent_list(dir.path(), false);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept.at(hash).output_folder, "/d");
    // The spaces are still there. A rewrite would have put the compact form in their place.
    EXPECT_EQ(list_text(), list);
}

TEST(SavedListText, WritesCompactSortedMembersAndLowerCaseKeys) {
    SavedList list;
    // The chosen files are given as 2, 0 to show that their order is kept: the members are sorted,
    // the values inside them are not.
    list["ab"] = SavedTorrent{
        std::string(40, 'a'), {"http://t.example.org/a"}, "/x \"y\"", std::vector<std::uint64_t>{2, 0}, true};
    EXPECT_EQ(saved_list_json(list), "{\"torrents\":{\"ab\":{\"info_hash\":\"" + std::string(40, 'a') +
                                         "\",\"is_paused\":true,\"only_files\":[2,0],\"output_folder\":\"/x "
                                         "\\\"y\\\"\",\"trackers\":[\"http:"
                                         "//t.example.org/a\"]}}}");
    const auto read =
        parse_saved_list("{\"torrents\":{\"k\":{\"info_hash\":\"" + std::string(40, 'A') + "\"}}}");
    ASSERT_EQ(read.list.size(), 1u);
    // The key comes from info_hash, put in lower case. The "k" it stood under is not used.
    EXPECT_EQ(read.list.begin()->first, std::string(40, 'a'));
    // A hash that is no hash names no side files: dropped.
    EXPECT_EQ(parse_saved_list("{\"torrents\":{\"k\":{\"info_hash\":\"../../etc/passwd\"}}}").dropped, 1u);
}

}  // namespace
}  // namespace kzo::torrent
