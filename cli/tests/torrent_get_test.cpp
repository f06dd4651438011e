// torrent-info and torrent-get as a user runs them, against peers in namespaces of their own.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <thread>

#include "cli/tests/run_support.hpp"
#include "json/reader.hpp"
#include "platform/fs_helpers.hpp"
#include "testing/installed.hpp"
#include "testing/netns.hpp"
#include "testing/temp_dir.hpp"
#include "testing/torrent_lab.hpp"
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

// Makes repeatable bytes: the same seed gives the same content, so a seed's file can be made again
// for comparison. The arithmetic wraps at 32 bits by design. With seed 0, x starts at 1 and
// becomes 1103527590, whose top byte is 65.
std::string pattern(std::size_t size, unsigned seed) {
    std::string bytes(size, '\0');
    std::uint32_t x = seed * 2654435761u + 1;
    for (auto& b : bytes) {
        x = x * 1103515245u + 12345u;
        // The top byte is taken because the low bits of such a generator repeat after a few steps;
        // the lowest byte alone would come round every 256.
        b = static_cast<char>(x >> 24);
    }
    return bytes;
}

// Byte for byte, without printing megabytes when they differ.
bool same_file(const fs::path& a, const fs::path& b) {
    // A file that can't be read makes the answer false, even if both are missing. A test that
    // expects false therefore also accepts a file that was never written.
    auto x = platform::read_file(a);
    auto y = platform::read_file(b);
    return x && y && *x == *y;
}

// With these three ways of reaching peers off, the seeds are found through the lab's tracker,
// whose address is written into the .torrent files. Where no peer exists, the listing limit bounds
// the wait.
CliContext lab_context() {
    CliContext c;
    c.torrent.upnp = false;
    c.torrent.lsd = false;
    c.torrent.dht = false;
    c.torrent.listing_limit = std::chrono::seconds(20);
    return c;
}

// The tests keep one order: write the content, make the .torrent, start the tracker with its hash,
// start a seed, then run the command. Each step needs what the one before it left in the temporary
// folder.
class TorrentCommands : public ::testing::Test {
  protected:
    void SetUp() override {
        // Comes before the lab is made, so that a machine that can't run a swarm skips the test
        // and doesn't fail at creating the lab.
        KZO_SKIP_WITHOUT_SWARM();
        auto made = kzo::testing::NetLab::create();
        ASSERT_TRUE(made) << made.error();
        lab = std::move(*made);
    }
    // torrent-create on `source`, then the lab's tracker written into it.
    fs::path make_torrent_file(const fs::path& source, const std::string& name) {
        const fs::path file = dir.path() / name;
        auto made = test::run({"torrent-create", source.string(), "-o", file.string()});
        EXPECT_EQ(made.status, 0) << made.err;
        // torrent-create writes no tracker, so without this step the command would have no address
        // to ask for peers. The tracker stands outside the info dictionary, and the torrent's hash
        // stays the same.
        auto with = torrent::add_trackers_to_torrent(platform::read_file(file).value_or(""), {kLabAnnounce});
        EXPECT_TRUE(with);
        EXPECT_TRUE(platform::write_text_file(file, with.value_or("")));
        return file;
    }
    std::expected<kzo::testing::ServerProcess, std::string> start_tracker(
        const std::vector<fs::path>& files) {
        std::vector<std::string> hashes;
        // The tracker gets its hashes at its start, so every .torrent a test uses must have been
        // written by then. One that can't be read adds an empty hash.
        for (const auto& f : files)
            hashes.push_back(torrent::info_hash_hex(platform::read_file(f).value_or("")).value_or(""));
        return kzo::testing::start_tracker(*lab, kLabTracker, dir.path() / "tracker", hashes);
    }
    // A failed ASSERT returns from this helper only; the calling test is marked as failed but goes
    // on.
    void write(const fs::path& path, const std::string& bytes) {
        fs::create_directories(path.parent_path());
        ASSERT_TRUE(platform::write_text_file(path, bytes));
    }
    std::unique_ptr<kzo::testing::NetLab> lab;
    kzo::testing::TempDir dir;
};

struct Shape {
    const char* what;
    std::vector<std::pair<std::string, std::size_t>> files;  // below "share"; one entry: a single file
};

TEST_F(TorrentCommands, GetFetchesFromASeedThroughTheTrackerByteForByte) {
    // Both shapes need a second, short piece: the first has 2097153 bytes in all, the second
    // 2098152.
    const Shape shapes[] = {
        {"one file of 2 MiB and a byte", {{"", 2097153}}},
        {"a folder of 2 MiB and a small file", {{"a.bin", 2097152}, {"sub/b.bin", 1000}}},
    };
    std::vector<fs::path> files;
    // All torrents are made in a loop of their own, because the one tracker that serves both
    // rounds must know both hashes when it starts.
    for (int i = 0; i < 2; ++i) {
        const Shape& shape = shapes[i];
        const fs::path source = dir.path() / ("seed" + std::to_string(i)) / "share";
        // An empty name means that "share" is the file itself, not a folder. The seeds are 0 for
        // the first shape and 10 and 11 for the second, so no two files share their content.
        for (std::size_t f = 0; f < shape.files.size(); ++f)
            write(shape.files[f].first.empty() ? source : source / shape.files[f].first,
                  pattern(shape.files[f].second, static_cast<unsigned>(i * 10 + f)));
        files.push_back(make_torrent_file(source, "t" + std::to_string(i) + ".torrent"));
    }
    auto tracker = start_tracker(files);
    ASSERT_TRUE(tracker) << tracker.error();
    int round = 0;
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(shape.what);
        const fs::path seed_dir = dir.path() / ("seed" + std::to_string(round));
        const fs::path file = files[static_cast<std::size_t>(round)];
        kzo::testing::PeerSpec spec;
        // Each round's seed gets an address of its own, .10 and then .11.
        spec.address = "198.51.100." + std::to_string(10 + round) + "/24";
        spec.torrent = file;
        // The seed saves in the folder that holds "share", not in "share" itself, since the
        // torrent's name is added to the save path.
        spec.save = seed_dir;
        auto seed = kzo::testing::start_peer(*lab, spec, true);
        ASSERT_TRUE(seed) << seed.error();
        const fs::path out = dir.path() / ("out" + std::to_string(round));
        fs::create_directories(out);
        auto got =
            test::run({"torrent-get", file.string(), "-o", out.string(), "--seconds", "60"}, lab_context());
        ASSERT_EQ(got.status, 0) << got.err << got.out;
        // A single file is reported with the folder it was put in, a torrent of several files with
        // the folder made for it: out against out/share.
        EXPECT_EQ(got.out, "saved in " + (shape.files.size() == 1 ? out : out / "share").string() + "\n");
        for (const auto& [name, size] : shape.files) {
            const fs::path rel = name.empty() ? fs::path("share") : fs::path("share") / name;
            EXPECT_TRUE(same_file(out / rel, seed_dir / rel)) << rel;
        }
        // The same run again finds the files there and refuses them.
        auto again = test::run({"torrent-get", file.string(), "-o", out.string()}, lab_context());
        // Without --use-existing a finished download is not taken up again. The message counts the
        // files found, 1 for the first shape and 2 for the second.
        EXPECT_EQ(again.status, 1);
        EXPECT_NE(again.err.find("files of the torrent are already there (" +
                                 std::to_string(shape.files.size()) + ", first: "),
                  std::string::npos)
            << again.err;
        ++round;
    }
}

TEST_F(TorrentCommands, GetFetchesOnlyTheChosenFilesAndStopsAtTheTimeLimit) {
    const fs::path seed_dir = dir.path() / "seed";
    write(seed_dir / "share" / "a.bin", pattern(2097152, 1));
    write(seed_dir / "share" / "b.bin", pattern(2097153, 2));
    const fs::path file = make_torrent_file(seed_dir / "share", "t.torrent");
    write(dir.path() / "lonely" / "c.bin", pattern(5000, 3));
    // The tracker knows this torrent, but no seed is started for it, so its download can't get a
    // byte.
    const fs::path lonely = make_torrent_file(dir.path() / "lonely" / "c.bin", "lonely.torrent");
    auto tracker = start_tracker({file, lonely});
    ASSERT_TRUE(tracker) << tracker.error();
    kzo::testing::PeerSpec spec;
    spec.address = "198.51.100.20/24";
    spec.torrent = file;
    spec.save = seed_dir;
    auto seed = kzo::testing::start_peer(*lab, spec, true);
    ASSERT_TRUE(seed) << seed.error();
    // The folder given with -o isn't made beforehand here, so the command has to make it.
    auto got = test::run({"--json", "torrent-get", file.string(), "-o", (dir.path() / "out").string(),
                          "--files", "1", "--seconds", "60"},
                         lab_context());
    ASSERT_EQ(got.status, 0) << got.err;
    EXPECT_TRUE(same_file(dir.path() / "out" / "share" / "b.bin", seed_dir / "share" / "b.bin"));
    // Only the chosen file is complete; the other holds at most the piece it shares with it.
    EXPECT_FALSE(same_file(dir.path() / "out" / "share" / "a.bin", seed_dir / "share" / "a.bin"));
    // With --json the output is a row of objects, one to a line. The last "{" starts the last of
    // them only as long as that object holds no other object inside it.
    const std::string last = got.out.substr(got.out.rfind('{'));
    auto done = json::parse(last.substr(0, last.find('\n')));
    ASSERT_TRUE(done) << got.out;
    EXPECT_EQ(*done->find("event")->if_string(), "done");
    // The size counts the chosen file alone: 2097153 bytes, not the 4194305 of both.
    EXPECT_EQ(*done->find("size")->if_u64(), 2097153u);

    // --seconds 0 stops after the first reading: no seed answers a torrent of new bytes.
    auto stopped =
        test::run({"torrent-get", lonely.string(), "-o", (dir.path() / "out2").string(), "--seconds", "0"},
                  lab_context());
    // Reaching the time limit is no failure: the status is 0 even with nothing fetched. A limit of
    // 0 means the shortest run, not a run without limit.
    ASSERT_EQ(stopped.status, 0) << stopped.err;
    EXPECT_EQ(stopped.out, "stopped after 1 s; 0 bytes there\n");
}

TEST_F(TorrentCommands, GetUsesFilesAlreadyThereWhenTold) {
    const std::string content = pattern(2097153, 4);
    write(dir.path() / "seed" / "c.bin", content);
    const fs::path file = make_torrent_file(dir.path() / "seed" / "c.bin", "c.torrent");
    auto tracker = start_tracker({file});
    ASSERT_TRUE(tracker) << tracker.error();
    // Everything already there: checked and finished without a peer.
    write(dir.path() / "full" / "c.bin", content);
    // No seed runs yet, so a success here can only come from the bytes already on disk.
    auto full = test::run({"torrent-get", file.string(), "-o", (dir.path() / "full").string(),
                           "--use-existing", "--seconds", "30"},
                          lab_context());
    ASSERT_EQ(full.status, 0) << full.err;
    EXPECT_EQ(full.out, "saved in " + (dir.path() / "full").string() + "\n");
    // A damaged copy is mended from the seed: what matches stays, the rest comes again.
    std::string damaged = content;
    // The changed byte lies in the first piece, which must be fetched again; the second piece, a
    // single byte, still matches. An XOR with a value other than zero is sure to change the byte,
    // whatever it was.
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
    // Compared inside EXPECT_TRUE so that a difference doesn't print two megabytes.
    EXPECT_TRUE(platform::read_file(dir.path() / "part" / "c.bin").value_or("") == content);
}

TEST(TorrentInfo, PrintsNumberedFilesLeavingPaddingOutPlainAndJson) {
    KZO_SKIP_WITHOUT_NETNS();
    kzo::testing::TempDir dir;
    // The padding fills 1000 bytes up to 16384, so the next file starts on a 16 KiB boundary. It
    // takes index 1 in the torrent.
    TorrentSpec spec = multi_file({FileSpec({"a.bin"}, 1000), FileSpec({".pad", "15384"}, 15384, "p"),
                                   FileSpec({"sub", "b.bin"}, 70000)});
    spec.name = "set";
    const fs::path file = dir.path() / "set.torrent";
    ASSERT_TRUE(platform::write_text_file(file, make_torrent(spec)));
    const std::string hash = torrent::info_hash_hex(make_torrent(spec)).value_or("");
    auto plain = test::run({"torrent-info", file.string()}, lab_context());
    ASSERT_EQ(plain.status, 0) << plain.err;
    // The numbers stay the positions in the torrent, so the list goes from 0 to 2 where the
    // padding was left out. The total leaves it out too: 1000 and 70000 make 71000.
    EXPECT_EQ(plain.out, "set  " + hash +
                             "  71000 bytes\n"
                             "   0            1000  a.bin\n"
                             "   2           70000  sub\\b.bin\n");
    auto json = test::run({"--json", "torrent-info", file.string()}, lab_context());
    ASSERT_EQ(json.status, 0) << json.err;
    // A path's backslash is escaped in the JSON and once more in this literal, so four here stand
    // for one in the path.
    EXPECT_EQ(json.out,
              "{\"files\":[{\"index\":0,\"path\":\"a.bin\",\"size\":1000},{\"index\":2,\"path\":"
              "\"sub\\\\b.bin\",\"size\":70000}],\"info_hash\":\"" +
                  hash + "\",\"name\":\"set\",\"size\":71000}\n");
}

TEST(TorrentInfo, RefusalsCarryTheirTexts) {
    KZO_SKIP_WITHOUT_NETNS();
    kzo::testing::TempDir dir;
    ASSERT_TRUE(platform::write_text_file(dir.path() / "junk.torrent", "not bencode"));
    // CON is reserved on Windows with an extension too, so CON.txt is refused on this platform as
    // well, and the whole torrent with it.
    TorrentSpec unsafe = multi_file({FileSpec({"a", "CON.txt"}, 10)});
    ASSERT_TRUE(platform::write_text_file(dir.path() / "con.torrent", make_torrent(unsafe)));
    CliContext short_limit = lab_context();
    // The third case below waits out the whole limit, as no peer exists. A second and a half in
    // place of twenty keeps the test short.
    short_limit.torrent.listing_limit = std::chrono::milliseconds(1500);
    // The third source has spaces in front and its scheme in capitals; getting as far as the wait
    // for peers shows that it was taken as a magnet link. The last one has a hash that isn't one
    // and is refused as no link at all.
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
    };
    for (const auto& c : cases) {
        auto got = test::run({"torrent-info", c.source}, short_limit);
        EXPECT_EQ(got.status, 1) << c.source;
        EXPECT_EQ(got.out, "") << c.source;
        EXPECT_EQ(got.err, c.error) << c.source;
    }
}

// The link is a good one, so the error can only come from the settings: told to use a proxy that
// isn't there, the command stops instead of going out without it.
TEST(TorrentInfo, TheProxySettingWithoutASocksProxyStopsTheCommand) {
    CliContext c = lab_context();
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

// Ended by SIGTERM or SIGINT while it waits for a magnet's metadata, the command removes its session folder
// and then ends as the signal says, at once; through the launcher too, which ends with 128 and the signal
// (Ctrl+C reaches the terminal's whole group, SIGTERM the launcher, which passes it on).
TEST(TorrentSignals, AnInterruptedCommandLeavesNoSessionFolder) {
    KZO_SKIP_WITHOUT_NETNS();
    struct Case {
        const char* program;
        const char* command;
        int sig;
        bool launcher;
    };
    for (const Case& c : {Case{"kivodownloadmanager", "torrent-info", SIGTERM, false},
                          Case{"kivodownloadmanager", "torrent-info", SIGINT, false},
                          Case{"kivodownloadmanager", "torrent-get", SIGTERM, false},
                          Case{"kivodownloadmanager", "torrent-get", SIGINT, false},
                          Case{"kivodownloadmanager-cli", "torrent-get", SIGTERM, true},
                          Case{"kivodownloadmanager-cli", "torrent-get", SIGINT, true}}) {
        SCOPED_TRACE(std::string(c.program) + " " + c.command + " " + std::to_string(c.sig));
        // A new folder for each case, so the count of session folders starts at 0.
        kzo::testing::TempDir dir;
        kzo::testing::ServerSpec spec;
        spec.argv = {std::string(KZO_BIN_DIR) + "/" + c.program};
        // The main program runs console commands only behind --cli; the launcher takes the command
        // directly.
        if (!c.launcher) spec.argv.push_back("--cli");
        spec.argv.insert(spec.argv.end(),
                         {c.command, "magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567"});
        if (std::string_view(c.command) == "torrent-get")
            spec.argv.insert(spec.argv.end(), {"-o", dir.path().string()});
        // TMPDIR puts the session folder where the test can count it. HOME and the data folder lie
        // in the same place, so the run doesn't touch those of the user.
        spec.env = std::vector<std::string>{"TMPDIR=" + dir.path().string(), "HOME=" + dir.path().string(),
                                            "KZO_DATA_DIR=" + (dir.path() / "data").string()};
        auto run = kzo::testing::ServerProcess::start(spec);
        ASSERT_TRUE(run) << run.error();
        // Only names that start with ".tmp" count, as the program's data folder may appear beside
        // them.
        auto session_folders = [&] {
            std::size_t n = 0;
            for (const auto& e : fs::directory_iterator(dir.path()))
                n += e.path().filename().string().starts_with(".tmp");
            return n;
        };
        // Waits up to five seconds (100 times 50 ms) and goes on as soon as the folder is there; a
        // signal sent earlier would find nothing to remove.
        for (int i = 0; i < 100 && session_folders() == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ASSERT_EQ(session_folders(), 1u) << run->log();
        // The folder appears before the command has settled into its wait for the metadata, and
        // the signal is meant to arrive during that wait.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        // The group is the terminal's: Ctrl+C reaches every process of it.
        ASSERT_EQ(::kill(c.sig == SIGINT ? -run->pid() : run->pid(), c.sig), 0);
        for (int i = 0; i < 100 && run->running(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // Still running after five seconds is a failure, because the listing limit would end the
        // command by itself later on.
        ASSERT_FALSE(run->running());
        ASSERT_TRUE(run->wait_status());
        if (c.launcher) {
            EXPECT_TRUE(WIFEXITED(*run->wait_status()));
            // The launcher exits normally with the signal in its status: 143 for SIGTERM (15) and
            // 130 for SIGINT (2).
            EXPECT_EQ(WEXITSTATUS(*run->wait_status()), 128 + c.sig);
        } else {
            // Run directly, the command must die of the signal itself. An exit with 128 plus the
            // number would fail here, since its caller couldn't tell it from an ordinary exit
            // status.
            EXPECT_TRUE(WIFSIGNALED(*run->wait_status()));
            EXPECT_EQ(WTERMSIG(*run->wait_status()), c.sig);
        }
        // Counted once the process has ended. For the launcher this also means that it must not
        // end before the command behind it has cleaned up.
        EXPECT_EQ(session_folders(), 0u);
    }
}

}  // namespace
}  // namespace kzo::cli
