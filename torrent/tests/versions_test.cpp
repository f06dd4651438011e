// Torrents of every hash kind as the engine makes them (version 1, version 2 only, and the hybrid that
// current clients make by default), read by our own reader the way the engine reads them, and added to a
// session under the key the engine answers with. Also the texts and bencode a torrent brings.
#include <gtest/gtest.h>

#include <libtorrent/torrent_info.hpp>

#include "i18n/active_language.hpp"
#include "platform/files/fs_helpers.hpp"
#include "platform/text/text.hpp"
#include "testing/installed.hpp"
#include "testing/netns.hpp"
#include "testing/temp_dir.hpp"
#include "testing/torrent_lab.hpp"
#include "torrent/bencode_scan.hpp"
#include "torrent/session.hpp"
#include "torrent/tests/bencode_fixture.hpp"
#include "torrent/tests/session_options.hpp"
#include "torrent/torrent_data.hpp"
#include "torrent/torrent_text.hpp"

namespace kzo::torrent {
namespace {

namespace fs = std::filesystem;
using kzo::testing::TorrentVersion;

KZO_IN_FRESH_NETWORK_NAMESPACE();

// Takes any hash type with data() and size(); here the 20 bytes of a version 1 hash and the 32 of
// a version 2 hash.
std::string hex(const auto& hash) {
    return platform::lower_hex({reinterpret_cast<const char*>(hash.data()), hash.size()});
}

// One torrent in two forms: the file's bytes for our reader and the engine's parse of those same
// bytes, so a difference between them can only come from the reading.
struct Made {
    std::string bytes;
    std::shared_ptr<lt::torrent_info> engine;  // the engine's own reading, to compare with
};

// Uses EXPECT because ASSERT can't return from a function that gives back a value. After a failure
// the caller still gets a Made, perhaps with empty bytes, and the test is already marked as
// failed.
Made make_of(const fs::path& source, const fs::path& file, TorrentVersion version) {
    auto made = kzo::testing::make_engine_torrent(source, file, version);
    EXPECT_TRUE(made) << made.error();
    Made out;
    out.bytes = platform::read_file(file).value_or("");
    lt::error_code ec;
    // With an error_code the engine reports a parse error instead of throwing; from_span picks the
    // constructor that reads a buffer rather than a path.
    out.engine = std::make_shared<lt::torrent_info>(
        lt::span<const char>(out.bytes.data(), static_cast<std::ptrdiff_t>(out.bytes.size())), ec,
        lt::from_span);
    EXPECT_FALSE(ec) << ec.message();
    return out;
}

TEST(TorrentVersions, EveryKindReadsAsTheEngineReadsItAndAddsUnderItsKey) {
    KZO_SKIP_IF_MISSING("/usr/bin/python3", "python3-libtorrent");
    KZO_SKIP_WITHOUT_NETNS();
    kzo::testing::TempDir dir;
    const fs::path share = dir.path() / "share";
    fs::create_directories(share / "sub");
    // 100000 is no multiple of a 16 KiB piece or any larger power of two (6 × 16384 = 98304). A
    // hybrid starts each file on a piece boundary, so it needs a padding entry after this one.
    ASSERT_TRUE(platform::write_text_file(share / "a.bin", std::string(100000, 'a')));
    ASSERT_TRUE(platform::write_text_file(share / "sub" / "b.txt", std::string(5000, 'b')));
    ASSERT_TRUE(platform::write_text_file(dir.path() / "one.bin", std::string(40000, 'c')));
    // One session serves all the cases, so each case removes its torrent before the next is added.
    auto session = start_session(testing::test_session_options(dir.path() / "session"));
    ASSERT_TRUE(session);
    const struct {
        const char* what;
        fs::path source;
        TorrentVersion version;
    } cases[] = {
        {"version 1", share, TorrentVersion::V1},
        {"hybrid", share, TorrentVersion::Hybrid},
        {"version 2", share, TorrentVersion::V2},
        {"hybrid, one file", dir.path() / "one.bin", TorrentVersion::Hybrid},
        {"version 2, one file", dir.path() / "one.bin", TorrentVersion::V2},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Made made = make_of(c.source, dir.path() / (std::to_string(n++) + ".torrent"), c.version);
        ASSERT_TRUE(made.engine);
        const auto& hashes = made.engine->info_hashes();
        // The key is the version 1 hash wherever there is one. For a hybrid get_best() would give
        // the version 2 hash cut to 20 bytes, which is right only for version 2 alone, hence the
        // has_v1() test first.
        const std::string key = hex(hashes.has_v1() ? hashes.v1 : hashes.get_best());
        EXPECT_EQ(info_hash_hex(made.bytes).value_or(""), key);
        // The same files at the same indices as the engine's, padding included.
        auto files = read_torrent_files(made.bytes);
        ASSERT_TRUE(files) << describe(files.error());
        const auto& storage = made.engine->files();
        // An assertion, because the loop below indexes our list with the engine's indices.
        ASSERT_EQ(files->size(), static_cast<std::size_t>(storage.num_files()));
        for (lt::file_index_t i : storage.file_range()) {
            const auto& mine = (*files)[static_cast<std::size_t>(static_cast<int>(i))];
            EXPECT_EQ(mine.length, static_cast<std::uint64_t>(storage.file_size(i)));
            // The flag test gives a flags value, not a bool, and needs the conversion to be
            // compared.
            EXPECT_EQ(mine.padding, bool(storage.file_flags(i) & lt::file_storage::flag_pad_file));
        }
        auto listed = list_torrent(**session, TorrentFileSource{made.bytes}, std::chrono::seconds(1));
        ASSERT_TRUE(listed) << describe(listed.error());
        EXPECT_EQ(listed->info_hash, key);
        // The full 64 digits of the version 2 hash, not the shortened key; version 1 torrents have
        // none.
        EXPECT_EQ(listed->info_hash_v2, hashes.has_v2() ? std::optional(hex(hashes.v2)) : std::nullopt);
        const std::string magnet = magnet_link_of_torrent(made.bytes).value_or("");
        // Checked in both directions: a hash the torrent has must be in the link, and one it lacks
        // must not appear, not even as zeros.
        EXPECT_EQ(magnet.find("xt=urn:btih:" + hex(hashes.v1)) != std::string::npos, hashes.has_v1())
            << magnet;
        // btmh takes a multihash: 12 stands for SHA-256 and 20 is the length in hex, 32 bytes.
        EXPECT_EQ(magnet.find("xt=urn:btmh:1220" + hex(hashes.v2)) != std::string::npos, hashes.has_v2())
            << magnet;
        // The engine answers with the torrent's own key, not "another torrent".
        auto added = add_torrent(**session, made.bytes, (dir.path() / "out").string(), {}, {}, true);
        ASSERT_TRUE(added) << describe(added.error());
        EXPECT_EQ(*added, key);
        EXPECT_TRUE(session_has_torrent(**session, key));
        EXPECT_TRUE(remove_torrent(**session, key, false));
    }
    shutdown_torrent_session(**session);
}

TEST(TorrentBencode, AnInfoSectionThatIsNotCanonicalIsRefusedWithItsReason) {
    using namespace testing;
    // Twenty bytes are one SHA-1, and one piece is what five bytes of content need. The fragments
    // fit together, so a row below is refused for its bencode and not for its figures.
    const std::string pieces = bstr("pieces") + bstr(std::string(20, 'x'));
    const std::string length = bstr("length") + "i5e";
    const std::string name = bstr("name") + bstr("a");
    const std::string piece_length = bstr("piece length") + "i16384e";
    // The two closing letters end the info dictionary and then the outer one.
    auto torrent = [](const std::string& info) { return "d" + bstr("info") + "d" + info + "ee"; };
    // Each row breaks one rule in an otherwise well-formed section, whose sorted order is length,
    // name, piece length, pieces, private. why and german are only the ends of the messages; the
    // common beginnings are in the checks below.
    const struct {
        const char* what;
        std::string info;
        std::string why;
        std::string german;
    } cases[] = {
        {"a leading zero", bstr("length") + "i05e" + name + piece_length + pieces,
         "an integer with a leading zero (i05e)", "eine Ganzzahl mit führender Null (i05e)"},
        {"i010e", bstr("length") + "i010e" + name + piece_length + pieces,
         "an integer with a leading zero (i010e)", "eine Ganzzahl mit führender Null (i010e)"},
        {"a negative zero", length + name + piece_length + pieces + bstr("private") + "i-0e",
         "an integer with a leading zero (i-0e)", "eine Ganzzahl mit führender Null (i-0e)"},
        {"unsorted keys", name + length + piece_length + pieces,
         "the key \"length\" after \"name\" (keys must be sorted)",
         "der Schlüssel \"length\" nach \"name\" (Schlüssel müssen sortiert sein)"},
        {"a repeated key", length + name + name + piece_length + pieces, "the key \"name\" given twice",
         "der Schlüssel \"name\" kommt zweimal vor"},
        {"a length with a leading zero", length + bstr("name") + "01:a" + piece_length + pieces,
         "a length with a leading zero", "eine Länge mit führender Null"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto hash = info_hash_hex(torrent(c.info));
        // error() may be read only when there is no value, so the test stops here if the hash was
        // given after all.
        ASSERT_FALSE(hash);
        EXPECT_EQ(describe(hash.error()),
                  "this .torrent file can't be read: its info section is not canonical bencode: " + c.why);
        // Shown, the reason is in the interface language with the rest; the log keeps it in English.
        i18n::apply_language_choice("de");
        const std::string shown = torrent_failure_text(hash.error());
        // Taken while German is still active, which is what shows that describe() doesn't follow
        // the interface language.
        const std::string logged = describe(hash.error());
        // The language outlasts this round, so English is set again before the next one and before
        // other tests.
        i18n::set_active_language(i18n::kEnglishIndex);
        EXPECT_EQ(shown,
                  "diese .torrent-Datei lässt sich nicht lesen: ihr Info-Abschnitt ist kein kanonisches "
                  "Bencode: " +
                      c.german);
        EXPECT_EQ(logged,
                  "this .torrent file can't be read: its info section is not canonical bencode: " + c.why);
    }
    // The canonical form reads; the top level is the program's own to rewrite and may stay as it is.
    EXPECT_TRUE(info_hash_hex(torrent(length + name + piece_length + pieces)));
    // Here info comes before announce, out of order, and is still accepted: the hash covers the
    // info section alone.
    EXPECT_TRUE(info_hash_hex("d" + bstr("info") + "d" + length + name + piece_length + pieces + "e" +
                              bstr("announce") + bstr("http://a.example/") + "e"));
    // The fault names the key that came too late first, then the one before it: "a" after "b".
    EXPECT_EQ(noncanonical_bencode("d1:bi1e1:ai2ee"),
              (BencodeFault{BencodeFaultKind::UnsortedKey, {}, "a", "b"}));
    // A zero on its own, a negative number and an empty string are canonical; the leading-zero
    // rule must not catch i0e or 0:.
    EXPECT_EQ(noncanonical_bencode("li0ei-1e0:e"), std::nullopt);
}

TEST(TorrentText, NamesAreUtf8AndOnlyTheRestIsGuessed) {
    // A byte-order mark alone doesn't make a text UTF-16: where UTF-8 text follows, only the mark
    // is dropped. The UTF-16 rows give the length 6 because a string made from a plain literal
    // would end at the first zero byte. The first of them is split in two because "\xFEa" would be
    // read as one escape.
    const struct {
        const char* what;
        std::string bytes;
        std::string text;
    } cases[] = {
        {"UTF-8 after FF FE", std::string("\xFF\xFE") + "na\xC3\xAFve.txt", "na\xC3\xAFve.txt"},
        {"UTF-8 after FE FF", std::string("\xFE\xFF") + "a.txt", "a.txt"},
        {"UTF-16LE after FF FE",
         std::string("\xFF\xFE"
                     "a\0b\0",
                     6),
         "ab"},
        {"UTF-16BE after FE FF", std::string("\xFE\xFF\0a\0b", 6), "ab"},
        {"Latin-1", "caf\xE9", "caf\xC3\xA9"},
    };
    // windows-1252 is used where the bytes aren't UTF-8: E9 becomes é, C3 A9 in UTF-8. The other
    // rows come out right without it.
    for (const auto& c : cases) EXPECT_EQ(decode_torrent_text(c.bytes, "windows-1252"), c.text) << c.what;
}

}  // namespace
}  // namespace kzo::torrent
