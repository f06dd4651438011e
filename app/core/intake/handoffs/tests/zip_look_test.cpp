// The two reads of a remote ZIP's table of contents over a real core and real servers on loopback: a ZIP
// made by zip and one by Python's zipfile, served by nginx, are listed by range requests alone (nothing read
// whole); a table beyond the archive's last bytes is not in the look's hand but the preview's read fetches
// it; a server without ranges, a file that is no ZIP, a cut archive and a table pointing past the end give
// the reader's failure (the look keeps it, the preview says it in words), never a crash.

#include "app/core/intake/handoffs/zip_look.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "app/core/intake/intake_context.hpp"
#include "app/core/tests/core_fixture.hpp"
#include "app/core/view/links/zip_pick.hpp"
#include "engine/failure/download_failure.hpp"
#include "engine/failure/failure_texts.hpp"
#include "engine/net/error_texts.hpp"
#include "platform/files/fs_helpers.hpp"
#include "testing/eventually.hpp"
#include "testing/http_test_server.hpp"
#include "testing/installed.hpp"
#include "testing/nginx_server.hpp"
#include "testing/tinyproxy_server.hpp"

namespace kzo::app {
namespace {

namespace fs = std::filesystem;

constexpr const char* kPython = "/usr/bin/python3";

// Python's zipfile writes `count` entries (names padded to `name_length`) and a folder into `path`.
constexpr const char* kMakeZip = R"(
import sys, zipfile
path, count, length = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
with zipfile.ZipFile(path, 'w', zipfile.ZIP_DEFLATED) as z:
    z.writestr('docs/', '')
    for i in range(count):
        z.writestr(('docs/%05d-' % i).ljust(length, 'x') + '.txt', 'entry %d\n' % i)
)";

// Python's zipfile appends what zip does not make: an LZMA entry, dates of month 0 and of 30 February, and an
// entry with a ZIP64 extra.
constexpr const char* kAppendOdd = R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], 'a') as z:
    z.writestr(zipfile.ZipInfo('lzma.txt', (2024, 5, 6, 7, 8, 10)), 'packed with lzma\n', zipfile.ZIP_LZMA)
    z.writestr(zipfile.ZipInfo('month-zero.txt', (2024, 0, 1, 0, 0, 0)), 'no month\n')
    z.writestr(zipfile.ZipInfo('february-30.txt', (2024, 2, 30, 0, 0, 0)), 'no such day\n')
    with z.open(zipfile.ZipInfo('wide.bin', (2024, 5, 6, 7, 8, 10)), 'w', force_zip64=True) as f:
        f.write(b'w' * 1000)
)";

ZipReadAsk asking(const std::string& address) {
    ZipReadAsk ask;
    ask.address = address;
    return ask;
}

// A ranged answer of `body`.
kzo::testing::TestReply ranged(std::string body) {
    kzo::testing::TestReply r = kzo::testing::reply(std::move(body));
    r.ranges = true;
    return r;
}

class ZipLook : public ::testing::Test {
  protected:
    void SetUp() override {
        core = fixture.build(testing::empty_store(), fixture.options());
        work = fixture.dir.path() / "work";
        fs::create_directories(work);
    }
    void TearDown() override { drop_app_core(std::move(core)); }

    bool make_zip(const fs::path& path, int count, int name_length) {
        const auto made = kzo::testing::run_tool(
            kPython, {"-c", kMakeZip, path.string(), std::to_string(count), std::to_string(name_length)},
            work);
        EXPECT_EQ(made.exit_code, 0) << made.err;
        return made.exit_code == 0;
    }
    std::expected<std::optional<extract::ZipListing>, engine::DownloadFailure> look(
        const std::string& address) {
        const std::shared_ptr<ZipLookSlot> slot =
            look_inside_zip(core->command_context().reach, core->command_context().settings, *core->clock,
                            *core->ports.debrid, core->face, asking(address));
        EXPECT_TRUE(kzo::testing::eventually([&] {
            std::lock_guard lock(slot->mutex);
            return slot->answer.has_value();
        }));
        std::lock_guard lock(slot->mutex);
        return slot->answer.value_or(std::unexpected(engine::DownloadFailure(net::fail::Cancelled{})));
    }
    std::expected<extract::ZipListing, JobFailure> preview(const std::string& address) {
        const std::shared_ptr<ZipListingSlot> slot =
            read_zip_preview(core->command_context().reach, core->command_context().settings, *core->clock,
                             *core->ports.debrid, core->face, asking(address));
        EXPECT_TRUE(kzo::testing::eventually([&] {
            std::lock_guard lock(slot->mutex);
            return slot->answer.has_value();
        }));
        std::lock_guard lock(slot->mutex);
        return slot->answer.value_or(std::unexpected(JobFailure(PlainText{"no answer"})));
    }

    testing::CoreFixture fixture;
    std::unique_ptr<AppCore> core;
    fs::path work;
};

std::vector<std::string> names(const extract::ZipListing& listing) {
    std::vector<std::string> out;
    for (const extract::ZipEntry& e : listing.entries) out.push_back(e.name);
    return out;
}

// Every answer nginx gave was a part (206): the listing came by ranges, nothing was sent whole.
// nginx writes a request's line once its answer has gone out, which may be after the client has read it: the
// log is read once it shows a range answer.
bool only_ranges(const kzo::testing::NginxServer& nginx) {
    kzo::testing::eventually([&] { return nginx.access_log().find("\" 206 ") != std::string::npos; });
    const std::string access_log = nginx.access_log();
    return access_log.find("\" 206 ") != std::string::npos && access_log.find("\" 200 ") == std::string::npos;
}

TEST_F(ZipLook, ListsAServedZipByRangesBeforeAnyDownload) {
    KZO_SKIP_WITHOUT_NGINX();
    KZO_SKIP_IF_MISSING("/usr/bin/zip", "zip");
    auto nginx = kzo::testing::NginxServer::start();
    ASSERT_TRUE(nginx) << nginx.error();
    fs::create_directories(work / "docs");
    ASSERT_TRUE(platform::write_text_file(work / "docs" / "readme.txt", "read me\n"));
    ASSERT_TRUE(platform::write_text_file(work / "data.bin", std::string(300000, 'd')));
    const auto made = kzo::testing::run_tool(
        "/usr/bin/zip", {"-q", "-r", (nginx->root() / "pack.zip").string(), "docs", "data.bin"}, work);
    ASSERT_EQ(made.exit_code, 0) << made.err;

    const auto looked = look(nginx->url("/pack.zip"));
    ASSERT_TRUE(looked) << engine::failure_log_text(looked.error());
    ASSERT_TRUE(*looked) << "a small table lies in the archive's last bytes";
    EXPECT_EQ(names(**looked), (std::vector<std::string>{"docs/", "docs/readme.txt", "data.bin"}));
    EXPECT_EQ((*looked)->archive_size, fs::file_size(nginx->root() / "pack.zip"));
    const auto read = preview(nginx->url("/pack.zip"));
    ASSERT_TRUE(read) << job_failure_log_text(read.error());
    EXPECT_EQ(names(*read), names(**looked));
    EXPECT_TRUE(only_ranges(*nginx)) << nginx->access_log();
}

TEST_F(ZipLook, ATableBeyondTheLastBytesIsLeftToThePreviewsRead) {
    KZO_SKIP_WITHOUT_NGINX();
    KZO_SKIP_IF_MISSING(kPython, "Python");
    auto nginx = kzo::testing::NginxServer::start();
    ASSERT_TRUE(nginx) << nginx.error();
    ASSERT_TRUE(make_zip(nginx->root() / "many.zip", 1500, 80));
    const auto looked = look(nginx->url("/many.zip"));
    ASSERT_TRUE(looked) << engine::failure_log_text(looked.error());
    EXPECT_FALSE(*looked) << "not in hand: the look asks no further";
    const auto read = preview(nginx->url("/many.zip"));
    ASSERT_TRUE(read) << job_failure_log_text(read.error());
    EXPECT_EQ(read->entries.size(), 1501u);
    EXPECT_TRUE(only_ranges(*nginx)) << nginx->access_log();
}

// Archives as the tools make them: stored and deflated files, a folder, a link (zip -y), an encrypted entry
// (zip -P), LZMA, impossible dates and a ZIP64 extra. The rows hold what can be taken, the note counts the
// rest, and an impossible date leaves Modified empty.
TEST_F(ZipLook, ArchivesOfEveryKindTheToolsMakeGiveTheirRows) {
    KZO_SKIP_WITHOUT_NGINX();
    KZO_SKIP_IF_MISSING("/usr/bin/zip", "zip");
    KZO_SKIP_IF_MISSING(kPython, "Python");
    auto nginx = kzo::testing::NginxServer::start();
    ASSERT_TRUE(nginx) << nginx.error();
    fs::create_directories(work / "docs");
    ASSERT_TRUE(platform::write_text_file(work / "docs" / "readme.txt", "read me\n"));
    ASSERT_TRUE(platform::write_text_file(work / "stored.txt", "kept as it is\n"));
    ASSERT_TRUE(platform::write_text_file(work / "deflated.txt", std::string(5000, 'd')));
    ASSERT_TRUE(platform::write_text_file(work / "secret.txt", "hidden\n"));
    fs::create_symlink("stored.txt", work / "link");
    const std::string zip = (nginx->root() / "mix.zip").string();
    for (const std::vector<std::string>& args : {std::vector<std::string>{"-q", "-0", zip, "stored.txt"},
                                                 {"-q", "-r", zip, "deflated.txt", "docs"},
                                                 {"-q", "-y", zip, "link"},
                                                 {"-q", "-P", "secret", zip, "secret.txt"}}) {
        const auto made = kzo::testing::run_tool("/usr/bin/zip", args, work);
        ASSERT_EQ(made.exit_code, 0) << made.err;
    }
    const auto appended = kzo::testing::run_tool(kPython, {"-c", kAppendOdd, zip}, work);
    ASSERT_EQ(appended.exit_code, 0) << appended.err;

    const auto looked = look(nginx->url("/mix.zip"));
    ASSERT_TRUE(looked) << engine::failure_log_text(looked.error());
    ASSERT_TRUE(*looked);
    const ZipRows rows = zip_rows(**looked, "mix.zip", {}, 2, model::Regional{});
    EXPECT_EQ(rows.names, (std::vector<std::string>{"stored.txt", "deflated.txt", "docs/readme.txt",
                                                    "month-zero.txt", "february-30.txt", "wide.bin"}));
    EXPECT_EQ(rows.sizes, (std::vector<std::uint64_t>{14, 5000, 8, 9, 12, 1000}));
    EXPECT_EQ(rows.ticks, (std::vector<std::uint8_t>{1, 1, 0, 0, 0, 0}));
    EXPECT_EQ(rows.links, 1u);
    EXPECT_EQ(rows.not_takeable, 2u) << "the encrypted and the LZMA entry";
    ASSERT_EQ(rows.rows.size(), 6u);
    EXPECT_FALSE(rows.rows[0][3].empty());
    EXPECT_EQ(rows.rows[3][3], "");
    EXPECT_EQ(rows.rows[4][3], "");
    EXPECT_FALSE(rows.rows[5][3].empty());
    EXPECT_EQ(rows.archive_size, fs::file_size(zip));
    EXPECT_TRUE(only_ranges(*nginx)) << nginx->access_log();
}

// 70,000 entries need the ZIP64 end records; their table lies far before the last bytes, so the preview's
// own read brings it, by ranges.
TEST_F(ZipLook, SeventyThousandEntriesAreListedThroughTheZip64EndRecords) {
    KZO_SKIP_WITHOUT_NGINX();
    KZO_SKIP_IF_MISSING(kPython, "Python");
    auto nginx = kzo::testing::NginxServer::start();
    ASSERT_TRUE(nginx) << nginx.error();
    ASSERT_TRUE(make_zip(nginx->root() / "wide.zip", 70000, 12));
    const auto looked = look(nginx->url("/wide.zip"));
    ASSERT_TRUE(looked) << engine::failure_log_text(looked.error());
    EXPECT_FALSE(*looked);
    const auto read = preview(nginx->url("/wide.zip"));
    ASSERT_TRUE(read) << job_failure_log_text(read.error());
    ASSERT_EQ(read->entries.size(), 70001u);
    EXPECT_EQ(read->entries.back().name, "docs/69999-x.txt");
    const ZipRows rows = zip_rows(*read, "wide.zip", {}, 0, model::Regional{});
    EXPECT_EQ(rows.rows.size(), 70000u);
    EXPECT_TRUE(only_ranges(*nginx));
}

// The look goes where the download would: through the user's proxy, whose log shows its range requests.
TEST_F(ZipLook, TheLookGoesThroughTheUsersProxy) {
    KZO_SKIP_WITHOUT_NGINX();
    KZO_SKIP_WITHOUT_TINYPROXY();
    KZO_SKIP_IF_MISSING(kPython, "Python");
    auto nginx = kzo::testing::NginxServer::start();
    ASSERT_TRUE(nginx) << nginx.error();
    auto proxy = kzo::testing::TinyproxyServer::start();
    ASSERT_TRUE(proxy) << proxy.error();
    ASSERT_TRUE(make_zip(nginx->root() / "proxied.zip", 3, 10));
    drop_app_core(std::move(core));
    model::LoadedList store = testing::empty_store();
    store.settings.proxy_mode = static_cast<std::uint8_t>(model::ProxyMode::Manual);
    store.settings.proxy_kind = model::ProxyKind::Http;
    store.settings.proxy_host = "127.0.0.1";
    store.settings.proxy_port = std::to_string(proxy->port());
    store.settings.proxy_http = true;
    core = fixture.build(std::move(store), fixture.options());

    const auto looked = look(nginx->url("/proxied.zip"));
    ASSERT_TRUE(looked) << engine::failure_log_text(looked.error());
    ASSERT_TRUE(*looked);
    EXPECT_EQ((*looked)->entries.size(), 4u);
    EXPECT_NE(proxy->log().find("/proxied.zip HTTP/1.1"), std::string::npos) << proxy->log();
    EXPECT_TRUE(only_ranges(*nginx)) << nginx->access_log();
}

// What the servers answer that is no listing: the look and the preview keep the reader's failure itself.
TEST_F(ZipLook, WhatIsNoListableZipGivesTheReadersFailure) {
    KZO_SKIP_IF_MISSING(kPython, "Python");
    auto server = kzo::testing::HttpTestServer::start();
    ASSERT_TRUE(server) << server.error();
    ASSERT_TRUE(make_zip(work / "good.zip", 3, 10));
    const auto read_back = platform::read_file(work / "good.zip");
    ASSERT_TRUE(read_back);
    const std::string good = *read_back;
    std::string cut = good.substr(0, good.size() - 10);
    std::string past_end = good;
    // The end record's offset of the table (its last 22 bytes, at 16) points far past the archive.
    const std::size_t eocd = past_end.rfind(std::string("PK\x05\x06", 4));
    ASSERT_NE(eocd, std::string::npos);
    for (int i = 0; i < 4; ++i) past_end[eocd + 16 + i] = static_cast<char>(0x7f);
    std::string huge_count = good;
    for (int i = 0; i < 2; ++i) huge_count[eocd + 10 + i] = static_cast<char>(0xff);
    struct Case {
        const char* path;
        kzo::testing::TestReply reply;
    } cases[] = {
        {"/no-ranges.zip", kzo::testing::reply(good)},
        {"/page.zip", ranged("<html>not a zip</html>")},
        {"/cut.zip", ranged(cut)},
        {"/past-end.zip", ranged(past_end)},
        {"/huge-count.zip", ranged(huge_count)},
        {"/missing.zip", kzo::testing::reply(404, "gone")},
    };
    for (const Case& c : cases) (*server)->route(c.path, c.reply);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const auto looked = look((*server)->url(c.path));
        ASSERT_FALSE(looked.has_value());
        const auto read = preview((*server)->url(c.path));
        ASSERT_FALSE(read.has_value());
        EXPECT_EQ(read.error(), JobFailure(looked.error())) << job_failure_log_text(read.error());
    }
    const auto no_address = preview("not an address");
    ASSERT_FALSE(no_address.has_value());
    EXPECT_EQ(no_address.error(), JobFailure(NotAnAddress{"not an address"}));
}

}  // namespace
}  // namespace kzo::app
