// What an assistant's add may name, through the real MCP server and a real headless program: no name becomes
// the part file or side file of a later download (a server's and an address's names neither), no side file
// overwrites a file already there, and a folder hiding control or direction characters is refused for the
// assistant and the command line alike.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "json/reader.hpp"
#include "json/writer.hpp"
#include "platform/files/fs_helpers.hpp"
#include "platform/runtime/process.hpp"
#include "testing/headless_process.hpp"
#include "testing/http_test_server.hpp"
#include "testing/program_settings/written_list.hpp"

namespace kzo::headless {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Each test routes a random body on a loopback HTTP server, has the program fetch it through an
// MCP tool call, and polls the program's list until that download has ended. The listed path is
// then compared with the expected name, and the bytes on disk with the body served. The fixture
// owns both servers and must have them running before a test body starts. The folder test only
// queues its adds and looks at answers and listed rows, so it needs no served body.
constexpr std::string_view kControl =
    "Kivo Download Manager: the folder must not contain NUL or other control characters";

using ToolAnswer = testing::McpToolAnswer;

// Tests fill this by position, as in {url, std::nullopt, folder, true}, so the order of the fields
// is part of its use. A field left out keeps its default, which lets the name come from the server
// or the address and starts the download at once.
struct AddArgs {
    std::string url;
    std::optional<std::string> file_name = std::nullopt;
    std::optional<std::string> folder = std::nullopt;
    bool later = false;
};

class SideFileNames : public testing::ServerFixture {
  protected:
    SideFileNames() : ServerFixture("side-file-names") {}

    // The order matters: the settings are written before the program starts, so that it starts
    // with them, and the wait for its endpoint comes last, so that no test calls it too early. A
    // failed ASSERT leaves this method at once, with the members after it still empty.
    void SetUp() override {
        fs::create_directories(downloads);
        model::Settings settings;
        settings.automation_api = true;
        settings.torrent_dht = false;
        settings.torrent_upnp = false;
        auto written = kzo::testing::write_list_in(data, settings);
        ASSERT_TRUE(written) << written.error();
        auto http_started = kzo::testing::HttpTestServer::start();
        ASSERT_TRUE(http_started) << http_started.error();
        http = std::move(*http_started);
        auto started = start_server({"--downloads", downloads.string()});
        ASSERT_TRUE(started) << started.error();
        server.emplace(std::move(*started));
        ASSERT_TRUE(wait_for_endpoint(server->pid())) << server->log();
    }
    // GoogleTest runs this even after a fatal failure in SetUp, so either member may be empty. The
    // program is stopped first, while the HTTP server it may still be reading from is up.
    void TearDown() override {
        if (server) server->stop();
        if (http) http->stop();
    }

    // One add_download call through the MCP program.
    ToolAnswer add_by_assistant(const AddArgs& args) {
        json::Writer w;
        w.begin_object();
        w.key("url");
        w.string_value(args.url);
        // An unset name or folder is left out of the JSON altogether, so the tool sees a missing
        // argument and not an empty or null one.
        if (args.file_name) {
            w.key("file_name");
            w.string_value(*args.file_name);
        }
        if (args.folder) {
            w.key("folder");
            w.string_value(*args.folder);
        }
        w.key("later");
        w.bool_value(args.later);
        w.end_object();
        return call_mcp_tool("add_download", w.take_text());
    }
    // The listed download of `url` once it has ended (Complete or Error).
    std::optional<ipc::DownloadInfo> ended(const std::string& url) {
        std::optional<ipc::DownloadInfo> last;
        // The result of the wait is dropped on purpose: after 90 seconds the caller gets the last
        // row seen, perhaps one still running, and its status check then reports that state. The
        // answer is empty only if the last look found no row.
        kzo::testing::eventually(
            [&] {
                last = row(url);
                return last && (last->status == "Complete" || last->status == "Error");
            },
            90s);
        return last;
    }
    // A download added by the assistant and run to its end, with its listed record.
    ipc::DownloadInfo run_by_assistant(const AddArgs& args) {
        const ToolAnswer answer = add_by_assistant(args);
        // The checks here are EXPECT because ASSERT cannot be used in a function that returns a
        // value. With no row at all, the caller gets an empty record and its own comparisons fail
        // too.
        EXPECT_FALSE(answer.error) << args.url << ": " << answer.text;
        auto done = ended(args.url);
        EXPECT_TRUE(done) << args.url << "\n" << log_text();
        if (!done) return {};
        EXPECT_EQ(done->status, "Complete") << args.url << ": " << done->error.value_or("") << "\n"
                                            << log_text();
        return *done;
    }
    // The file holds exactly `bytes` (told by sizes: the bodies are random).
    static ::testing::AssertionResult holds(const fs::path& file, const std::string& bytes) {
        auto read = platform::read_file(file);
        if (!read) return ::testing::AssertionFailure() << file << " is not there";
        if (*read != bytes)
            return ::testing::AssertionFailure() << file << " holds " << read->size() << " other bytes";
        return ::testing::AssertionSuccess();
    }
    // A body of its own for each path.
    std::string serve(const std::string& path, std::uint64_t seed,
                      std::vector<std::pair<std::string, std::string>> headers = {}) {
        kzo::testing::TestReply reply;
        // The seed also sets the length, so bodies of different seeds differ in size: seed 1 gives
        // 262145 bytes and seed 2 gives 262146. The size in a failure of holds() thus tells whose
        // body landed in the file.
        reply.body = testing::random_bytes(256 * 1024 + seed, seed);
        reply.headers = std::move(headers);
        reply.ranges = true;
        http->route(path, reply);
        return reply.body;
    }

    std::unique_ptr<kzo::testing::HttpTestServer> http;
    std::optional<testing::ServerProcess> server;
};

TEST_F(SideFileNames, AnAssistantsFileNameOfAPartFileIsNotDestroyedByTheDownloadOfItsStem) {
    for (std::string_view side : {".kzo.part", ".kzo.json"}) {
        // Each pass has its own stem, since the first pass leaves a finished file "X" behind that
        // would stand in the way of a second download of that name.
        const std::string stem = side == ".kzo.part" ? "X" : "Y";
        const std::string first_url = http->url("/first" + std::string(side));
        const std::string second_url = http->url("/second" + std::string(side));
        const std::string first_body = serve("/first" + std::string(side), 1);
        const std::string second_body = serve("/second" + std::string(side), 2);

        const ipc::DownloadInfo first = run_by_assistant({first_url, stem + std::string(side)});
        // The name keeps what it said, less the form of a side file.
        EXPECT_EQ(fs::path(first.path).filename(), stem + ".kzo_" + std::string(side.substr(5))) << side;
        const ipc::DownloadInfo second = run_by_assistant({second_url, stem});
        EXPECT_EQ(fs::path(second.path), downloads / stem) << side;
        EXPECT_TRUE(holds(second.path, second_body)) << side;

        // The first download is read again from the list after the second has ended, because the
        // harm looked for would come only while "X" runs beside it.
        auto first_now = row(first_url);
        ASSERT_TRUE(first_now) << side;
        EXPECT_EQ(first_now->status, "Complete") << side;
        EXPECT_TRUE(holds(first_now->path, first_body)) << side;
        EXPECT_FALSE(fs::exists(downloads / (stem + std::string(side)))) << side;
    }
}

TEST_F(SideFileNames, AServersNameOfASideFileIsMendedAndTheAddressesNameRunsBesideIt) {
    const std::string named_url = http->url("/get");
    const std::string named_body =
        serve("/get", 3, {{"Content-Disposition", R"(attachment; filename="report.kzo.json")"}});
    const std::string plain_url = http->url("/files/report");
    const std::string plain_body = serve("/files/report", 4);

    const ipc::DownloadInfo named = run_by_assistant({named_url});
    // No name was passed, so this one comes from the Content-Disposition header. Unmended it would
    // be the side file name of "report", the download that runs next.
    EXPECT_EQ(fs::path(named.path), downloads / "report.kzo_json");
    const ipc::DownloadInfo plain = run_by_assistant({plain_url});
    EXPECT_EQ(fs::path(plain.path), downloads / "report");
    EXPECT_TRUE(holds(plain.path, plain_body));

    auto named_now = row(named_url);
    ASSERT_TRUE(named_now);
    EXPECT_EQ(named_now->status, "Complete");
    EXPECT_TRUE(holds(named_now->path, named_body));

    // An address whose last part is a side file's name is mended the same way.
    const std::string part_url = http->url("/files/report.kzo.part");
    const std::string part_body = serve("/files/report.kzo.part", 5);
    const ipc::DownloadInfo part = run_by_assistant({part_url});
    EXPECT_EQ(fs::path(part.path), downloads / "report.kzo_part");
    EXPECT_TRUE(holds(part.path, part_body));
}

TEST_F(SideFileNames, AFileThereUnderTheSideFilesNameIsNotOverwritten) {
    // Files left by another program, or named so before names were mended.
    const std::string kept_part = testing::random_bytes(5000, 6);
    const std::string kept_json = R"({"not":"ours"})";
    ASSERT_TRUE(platform::write_text_file(downloads / "Z.kzo.part", kept_part).has_value());
    ASSERT_TRUE(platform::write_text_file(downloads / "W.bin.kzo.json", kept_json).has_value());

    const std::string z_url = http->url("/z");
    const std::string z_body = serve("/z", 7);
    const ipc::DownloadInfo z = run_by_assistant({z_url, "Z"});
    // No file "Z" exists, yet the name counts as taken because its part file's name is in use, so
    // the number goes to the download.
    EXPECT_EQ(fs::path(z.path), downloads / "Z (1)");
    EXPECT_TRUE(holds(z.path, z_body));

    const std::string w_url = http->url("/w");
    const std::string w_body = serve("/w", 8);
    const ipc::DownloadInfo w = run_by_assistant({w_url, "W.bin"});
    // The side file's name is the whole file name plus its ending, "W.bin.kzo.json", while the
    // number goes before the extension.
    EXPECT_EQ(fs::path(w.path), downloads / "W (1).bin");
    EXPECT_TRUE(holds(w.path, w_body));

    EXPECT_TRUE(holds(downloads / "Z.kzo.part", kept_part));
    EXPECT_TRUE(holds(downloads / "W.bin.kzo.json", kept_json));
}

// The label goes into failure messages, where the characters in the text itself would not be
// visible.
struct HiddenCase {
    const char* what;
    std::string text;
};

TEST_F(SideFileNames, AFolderHidingControlOrDirectionCharactersIsRefusedForEveryCaller) {
    const std::string url = http->url("/queued.bin");
    const std::vector<HiddenCase> cases = {
        {"a C1 next line", "a\u0085b"},          {"a right-to-left override", "a\u202Eb"},
        {"a left-to-right isolate", "a\u2066b"}, {"a pop directional isolate", "a\u2069b"},
        {"a right-to-left mark", "a\u200Fb"},    {"a C1 control at the end", "ab\u009F"},
    };
    const std::size_t before = status() ? status()->downloads.size() : 0;
    for (const HiddenCase& c : cases) {
        const std::string folder = (downloads / c.text).string();
        const ToolAnswer answer = add_by_assistant({url, std::nullopt, folder, true});
        EXPECT_TRUE(answer.error) << c.what << ": " << answer.text;
        EXPECT_EQ(answer.text, kControl) << c.what;
        auto console = cli({"add", "--later", "-o", folder, url});
        EXPECT_EQ(console.exit_code, 1) << c.what << ": " << console.out << console.err;
        // The command line's two streams are searched together for the sentence alone, so the
        // check depends neither on the stream used nor on the text around it.
        EXPECT_NE(
            (console.out + console.err).find("the folder must not contain NUL or other control characters"),
            std::string::npos)
            << c.what << ": " << console.out << console.err;
    }
    auto after = status();
    ASSERT_TRUE(after);
    EXPECT_EQ(after->downloads.size(), before);
    EXPECT_FALSE(fs::exists(downloads / "a")) << "nothing made";

    // A plain folder of letters beyond ASCII passes for both.
    const fs::path plain = downloads / "Überall ünïcode";
    const ToolAnswer taken = add_by_assistant({url, std::nullopt, plain.string(), true});
    EXPECT_FALSE(taken.error) << taken.text;
    auto console = cli({"add", "--later", "-o", plain.string(), http->url("/other.bin")});
    EXPECT_EQ(console.exit_code, 0) << console.out << console.err;
    auto listed = status();
    ASSERT_TRUE(listed);
    // The two new rows are the assistant's and the command line's. The refused adds used the same
    // address as the first of them, so a row left by one of those would show in this count.
    ASSERT_EQ(listed->downloads.size(), before + 2);
    // Every listed row is checked, which holds only because the list was empty when the test
    // began.
    for (const ipc::DownloadInfo& d : listed->downloads)
        EXPECT_EQ(fs::path(d.path).parent_path(), plain) << d.url;

    // A name hiding them is mended as a server's is: the C1 control becomes "_", the override goes.
    const ToolAnswer named =
        add_by_assistant({http->url("/named.bin"), "gpj\u202E\u0085photo.exe", std::nullopt, true});
    EXPECT_FALSE(named.error) << named.text;
    // The download was added for later, so the mended name is read from its listed path without
    // running it.
    auto mended = row(http->url("/named.bin"));
    ASSERT_TRUE(mended);
    EXPECT_EQ(fs::path(mended->path).filename(), "gpj_photo.exe");
}

}  // namespace
}  // namespace kzo::headless
