// The peer blocklist: the published forms read into the engine's one form, and the download from a
// loopback server with its back-off.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <fstream>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/core/torrents/lists/blocklist.hpp"
#include "engine/failure/download_failure.hpp"
#include "engine/failure/failure_texts.hpp"
#include "engine/net/error_texts.hpp"
#include "i18n/active_language.hpp"
#include "platform/files/fs_helpers.hpp"
#include "platform/runtime/log.hpp"
#include "platform/runtime/runtime.hpp"
#include "testing/http_test_server.hpp"
#include "testing/netns.hpp"
#include "testing/temp_dir.hpp"

namespace kzo::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

KZO_IN_FRESH_NETWORK_NAMESPACE();

// The 13 input lines split into three that count for nothing (two comments and a blank), five
// ranges and five skipped. Both line ends, CR LF and LF, are accepted.
TEST(ParseBlocklist, TheP2pAndDatFormsGiveRangesAndEverythingElseIsSkipped) {
    const std::string text =
        "# a comment\r\n"
        "// another\n"
        "\n"
        "Some ISP:1.2.3.0-1.2.3.255\r\n"
        "With: colons: 001.002.004.000-1.2.4.+9\n"
        "v6 range:2001:db8::1-2001:DB8::ff\n"
        "  5.6.7.8 - 5.6.7.9 , 100 , Some dat entry\n"
        "9.9.9.0 - 9.9.9.255 , 200 , allowed by its level\n"
        "10.0.0.0-10.0.0.9,,empty level\n"
        "reversed:1.1.1.9-1.1.1.1\n"
        "mixed:1.1.1.1-::1\n"
        "no colon 1.1.1.1-1.1.1.2\n"
        "bad:256.1.1.1-256.1.1.2\n";
    // A list name may hold colons and so may an IPv6 range, so neither the first nor the last
    // colon alone marks where the range begins: "With: colons: 001..." breaks the first rule, "v6
    // range:2001:db8::1-..." the second.
    const ParsedBlocklist parsed = parse_blocklist(text);
    EXPECT_EQ(parsed.text,
              "kzo:1.2.3.0-1.2.3.255\n"
              "kzo:1.2.4.0-1.2.4.9\n"
              "kzo:2001:db8::1-2001:db8::ff\n"
              "kzo:5.6.7.8-5.6.7.9\n"
              "kzo:10.0.0.0-10.0.0.9\n");
    EXPECT_EQ(parsed.ranges, 5u);
    // The five are the entry whose level is 200, the reversed range, the one mixing IPv4 with
    // IPv6, the line without a colon and the one with 256 in it. The entry with level 100 and the
    // one with an empty level are taken.
    EXPECT_EQ(parsed.skipped, 5u);
    // Three parts, an empty part and a sign without digits are each refused, so "+" is accepted
    // only in front of a number.
    EXPECT_FALSE(parse_block_address("1.2.3"));
    EXPECT_FALSE(parse_block_address("1..2.3"));
    EXPECT_FALSE(parse_block_address("+.1.2.3"));
    // A leading zero doesn't mean octal: 010 is read as 10, not 8. Spaces around the address are
    // dropped.
    EXPECT_EQ(parse_block_address(" 010.0.0.1 ")->to_string(), "10.0.0.1");
}

// Packs the data in one call, for replies that must look like a published gzip file.
std::string gzip(const std::string& data) {
    z_stream z{};
    // Adding 16 to the window bits makes zlib write a gzip header and trailer in place of its own
    // zlib wrapper.
    deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    // Data that doesn't compress grows by the wrapper and a few bytes a block, so 1024 spare bytes
    // let a single Z_FINISH call end the stream for the small inputs used here.
    std::string out(data.size() + 1024, '\0');
    // zlib declares its input pointer without const by default, though deflate only reads from it.
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    // Cuts the buffer to the bytes written; otherwise zero bytes would follow the gzip trailer.
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

using kzo::testing::reply;

// Each test gets its own folder, state and loopback server. Time is handed to pass() as an
// argument, so a test can move an hour ahead without waiting.
class BlocklistFetch : public ::testing::Test {
  protected:
    void SetUp() override {
        KZO_SKIP_WITHOUT_NETNS();
        auto started = kzo::testing::HttpTestServer::start();
        // A failed assertion in SetUp keeps GoogleTest from running the test body, so the tests
        // use the server without checking the pointer.
        ASSERT_TRUE(started) << started.error();
        server = std::move(*started);
    }
    // One pass's decision, and the fetch it started run to its end.
    bool pass(const std::string& address, std::chrono::steady_clock::time_point steady) {
        const bool started = refresh_blocklist_if_due(runtime, state, address, folder, {},
                                                      std::chrono::system_clock::now(), steady);
        // The wait has a limit, so a fetch that hangs ends in failed expectations and not in a
        // test run that never finishes.
        const auto until = std::chrono::steady_clock::now() + 20s;
        while (std::chrono::steady_clock::now() < until) {
            {
                // The lock is held for the check alone and released before the sleep, so the
                // worker can take it to change the state.
                std::lock_guard hold(state->mutex);
                // All three are needed: before the first read has ended neither flag need be set
                // yet, and "loaded" alone stays true while a later fetch is running.
                if (state->loaded && !state->busy && !state->loading) break;
            }
            std::this_thread::sleep_for(20ms);
        }
        return started;
    }
    // Members are destroyed in reverse order, so the server, the state and the runtime go before
    // the temporary directory that the fetch writes in.
    kzo::testing::TempDir dir;
    fs::path folder = dir.path() / "torrents";
    platform::Runtime runtime{"blocklist test", 2};
    std::shared_ptr<BlocklistState> state = std::make_shared<BlocklistState>();
    std::unique_ptr<kzo::testing::HttpTestServer> server;
};

TEST_F(BlocklistFetch, PlainAndGzipListsAreWrittenWithTheirSourceAndAFailureWaitsAnHour) {
    server->route("/level1.p2p", reply(200, "ISP:1.2.3.0-1.2.3.255\n"));
    server->route("/level1.gz", reply(200, gzip("x:4.4.4.0-4.4.4.9\nbad line\n")));
    // One fixed time serves the passes up to the first 404, so what makes a pass fetch or not is
    // the address and the state, not the time gone by.
    const auto t0 = std::chrono::steady_clock::now();
    // The first pass only reads what is on disk; the next one fetches.
    EXPECT_FALSE(pass(server->url("/level1.p2p"), t0));
    EXPECT_TRUE(pass(server->url("/level1.p2p"), t0));
    EXPECT_EQ(platform::read_file(folder / "blocklist.p2p").value_or(""), "kzo:1.2.3.0-1.2.3.255\n");
    EXPECT_EQ(platform::read_file(folder / "blocklist.source").value_or(""), server->url("/level1.p2p"));
    EXPECT_FALSE(pass(server->url("/level1.p2p"), t0));            // fresh: not fetched again
    // A changed address is due at once, however fresh the list on disk is. The spaces around it
    // are part of the test, and the "bad line" in the reply doesn't spoil the rest of the list.
    EXPECT_TRUE(pass(" " + server->url("/level1.gz") + " ", t0));  // another address
    EXPECT_EQ(platform::read_file(folder / "blocklist.p2p").value_or(""), "kzo:4.4.4.0-4.4.4.9\n");
    EXPECT_FALSE(fs::exists(folder / "blocklist.download"));

    // A 404 keeps the list; the next try comes an hour later, not in the next pass.
    EXPECT_TRUE(pass(server->url("/missing"), t0));
    EXPECT_EQ(platform::read_file(folder / "blocklist.p2p").value_or(""), "kzo:4.4.4.0-4.4.4.9\n");
    // The hour is reached by argument. With 3599 s there is one second of slack for the time
    // already gone since the failure; 3601 s lies past the hour in any case.
    EXPECT_FALSE(pass(server->url("/missing"), std::chrono::steady_clock::now() + 3599s));
    EXPECT_TRUE(pass(server->url("/missing"), std::chrono::steady_clock::now() + 3601s));
    // Two requests for three passes: the first try and the one after the hour. The pass in between
    // sent nothing.
    EXPECT_EQ(server->hits("/missing"), 2u);
}

// A gzip list cut short in its download is not a shorter list: the one on disk stays.
TEST_F(BlocklistFetch, AGzipListCutShortIsNotTaken) {
    std::string lines;
    // The remainder keeps the third octet between 0 and 249, so every line is a valid range, and
    // 250 different ranges come 16 times each.
    for (int i = 0; i < 4000; ++i)
        lines += "x:4.4." + std::to_string(i % 250) + ".0-4.4." + std::to_string(i % 250) + ".9\n";
    const std::string packed = gzip(lines);
    server->route("/level1.p2p", reply(200, "ISP:1.2.3.0-1.2.3.255\n"));
    // The cut removes the end of the compressed data and the trailer with its checksum and length.
    // What is left still unpacks to many good lines, so the parser alone couldn't tell that the
    // list is incomplete.
    server->route("/cut.gz", reply(200, packed.substr(0, packed.size() * 2 / 3)));
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_FALSE(pass(server->url("/level1.p2p"), t0));
    EXPECT_TRUE(pass(server->url("/level1.p2p"), t0));
    EXPECT_TRUE(pass(server->url("/cut.gz"), t0));
    // Shows that the cut file was really requested; without this, the unchanged list below would
    // prove nothing.
    EXPECT_EQ(server->hits("/cut.gz"), 1u);
    EXPECT_EQ(platform::read_file(folder / "blocklist.p2p").value_or(""), "kzo:1.2.3.0-1.2.3.255\n");
    // The source must stay with the list it belongs to: naming the cut file's address here would
    // pass the old ranges off as that list.
    EXPECT_EQ(platform::read_file(folder / "blocklist.source").value_or(""), server->url("/level1.p2p"));
}

// Links (symbolic or hard) and a pipe at the fetch's own download names are none of its files: they are
// replaced, never written through or waited on, and the fetch goes on, so the list is in force now and not
// an hour later. A folder there stays, and the fetch leaves no file of its own behind by another name.
TEST_F(BlocklistFetch, LinksAndAPipeAtItsDownloadNamesAreReplacedAndTheFetchGoesOn) {
    enum class Odd { Symlink, HardLink, Pipe, Folder };
    struct Case {
        const char* what;
        std::vector<std::pair<const char*, Odd>> names;
    };
    const Case cases[] = {
        {"links and a pipe",
         {{"blocklist.download.kzo.part", Odd::Symlink},
          {"blocklist.download.kzo.json", Odd::Symlink},
          {"blocklist.download", Odd::Pipe}}},
        {"a hard link at the part file", {{"blocklist.download.kzo.part", Odd::HardLink}}},
        {"a hard link at the download", {{"blocklist.download", Odd::HardLink}}},
        {"a hard link at the side file", {{"blocklist.download.kzo.json", Odd::HardLink}}},
        {"a folder at the download", {{"blocklist.download", Odd::Folder}}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The number gives each case its own address on the server, such as "/level1-1.p2p" for
        // the first.
        const std::string path = "/level1-" + std::to_string(++n) + ".p2p";
        server->route(path, reply(200, "ISP:1.2.3.0-1.2.3.255\n"));
        fs::remove_all(folder);
        fs::create_directories(folder);
        // A new state makes the first pass read the disk again, so the fresh list of the case
        // before can't keep the second pass from fetching.
        state = std::make_shared<BlocklistState>();
        const fs::path outside = dir.path() / "outside.txt";
        std::ofstream(outside) << "the user's";
        // The names expected in the folder at the end. A folder put at a download name is added
        // below, since it must survive.
        std::set<std::string> left{"blocklist.p2p", "blocklist.source"};
        for (const auto& [name, odd] : c.names) {
            const fs::path at = folder / name;
            if (odd == Odd::Symlink) fs::create_symlink(outside, at);
            // A hard link looks like an ordinary file, so a check for symbolic links wouldn't find
            // it, yet writing in place would change outside.txt through it.
            if (odd == Odd::HardLink) fs::create_hard_link(outside, at);
            // Opening a pipe for writing normally blocks until a reader comes, so a fetch that
            // opened it would hang until the limit in pass() ran out.
            if (odd == Odd::Pipe) {
                ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0);
            }
            if (odd == Odd::Folder) {
                fs::create_directories(at);
                // With a file inside, the folder can't be taken away by a plain remove, and its
                // contents can be checked afterwards.
                std::ofstream(at / "kept.txt") << "kept";
                left.insert(name);
            }
        }
        const auto t0 = std::chrono::steady_clock::now();
        EXPECT_FALSE(pass(server->url(path), t0));
        EXPECT_TRUE(pass(server->url(path), t0));
        EXPECT_EQ(platform::read_file(folder / "blocklist.p2p").value_or(""), "kzo:1.2.3.0-1.2.3.255\n");
        EXPECT_EQ(platform::read_file(outside).value_or(""), "the user's");
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder))
            names.insert(entry.path().filename().string());
        // Comparing the whole set finds a leftover under any name, not just under the three
        // download names.
        EXPECT_EQ(names, left);
        if (left.contains("blocklist.download")) {
            EXPECT_EQ(platform::read_file(folder / "blocklist.download" / "kept.txt").value_or(""), "kept");
        }
        fs::remove(outside);
    }
}

// The log is English whatever the interface speaks: the failure's text there is the engine's, not the
// window's.
TEST_F(BlocklistFetch, AFailedFetchIsLoggedInEnglishUnderAnotherInterfaceLanguage) {
    std::mutex lock;
    std::vector<std::string> lines;
    // Lines can come from the runtime's worker threads, so the sink locks before it appends. It
    // refers to locals of this test and must be cleared before they go.
    log::set_sink([&](log::Level, std::string_view, std::string_view line) {
        std::lock_guard hold(lock);
        lines.emplace_back(line);
    });
    i18n::apply_language_choice("de");
    const engine::DownloadFailure missing = net::fail::Status{404};
    // Taken while German is active, since the text follows the language at the time of the call.
    const std::string shown = engine::failure_text(missing);
    const auto now = std::chrono::steady_clock::now();
    EXPECT_FALSE(pass(server->url("/missing"), now));  // the list on disk is read first
    EXPECT_TRUE(pass(server->url("/missing"), now));
    // Language and sink are put back before the assertion below, which returns at once when it
    // fails and would leave both set for the tests after it.
    i18n::set_active_language(i18n::kEnglishIndex);
    log::set_sink({});
    ASSERT_NE(shown, engine::failure_log_text(missing)) << "the German text must differ for this to tell";
    std::lock_guard hold(lock);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "blocklist: " + engine::failure_log_text(missing)),
              lines.end())
        << ::testing::PrintToString(lines);
    // Finding the English line isn't enough: the translated one must not be logged as well.
    EXPECT_EQ(std::find(lines.begin(), lines.end(), "blocklist: " + shown), lines.end());
}

}  // namespace
}  // namespace kzo::app
