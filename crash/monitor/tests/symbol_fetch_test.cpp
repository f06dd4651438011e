// Fetching a release's debug files from a loopback https server and unpacking them into symbols/.
#include "crash/monitor/symbol_fetch.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <tuple>

#include "crash/monitor/monitor.hpp"
#include "crash/monitor/tests/symbol_server.hpp"
#include "engine/naming/suffixes.hpp"
#include "engine/task/download.hpp"
#include "extract/tests/fixtures.hpp"
#include "platform/files/known_folders.hpp"
#include "testing/eventually.hpp"
#include "testing/ports.hpp"
#include "testing/temp_dir.hpp"

namespace fs = std::filesystem;
using namespace kzo;
using namespace kzo::crash;
using extract::testing::make_zip;
using extract::testing::read_bytes;
using extract::testing::tree_files;
using extract::testing::write_bytes;
using kzo::crash::test::SymbolServer;

namespace {

// The version ends up both in a download address and in a folder name under symbols/, so only
// groups of digits joined by single dots pass. The refused ones cover the empty string, empty
// groups, path parts, a suffix and a space.
TEST(SymbolFetch, VersionsAndAddresses) {
    for (std::string_view good : {"1.0.1", "10", "2.15.0.3"}) EXPECT_TRUE(is_release_version(good)) << good;
    for (std::string_view bad : {"", ".", "1..2", "../1", "1.0/..", "1.0.1-beta", ".1", "1.", "1 0"})
        EXPECT_FALSE(is_release_version(bad)) << bad;
    EXPECT_EQ(symbol_archive_name("1.0.1"), "KivoDownloadManager-1.0.1-symbols-linux-x64.zip");
    // Only the second and third fields show up in the addresses below; the first one leaves no
    // trace in them.
    ProjectPlace place{"https://api.example", "https://example.org", "kzo/kivo"};
    EXPECT_EQ(symbol_archive_address(place, "1.0.1"),
              "https://example.org/kzo/kivo/releases/download/v1.0.1/"
              "KivoDownloadManager-1.0.1-symbols-linux-x64.zip");
    // The address builder checks the version itself and gives no address for a bad one, so a
    // caller that skipped is_release_version still can't climb out of the release's path.
    EXPECT_FALSE(symbol_archive_address(place, "1.0.1/../../x"));
    place.web = "http://127.0.0.1:8080";
    EXPECT_EQ(symbol_archive_address(place, "1.0.1"),
              "http://127.0.0.1:8080/kzo/kivo/releases/download/v1.0.1/"
              "KivoDownloadManager-1.0.1-symbols-linux-x64.zip");
    // A web base that does not parse gives an empty result as well, even though the version is
    // good.
    place.web = "not an address";
    EXPECT_FALSE(symbol_archive_address(place, "1.0.1"));
}

// The fetch starts by itself: in the test mode it may reach only a server of the test's own on loopback.
TEST(SymbolFetch, TheTestModeReachesOnlyLoopback) {
    // The variable belongs to the whole process, so its value is kept here and put back at the
    // end; otherwise later tests would run in the mode of the last row.
    const std::optional<std::string> before = platform::env_var("KZO_OFFSCREEN");
    // Each row holds the test mode, the web address and whether it may be reached. The host has to
    // be compared as a whole: "127.0.0.1.example.org" begins like loopback but is another machine,
    // and a prefix match would let it through.
    const std::vector<std::tuple<bool, std::string, bool>> cases = {
        {false, "https://github.com", true},     {true, "https://github.com", false},
        {true, "https://127.0.0.1:28181", true}, {true, "http://localhost:28181", true},
        {true, "https://[::1]:28181", true},     {true, "https://127.0.0.1.example.org", false},
        {true, "not an address", false},
    };
    // The mode flips between rows within one process, so it has to be read again on each call. A
    // value remembered from the first row would let the second one reach the outside.
    for (const auto& [test_mode, web, reaches] : cases) {
        if (test_mode)
            ::setenv("KZO_OFFSCREEN", "1", 1);
        else
            ::unsetenv("KZO_OFFSCREEN");
        EXPECT_EQ(symbol_fetch_may_reach({"", web, "kzo/kivo"}), reaches) << web << " " << test_mode;
    }
    if (before)
        ::setenv("KZO_OFFSCREEN", before->c_str(), 1);
    else
        ::unsetenv("KZO_OFFSCREEN");
}

TEST(SymbolFetch, OnlyWhenAReleaseCouldNameMoreOfTheReport) {
    kzo::testing::TempDir data("symbol-worth");
    CrashReport base;
    // This report meets every condition for a fetch, and each case below takes away just one. The
    // dump file is never written: having its path set is enough.
    base.dump = data.path() / "crashes/x.dmp";
    base.snapshot.session = Session{};
    base.snapshot.session->version = "1.0.1";
    base.snapshot.session->install = "Installed";
    base.analysis = DumpAnalysis{};
    base.analysis->modules = {{"kivodownloadmanager", "ab", 0x1000, 0x1000},
                              {"libstdc++.so.6", "", 0x9000, 0x10}};
    base.analysis->modules_without_symbols = {"kivodownloadmanager", "libstdc++.so.6"};
    EXPECT_TRUE(symbols_worth_fetching(base, data.path()));
    struct Case {
        const char* what;
        // Lambdas without captures turn into plain function pointers, which lets the table be a
        // simple array.
        void (*change)(CrashReport&);
    };
    const Case cases[] = {
        {"no dump", [](CrashReport& r) { r.dump.reset(); }},
        {"no session", [](CrashReport& r) { r.snapshot.session.reset(); }},
        {"built from source", [](CrashReport& r) { r.snapshot.session->install = "Built from source"; }},
        {"a bad version", [](CrashReport& r) { r.snapshot.session->version = "../1"; }},
        {"no analysis", [](CrashReport& r) { r.analysis.reset(); }},
        {"every module named", [](CrashReport& r) { r.analysis->modules_without_symbols.clear(); }},
    };
    for (const Case& c : cases) {
        // A fresh copy for each case keeps one change from hiding the effect of the next.
        CrashReport r = base;
        c.change(r);
        EXPECT_FALSE(symbols_worth_fetching(r, data.path())) << c.what;
    }
    // Any one module without symbols is reason enough, the program's own named or not.
    for (std::string unnamed : {"libstdc++.so.6", "kivodownloadmanager"}) {
        CrashReport r = base;
        r.analysis->modules_without_symbols = {unnamed};
        EXPECT_TRUE(symbols_worth_fetching(r, data.path())) << unnamed;
    }
    // Debug files three levels down count; four levels down they do not.
    fs::path deep = data.path() / "symbols/1.0.1/a/b/c/d/x.debug";
    fs::create_directories(deep.parent_path());
    write_bytes(deep, "x");
    // The report is the same as in the first check, so only the disk can change the answer. The
    // file under a/b/c/d is too deep to be found, and the release still counts as not fetched.
    EXPECT_TRUE(symbols_worth_fetching(base, data.path()));
    write_bytes(data.path() / "symbols/1.0.1/a/b/c/x.debug", "x");
    EXPECT_FALSE(symbols_worth_fetching(base, data.path()));
}

TEST_F(SymbolServer, AReleaseIsUnpackedAndOtherVersionsGo) {
    std::string debug(300'000, 'd');
    publish("1.0.1", make_zip({{".build-id/ab/cdef.debug", debug, std::nullopt, std::nullopt, true},
                               {"README.txt", "symbols of 1.0.1"}}));
    fs::create_directories(data() / "symbols/0.9.8/.build-id");
    write_bytes(data() / "symbols/0.9.8/.build-id/old.debug", "old");
    // A plain file beside the version folders is not a release, so the cleanup that removes 0.9.8
    // has to leave it alone.
    write_bytes(data() / "symbols/notes.txt", "mine");
    std::vector<std::pair<std::uint64_t, std::optional<std::uint64_t>>> seen;
    // The call returns only when the unpacking is over, so the files can be read right after it.
    // An empty result means success; otherwise it holds the text of the error.
    auto error = fetch_symbols_now(
        options(), data(), "1.0.1", place(),
        [&](std::uint64_t done, std::optional<std::uint64_t> size) { seen.emplace_back(done, size); });
    ASSERT_FALSE(error) << *error;
    EXPECT_EQ(read_bytes(data() / "symbols/1.0.1/.build-id/ab/cdef.debug"), debug);
    EXPECT_EQ(read_bytes(data() / "symbols/1.0.1/README.txt"), "symbols of 1.0.1");
    EXPECT_FALSE(fs::exists(data() / "symbols/0.9.8"));
    EXPECT_EQ(read_bytes(data() / "symbols/notes.txt"), "mine");
    // The archive and its download files are gone: only the unpacked release and the user's file stay.
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(data() / "symbols"))
        left.push_back(e.path().filename().string());
    // A directory is listed in no particular order, so the names are sorted before they are
    // compared.
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"1.0.1", "notes.txt"}));
    ASSERT_FALSE(seen.empty());
    // The debug file sits two folders down, in .build-id/ab, and is within the depth of three. A
    // release unpacked this way is therefore recognised later and not fetched again.
    EXPECT_TRUE(has_symbol_files(data() / "symbols/1.0.1", 3));
}

TEST_F(SymbolServer, AnInterruptedFetchResumes) {
    std::string debug = std::string(1 << 20, 'a') + "end";
    // Changing every seventh byte makes a piece written at a wrong offset show up in the final
    // comparison: i = 7 gives 217, i = 14 gives 434, which is 178 in one byte. In a plain run of
    // 'a' such a shift would go unnoticed.
    for (std::size_t i = 0; i < debug.size(); i += 7) debug[i] = static_cast<char>(i * 31);
    publish("1.0.2", make_zip({{"big.debug", debug}}));
    auto address = symbol_archive_address(place(), "1.0.2");
    ASSERT_TRUE(address);
    // This has to be the very path the fetch downloads to, since the second run finds the part
    // file and its side file by it. With another name it would start from zero.
    fs::path archive = data() / "symbols" / symbol_archive_name("1.0.2");
    fs::create_directories(archive.parent_path());
    {
        // The monitor ended while the first fetch ran: a part file and its side file stay.
        platform::RuntimeOptions ro;
        ro.threads = 1;
        platform::Runtime runtime(ro);
        engine::DownloadOptions slow = options();
        // Without a limit a loopback download could be complete before the polling below sees it,
        // and there would be nothing left to resume.
        slow.speed_limit = {true, 256 * 1024};
        engine::Target target;
        target.dest = archive;
        target.url = *net::Url::parse(*address);
        engine::DownloadHandle handle = engine::spawn_download(runtime, std::move(target), slow);
        ASSERT_TRUE(
            kzo::testing::eventually([&] { return engine::download_snapshot(handle).bytes_done > 200'000; },
                                     std::chrono::seconds(20)));
        // Cancelling is only a request. The wait after it lets the download end before the runtime
        // goes away and before the second fetch opens the same files.
        handle.cancel.cancel();
        ASSERT_TRUE(kzo::testing::eventually(
            [&] { return engine::has_ended(engine::download_snapshot(handle).state); },
            std::chrono::seconds(20)));
    }
    ASSERT_TRUE(fs::exists(engine::resume_file_path(archive)));
    auto error = fetch_symbols_now(options(), data(), "1.0.2", place());
    ASSERT_FALSE(error) << *error;
    EXPECT_EQ(read_bytes(data() / "symbols/1.0.2/big.debug"), debug);
    // The second fetch asked only for the rest.
    EXPECT_NE(server_->access_log().find("\" 206 "), std::string::npos) << server_->access_log();
}

TEST_F(SymbolServer, FailuresLeaveTheirTextAndNothingOutsideTheFolder) {
    // Not published: the server's 404.
    auto missing = fetch_symbols_now(options(), data(), "2.0.0", place());
    ASSERT_TRUE(missing);
    EXPECT_NE(missing->find("404"), std::string::npos) << *missing;
    EXPECT_FALSE(fs::exists(data() / "symbols/2.0.0"));

    // Entries that climb out, or name an absolute path, are skipped; the rest is unpacked.
    publish("2.0.1", make_zip({{"../../escaped.txt", "x"},
                               {"/tmp/absolute-" + std::to_string(::getpid()) + ".txt", "x"},
                               {"ok/inside.debug", "fine"}}));
    auto slipped = fetch_symbols_now(options(), data(), "2.0.1", place());
    EXPECT_FALSE(slipped) << *slipped;
    // The whole symbols folder is compared, so this also shows that the archive itself was removed
    // after unpacking.
    EXPECT_EQ(tree_files(data() / "symbols"),
              (std::vector<std::pair<std::string, std::string>>{{"2.0.1/ok/inside.debug", "fine"}}));
    EXPECT_FALSE(fs::exists(data().parent_path() / "escaped.txt"));
    // The process id in the name keeps test runs side by side from seeing each other's file.
    EXPECT_FALSE(fs::exists("/tmp/absolute-" + std::to_string(::getpid()) + ".txt"));

    // The text starts with the signature of a real zip entry, so looking at the first four bytes
    // is not enough to refuse it; the error has to come from reading the archive.
    publish("2.0.2", "PK\x03\x04 this is no archive");
    auto damaged = fetch_symbols_now(options(), data(), "2.0.2", place());
    EXPECT_TRUE(damaged);

    // A bad version never reaches the server or the disk.
    auto bad = fetch_symbols_now(options(), data(), "../2.0.1", place());
    ASSERT_TRUE(bad);
    EXPECT_NE(bad->find("not a release version"), std::string::npos);

    // The server's certificate is not trusted without the test authority.
    publish("2.0.3", make_zip({{"a.debug", "a"}}));
    // Default options carry no ca_file. The archive is published, so this failure can't be a 404
    // and comes from the certificate check.
    auto untrusted = fetch_symbols_now(engine::DownloadOptions{}, data(), "2.0.3", place());
    EXPECT_TRUE(untrusted);
    EXPECT_FALSE(fs::exists(data() / "symbols/2.0.3/a.debug"));
}

TEST_F(SymbolServer, AnArchiveOverTheLimitIsStopped) {
    // A sparse file: the announced size alone is over the limit.
    fs::path at = site_.path() / "kzo/kivo/releases/download/v3.0.0" / symbol_archive_name("3.0.0");
    fs::create_directories(at.parent_path());
    write_bytes(at, "");
    // One byte over the limit is the smallest size that must be refused, and growing an empty file
    // leaves a hole instead of writing 256 MiB.
    fs::resize_file(at, kMaxSymbolArchive + 1);
    auto error = fetch_symbols_now(options(), data(), "3.0.0", place());
    ASSERT_TRUE(error);
    EXPECT_EQ(*error, "the symbol archive is larger than 256 MiB");
    EXPECT_FALSE(fs::exists(data() / "symbols/3.0.0"));
    // Nothing of the download stays to be resumed.
    EXPECT_TRUE(fs::is_empty(data() / "symbols"));
}

}  // namespace
