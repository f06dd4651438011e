// A magnet through TorBox over TLS against the fake services (trusted through our own test authority), its
// file fetched by the engine from a loopback server: the requests' agent and credential places, and no log
// line of the run holding the key, which TorBox's link request carries in its address.

#include <gtest/gtest.h>

#include <fstream>

#include "debrid/lib/tests/fake_time.hpp"
#include "debrid/torrents/transfer.hpp"
#include "platform/runtime/log.hpp"
#include "testing/fake_debrid/fake_debrid.hpp"
#include "testing/http_test_server.hpp"
#include "testing/temp_dir.hpp"

namespace kzo::debrid {
namespace {

namespace fs = std::filesystem;

// Runs one magnet through the TorBox path over TLS, then inspects both ends: the requests the fake
// service saw and the text the program logged. Four scripted answers carry the task through
// upload, listing, link and removal, and the link leads to a second loopback server that holds the
// file. The key is a distinctive text, so a plain search finds it wherever it was written.
constexpr std::string_view kKey = "tb-torrent-s3cret";

// The data is pasted in as raw JSON, so a text needs quotes of its own, as the link's answer below
// has.
std::string tb(std::string_view data) {
    return R"({"success":true,"detail":"","data":)" + std::string(data) + "}";
}

TEST(TlsTransfer, AMagnetThroughTorBoxEndsWithTheFileAndNoKeyInTheLog) {
    testing::TempDir dir{"tls-transfer"};
    auto started = testing::FakeDebrid::start(dir.path());
    ASSERT_TRUE(started) << started.error();
    auto fake = std::move(*started);
    auto served = testing::HttpTestServer::start();
    ASSERT_TRUE(served) << served.error();
    auto files = std::move(*served);
    testing::TestReply file;
    file.body = std::string(7000, 'z');
    files->route("/clip.mp4", file);

    fake->answer("/torbox/v1/api/torrents/createtorrent", {200, tb(R"({"torrent_id":12})")});
    // The first listing already says finished and present, so the task has no reason to pause on
    // the fake clock, which this test does not move.
    fake->answer("/torbox/v1/api/torrents/mylist",
                 {200, tb(R"({"id":12,"name":"clip","download_finished":true,"download_present":true,)"
                          R"("files":[{"id":4,"name":"clip/clip.mp4","size":7000}]})")});
    fake->answer("/torbox/v1/api/torrents/requestdl", {200, tb("\"" + files->url("/clip.mp4") + "\"")});
    fake->answer("/torbox/v1/api/torrents/controltorrent", {200, tb("null")});

    engine::DownloadOptions options;
    options.connection.ca_file = fake->ca_file().string();
    platform::FakeClock clock;
    test::FakeSleeps sleeps{clock};
    // Made before the client: the client's connections live on it and must go first.
    platform::Runtime rt{"tls-transfer", 2};
    auto client = build_debrid_client(endpoints_below(fake->base()), options, clock, sleeps.sleeper());
    auto account = std::make_shared<ServiceAccount>(
        AccountConfig{TokenCredential{std::string(kKey)}, 3, ServiceKind::TorBox}, client);
    auto state = std::make_shared<TransferState>();
    TransferJob job;
    job.url = *net::Url::parse("magnet:?xt=urn:btih:aabbccddeeff00112233445566778899aabbccdd");
    job.folder = dir.path() / "out";
    // The capture has to exist before the run starts, or early lines would escape the search for
    // the key.
    log::Capture capture;
    auto done = rt.run_on_this_thread(debrid_torrent_task(rt, job, state, {}, account));
    ASSERT_TRUE(done);
    std::lock_guard lock(state->mutex);
    ASSERT_EQ(state->state, engine::RunState::Complete) << engine::run_error_log_text(state->error);
    // The listed name is "clip/clip.mp4" in a torrent named "clip", yet the file lands directly in
    // "out": for a single file the folder is dropped.
    EXPECT_EQ(state->result_path, dir.path() / "out" / "clip.mp4");
    std::ifstream in(dir.path() / "out" / "clip.mp4", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), std::string(7000, 'z'));

    const auto seen = fake->requests();
    // In order: upload, listing, link and removal. The file itself came from the other server and
    // is not counted here.
    ASSERT_EQ(seen.size(), 4u);
    for (const auto& request : seen) EXPECT_EQ(request.header("user-agent"), "KivoDownloadManager/1.0.1");
    EXPECT_EQ(seen[0].header("authorization"), "Bearer " + std::string(kKey));
    // The magnet travels as one form value, so its own ":", "?" and "=" are percent-coded; left
    // plain, a "&" inside a magnet would split the form.
    EXPECT_NE(seen[0].body.find("magnet=magnet%3A%3Fxt%3Durn%3Abtih%3Aaabbcc"), std::string::npos)
        << seen[0].body;
    EXPECT_NE(seen[1].target.find("bypass_cache=true"), std::string::npos);
    // This one request carries the key in its query, and the next check makes sure it is not sent
    // in a header as well. An address is easily logged, hence the searches at the end.
    EXPECT_NE(seen[2].target.find("token=" + std::string(kKey)), std::string::npos);
    EXPECT_FALSE(seen[2].header("authorization"));
    EXPECT_EQ(seen[3].body, R"({"torrent_id":12,"operation":"delete"})");
    const std::string logged = capture.text();
    EXPECT_EQ(logged.find(kKey), std::string::npos) << logged;
    EXPECT_NE(logged.find("Complete: "), std::string::npos) << logged;  // the capture saw the run
    // The transfer's own log is a separate list from the captured one, so it is searched too.
    for (const auto& line : state->log) EXPECT_EQ(line.text.find(kKey), std::string::npos) << line.text;
}

}  // namespace
}  // namespace kzo::debrid
