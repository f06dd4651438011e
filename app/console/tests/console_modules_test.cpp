// The console program as the launcher starts it: its torrent commands and ICU's formatting come from their
// modules, opened only when needed, so a download loads neither the modules nor the torrent engine nor ICU's
// formatting library; a torrent still arrives whole through it, and the formatting module formats as the
// linked code does. What the program loaded is the dynamic loader's own account of the run.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "i18n/icu_formatting.hpp"
#include "platform/files/fs_helpers.hpp"
#include "platform/runtime/process.hpp"
#include "platform/runtime/shared_module.hpp"
#include "testing/http_test_server.hpp"
#include "testing/program_settings/written_list.hpp"
#include "testing/temp_dir.hpp"
#include "torrent/tests/seeded_swarm.hpp"

namespace kzo::console {
namespace {

namespace fs = std::filesystem;

// Before any thread: the swarm and the program it starts live in a network of their own.
KZO_IN_FRESH_NETWORK_NAMESPACE();

// The status of -1 is kept when the program could not be run or left no exit code, so a test that
// expects 0 or 1 fails instead of reading empty output as a result.
struct ConsoleRun {
    int status = -1;
    std::string out, err;
    std::string loaded;  // the loader's lines of every file it loaded
};

// Runs one command to its end, with `data` as the data folder and the loader's account kept in a
// folder inside it. A failure to run is told only by the status; `err` is then empty.
ConsoleRun run_console(const fs::path& data, std::vector<std::string> args) {
    const fs::path trace = data / "loader";
    // A test may run several commands on one data folder. Without emptying this folder, the files
    // loaded by an earlier command would count for the next one.
    fs::remove_all(trace);
    fs::create_directories(trace);
    platform::ProcessSpec spec;
    spec.program = std::string(KZO_BIN_DIR) + "/kivodownloadmanager-console";
    // The switch has to come first: the program's main looks for it in argv[1] and takes the
    // command from argv[2] on. The process named as the launcher is this test, which outlives the
    // command.
    spec.args = {"--cli=" + std::to_string(::getpid())};
    spec.args.insert(spec.args.end(), args.begin(), args.end());
    // LD_DEBUG makes the dynamic loader report the files it handles. LD_DEBUG_OUTPUT sends that
    // report to files named "run." and the process id, which keeps it out of the standard error
    // that the tests compare.
    spec.environment = {{"KZO_DATA_DIR", data.string()},
                        {"LD_DEBUG", "files"},
                        {"LD_DEBUG_OUTPUT", (trace / "run").string()}};
    spec.time_limit = std::chrono::seconds(120);
    ConsoleRun out;
    auto ran = platform::run_process(spec);
    if (!ran) return out;
    out.status = ran->exit_code.value_or(-1);
    out.out = ran->out;
    out.err = ran->err;
    // The loader writes one file per process, so the names cannot be known beforehand and whatever
    // is in the folder is joined, in no particular order.
    for (const auto& entry : fs::directory_iterator(trace))
        out.loaded += platform::read_file(entry.path()).value_or("");
    return out;
}

// A plain substring search: "libc.so" also finds "libc.so.6", so callers need not know a library's
// version.
bool loaded(const ConsoleRun& run, std::string_view file) {
    return run.loaded.find(file) != std::string::npos;
}

TEST(ConsoleModules, ADownloadLoadsNeitherModuleNorTheTorrentEngineNorIcusFormatting) {
    auto server = kzo::testing::HttpTestServer::start();
    ASSERT_TRUE(server) << server.error();
    kzo::testing::TestReply file;
    file.body = "twelve bytes";
    (*server)->route("/f.bin", file);
    kzo::testing::TempDir dir;
    fs::create_directories(dir.path() / "out");
    const ConsoleRun got =
        run_console(dir.path(), {"get", (*server)->url("/f.bin"), "-o", (dir.path() / "out").string()});
    ASSERT_EQ(got.status, 0) << got.err;
    EXPECT_EQ(platform::read_file(dir.path() / "out" / "f.bin").value_or(""), "twelve bytes");
    // The C library is loaded by every run, so its absence means that the trace was not written.
    // The checks for absent names below would all pass on an empty trace.
    ASSERT_TRUE(loaded(got, "libc.so")) << "the loader's account is missing: " << got.loaded;
    EXPECT_FALSE(loaded(got, "libtorrent-rasterbar")) << got.loaded;
    EXPECT_FALSE(loaded(got, "kivodownloadmanager-torrent")) << got.loaded;
    EXPECT_FALSE(loaded(got, "libicui18n")) << got.loaded;
    EXPECT_FALSE(loaded(got, "kivodownloadmanager-icu")) << got.loaded;
}

// The module the console program opens gives what the other programs' linked table gives.
TEST(ConsoleModules, TheFormattingModuleFormatsAsTheLinkedTable) {
    auto entry =
        platform::open_module_symbol({fs::path(KZO_BIN_DIR) / i18n::kIcuModuleFile}, i18n::kIcuModuleEntry);
    ASSERT_TRUE(entry) << entry.error();
    // The symbol comes back without a type. The cast must repeat the signature of
    // `kzo_icu_formatting` exactly, as neither the compiler nor the loader checks it.
    const i18n::IcuFormatting& module = *reinterpret_cast<const i18n::IcuFormatting* (*)()>(*entry)();
    const i18n::IcuFormatting& linked = i18n::linked_icu_formatting();
    // Two addresses prove two copies of the table; with one, the comparisons below would hold the
    // table against itself.
    ASSERT_NE(&module, &linked);
    // The overrides take pointers to these two, so they are declared outside the loops and outlive
    // each use.
    const std::optional<std::string> comma = ",";
    const std::optional<std::string> none;
    // The last tag is malformed on purpose: both tables must still make a formatter for it, and
    // the same one.
    for (const std::string tag : {"de-DE", "en-US", "fr-FR", "ar-EG", "hi-IN", "not a tag"}) {
        SCOPED_TRACE(tag);
        i18n::NumberSample a, b;
        const auto from_module = module.make_numbers(tag, a);
        const auto from_linked = linked.make_numbers(tag, b);
        ASSERT_TRUE(from_module && from_linked);
        EXPECT_EQ(a.decimal, b.decimal);
        EXPECT_EQ(a.grouping, b.grouping);
        EXPECT_EQ(a.integer_digits, b.integer_digits);
        for (const i18n::SeparatorOverrides with :
             {i18n::SeparatorOverrides{&none, &none}, i18n::SeparatorOverrides{&comma, &none}}) {
            EXPECT_EQ(module.integer(*from_module, 1234567, with),
                      linked.integer(*from_linked, 1234567, with));
            EXPECT_EQ(module.fixed(*from_module, "1234.50", 2, with),
                      linked.fixed(*from_linked, "1234.50", 2, with));
        }
    }
    // Fixed German texts, because the comparisons above would also pass if both tables were wrong
    // in the same way.
    i18n::NumberSample german;
    const auto de = module.make_numbers("de-DE", german);
    ASSERT_TRUE(de);
    EXPECT_EQ(module.integer(*de, 1234567, {}), "1.234.567");
    EXPECT_EQ(module.fixed(*de, "1234.50", 2, {}), "1.234,50");
    EXPECT_EQ(module.plural_languages(), linked.plural_languages());
    EXPECT_TRUE(module.plural_languages().contains("ru"));
    EXPECT_EQ(module.plural_rules("ru", false), linked.plural_rules("ru", false));
    EXPECT_EQ(module.plural_rules("pt", true), linked.plural_rules("pt", true));
    // Russian has a "few" plural form, which English lacks; missing rules become an empty text and
    // fail here.
    EXPECT_NE(module.plural_rules("ru", false).value_or("").find("few"), std::string::npos);
}

TEST(ConsoleModules, TorrentCommandsOpenTheModuleAndMakeAndListATorrent) {
    kzo::testing::TempDir dir;
    const fs::path share = dir.path() / "share.bin";
    ASSERT_TRUE(platform::write_text_file(share, std::string(100000, 's')));
    const fs::path made = dir.path() / "share.torrent";
    const ConsoleRun create =
        run_console(dir.path(), {"torrent-create", share.string(), "-o", made.string()});
    ASSERT_EQ(create.status, 0) << create.err;
    EXPECT_TRUE(loaded(create, "kivodownloadmanager-torrent.so")) << create.loaded;
    EXPECT_TRUE(loaded(create, "libtorrent-rasterbar")) << create.loaded;
    ASSERT_TRUE(fs::exists(made));
    // The hash is what stands before the first space. Output without a space is taken whole, and
    // the next check then fails, since it expects two spaces and the path after the hash.
    const std::string hash = create.out.substr(0, create.out.find(' '));
    EXPECT_EQ(create.out, hash + "  " + made.string() + "\n");
    const ConsoleRun info = run_console(dir.path(), {"torrent-info", made.string(), "--json"});
    ASSERT_EQ(info.status, 0) << info.err;
    EXPECT_NE(info.out.find("\"" + hash + "\""), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("share.bin"), std::string::npos) << info.out;
}

// The module's commands go by the settings the program read and handed them: told to use a proxy that the
// settings do not have, the session does not start.
TEST(ConsoleModules, TheTorrentCommandsGoByTheSettingsTheProgramHandsThem) {
    kzo::testing::TempDir dir;
    const fs::path share = dir.path() / "share.bin";
    ASSERT_TRUE(platform::write_text_file(share, std::string(1000, 's')));
    const fs::path made = dir.path() / "share.torrent";
    // Made with `dir` as the data folder, before the settings below are written to another one, so
    // the proxy setting cannot affect this step.
    ASSERT_EQ(run_console(dir.path(), {"torrent-create", share.string(), "-o", made.string()}).status, 0);
    const fs::path data = dir.path() / "data";
    model::Settings settings = model::default_settings();
    // This sets `use_proxy` in the session's settings, while `socks5` stays empty:
    // `torrent_settings` fills it only for a manual SOCKS5 proxy with a host.
    settings.torrent_proxy = true;
    auto written = kzo::testing::write_list_in(data, settings);
    ASSERT_TRUE(written) << written.error();
    const ConsoleRun info = run_console(data, {"torrent-info", made.string()});
    // Shows that the module was reached, so the status of 1 is not merely a failure to find it.
    EXPECT_TRUE(loaded(info, "kivodownloadmanager-torrent.so")) << info.loaded;
    EXPECT_EQ(info.status, 1);
    EXPECT_EQ(info.out, "");
    EXPECT_EQ(info.err,
              "Error: Torrent settings say to use the proxy, and Options \u2192 Proxy / Socks has no SOCKS5 "
              "proxy: set one, or turn Use the proxy off\n");
}

TEST(ConsoleModules, ATorrentArrivesWholeThroughTheConsoleProgram) {
    KZO_SKIP_WITHOUT_SWARM();
    kzo::testing::TempDir dir;
    const fs::path share = dir.path() / "seed" / "share";
    // 3145735 bytes: an odd size, so no piece length that is a power of two divides it and the
    // last piece is a short one.
    std::string bytes(3 * 1024 * 1024 + 7, '\0');
    // The bytes vary (0, 16, 32, 49 and so on), so a file of the right size holding only zeros
    // would not pass.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 131) >> 3);
    fs::create_directories(share.parent_path());
    ASSERT_TRUE(platform::write_text_file(share, bytes));
    torrent::testing::SeededSwarm swarm;
    auto opened =
        torrent::testing::open_swarm(swarm, share, dir.path() / "share.torrent", dir.path() / "tracker");
    ASSERT_TRUE(opened) << opened.error();
    // Only the lab's tracker: no outside look-ups to wait for.
    const fs::path data = dir.path() / "data";
    model::Settings settings = model::default_settings();
    settings.torrent_dht = false;
    settings.torrent_lsd = false;
    settings.torrent_upnp = false;
    auto written = kzo::testing::write_list_in(data, settings);
    ASSERT_TRUE(written) << written.error();
    const fs::path out = dir.path() / "out";
    fs::create_directories(out);
    const ConsoleRun got = run_console(
        data, {"torrent-get", swarm.torrent_file.string(), "-o", out.string(), "--seconds", "60"});
    ASSERT_EQ(got.status, 0) << got.err << got.out;
    // A torrent of one file is saved as that file in the folder.
    EXPECT_EQ(got.out, "saved in " + out.string() + "\n");
    // A missing file compares unequal too. EXPECT_TRUE keeps a failure from printing two texts of
    // 3 MiB.
    EXPECT_TRUE(platform::read_file(out / "share") == bytes);
}

}  // namespace
}  // namespace kzo::console
