// Where a download writes and deletes is checked when it does, not only when it was added: the real MCP
// server hands adds and removals to a real headless program, and the test swaps an assistant's folder for a
// link to a folder outside after the add (the loopback server holding its answer meanwhile); and a list
// file and a journal written before the start hold downloads whose place an add would have refused.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "json/reader.hpp"
#include "json/writer.hpp"
#include "model/list_journal.hpp"
#include "platform/runtime/process.hpp"
#include "testing/headless_process.hpp"
#include "testing/http_test_server.hpp"
#include "testing/program_settings/written_list.hpp"

namespace kzo::headless {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Only a part of the message, so it is searched for in the error and not compared with the whole
// of it.
constexpr std::string_view kOutsideNow = "leads outside the app's download folders now";

using ToolAnswer = testing::McpToolAnswer;

class FoldersAtWrite : public testing::ServerFixture {
  protected:
    FoldersAtWrite() : ServerFixture("folders-at-write") {
        fs::create_directories(downloads);
        fs::create_directories(outside);
    }

    // Initialised after the base class, which provides home, and before the constructor's body,
    // which creates the folder.
    fs::path outside = home.path() / "outside";

    // The API on for the assistant, and the list's downloads.
    void write_list(const std::vector<model::Item>& items = {}, std::uint64_t next_id = 0) {
        model::Settings settings;
        settings.automation_api = true;
        settings.torrent_dht = false;
        settings.torrent_upnp = false;
        std::vector<const model::Item*> pointers;
        // The loop variable has to be a reference: the pointers must lead into the caller's items,
        // which outlive the write, and not to a copy that ends with each turn.
        for (const model::Item& item : items) pointers.push_back(&item);
        auto written = kzo::testing::write_list_in(data, settings, pointers, next_id);
        ASSERT_TRUE(written) << written.error();
    }
    // Failures are recorded with EXPECT because ASSERT cannot return a value, so callers assert on
    // the result. An empty result means the server did not start; one that starts without an
    // endpoint is recorded as a failure but still returned.
    std::optional<testing::ServerProcess> serve() {
        auto server = start_server({"--downloads", downloads.string()});
        EXPECT_TRUE(server) << (server ? "" : server.error());
        if (!server) return std::nullopt;
        EXPECT_TRUE(wait_for_endpoint(server->pid())) << server->log();
        return std::move(*server);
    }
    ToolAnswer call_tool(std::string_view tool, const std::string& arguments) {
        return call_mcp_tool(tool, arguments);
    }
    // No "later" is passed, so the download begins at once.
    ToolAnswer add_by_assistant(const std::string& url, const fs::path& folder) {
        json::Writer w;
        w.begin_object();
        w.key("url");
        w.string_value(url);
        w.key("folder");
        w.string_value(folder.string());
        w.end_object();
        return call_tool("add_download", w.take_text());
    }
    // The download of `url` once it has ended (Complete or Error).
    std::optional<ipc::DownloadInfo> ended(const std::string& url) {
        // Holds the newest row seen, also after the 60 s have run out. A result can thus be a
        // download that is still running, which is why callers check its status as well.
        std::optional<ipc::DownloadInfo> last;
        testing::eventually(
            [&] {
                last = row(url);
                return last && (last->status == "Complete" || last->status == "Error");
            },
            60s);
        return last;
    }
    // The folder at `folder` moved aside and a link to `outside` put in its place.
    void swap_for_link(const fs::path& folder) {
        // The move comes first because a link cannot be made under a name that is taken. What was
        // already downloaded stays in the "-aside" folder.
        fs::rename(folder, folder.string() + "-aside");
        fs::create_directory_symlink(outside, folder);
    }
    static std::vector<fs::path> entries(const fs::path& folder) {
        std::vector<fs::path> out;
        for (const auto& entry : fs::directory_iterator(folder)) out.push_back(entry.path());
        return out;
    }
};

TEST_F(FoldersAtWrite, AnAssistantsFolderSwappedForALinkOutsideBeforeTheWriteFailsTheDownloadWithWhy) {
    write_list();
    auto files = kzo::testing::HttpTestServer::start();
    ASSERT_TRUE(files) << files.error();
    (*files)->route("/asked.bin", kzo::testing::reply(std::string(64 * 1024, 'x')));
    (*files)->hold("/asked.bin");
    auto server = serve();
    ASSERT_TRUE(server);
    const fs::path sub = downloads / "Sub";
    fs::create_directories(sub);

    const std::string url = (*files)->url("/asked.bin");
    const ToolAnswer added = add_by_assistant(url, sub);
    ASSERT_FALSE(added.error) << added.text;
    // One hit means that the add was accepted and the request is out, while the held answer keeps
    // any byte from being written. Swapping before that would test the check at the add instead.
    ASSERT_TRUE(testing::eventually([&] { return (*files)->hits("/asked.bin") >= 1; }, 60s)) << log_text();
    // Allowed when it was added; a link to outside by the time the answer comes.
    swap_for_link(sub);
    (*files)->release("/asked.bin");

    const auto row = ended(url);
    ASSERT_TRUE(row) << log_text();
    EXPECT_EQ(row->status, "Error") << log_text();
    EXPECT_NE(row->error.value_or("").find(kOutsideNow), std::string::npos) << row->error.value_or("");
    // Not even an empty or partial file may have been made through the link.
    EXPECT_TRUE(entries(outside).empty());
}

TEST_F(FoldersAtWrite, RemovingWithItsFilesAfterTheSwapDeletesNothingOutside) {
    write_list();
    auto files = kzo::testing::HttpTestServer::start();
    ASSERT_TRUE(files) << files.error();
    (*files)->route("/got.bin", kzo::testing::reply("the download's own bytes"));
    auto server = serve();
    ASSERT_TRUE(server);
    const fs::path kept = downloads / "Kept";
    fs::create_directories(kept);

    const std::string url = (*files)->url("/got.bin");
    const ToolAnswer added = add_by_assistant(url, kept);
    ASSERT_FALSE(added.error) << added.text;
    // The download has to be complete before the swap, so that there is a file of its own to
    // delete.
    const auto done = ended(url);
    ASSERT_TRUE(done) << log_text();
    ASSERT_EQ(done->status, "Complete") << done->error.value_or("") << log_text();
    ASSERT_EQ(fs::path(done->path), kept / "got.bin");

    // The user's own file of that name outside, reached through the link once the folder is swapped.
    { std::ofstream(outside / "got.bin") << "the user's own file"; }
    swap_for_link(kept);
    const ToolAnswer removed =
        call_tool("remove_downloads", R"({"ids":[)" + std::to_string(done->id) + R"(],"delete_files":true})");
    EXPECT_FALSE(removed.error) << removed.text;
    // The id counts as done although the file outside is kept: the removal from the list succeeds
    // and only the deletion is refused. For id 1 the answer is {"done":[1],"skipped":[]}.
    EXPECT_EQ(removed.text, R"({"done":[)" + std::to_string(done->id) + R"(],"skipped":[]})");
    ASSERT_TRUE(testing::eventually([&] { return !row(url); }, 60s));
    // Polled separately from the row, since the line about the kept file need not be there when
    // the row vanishes.
    EXPECT_TRUE(testing::eventually(
        [&] { return log_text().find("kept: its folder leads outside") != std::string::npos; }, 60s))
        << log_text();
    EXPECT_EQ(platform::read_file(outside / "got.bin").value_or(""), "the user's own file");
    EXPECT_EQ(entries(outside).size(), 1u);
}

TEST_F(FoldersAtWrite, ListAndJournalDownloadsWhosePlaceAnAddRefusesAreShownWithWhyAndNeverWritten) {
    auto files = kzo::testing::HttpTestServer::start();
    ASSERT_TRUE(files) << files.error();
    (*files)->route("/x.bin", kzo::testing::reply("bytes that must not land outside"));
    auto item = [&](std::uint64_t id, const std::string& file_name, const fs::path& dest) {
        model::Item made;
        made.id = id;
        // The id in the query makes each address unique, so row() can tell the downloads apart,
        // while all of them still lead to the one route /x.bin.
        made.url = (*files)->url("/x.bin") + "?" + std::to_string(id);
        made.file_name = file_name;
        made.dest = dest;
        made.status = model::DownloadStatus::Queued;
        return made;
    };
    struct Case {
        const char* what;
        model::Item item;
        std::string_view why;
    };
    constexpr std::string_view kPlain = "the folder must be a full path without \".\" or \"..\" parts";
    // The order matters below: the first five go into the list file, the last into the journal. Id
    // 6 is missing because the user's own download has it.
    std::vector<Case> cases = {
        {"a climbing path", item(1, "x.bin", downloads.string() + "/../outside/x.bin"), kPlain},
        {"a name climbing out", item(2, "../outside/x.bin", downloads / "x.bin"),
         "the file name must be a plain file name, without folders"},
        {"an absolute name", item(3, "/etc/x.bin", downloads / "x3.bin"),
         "the file name must be a plain file name, without folders"},
        {"a relative path", item(4, "x.bin", "outside/x.bin"), kPlain},
        {"an assistant's outside the download folders", item(5, "x.bin", outside / "x.bin"),
         "the folder must lie inside one of the app's download folders"},
        {"a journal's climbing path", item(7, "x.bin", downloads.string() + "/../outside/j.bin"), kPlain},
    };
    // Only this mark separates case 5 from the user's own download 6: both point into the same
    // outside folder, and only the assistant's is refused.
    cases[4].item.assistant = true;
    // A download of the user's own folder outside them is as good as ever.
    const model::Item own = item(6, "own.bin", outside / "own.bin");
    // The list holds the ids 1 to 6 and gives 7 as the next one, which is the id of the journal's
    // download.
    write_list({cases[0].item, cases[1].item, cases[2].item, cases[3].item, cases[4].item, own}, 7);
    auto line =
        model::journal_line(model::JournalRecord{cases[5].item, 0, "Main download queue", std::nullopt});
    ASSERT_TRUE(line);
    { std::ofstream(data / model::kJournalFileName, std::ios::binary) << *line; }
    // Makes the relative path "outside/x.bin" of case 4 lead to the watched folder, so a write
    // taken by mistake would show up there.
    working_folder = home.path();
    auto server = serve();
    ASSERT_TRUE(server);

    // The reason must be shown before anyone starts the download. The start is then still answered
    // as done, so the refusal shows in the row and not in that answer.
    for (const Case& c : cases) {
        auto shown = row(c.item.url);
        ASSERT_TRUE(shown) << c.what << "\n" << log_text();
        EXPECT_EQ(shown->status, "Error") << c.what;
        EXPECT_EQ(shown->error.value_or(""), c.why) << c.what;
        // Started by hand, it fails again at once.
        EXPECT_EQ(line_of(cli({"start", std::to_string(c.item.id)})),
                  R"({"done":[)" + std::to_string(c.item.id) + R"(],"skipped":[]})")
            << c.what;
    }
    EXPECT_EQ(line_of(cli({"start", "6"})), R"({"done":[6],"skipped":[]})");
    const auto mine = ended(own.url);
    ASSERT_TRUE(mine) << log_text();
    EXPECT_EQ(mine->status, "Complete") << mine->error.value_or("");
    // Checked again once the user's own download is complete: the starts by hand must have left
    // each refused one with the same status and reason.
    for (const Case& c : cases) {
        auto shown = row(c.item.url);
        ASSERT_TRUE(shown) << c.what;
        EXPECT_EQ(shown->status, "Error") << c.what;
        EXPECT_EQ(shown->error.value_or(""), c.why) << c.what;
    }
    // The exact list also rules out x.bin and j.bin, where the climbing paths would have ended.
    EXPECT_EQ(entries(outside), std::vector<fs::path>{outside / "own.bin"});
    // These two are the places of the downloads with bad names; a write that ignored the name and
    // used the path would land here.
    EXPECT_FALSE(fs::exists(downloads / "x.bin"));
    EXPECT_FALSE(fs::exists(downloads / "x3.bin"));
    // The single request is the one for own.bin: the refused downloads fail before they ask the
    // server for anything.
    EXPECT_EQ((*files)->hits("/x.bin"), 1u);
}

}  // namespace
}  // namespace kzo::headless
