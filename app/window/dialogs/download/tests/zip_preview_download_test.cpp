// Inside a remote ZIP end to end over a real core: a ZIP made by zip and served by nginx is listed in the
// Download File Info window's preview before anything is downloaded; two entries ticked and Start Download
// write exactly those two files, byte for byte, into the folder named after the archive, and the log says
// "Only 2 files picked inside the ZIP"; a server without ranges shows its failure as the status line and
// Start Download fetches the whole archive.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "app/core/tests/core_fixture.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/dialogs/download/file_info_dialog.hpp"
#include "app/window/dialogs/download/file_info_window.hpp"
#include "app/window/dialogs/download/tests/file_info_program.hpp"
#include "app/window/dialogs/tests/core_passes.hpp"
#include "app/window/tests/window_testing_namespace.hpp"
#include "i18n/message_format.hpp"
#include "platform/files/fs_helpers.hpp"
#include "testing/headless_process.hpp"
#include "testing/http_test_server.hpp"
#include "testing/installed.hpp"
#include "testing/nginx_server.hpp"
#include "testing/temp_dir.hpp"
#include "ui/host/dialog_host.hpp"
#include "ui/testing/harness.hpp"

namespace kzo::window {
namespace {

namespace fs = std::filesystem;

struct Program : testing::FileInfoProgram {
    Program() : FileInfoProgram(false) {}
    FileInfoState* info() { return file_info_state(h.ctx(), 1); }
    // The look answered: no status line (the listing), or its failure's.
    bool looked() {
        const FileInfoState* s = info();
        return s != nullptr && s->zip_status.applies &&
               s->zip_status.line != std::optional<std::string>("Looking inside the ZIP...");
    }
};

// A ZIP made by zip in `root`: docs/readme.txt, data.bin, notes.txt and skip.txt; the entries' bytes.
std::map<std::string, std::string> make_pack(const fs::path& root, const fs::path& work) {
    std::map<std::string, std::string> files{{"docs/readme.txt", "read me\n"},
                                             {"data.bin", kzo::testing::random_bytes(300000, 5)},
                                             {"notes.txt", "notes\n"},
                                             {"skip.txt", "not picked\n"}};
    fs::create_directories(work / "docs");
    for (const auto& [name, bytes] : files) EXPECT_TRUE(platform::write_text_file(work / name, bytes));
    const auto made = kzo::testing::run_tool(
        "/usr/bin/zip",
        {"-q", "-r", (root / "pack.zip").string(), "docs", "data.bin", "notes.txt", "skip.txt"}, work);
    EXPECT_EQ(made.exit_code, 0) << made.err;
    return files;
}

TEST(ZipPreviewDownload, TwoTickedEntriesAreExactlyTheFilesThatLand) {
    KZO_SKIP_WITHOUT_NGINX();
    KZO_SKIP_IF_MISSING("/usr/bin/zip", "zip");
    auto nginx = kzo::testing::NginxServer::start();
    ASSERT_TRUE(nginx) << nginx.error();
    kzo::testing::TempDir work{"zip-pack"};
    const std::map<std::string, std::string> files = make_pack(nginx->root(), work.path());
    Program p;
    p.hand_in(nginx->url("/pack.zip"));
    ASSERT_TRUE(p.run_until([&] { return p.looked(); }));
    ASSERT_EQ(p.info()->zip_status.line, std::nullopt);
    p.click("file-info", "button:Preview");
    ASSERT_TRUE(p.run_until([&] { return p.open("zip-preview"); }));
    const std::string dump = p.h.access_dump(dialog_window_id("zip-preview"));
    EXPECT_NE(dump.find("skip.txt"), std::string::npos) << dump;
    p.click("zip-preview", "check-box:data.bin");
    p.click("zip-preview", "check-box:docs/readme.txt");
    p.click("zip-preview", "button:OK");
    EXPECT_FALSE(p.open("zip-preview"));
    p.click("file-info", "button:Start Download");
    const model::Item* item = p.finished();
    ASSERT_NE(item, nullptr);
    ASSERT_EQ(item->status, model::DownloadStatus::Complete) << item->error.value_or("");
    const fs::path folder = item->dest;
    EXPECT_EQ(folder.filename(), "pack") << "beside the archive's place, named after it";
    std::vector<std::string> landed;
    for (const auto& e : fs::recursive_directory_iterator(p.downloads()))
        if (e.is_regular_file()) landed.push_back(fs::relative(e.path(), folder).generic_string());
    std::ranges::sort(landed);
    EXPECT_EQ(landed, (std::vector<std::string>{"data.bin", "docs/readme.txt"}));
    for (const std::string& name : {std::string("data.bin"), std::string("docs/readme.txt")}) {
        const auto got = platform::read_file(folder / name);
        ASSERT_TRUE(got) << name;
        EXPECT_TRUE(*got == files.at(name)) << name;
    }
    const bool logged = std::ranges::any_of(item->log, [](const auto& line) {
        return i18n::strip_isolates(line.second) == "Only 2 files picked inside the ZIP";
    });
    EXPECT_TRUE(logged);
}

TEST(ZipPreviewDownload, AServerWithoutRangesShowsItsFailureAndStartTakesTheWholeArchive) {
    KZO_SKIP_IF_MISSING("/usr/bin/zip", "zip");
    kzo::testing::TempDir root{"zip-root"}, work{"zip-work"};
    (void)make_pack(root.path(), work.path());
    const auto archive = platform::read_file(root.path() / "pack.zip");
    ASSERT_TRUE(archive);
    auto server = kzo::testing::HttpTestServer::start();
    ASSERT_TRUE(server) << server.error();
    (*server)->route("/pack.zip", kzo::testing::reply(*archive));
    Program p;
    p.hand_in((*server)->url("/pack.zip"));
    ASSERT_TRUE(p.run_until([&] { return p.looked(); }));
    ASSERT_TRUE(p.info()->zip_status.line);
    EXPECT_FALSE(p.info()->zip_status.line->empty());
    p.click("file-info", "button:Start Download");
    const model::Item* item = p.finished();
    ASSERT_NE(item, nullptr);
    ASSERT_EQ(item->status, model::DownloadStatus::Complete) << item->error.value_or("");
    EXPECT_EQ(item->zip, std::nullopt);
    const auto got = platform::read_file(item->dest);
    ASSERT_TRUE(got);
    EXPECT_TRUE(*got == *archive);
}

}  // namespace
}  // namespace kzo::window
