// torrent-info and torrent-get as a user runs them, against peers in namespaces of their own.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <thread>

#include "cli/tests/run_support.hpp"
#include "cli/torrent/torrent_session.hpp"
#include "i18n/active_language.hpp"
#include "json/reader.hpp"
#include "platform/files/fs_helpers.hpp"
#include "testing/installed.hpp"
#include "testing/netns.hpp"
#include "testing/shell_output.hpp"
#include "testing/temp_dir.hpp"
#include "testing/torrent_lab.hpp"
#include "torrent/session.hpp"
#include "torrent/tests/bencode_fixture.hpp"
#include "torrent/tests/seeded_swarm.hpp"
#include "torrent/torrent_data.hpp"
#include "torrent/trackers.hpp"

namespace kzo::cli {
namespace {

namespace fs = std::filesystem;
using namespace kzo::torrent::testing;

// Before any thread: this binary's sessions live in a network of their own.
KZO_IN_FRESH_NETWORK_NAMESPACE();

// Repeatable file content from a linear congruential generator: the same size and seed give the
// same bytes. Unsigned arithmetic wraps, and the odd multiplier gives different seeds different
// starting states. Seed 0 starts at x = 1, the first step makes 0x41C67EA6, and its top byte 0x41
// becomes the first byte. The top byte is used because the low bits of such a generator repeat
// after short cycles.
std::string pattern(std::size_t size, unsigned seed) {
    std::string bytes(size, '\0');
    std::uint32_t x = seed * 2654435761u + 1;
    for (auto& b : bytes) {
        x = x * 1103515245u + 12345u;
        b = static_cast<char>(x >> 24);
    }
    return bytes;
}

// Byte for byte, without printing megabytes when they differ.
bool same_file(const fs::path& a, const fs::path& b) {
    auto x = platform::read_file(a);
    auto y = platform::read_file(b);
    // An unreadable or missing file counts as different, so two missing files are not equal. An
    // EXPECT_FALSE on this therefore also passes when one of the files is not there.
    return x && y && *x == *y;
}

// Settings for a command run inside the lab: with port mapping, local discovery and DHT off, a
// fetch can't find its seed by those ways and has to go through the tracker. The listing limit
// bounds the wait for a magnet's file list to 20 seconds.
CliContext lab_context() {
    CliContext c;
    c.torrent.upnp = false;
    c.torrent.lsd = false;
    c.torrent.dht = false;
    c.torrent.listing_limit = std::chrono::seconds(20);
    return c;
}

// Gives each test a network lab and a temporary folder of its own. The usual order in a test is to
// write the content, make the .torrent files, start the tracker with their hashes, start a seed
// and then run the command. Trackers and seeds are locals of the test body, so they go before the
// fixture's members do.
class TorrentCommands : public ::testing::Test {
  protected:
    void SetUp() override {
        KZO_SKIP_WITHOUT_SWARM();
        auto made = kzo::testing::NetLab::create();
        // A fatal failure in SetUp keeps gtest from running the test body, so the bodies use *lab
        // without checking it.
        ASSERT_TRUE(made) << made.error();
        lab = std::move(*made);
    }
    // torrent-create on `source`, then the lab's tracker written into it.
    fs::path make_torrent_file(const fs::path& source, const std::string& name) {
        const fs::path file = dir.path() / name;
        auto made = test::run({"torrent-create", source.string(), "-o", file.string()});
        // EXPECT and not ASSERT: the ASSERT macros return without a value, which doesn't compile
        // in a function that returns a path. After a failure the function goes on and still
        // returns the path, so the first message in the log is the one that counts.
        EXPECT_EQ(made.status, 0) << made.err;
        auto with = torrent::add_trackers_to_torrent(platform::read_file(file).value_or(""), {kLabAnnounce});
        EXPECT_TRUE(with);
        EXPECT_TRUE(platform::write_text_file(file, with.value_or("")));
        return file;
    }
    // The tracker gets its info hashes when it starts, so every .torrent a test needs from it must
    // be made before this call. Adding the announce address doesn't change the hash, which covers
    // only the info section.
    std::expected<kzo::testing::ServerProcess, std::string> start_tracker(
        const std::vector<fs::path>& files) {
        std::vector<std::string> hashes;
        for (const auto& f : files)
            hashes.push_back(torrent::info_hash_hex(platform::read_file(f).value_or("")).value_or(""));
        return kzo::testing::start_tracker(*lab, kLabTracker, dir.path() / "tracker", hashes);
    }
    // Makes the parent folders as needed. A failed ASSERT here leaves only this helper; the test
    // body goes on.
    void write(const fs::path& path, const std::string& bytes) {
        fs::create_directories(path.parent_path());
        ASSERT_TRUE(platform::write_text_file(path, bytes));
    }
    // Null until SetUp has made the lab.
    std::unique_ptr<kzo::testing::NetLab> lab;
    kzo::testing::TempDir dir;
};

// The content of one torrent; an empty name means that "share" is itself the file and not a
// folder.
struct Shape {
    const char* what;
    std::vector<std::pair<std::string, std::size_t>> files;  // below "share"; one entry: a single file
};

// The whole path for both layouts: the command must learn of the seed from the tracker, fetch
// everything, name the right folder and refuse to write over its own result the second time.
TEST_F(TorrentCommands, GetFetchesFromASeedThroughTheTrackerByteForByte) {
    const Shape shapes[] = {
        {"one file of 2 MiB and a byte", {{"", 2097153}}},
        {"a folder of 2 MiB and a small file", {{"a.bin", 2097152}, {"sub/b.bin", 1000}}},
    };
    std::vector<fs::path> files;
    for (int i = 0; i < 2; ++i) {
        const Shape& shape = shapes[i];
        const fs::path source = dir.path() / ("seed" + std::to_string(i)) / "share";
        // The seed i * 10 + f differs for each file (0 for the single file, 10 and 11 for the
        // folder's two), so content written under the wrong name would be noticed.
        for (std::size_t f = 0; f < shape.files.size(); ++f)
            write(shape.files[f].first.empty() ? source : source / shape.files[f].first,
                  pattern(shape.files[f].second, static_cast<unsigned>(i * 10 + f)));
        files.push_back(make_torrent_file(source, "t" + std::to_string(i) + ".torrent"));
    }
    // Started once for both torrents, after the loop above has made them, because it needs both
    // hashes.
    auto tracker = start_tracker(files);
    ASSERT_TRUE(tracker) << tracker.error();
    int round = 0;
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(shape.what);
        const fs::path seed_dir = dir.path() / ("seed" + std::to_string(round));
        const fs::path file = files[static_cast<std::size_t>(round)];
        kzo::testing::PeerSpec spec;
        spec.address = "198.51.100." + std::to_string(10 + round) + "/24";
        spec.torrent = file;
        // The folder that holds "share", not "share" itself: a torrent's name is looked up below
        // the save folder.
        spec.save = seed_dir;
        auto seed = kzo::testing::start_peer(*lab, spec, true);
        ASSERT_TRUE(seed) << seed.error();
        const fs::path out = dir.path() / ("out" + std::to_string(round));
        fs::create_directories(out);
        auto got =
            test::run({"torrent-get", file.string(), "-o", out.string(), "--seconds", "60"}, lab_context());
        ASSERT_EQ(got.status, 0) << got.err << got.out;
        // Status 0 alone is no proof of a finished fetch, since a run stopped by its time limit
        // ends with 0 too; the text tells them apart. A single file is reported by the folder it
        // was put in, a torrent with a folder of its own by that folder.
        EXPECT_EQ(got.out, "saved in " + (shape.files.size() == 1 ? out : out / "share").string() + "\n");
        for (const auto& [name, size] : shape.files) {
            const fs::path rel = name.empty() ? fs::path("share") : fs::path("share") / name;
            EXPECT_TRUE(same_file(out / rel, seed_dir / rel)) << rel;
        }
        // The same run again finds the files there and refuses them.
        auto again = test::run({"torrent-get", file.string(), "-o", out.string()}, lab_context());
        EXPECT_EQ(again.status, 1);
        // The message counts the files found, 1 for the first shape and 2 for the second.
        EXPECT_NE(again.err.find("files of the torrent are already there (" +
                                 std::to_string(shape.files.size()) + ", first: "),
                  std::string::npos)
            << again.err;
        ++round;
    }
}

// Two cases in which a successful run leaves files missing: files that were not chosen, and a time
// limit that passes before anything arrives.
TEST_F(TorrentCommands, GetFetchesOnlyTheChosenFilesAndStopsAtTheTimeLimit) {
    const fs::path seed_dir = dir.path() / "seed";
    write(seed_dir / "share" / "a.bin", pattern(2097152, 1));
    write(seed_dir / "share" / "b.bin", pattern(2097153, 2));
    const fs::path file = make_torrent_file(seed_dir / "share", "t.torrent");
    // Its hash is given to the tracker but no peer is started with it, so the run below finds no
    // one to fetch from.
    write(dir.path() / "lonely" / "c.bin", pattern(5000, 3));
    const fs::path lonely = make_torrent_file(dir.path() / "lonely" / "c.bin", "lonely.torrent");
    auto tracker = start_tracker({file, lonely});
    ASSERT_TRUE(tracker) << tracker.error();
    kzo::testing::PeerSpec spec;
    spec.address = "198.51.100.20/24";
    spec.torrent = file;
    spec.save = seed_dir;
    auto seed = kzo::testing::start_peer(*lab, spec, true);
    ASSERT_TRUE(seed) << seed.error();
    // Files are numbered from 0 in the torrent's order, so 1 picks b.bin and leaves out a.bin.
    auto got = test::run({"--json", "torrent-get", file.string(), "-o", (dir.path() / "out").string(),
                          "--files", "1", "--seconds", "60"},
                         lab_context());
    ASSERT_EQ(got.status, 0) << got.err;
    EXPECT_TRUE(same_file(dir.path() / "out" / "share" / "b.bin", seed_dir / "share" / "b.bin"));
    // Only the chosen file is complete; the other holds at most the piece it shares with it.
    EXPECT_FALSE(same_file(dir.path() / "out" / "share" / "a.bin", seed_dir / "share" / "a.bin"));
    // With --json each event is an object on a line of its own. The last '{' starts the last event
    // as long as that event holds no nested object; the text is then cut at the newline before it
    // is parsed.
    const std::string last = got.out.substr(got.out.rfind('{'));
    auto done = json::parse(last.substr(0, last.find('\n')));
    ASSERT_TRUE(done) << got.out;
    EXPECT_EQ(*done->find("event")->if_string(), "done");
    // The size of the chosen file only; both files together would be 4194305.
    EXPECT_EQ(*done->find("size")->if_u64(), 2097153u);

    // --seconds 0 stops after the first reading: no seed answers a torrent of new bytes.
    auto stopped =
        test::run({"torrent-get", lonely.string(), "-o", (dir.path() / "out2").string(), "--seconds", "0"},
                  lab_context());
    // Reaching the time limit is not an error. With a limit of 0 the text already says 1 s.
    ASSERT_EQ(stopped.status, 0) << stopped.err;
    EXPECT_EQ(stopped.out, "stopped after 1 s; 0 bytes there\n");
}

// Covers --use-existing on a whole copy and on a damaged one, where the same command without the
// option would refuse the files.
TEST_F(TorrentCommands, GetUsesFilesAlreadyThereWhenTold) {
    const std::string content = pattern(2097153, 4);
    write(dir.path() / "seed" / "c.bin", content);
    const fs::path file = make_torrent_file(dir.path() / "seed" / "c.bin", "c.torrent");
    auto tracker = start_tracker({file});
    ASSERT_TRUE(tracker) << tracker.error();
    // Everything already there: checked and finished without a peer.
    write(dir.path() / "full" / "c.bin", content);
    // The seed is started only further down, so this run can succeed only with the bytes already
    // on disk.
    auto full = test::run({"torrent-get", file.string(), "-o", (dir.path() / "full").string(),
                           "--use-existing", "--seconds", "30"},
                          lab_context());
    ASSERT_EQ(full.status, 0) << full.err;
    EXPECT_EQ(full.out, "saved in " + (dir.path() / "full").string() + "\n");
    // A damaged copy is mended from the seed: what matches stays, the rest comes again.
    std::string damaged = content;
    // XOR with a value other than zero always changes the byte, whatever the pattern put there.
    // The size stays the same, so the damage shows only when the content is checked against the
    // piece hashes, and byte 10 spoils the first piece alone.
    damaged[10] = static_cast<char>(damaged[10] ^ 0x5a);
    write(dir.path() / "part" / "c.bin", damaged);
    kzo::testing::PeerSpec spec;
    spec.address = "203.0.113.30/24";
    spec.torrent = file;
    spec.save = dir.path() / "seed";
    auto seed = kzo::testing::start_peer(*lab, spec, true);
    ASSERT_TRUE(seed) << seed.error();
    auto mended = test::run({"torrent-get", file.string(), "-o", (dir.path() / "part").string(),
                             "--use-existing", "--seconds", "60"},
                            lab_context());
    ASSERT_EQ(mended.status, 0) << mended.err;
    // Compared inside EXPECT_TRUE so that a failure doesn't print two megabytes. An unreadable
    // file reads as empty and fails.
    EXPECT_TRUE(platform::read_file(dir.path() / "part" / "c.bin").value_or("") == content);
}

// One kind of torrent and the tool that makes it; the test branches on whether a version is set.
struct KindCase {
    const char* what;
    std::optional<kzo::testing::TorrentVersion> made_by_engine;  // none: transmission-create
};

// The hashes torrent-info gives for a .torrent: its key and, for version 2, the whole hash.
std::pair<std::string, std::string> listed_hashes(const fs::path& file) {
    auto listed = test::run({"--json", "torrent-info", file.string()}, lab_context());
    EXPECT_EQ(listed.status, 0) << listed.err;
    // Only the first line of the output is parsed.
    auto value = json::parse(listed.out.substr(0, listed.out.find('\n')));
    // Output that can't be read gives two empty strings, which the checks on the hashes then have
    // to catch.
    if (!value || !value->find("info_hash")) return {};
    const json::Value* v2 = value->find("info_hash_v2");
    // An empty second hash means that the command listed none; the test takes this as version 1
    // and skips the magnet part.
    return {*value->find("info_hash")->if_string(), v2 ? *v2->if_string() : std::string()};
}

// Version 1 (transmission-create), hybrid and version 2 only (the engine's Python binding): each listed
// with "/" paths, fetched from a seed whole, and a "btmh" magnet of version 2 found through the tracker.
TEST_F(TorrentCommands, TorrentsOfEveryHashKindAreListedAndFetched) {
    // Without this tool the whole test is skipped, the two kinds that don't need it included.
    KZO_SKIP_IF_MISSING("/usr/bin/transmission-create", "transmission-cli");
    const KindCase kinds[] = {{"version 1", std::nullopt},
                              {"hybrid", kzo::testing::TorrentVersion::Hybrid},
                              {"version 2", kzo::testing::TorrentVersion::V2}};
    std::vector<fs::path> files;
    std::vector<std::string> allowed;
    std::vector<std::pair<std::string, std::string>> hashes;
    for (std::size_t i = 0; i < std::size(kinds); ++i) {
        const fs::path share = dir.path() / ("seed" + std::to_string(i)) / "share";
        // The two files add up to the 305000 bytes that the listing is checked for further down.
        // The seeds i and i + 7 keep the contents apart within a torrent and between the three.
        write(share / "a.bin", pattern(300000, static_cast<unsigned>(i)));
        write(share / "sub" / "b.txt", pattern(5000, static_cast<unsigned>(i + 7)));
        const fs::path file = dir.path() / ("k" + std::to_string(i) + ".torrent");
        if (kinds[i].made_by_engine) {
            auto made =
                kzo::testing::make_engine_torrent(share, file, *kinds[i].made_by_engine, {kLabAnnounce});
            ASSERT_TRUE(made) << made.error();
        } else {
            // The option -s 16 asks for pieces of 16 KiB, so the 300000 bytes of a.bin are 18
            // whole pieces and 5088 bytes over. The tool's output, errors included, serves only as
            // the failure message; success is judged by whether the file is there.
            auto made =
                kzo::testing::shell_output("transmission-create -s 16 -t " + std::string(kLabAnnounce) +
                                           " -o " + file.string() + " " + share.string() + " 2>&1");
            ASSERT_TRUE(fs::exists(file)) << made;
        }
        files.push_back(file);
        hashes.push_back(listed_hashes(file));
        // A version 2 torrent lists the first 40 digits of its hash as its key, so the same entry
        // is added twice for it. For a hybrid the two entries differ.
        allowed.push_back(hashes.back().first);
        // The engine announces a torrent of version 2 under the first 20 bytes of its hash too.
        if (!hashes.back().second.empty()) allowed.push_back(hashes.back().second.substr(0, 40));
    }
    // A version 1 torrent has no second hash, a hybrid has one beside its own key, and a version 2
    // torrent's key is the first 40 hex digits, that is 20 bytes, of the whole hash.
    EXPECT_TRUE(hashes[0].second.empty());
    EXPECT_FALSE(hashes[1].second.empty());
    EXPECT_EQ(hashes[2].first, hashes[2].second.substr(0, 40));
    // Not the fixture's start_tracker, which passes one hash for each file: a hybrid may be
    // announced under either of its two.
    auto tracker = kzo::testing::start_tracker(*lab, kLabTracker, dir.path() / "tracker", allowed);
    ASSERT_TRUE(tracker) << tracker.error();
    for (std::size_t i = 0; i < std::size(kinds); ++i) {
        SCOPED_TRACE(kinds[i].what);
        const fs::path seed_dir = dir.path() / ("seed" + std::to_string(i));
        kzo::testing::PeerSpec spec;
        // The addresses end in 30, 31 and 32, one for each kind.
        spec.address = "198.51.100." + std::to_string(30 + i) + "/24";
        spec.torrent = files[i];
        spec.save = seed_dir;
        auto seed = kzo::testing::start_peer(*lab, spec, true);
        ASSERT_TRUE(seed) << seed.error();
        auto info = test::run({"torrent-info", files[i].string()}, lab_context());
        ASSERT_EQ(info.status, 0) << info.err;
        EXPECT_TRUE(info.out.starts_with("share  " + hashes[i].first + "  305000 bytes\n")) << info.out;
        // The text looked for begins after the file's number, so the number isn't checked here;
        // padding files in a hybrid could shift it. The size is set to the right in 16 columns.
        EXPECT_NE(info.out.find("          300000  a.bin\n"), std::string::npos) << info.out;
        EXPECT_NE(info.out.find("            5000  sub/b.txt\n"), std::string::npos) << info.out;
        const fs::path out = dir.path() / ("out" + std::to_string(i));
        auto got = test::run({"torrent-get", files[i].string(), "-o", out.string(), "--seconds", "60"},
                             lab_context());
        ASSERT_EQ(got.status, 0) << got.err << got.out;
        for (const char* rel : {"share/a.bin", "share/sub/b.txt"})
            EXPECT_TRUE(same_file(out / rel, seed_dir / rel)) << rel;
        // A version 1 torrent has no "btmh" magnet to try.
        if (hashes[i].second.empty()) continue;
        // The magnet of version 2 alone: its metadata from the seed, then the files.
        const std::string magnet = "magnet:?xt=urn:btmh:1220" + hashes[i].second + "&tr=" + kLabAnnounce;
        auto by_magnet = test::run({"--json", "torrent-info", magnet}, lab_context());
        ASSERT_EQ(by_magnet.status, 0) << by_magnet.err;
        // The magnet carries only the version 2 hash, so a hybrid's other hash in this line shows
        // that the metadata came from the seed.
        EXPECT_NE(by_magnet.out.find("\"info_hash\":\"" + hashes[i].first + "\",\"info_hash_v2\":\"" +
                                     hashes[i].second + "\",\"name\":\"share\""),
                  std::string::npos)
            << by_magnet.out;
        const fs::path from_magnet = dir.path() / ("magnet" + std::to_string(i));
        // A folder of its own, because the files fetched through the .torrent are already in `out`
        // and would be refused.
        auto fetched =
            test::run({"torrent-get", magnet, "-o", from_magnet.string(), "--seconds", "60"}, lab_context());
        ASSERT_EQ(fetched.status, 0) << fetched.err << fetched.out;
        EXPECT_TRUE(same_file(from_magnet / "share" / "a.bin", seed_dir / "share" / "a.bin"));
    }
}

// With an adapter chosen in the settings the command's session is bound to it, as `get` is; a missing one
// stops the command naming it.
TEST_F(TorrentCommands, TheSessionIsBoundToTheChosenAdapter) {
    // The session is started directly and not through a command, so that its interfaces can be
    // read while it runs.
    const CliTorrentSettings settings = lab_context().torrent;
    // The lab bridge's address names the bridge.
    auto run = start_cli_torrents(settings, std::string(kzo::testing::kLabGateway));
    ASSERT_TRUE(run) << run.error().message;
    const auto bound = torrent::session_interfaces((*run)->session());
    EXPECT_EQ(bound.outgoing, kzo::testing::kLabGateway);
    // Only the start is compared, as the port after the colon isn't fixed by the test.
    EXPECT_TRUE(bound.listen.starts_with(std::string(kzo::testing::kLabGateway) + ":")) << bound.listen;
    (*run)->stop();
    // Destroys the first session before another start is tried.
    run->reset();
    // An interface name this time, where the call above gave an address.
    auto missing = start_cli_torrents(settings, std::string("kzo-gone0"));
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message, "the network adapter kzo-gone0 is not connected");
}

// Each session goes by the settings it is handed, whatever the one before it was handed.
TEST(TorrentSession, GoesByTheSettingsItIsHanded) {
    KZO_SKIP_WITHOUT_NETNS();
    // The second "off" comes after an "on", so a setting that lingers from the session before
    // would show in the last round.
    for (const bool dht : {false, true, false}) {
        SCOPED_TRACE(dht ? "DHT on" : "DHT off");
        CliTorrentSettings settings = lab_context().torrent;
        settings.dht = dht;
        auto run = start_cli_torrents(settings, std::nullopt);
        ASSERT_TRUE(run) << run.error().message;
        EXPECT_EQ(torrent::session_runs_dht((*run)->session()), dht);
        (*run)->stop();
    }
}

// Both outputs are compared whole, so a change in spacing, order or numbering fails here.
TEST(TorrentInfo, PrintsNumberedFilesLeavingPaddingOutPlainAndJson) {
    KZO_SKIP_WITHOUT_NETNS();
    kzo::testing::TempDir dir;
    // The padding file fills the first piece: 1000 + 15384 = 16384. It takes number 1 in the
    // torrent, so the listed files are 0 and 2 and the numbers aren't closed up. The total is 1000
    // + 70000 = 71000, without the padding.
    TorrentSpec spec = multi_file({FileSpec({"a.bin"}, 1000), FileSpec({".pad", "15384"}, 15384, "p"),
                                   FileSpec({"sub", "b.bin"}, 70000)});
    spec.name = "set";
    const fs::path file = dir.path() / "set.torrent";
    ASSERT_TRUE(platform::write_text_file(file, make_torrent(spec)));
    // Built from the spec a second time, which relies on make_torrent giving the same bytes for
    // the same spec.
    const std::string hash = torrent::info_hash_hex(make_torrent(spec)).value_or("");
    auto plain = test::run({"torrent-info", file.string()}, lab_context());
    ASSERT_EQ(plain.status, 0) << plain.err;
    EXPECT_EQ(plain.out, "set  " + hash +
                             "  71000 bytes\n"
                             "   0            1000  a.bin\n"
                             "   2           70000  sub/b.bin\n");
    auto json = test::run({"--json", "torrent-info", file.string()}, lab_context());
    ASSERT_EQ(json.status, 0) << json.err;
    // The text is compared and not parsed, so the order of the keys, alphabetical at both levels,
    // is part of what is expected.
    EXPECT_EQ(json.out,
              "{\"files\":[{\"index\":0,\"path\":\"a.bin\",\"size\":1000},{\"index\":2,\"path\":"
              "\"sub/b.bin\",\"size\":70000}],\"info_hash\":\"" +
                  hash + "\",\"name\":\"set\",\"size\":71000}\n");
}

// Each source is refused for a different reason or in a different way, and the exact text is
// checked. The broken .torrent files are put together by hand so that each breaks a single rule.
TEST(TorrentInfo, RefusalsCarryTheirTexts) {
    KZO_SKIP_WITHOUT_NETNS();
    kzo::testing::TempDir dir;
    ASSERT_TRUE(platform::write_text_file(dir.path() / "junk.torrent", "not bencode"));
    // Windows reserves the name CON with an extension too, and the check has to look at each part
    // of the path, not only the first.
    TorrentSpec unsafe = multi_file({FileSpec({"a", "CON.txt"}, 10)});
    ASSERT_TRUE(platform::write_text_file(dir.path() / "con.torrent", make_torrent(unsafe)));
    // The keys that sort after "name", shared by the three hand-made files. The 20 bytes stand for
    // one SHA-1 piece hash, enough for a file of 10 bytes in pieces of 16384.
    const std::string rest = bstr("piece length") + bint(16384) + bstr("pieces") + bstr(std::string(20, 'x'));
    // The two closing letters end the info dictionary and the outer one around it.
    const auto with_info = [](const std::string& info) { return "d" + bstr("info") + "d" + info + "ee"; };
    // The integer is written out as text because it needs the leading zero; everything else is in
    // order.
    ASSERT_TRUE(
        platform::write_text_file(dir.path() / "padded.torrent",
                                  with_info(bstr("length") + "i010e" + bstr("name") + bstr("a") + rest)));
    // "length" sorts before "name", so this order is wrong although both keys are valid.
    ASSERT_TRUE(
        platform::write_text_file(dir.path() / "unsorted.torrent",
                                  with_info(bstr("name") + bstr("a") + bstr("length") + bint(10) + rest)));
    // The keys never go backwards here, so a check for descending keys alone would let this
    // through; an equal neighbour has to be refused as well.
    ASSERT_TRUE(platform::write_text_file(
        dir.path() / "twice.torrent",
        with_info(bstr("length") + bint(10) + bstr("name") + bstr("a") + bstr("name") + bstr("b") + rest)));
    // The magnet among the cases has no peers and waits for the whole limit, so 20 seconds are cut
    // to 1.5.
    CliContext short_limit = lab_context();
    short_limit.torrent.listing_limit = std::chrono::milliseconds(1500);
    // The magnet with leading spaces and an upper-case scheme must end with the time-out text,
    // which shows that it was accepted as a magnet; the one whose hash is "zz" must be refused as
    // no magnet at all.
    const struct {
        std::string source;
        std::string error;
    } cases[] = {
        {(dir.path() / "junk.torrent").string(), "Error: this is not a magnet link or a .torrent file\n"},
        {(dir.path() / "con.torrent").string(),
         "Error: this torrent has a file name that isn't safe to write here: a/CON.txt (a Windows device "
         "name "
         "(CON, NUL, COM1\u2026))\n"},
        {"  MAGNET:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567",
         "Error: no peer sent the torrent's file list in time\n"},
        {"magnet:?xt=urn:btih:zz", "Error: this is not a magnet link or a .torrent file\n"},
        {(dir.path() / "padded.torrent").string(),
         "Error: this .torrent file can't be read: its info section is not canonical bencode: an integer "
         "with a "
         "leading zero (i010e)\n"},
        {(dir.path() / "unsorted.torrent").string(),
         "Error: this .torrent file can't be read: its info section is not canonical bencode: the key "
         "\"length\" after \"name\" (keys must be sorted)\n"},
        {(dir.path() / "twice.torrent").string(),
         "Error: this .torrent file can't be read: its info section is not canonical bencode: the key "
         "\"name\" "
         "given twice\n"},
    };
    for (const auto& c : cases) {
        auto got = test::run({"torrent-info", c.source}, short_limit);
        EXPECT_EQ(got.status, 1) << c.source;
        // A refusal goes to the error output only, so a script reading the standard output gets
        // nothing.
        EXPECT_EQ(got.out, "") << c.source;
        EXPECT_EQ(got.err, c.error) << c.source;
    }
}

TEST(TorrentInfo, ANameOfUtf8AfterTheBytesFfFeReadsAsUtf8) {
    KZO_SKIP_WITHOUT_NETNS();
    kzo::testing::TempDir dir;
    TorrentSpec spec;
    // FF FE is the byte order mark of UTF-16, but the bytes after it are UTF-8, where C3 AF is one
    // letter. Taking the mark at its word would pair the bytes into other characters; the name
    // expected below drops the two bytes and keeps the rest.
    spec.name =
        "\xFF\xFE"
        "na\xC3\xAFve.txt";
    const fs::path file = dir.path() / "name.torrent";
    ASSERT_TRUE(platform::write_text_file(file, make_torrent(spec)));
    // Taken over the raw bytes, the two dropped from the printed name included.
    const std::string hash = torrent::info_hash_hex(make_torrent(spec)).value_or("");
    auto plain = test::run({"torrent-info", file.string()}, lab_context());
    ASSERT_EQ(plain.status, 0) << plain.err;
    // A single-file torrent is listed as file 0 under the torrent's own name.
    EXPECT_EQ(plain.out,
              "na\xC3\xAFve.txt  " + hash + "  100 bytes\n   0             100  na\xC3\xAFve.txt\n");
}

TEST(TorrentInfo, TheProxySettingWithoutASocksProxyStopsTheCommand) {
    CliContext c = lab_context();
    // The context asks for the proxy without naming one. The command must stop and say so, not
    // connect without it.
    c.torrent.use_proxy = true;
    auto got = test::run({"torrent-info", "magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567"}, c);
    EXPECT_EQ(got.status, 1);
    EXPECT_EQ(
        got.err,
        "Error: Torrent settings say to use the proxy, and Options \u2192 Proxy / Socks has no SOCKS5 proxy: "
        "set one, or turn Use the proxy off\n");
}

}  // namespace
}  // namespace kzo::cli

namespace kzo::cli {
namespace {

// An adapter in the settings that this computer does not have stops the torrent commands naming it, as it
// stops `get`.
TEST(TorrentAdapter, AMissingAdapterStopsTheTorrentCommandsAsItStopsGet) {
    kzo::testing::TempDir dir;
    TorrentSpec spec;
    const fs::path file = dir.path() / "one.torrent";
    ASSERT_TRUE(platform::write_text_file(file, make_torrent(spec)));
    const std::string gone = "the network adapter kzo-gone0 is not connected";
    CliContext context = lab_context();
    // The torrent commands take the adapter from the context, while `get` is also given it as an
    // option.
    context.adapter = "kzo-gone0";
    auto get = test::run({"get", "http://192.0.2.200/file.bin", "--adapter", "kzo-gone0", "-o",
                          (dir.path() / "file.bin").string()},
                         context);
    // Searched for within the output, where the torrent commands below must print this one line
    // and nothing else.
    EXPECT_EQ(get.status, 1);
    EXPECT_NE(get.err.find(gone), std::string::npos) << get.err;
    const std::vector<std::vector<std::string>> commands = {
        {"torrent-get", file.string(), "-o", dir.path().string()}, {"torrent-info", file.string()}};
    for (const auto& command : commands) {
        auto got = test::run(command, context);
        EXPECT_EQ(got.status, 1) << command.front();
        EXPECT_EQ(got.err, "Error: " + gone + "\n") << command.front();
        EXPECT_EQ(got.out, "") << command.front();
    }
    // In the interface language, as `get` says it.
    i18n::apply_language_choice("de");
    const std::string german = "Fehler: der Netzwerkadapter kzo-gone0 ist nicht verbunden\n";
    for (const auto& command : commands)
        EXPECT_EQ(test::run(command, context).err, german) << command.front();
    // The language is shared by the whole process, and other tests here compare English texts. The
    // checks above are EXPECTs, which don't return early, so this line is reached after a mismatch
    // too.
    i18n::set_active_language(i18n::kEnglishIndex);
}

// Ended by SIGTERM or SIGINT while it waits for a magnet's metadata, the command removes its session folder
// and then ends as the signal says, at once; through the launcher too, which ends with 128 and the signal
// (Ctrl+C reaches the terminal's whole group, SIGTERM the launcher, which passes it on). A signal as soon as
// the folder shows comes while the session still starts, before the command's handlers are in place.
TEST(TorrentSignals, AnInterruptedCommandLeavesNoSessionFolder) {
    KZO_SKIP_WITHOUT_NETNS();
    // One program, command and signal; `at_once` sends the signal without giving the command time
    // to settle.
    struct Case {
        const char* program;
        const char* command;
        int sig;
        bool launcher;
        bool at_once = false;
    };
    // Direct and launcher runs with both signals, then three cases that hit the start of the
    // session.
    for (const Case& c : {Case{"kivodownloadmanager", "torrent-info", SIGTERM, false},
                          Case{"kivodownloadmanager", "torrent-info", SIGINT, false},
                          Case{"kivodownloadmanager", "torrent-get", SIGTERM, false},
                          Case{"kivodownloadmanager", "torrent-get", SIGINT, false},
                          Case{"kivodownloadmanager-cli", "torrent-get", SIGTERM, true},
                          Case{"kivodownloadmanager-cli", "torrent-get", SIGINT, true},
                          Case{"kivodownloadmanager", "torrent-info", SIGTERM, false, true},
                          Case{"kivodownloadmanager", "torrent-get", SIGINT, false, true},
                          Case{"kivodownloadmanager-cli", "torrent-get", SIGTERM, true, true}}) {
        SCOPED_TRACE(std::string(c.program) + " " + c.command + " " + std::to_string(c.sig) +
                     (c.at_once ? " at once" : ""));
        kzo::testing::TempDir dir;
        kzo::testing::ServerSpec spec;
        // The built programs run as processes of their own, since the signal has to end them and
        // not the test.
        spec.argv = {std::string(KZO_BIN_DIR) + "/" + c.program};
        // The launcher is started without this option.
        if (!c.launcher) spec.argv.push_back("--cli");
        spec.argv.insert(spec.argv.end(),
                         {c.command, "magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567"});
        if (std::string_view(c.command) == "torrent-get")
            spec.argv.insert(spec.argv.end(), {"-o", dir.path().string()});
        // With TMPDIR in the test's folder the session folder appears where it can be counted, and
        // HOME and the data folder keep the run away from the user's own files.
        spec.env = std::vector<std::string>{"TMPDIR=" + dir.path().string(), "HOME=" + dir.path().string(),
                                            "KZO_DATA_DIR=" + (dir.path() / "data").string()};
        auto run = kzo::testing::ServerProcess::start(spec);
        ASSERT_TRUE(run) << run.error();
        // Counts the entries directly below the test's folder whose names start with ".tmp". It
        // reads the disk anew at each call, so it serves before and after the signal.
        auto session_folders = [&] {
            std::size_t n = 0;
            for (const auto& e : fs::directory_iterator(dir.path()))
                n += e.path().filename().string().starts_with(".tmp");
            return n;
        };
        // Looks every millisecond, for at least 5 seconds if nothing shows. The short step matters
        // to the `at_once` cases, which must signal while the session is still starting.
        for (int i = 0; i < 5000 && session_folders() == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_EQ(session_folders(), 1u) << run->log();
        // Time for the command to put its handlers in place and begin waiting for the metadata.
        if (!c.at_once) std::this_thread::sleep_for(std::chrono::milliseconds(300));
        // The group is the terminal's: Ctrl+C reaches every process of it.
        ASSERT_EQ(::kill(c.sig == SIGINT ? -run->pid() : run->pid(), c.sig), 0);
        // Allows about 5 seconds, 100 steps of 50 ms, for the cleanup.
        for (int i = 0; i < 100 && run->running(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ASSERT_FALSE(run->running());
        ASSERT_TRUE(run->wait_status());
        // The launcher exits normally with a code, 143 for SIGTERM (128 + 15) and 130 for SIGINT
        // (128 + 2).
        if (c.launcher) {
            EXPECT_TRUE(WIFEXITED(*run->wait_status()));
            EXPECT_EQ(WEXITSTATUS(*run->wait_status()), 128 + c.sig);
        } else {
            // True only when the signal itself ended the process; a plain exit with 143 would fail
            // here, as a calling shell could tell the two apart.
            EXPECT_TRUE(WIFSIGNALED(*run->wait_status()));
            EXPECT_EQ(WTERMSIG(*run->wait_status()), c.sig);
        }
        // Counted once the started process has ended, so a launcher that returned before its
        // command had removed the folder could fail here.
        EXPECT_EQ(session_folders(), 0u);
    }
}

}  // namespace
}  // namespace kzo::cli
