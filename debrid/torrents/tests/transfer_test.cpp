// The torrent transfer task against our stand-in of the four services that take torrents: the upload, the
// wait at the service, the files fetched by the engine from a loopback server, the removal, a restart with a
// saved transfer, the stop, and the failures that end a transfer.

#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "debrid/lib/alldebrid.hpp"
#include "debrid/lib/tests/service_fixture.hpp"
#include "debrid/lib/torbox.hpp"
#include "debrid/torrents/transfer.hpp"
#include "engine/failure/failure_texts.hpp"
#include "engine/naming/suffixes.hpp"
#include "i18n/active_language.hpp"
#include "testing/temp_dir.hpp"

namespace kzo::debrid {
namespace {

using namespace test;
using Kind = engine::ServiceFaultKind;
namespace fs = std::filesystem;

// Drives debrid_torrent_task end to end: a test scripts a service's routes on a loopback server,
// runs the task with the fixture's account, then reads the shared TransferState, the server's
// request counts and the disk. Pauses hang on a fake clock, so a test that needs several polls
// runs the task beside itself and moves the clock. The state is guarded by its mutex and is judged
// after the run has ended. Loops over services or failures call SetUp again and take a new state
// for each round.
const net::Url kMagnet =
    *net::Url::parse("magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567&dn=Show");

// AllDebrid's envelope for a good answer; the data goes in as raw JSON.
std::string ad(std::string_view data) {
    return R"({"status":"success","data":)" + std::string(data) + "}";
}
// TorBox's envelope, filled the same way: a bare text has to bring its own quotes.
std::string tb(std::string_view data) {
    return R"({"success":true,"detail":"","data":)" + std::string(data) + "}";
}

// Binary mode keeps the bytes unchanged on Windows. A file that can't be opened reads as an empty
// text, so a comparison with its expected contents fails instead of throwing.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Named ahead because run_failure takes a reference to it, while its definition stands further
// down beside the table of cases.
struct FailureCase;

// Adds to the service fixture what one transfer needs: a runtime, a folder, the shared state and a
// cancel token. Every way of running here ends in the same call to debrid_torrent_task, so tests
// differ in their routes, their job and what the state holds beforehand.
class Transfer : public ServiceFixture {
  protected:
    // The client's connections live on `rt`, which goes before the base's members: they go first.
    ~Transfer() override {
        // An account is built with a client, so letting go of the client alone could leave it
        // alive through the account.
        account.reset();
        client.reset();
    }
    // Runs once before each test and again in every round of a loop, which gives that round new
    // routes and hit counts. The lengths 3000 and 40 are repeated in the scripted listings and add
    // up to the 3040 that tests expect as the total.
    void SetUp() override {
        ServiceFixture::SetUp();
        server->route("/files/a.mkv", reply(200, std::string(3000, 'a')));
        server->route("/files/b.srt", reply(200, std::string(40, 'b')));
    }
    std::string file_url(std::string_view name) const { return server->url("/files/" + std::string(name)); }
    // A first start in its plainest form: a magnet, no saved id, no .torrent bytes and no choice
    // of files, which means all of them. Tests change just the field they are about.
    TransferJob job() const {
        TransferJob j;
        j.url = kMagnet;
        j.folder = dir.path();
        j.account = 7;
        return j;
    }
    // Blocks until the task has ended. The state, token and account are taken from the members at
    // the call, so a test may replace them beforehand. A failed ASSERT leaves only this helper,
    // not the test that called it.
    void run(TransferJob j) {
        auto done = rt.run_on_this_thread(debrid_torrent_task(rt, std::move(j), state, cancel, account));
        ASSERT_TRUE(done);
    }
    // A fresh server and account scripted for the case, and the transfer run to its end.
    void run_failure(const FailureCase& c);
    // Leaves the test's own thread free to move the clock or to stop the transfer. Call get() on
    // the future before judging the result; a future from std::async also waits in its destructor,
    // so a test that leaves early still waits for the run.
    std::future<void> run_beside(TransferJob j) {
        return std::async(std::launch::async, [this, j = std::move(j)]() mutable { run(std::move(j)); });
    }
    // Takes the lock itself, so call it before the test's own lock_guard on the same mutex.
    std::vector<std::string> log() {
        std::lock_guard lock(state->mutex);
        std::vector<std::string> out;
        for (const auto& line : state->log) out.push_back(line.text);
        return out;
    }
    bool logged(std::string_view text) {
        auto lines = log();
        return std::find(lines.begin(), lines.end(), text) != lines.end();
    }
    // Two files of a torrent named Show, ready at once, for each service.
    void script_ready(ServiceKind service) {
        const std::string a = file_url("a.mkv"), b = file_url("b.srt");
        switch (service) {
            case ServiceKind::RealDebrid:
                server->route("/realdebrid/rest/1.0/torrents/addMagnet", reply(201, R"({"id":"RD7"})"));
                // The "links" stand in the order of the selected files: the first belongs to
                // a.mkv, the second to b.srt.
                server->route(
                    "/realdebrid/rest/1.0/torrents/info/RD7",
                    reply(200, R"({"filename":"Show","status":"downloaded","progress":100,"files":[)"
                               R"({"id":1,"path":"/Show/a.mkv","bytes":3000,"selected":1},)"
                               R"({"id":2,"path":"/Show/b.srt","bytes":40,"selected":1}],"links":[")" +
                                   a + R"(",")" + b + R"("]})"));
                // The replies go out by order of asking, not by the link asked about, so this
                // script holds only while the files are unlocked in their listed order.
                server->route_sequence("/realdebrid/rest/1.0/unrestrict/link",
                                       {reply(200, R"({"download":")" + a + R"("})"),
                                        reply(200, R"({"download":")" + b + R"("})")});
                server->route("/realdebrid/rest/1.0/torrents/delete/RD7", reply(204, ""));
                break;
            case ServiceKind::AllDebrid:
                server->route("/alldebrid/v4/magnet/upload", reply(200, ad(R"({"magnets":[{"id":55}]})")));
                server->route(
                    "/alldebrid/v4.1/magnet/status",
                    reply(200, ad(R"({"magnets":{"filename":"Show","statusCode":4,"size":3040}})")));
                // The status answer has no links; they come from this tree, where "n" is a name,
                // "e" a folder's entries, "s" a size and "l" a link. The folder "Show" is part of
                // the tree, so its files are named "Show/a.mkv" and "Show/b.srt".
                server->route(
                    "/alldebrid/v4/magnet/files",
                    reply(200, ad(R"({"magnets":[{"files":[{"n":"Show","e":[{"n":"a.mkv","s":3000,"l":")" +
                                  a + R"("},{"n":"b.srt","s":40,"l":")" + b + R"("}]}]}]})")));
                server->route_sequence("/alldebrid/v4/link/unlock",
                                       {reply(200, ad(R"({"link":")" + a + R"("})")),
                                        reply(200, ad(R"({"link":")" + b + R"("})"))});
                server->route("/alldebrid/v4/magnet/delete", reply(200, ad(R"({"message":"removed"})")));
                break;
            case ServiceKind::Premiumize:
                server->route("/premiumize/api/transfer/create",
                              reply(200, R"({"status":"success","id":"pm9"})"));
                // The folder_id found here leads to the folder listing below. That listing already
                // has the links, so Premiumize needs no step for unlocking them.
                server->route("/premiumize/api/transfer/list",
                              reply(200, R"({"status":"success","transfers":[{"id":"pm9","name":"Show",)"
                                         R"("status":"finished","folder_id":"F1"}]})"));
                server->route(
                    "/premiumize/api/folder/list",
                    reply(200, R"({"status":"success","content":[{"name":"a.mkv","size":3000,"link":")" + a +
                                   R"("},{"name":"b.srt","size":40,"link":")" + b + R"("}]})"));
                server->route("/premiumize/api/transfer/delete", reply(200, R"({"status":"success"})"));
                break;
            case ServiceKind::TorBox:
                server->route("/torbox/v1/api/torrents/createtorrent",
                              reply(200, tb(R"({"torrent_id":31})")));
                // The first file's id is 0, a real id that must not be taken for a missing one.
                server->route("/torbox/v1/api/torrents/mylist",
                              reply(200, tb(R"({"id":31,"name":"Show","download_state":"completed",)"
                                            R"("download_finished":true,"download_present":true,"files":[)"
                                            R"({"id":0,"name":"Show/a.mkv","size":3000},)"
                                            R"({"id":1,"name":"Show/b.srt","size":40}]})")));
                // Here the data is the link itself as a JSON text, hence the added quotes.
                server->route_sequence("/torbox/v1/api/torrents/requestdl",
                                       {reply(200, tb("\"" + a + "\"")), reply(200, tb("\"" + b + "\""))});
                server->route("/torbox/v1/api/torrents/controltorrent", reply(200, tb("null")));
                break;
            case ServiceKind::MegaDebrid:
                break;
        }
    }

    platform::Runtime rt{"transfer-test", 2};
    // One folder for the whole test, which SetUp does not renew, so loops remove what a round has
    // saved.
    testing::TempDir dir{"transfer"};
    std::shared_ptr<TransferState> state = std::make_shared<TransferState>();
    platform::CancelToken cancel;
};

// The upload and the removal are paths whose hits are counted; the id is what the state must keep,
// since a restart needs it to find the transfer again.
struct ServiceCase {
    ServiceKind service;
    std::string_view upload;
    std::string_view removal;
    std::string_view id;
};

TEST_F(Transfer, EachServiceFromUploadToRemovalWithTheFilesInTheTorrentsFolder) {
    const ServiceCase cases[] = {
        {ServiceKind::RealDebrid, "/realdebrid/rest/1.0/torrents/addMagnet",
         "/realdebrid/rest/1.0/torrents/delete/RD7", "RD7"},
        {ServiceKind::AllDebrid, "/alldebrid/v4/magnet/upload", "/alldebrid/v4/magnet/delete", "55"},
        {ServiceKind::Premiumize, "/premiumize/api/transfer/create", "/premiumize/api/transfer/delete",
         "pm9"},
        {ServiceKind::TorBox, "/torbox/v1/api/torrents/createtorrent",
         "/torbox/v1/api/torrents/controltorrent", "31"},
    };
    for (const ServiceCase& c : cases) {
        SCOPED_TRACE(display_name(c.service));
        // The test framework has already called this once; calling it again starts the hit counts
        // over, without which "exactly one upload" could not be checked for each service.
        SetUp();
        use(c.service, TokenCredential{"secret-of-" + std::string(variant_name(c.service))});
        state = std::make_shared<TransferState>();
        script_ready(c.service);
        run(job());
        std::lock_guard lock(state->mutex);
        EXPECT_EQ(state->state, engine::RunState::Complete) << engine::run_error_log_text(state->error);
        // The id is kept as text even where the service gives a number: AllDebrid's 55 becomes
        // "55".
        EXPECT_EQ(state->transfer, std::string(c.id));
        EXPECT_EQ(server->hits(c.upload), 1u);
        EXPECT_EQ(server->hits(c.removal), 1u);
        const fs::path show = dir.path() / "Show";
        EXPECT_EQ(read_file(show / "a.mkv"), std::string(3000, 'a'));
        EXPECT_EQ(read_file(show / "b.srt"), std::string(40, 'b'));
        EXPECT_EQ(state->finished, (std::vector<fs::path>{show / "a.mkv", show / "b.srt"}));
        // With several files the result is their folder; with a single one it is the file itself,
        // as the test of a file of unknown size shows.
        EXPECT_EQ(state->result_path, show);
        EXPECT_EQ(state->size, 3040u);
        EXPECT_EQ(state->done_bytes, 3040u);
        // The status shown while waiting is cleared by the end of a complete transfer.
        EXPECT_EQ(state->service_status.phase, ServicePhase::None);
        std::vector<std::string> texts;
        for (const auto& line : state->log) texts.push_back(line.text);
        const std::string name(display_name(c.service));
        EXPECT_EQ(texts.front(), "Sent to " + name);
        EXPECT_EQ(texts.back(), "Removed from " + name + "'s list");
        // The key goes only where the service asks for it, never into the transfer's log.
        const std::string key = "secret-of-" + std::string(variant_name(c.service));
        for (const std::string& text : texts) EXPECT_EQ(text.find(key), std::string::npos) << text;
        // Request 0 is the upload, and all four services take the key there as a bearer token.
        EXPECT_EQ(header_of(0, "Authorization"), "Bearer " + key);
        // Left in place, these full-size files would count as complete in the next round and would
        // not be fetched.
        fs::remove_all(show);
    }
}

// How one service takes a .torrent, and the answer in that service's own shape. The id repeats the
// one script_ready uses, so the later steps find the same transfer.
struct FileUploadCase {
    ServiceKind service;
    std::string_view path;
    std::string_view method;
    std::string_view field;  // the form's file field; empty: the bytes are the whole body
    std::string_view answer;
    std::string_view id;
};

// A .torrent's bytes go to each service as it takes a file, in place of the magnet, and the transfer goes
// on as one made from a magnet. The bytes hold what a careless form would break on.
TEST_F(Transfer, ATorrentFilesBytesAreUploadedAsEachServiceTakesAFile) {
    // The zero byte is appended as a character, since a C string would end at it. Around it stand
    // a line that looks like a form boundary and 300 bytes that are not valid UTF-8, so handling
    // the bytes as text or using a fixed boundary would show up.
    const std::string bytes = std::string("d8:announce4:none4:info") + '\0' + "\r\n--KzoTorrentUpload\r\n" +
                              std::string(300, '\xff') + "e";
    const FileUploadCase cases[] = {
        {ServiceKind::RealDebrid, "/realdebrid/rest/1.0/torrents/addTorrent", "PUT", "", R"({"id":"RD7"})",
         "RD7"},
        {ServiceKind::AllDebrid, "/alldebrid/v4/magnet/upload/file", "POST", "files[0]",
         R"({"status":"success","data":{"files":[{"file":"upload.torrent","id":55}]}})", "55"},
        {ServiceKind::Premiumize, "/premiumize/api/transfer/create", "POST", "file",
         R"({"status":"success","id":"pm9"})", "pm9"},
        {ServiceKind::TorBox, "/torbox/v1/api/torrents/createtorrent", "POST", "file",
         R"({"success":true,"detail":"","data":{"torrent_id":31}})", "31"},
    };
    for (const FileUploadCase& c : cases) {
        SCOPED_TRACE(display_name(c.service));
        SetUp();
        use(c.service, TokenCredential{"key"});
        state = std::make_shared<TransferState>();
        script_ready(c.service);
        // Set after script_ready so that it wins: for Premiumize and TorBox this path is the same
        // one the magnet uses. The listing, links and removal stay as scripted.
        server->route(std::string(c.path),
                      reply(c.service == ServiceKind::RealDebrid ? 201 : 200, std::string(c.answer)));
        TransferJob j = job();
        // The job still has its magnet, so this also checks that the bytes take its place.
        j.torrent = bytes;
        run(std::move(j));
        {
            std::lock_guard lock(state->mutex);
            EXPECT_EQ(state->state, engine::RunState::Complete) << engine::run_error_log_text(state->error);
            EXPECT_EQ(state->transfer, std::string(c.id));
        }
        // Only these two services have a route of their own for magnets. The other two use one
        // route for both, and there the body has to prove what was sent.
        EXPECT_EQ(server->hits("/realdebrid/rest/1.0/torrents/addMagnet") +
                      server->hits("/alldebrid/v4/magnet/upload"),
                  0u);
        std::optional<testing::SeenRequest> upload;
        for (const auto& request : server->requests())
            if (request.path == c.path) upload = request;
        ASSERT_TRUE(upload);
        EXPECT_EQ(upload->method, c.method);
        if (c.field.empty()) {
            EXPECT_EQ(upload->body, bytes);
        } else {
            // One part named as the service asks, holding the bytes unchanged, closed by its boundary.
            const std::string head = "Content-Disposition: form-data; name=\"" + std::string(c.field) +
                                     "\"; filename=\"upload.torrent\"\r\n";
            EXPECT_NE(upload->body.find(head), std::string::npos) << upload->body;
            // The first blank line ends the part's headers, so the file starts four characters
            // later, past "\r\n\r\n". This relies on the file being the first part of the form.
            const std::size_t start = upload->body.find("\r\n\r\n");
            ASSERT_NE(start, std::string::npos);
            EXPECT_EQ(upload->body.substr(start + 4, bytes.size()), bytes);
            // The body opens with "--", the boundary and a line end. For "--abc\r\n" the line end
            // is at 5, so three characters from 2 on give "abc".
            const std::string boundary = upload->body.substr(2, upload->body.find("\r\n") - 2);
            // A boundary that occurs in the file would end the part too early, which is why the
            // bytes above hold a likely one.
            EXPECT_EQ(bytes.find(boundary), std::string::npos) << boundary;
            EXPECT_TRUE(upload->body.ends_with("\r\n--" + boundary + "--\r\n"));
        }
        fs::remove_all(dir.path() / "Show");
    }
}

TEST_F(Transfer, ARestartWithTheSavedIdUploadsNothingAndSkipsTheCompleteFile) {
    use(ServiceKind::AllDebrid, TokenCredential{"ad-key"});
    script_ready(ServiceKind::AllDebrid);
    // Replaces the two replies by order: a.mkv is skipped here, so the first unlock asked for is
    // b.srt's, and the sequence would have answered it with a.mkv's link.
    server->route("/alldebrid/v4/link/unlock", reply(200, ad(R"({"link":")" + file_url("b.srt") + R"("})")));
    fs::create_directories(dir.path() / "Show");
    // Exactly the listed 3000 bytes, so the file on disk counts as complete.
    std::ofstream(dir.path() / "Show" / "a.mkv", std::ios::binary) << std::string(3000, 'a');
    // The id stands in both the state and the job, as it would after an earlier run had saved it.
    state->transfer = "55";
    TransferJob j = job();
    j.transfer = "55";
    run(j);
    std::lock_guard lock(state->mutex);
    EXPECT_EQ(state->state, engine::RunState::Complete) << engine::run_error_log_text(state->error);
    EXPECT_EQ(server->hits("/alldebrid/v4/magnet/upload"), 0u);
    EXPECT_EQ(server->hits("/files/a.mkv"), 0u);
    EXPECT_EQ(server->hits("/files/b.srt"), 1u);
    // Skipped bytes count as done: 3000 found on disk and 40 fetched.
    EXPECT_EQ(state->done_bytes, 3040u);
    // A folder left from this transfer's earlier start is not reported as one that was there
    // before it.
    EXPECT_FALSE(state->preexisting_folder);
    // rfind from position 0 looks only at the start of the line, so a result of 0 would mean that
    // the line begins with "Sent to".
    for (const auto& line : state->log) EXPECT_NE(line.text.rfind("Sent to", 0), 0u) << line.text;
}

TEST_F(Transfer, AStopDuringAFilesDownloadEndsStoppedAndTheNextStartResumesIt) {
    use(ServiceKind::Premiumize, TokenCredential{"pm-key"});
    script_ready(ServiceKind::Premiumize);
    const std::string big(600 * 1024, 'q');
    testing::TestReply slow;
    slow.body = big;
    slow.ranges = true;
    // 600 KiB at 200 KiB a second takes about three seconds, long enough to stop the download
    // after its first 100 KiB. Ranges are switched on so that the second run can ask for the rest.
    slow.throttle_bytes_per_sec = 200 * 1024;
    server->route("/files/b.srt", slow);
    // The listed size has to follow the larger body; the 40 bytes of the usual script would
    // contradict what the server sends.
    server->route(
        "/premiumize/api/folder/list",
        reply(200, R"({"status":"success","content":[{"name":"a.mkv","size":3000,"link":")" +
                       file_url("a.mkv") + R"("},{"name":"b.srt","size":)" + std::to_string(big.size()) +
                       R"(,"link":")" + file_url("b.srt") + R"("}]})"));
    const fs::path partial = dir.path() / "Show" / "b.srt";
    auto running = run_beside(job());
    // current is set only while a file is being fetched, so it is tested before its snapshot is
    // read. The lock is taken anew at each look, which lets the task go on in between.
    ASSERT_TRUE(testing::eventually([&] {
        std::lock_guard lock(state->mutex);
        return state->current && engine::download_snapshot(*state->current).bytes_done > 100 * 1024;
    }));
    stop_transfer(*state, cancel);
    // Waits for the task to end; the state right after the request to stop may still be that of a
    // running transfer.
    running.get();
    {
        std::lock_guard lock(state->mutex);
        EXPECT_EQ(state->state, engine::RunState::Stopped);
        EXPECT_FALSE(state->current);
        EXPECT_EQ(state->finished, std::vector<fs::path>{dir.path() / "Show" / "a.mkv"});
    }
    // The resume file beside the partial one is what lets the next start go on from the bytes
    // already there.
    EXPECT_TRUE(fs::exists(engine::resume_file_path(partial)));
    // A stopped transfer stays in the service's list, or the saved id would lead nowhere.
    EXPECT_EQ(server->hits("/premiumize/api/transfer/delete"), 0u);

    auto again = std::make_shared<TransferState>();
    again->transfer = "pm9";
    state = again;
    // The first token is already cancelled, so the next run needs one of its own.
    cancel = platform::CancelToken{};
    TransferJob j = job();
    j.transfer = "pm9";
    run(j);
    std::lock_guard lock(state->mutex);
    EXPECT_EQ(state->state, engine::RunState::Complete) << engine::run_error_log_text(state->error);
    // The server is the same for both runs, so these counts cover both: one upload, and a.mkv
    // fetched in the first run alone.
    EXPECT_EQ(server->hits("/premiumize/api/transfer/create"), 1u);
    EXPECT_EQ(server->hits("/files/a.mkv"), 1u);
    EXPECT_EQ(read_file(partial), big);
    const auto ranges = server->request_ranges("/files/b.srt");
    ASSERT_GE(ranges.size(), 2u);
    ASSERT_TRUE(ranges.back());
    // An open range from 0 would fetch the whole file again; any other start shows that the
    // partial file was used.
    EXPECT_NE(*ranges.back(), "bytes=0-");
    EXPECT_EQ(server->hits("/premiumize/api/transfer/delete"), 1u);
}

TEST_F(Transfer, AFileOfUnknownSizeNeverTakesTheNameOfOneOnDisk) {
    use(ServiceKind::Premiumize, TokenCredential{"pm-key"});
    script_ready(ServiceKind::Premiumize);
    // A file_id in place of a folder_id sends the task to the item's details instead of a folder
    // listing. "seeding" counts as ready here, like "finished" in the usual script.
    server->route(
        "/premiumize/api/transfer/list",
        reply(200, R"({"status":"success","transfers":[{"id":"pm9","name":"a.mkv","status":"seeding",)"
                   R"("file_id":"X1"}]})"));
    // The details give no size, so nothing could show that a file of this name on disk is the
    // complete download.
    server->route("/premiumize/api/item/details",
                  reply(200, R"({"status":"success","name":"a.mkv","link":")" + file_url("a.mkv") + R"("})"));
    std::ofstream(dir.path() / "a.mkv", std::ios::binary) << "the user's own";
    run(job());
    std::lock_guard lock(state->mutex);
    EXPECT_EQ(state->state, engine::RunState::Complete) << engine::run_error_log_text(state->error);
    EXPECT_EQ(read_file(dir.path() / "a.mkv"), "the user's own");
    ASSERT_EQ(state->finished.size(), 1u);
    // The file already there keeps its name and contents; the download takes another name, and
    // both finished and result_path must follow it.
    EXPECT_NE(state->finished.front(), dir.path() / "a.mkv");
    EXPECT_EQ(read_file(state->finished.front()), std::string(3000, 'a'));
    EXPECT_EQ(state->result_path, state->finished.front());
}

TEST_F(Transfer, WaitsAtTheServiceLoggingEachNewLineOnceAndGivesUpOnTheSixthEmptyReady) {
    use(ServiceKind::TorBox, TokenCredential{"tb-key"});
    server->route("/torbox/v1/api/torrents/createtorrent", reply(200, tb(R"({"torrent_id":31})")));
    const std::string waiting = tb(R"({"id":31,"download_state":"Downloading","progress":0.57})");
    const std::string empty =
        tb(R"({"id":31,"name":"Show","download_finished":true,"download_present":true})");
    // Nine answers: waiting twice, an empty ready, waiting once more, then five empty ones. The
    // waiting in between does not start the count over, so the empties are numbered 1 to 5 and the
    // sixth ends the transfer.
    server->route_sequence(
        "/torbox/v1/api/torrents/mylist",
        {reply(200, waiting), reply(200, waiting), reply(200, empty), reply(200, waiting), reply(200, empty),
         reply(200, empty), reply(200, empty), reply(200, empty), reply(200, empty)});
    auto running = run_beside(job());
    // Nine polls have eight pauses between them. Waiting for poll i before moving the clock keeps
    // an advance from coming while no one is pausing.
    for (std::size_t i = 1; i <= 8; ++i) wait_then_advance("/torbox/v1/api/torrents/mylist", i, 5s);
    running.get();
    EXPECT_EQ(server->hits("/torbox/v1/api/torrents/mylist"), 9u);
    // The second waiting answer repeats the line before it and is not logged, but the same text
    // after a different line is. The sixth empty answer adds no line; it becomes the failure.
    EXPECT_EQ(log(), (std::vector<std::string>{
                         "Sent to TorBox",
                         "TorBox is downloading the torrent: downloading, 50%",
                         "TorBox says the torrent is ready but lists no files yet (1 of 5)",
                         "TorBox is downloading the torrent: downloading, 50%",
                         "TorBox says the torrent is ready but lists no files yet (2 of 5)",
                         "TorBox says the torrent is ready but lists no files yet (3 of 5)",
                         "TorBox says the torrent is ready but lists no files yet (4 of 5)",
                         "TorBox says the torrent is ready but lists no files yet (5 of 5)",
                     }));
    std::lock_guard lock(state->mutex);
    EXPECT_EQ(state->state, engine::RunState::Failed);
    EXPECT_EQ(state->fault,
              (engine::ServiceFault{Kind::Other, {}, {}, engine::ServiceReason::NoFilesListed}));
    // A transfer that fails is left at the service, where it may still become ready.
    EXPECT_EQ(server->hits("/torbox/v1/api/torrents/controltorrent"), 0u);
}

// A state the service did not name is the program's own word, worded with the line as it is written.
TEST_F(Transfer, AStateTheServiceDoesNotNameIsWordedWithTheLine) {
    use(ServiceKind::TorBox, TokenCredential{"tb-key"});
    server->route("/torbox/v1/api/torrents/createtorrent", reply(200, tb(R"({"torrent_id":31})")));
    // An empty state counts as none given, so the line falls back to the program's own word for
    // queued.
    const std::string unnamed = tb(R"({"id":31,"download_state":"","progress":0.57})");
    const std::string empty =
        tb(R"({"id":31,"name":"Show","download_finished":true,"download_present":true})");
    server->route_sequence("/torbox/v1/api/torrents/mylist",
                           {reply(200, unnamed), reply(200, empty), reply(200, empty), reply(200, empty),
                            reply(200, empty), reply(200, empty), reply(200, empty)});
    // Set before the task starts, because a line is worded when it is written, and set back once
    // the run is over so that later checks see English. The choice reaches the task's thread as
    // well.
    i18n::apply_language_choice("de");
    auto running = run_beside(job());
    for (std::size_t i = 1; i <= 6; ++i) wait_then_advance("/torbox/v1/api/torrents/mylist", i, 5s);
    running.get();
    i18n::set_active_language(i18n::kEnglishIndex);
    const std::vector<std::string> lines = log();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[1], "TorBox lädt den Torrent herunter: in der Warteschlange, 50%");
    // The same status, now worded in English, shows that the queued word is picked at the call and
    // is not stored with the status.
    EXPECT_EQ(torrent_wait_line("TorBox", {std::nullopt, 0.57f}),
              "TorBox is downloading the torrent: queued, 50%");
    EXPECT_EQ(torrent_wait_line("TorBox", {std::nullopt, std::nullopt}),
              "TorBox is downloading the torrent: queued");
}

TEST_F(Transfer, AStopDuringThePauseEndsStoppedAndLeavesTheTransferAtTheService) {
    use(ServiceKind::RealDebrid, TokenCredential{"rd-key"});
    server->route("/realdebrid/rest/1.0/torrents/addMagnet", reply(201, R"({"id":"RD7"})"));
    server->route("/realdebrid/rest/1.0/torrents/info/RD7",
                  reply(200, R"({"filename":"Show","status":"magnet_conversion","progress":0})"));
    auto running = run_beside(job());
    // One poll, then one waiter on the clock: only when both are seen is the task inside its
    // pause. A stop sent sooner could land in the request and test something else.
    ASSERT_TRUE(
        testing::eventually([&] { return server->hits("/realdebrid/rest/1.0/torrents/info/RD7") == 1; }));
    ASSERT_TRUE(clock.wait_for_waiters(1, 10s));
    stop_transfer(*state, cancel);
    running.get();
    std::lock_guard lock(state->mutex);
    EXPECT_EQ(state->state, engine::RunState::Stopped);
    // A stop is not a failure, so neither a fault nor an error is left behind.
    EXPECT_FALSE(state->fault);
    EXPECT_FALSE(state->error);
    EXPECT_EQ(state->transfer, "RD7");
    // The last known status outlives the stop, unlike after a complete transfer, where it is
    // cleared.
    EXPECT_EQ(state->service_status.phase, ServicePhase::WithProgress);
    EXPECT_EQ(server->hits("/realdebrid/rest/1.0/torrents/delete/RD7"), 0u);
    // The service's "magnet_conversion" is shown with a blank in place of the underscore.
    EXPECT_EQ(state->log.back().text, "Real-Debrid is downloading the torrent: magnet conversion, 0%");
}

// One way for a transfer to fail: the script sets up just the routes that lead there, files is the
// user's choice (nullopt for none made), and fault is compared as a whole, its detail and reason
// included.
struct FailureCase {
    std::string_view name;
    ServiceKind service;
    std::function<void(testing::HttpTestServer&)> script;
    std::optional<std::vector<std::string>> files;
    engine::ServiceFault fault;
};

std::vector<FailureCase> failure_cases() {
    // The lambdas capture this by value, because they run after the function has returned.
    const std::string ad_ready = ad(R"({"magnets":{"filename":"Show","statusCode":4}})");
    return {
        {"dead torrent",
         ServiceKind::RealDebrid,
         [](auto& s) {
             s.route("/realdebrid/rest/1.0/torrents/addMagnet", reply(201, R"({"id":"RD7"})"));
             s.route("/realdebrid/rest/1.0/torrents/info/RD7", reply(200, R"({"status":"dead"})"));
         },
         std::nullopt,
         {Kind::TorrentUnavailable, "", {}}},
        {"chosen path not listed",
         ServiceKind::AllDebrid,
         [ad_ready](auto& s) {
             // The upload and the wait go well here; the choice can be judged only against the
             // files the service lists.
             s.route("/alldebrid/v4/magnet/upload", reply(200, ad(R"({"magnets":[{"id":55}]})")));
             s.route("/alldebrid/v4.1/magnet/status", reply(200, ad_ready));
             s.route("/alldebrid/v4/magnet/files",
                     reply(200, ad(R"({"magnets":[{"files":[{"n":"a.mkv","l":")" + s.url("/files/a.mkv") +
                                   R"("}]}]})")));
         },
         std::vector<std::string>{"b.mkv"},
         {Kind::ChosenFileMissing, "b.mkv", {}}},
        {"listed name climbs",
         ServiceKind::AllDebrid,
         [ad_ready](auto& s) {
             s.route("/alldebrid/v4/magnet/upload", reply(200, ad(R"({"magnets":[{"id":55}]})")));
             s.route("/alldebrid/v4.1/magnet/status", reply(200, ad_ready));
             // The second name is a good one, yet the transfer fails as a whole and b.srt is not
             // saved either. The fault carries the name as it was listed.
             s.route(
                 "/alldebrid/v4/magnet/files",
                 reply(200, ad(R"({"magnets":[{"files":[{"n":"../evil.sh","l":")" + s.url("/files/a.mkv") +
                               R"("},{"n":"b.srt","l":")" + s.url("/files/b.srt") + R"("}]}]})")));
         },
         std::nullopt,
         {Kind::UnsafeName, "../evil.sh", {}}},
        {"a link of another scheme",
         ServiceKind::AllDebrid,
         [ad_ready](auto& s) {
             s.route("/alldebrid/v4/magnet/upload", reply(200, ad(R"({"magnets":[{"id":55}]})")));
             s.route("/alldebrid/v4.1/magnet/status", reply(200, ad_ready));
             // The link is well formed but is not one for a web download, so it ends as a bad link
             // instead of being opened.
             s.route("/alldebrid/v4/magnet/files",
                     reply(200, ad(R"({"magnets":[{"files":[{"n":"a.mkv","l":"file:///etc/passwd"}]}]})")));
         },
         std::nullopt,
         {Kind::Other, {}, {}, engine::ServiceReason::BadLink}},
        {"an upload refused", ServiceKind::AllDebrid,
         [](auto& s) {
             // The refusal sits inside an answer whose envelope says "success", so the envelope
             // alone does not prove an upload. The expected fault comes from the same mapping the
             // program uses and follows it when it changes.
             s.route(
                 "/alldebrid/v4/magnet/upload",
                 reply(200, ad(R"({"magnets":[{"error":{"code":"MAGNET_INVALID_URI","message":"bad"}}]})")));
         },
         std::nullopt, to_service_fault(map_alldebrid_code("MAGNET_INVALID_URI", "bad"))},
        {"an id that would climb",
         ServiceKind::Premiumize,
         [](auto& s) {
             s.route("/premiumize/api/transfer/create", reply(200, R"({"status":"success","id":"pm9"})"));
             // The transfer's own id is fine. It is the folder_id from the list that would alter
             // the next request's path, so it is refused as a bad id.
             s.route("/premiumize/api/transfer/list",
                     reply(200, R"({"status":"success","transfers":[{"id":"pm9","status":"finished",)"
                                R"("folder_id":"../x"}]})"));
         },
         std::nullopt,
         {Kind::Other, {}, {}, engine::ServiceReason::BadId}},
        {"nothing chosen",
         ServiceKind::TorBox,
         [](auto&) {},
         std::vector<std::string>{},
         {Kind::Other, {}, {}, engine::ServiceReason::NothingChosen}},
        {"no torrents at Mega-Debrid",
         ServiceKind::MegaDebrid,
         [](auto&) {},
         std::nullopt,
         {Kind::Other, {}, {}, engine::ServiceReason::Unsupported}},
    };
}

// The order matters: SetUp brings the new server, the account is made for it, and the script fills
// its routes before the task sends anything.
void Transfer::run_failure(const FailureCase& c) {
    SetUp();
    use(c.service, TokenCredential{"key"});
    state = std::make_shared<TransferState>();
    c.script(*server);
    TransferJob j = job();
    j.files = c.files;
    run(j);
}

TEST_F(Transfer, FailuresEndTheTransferWithTheirFaultAndLeaveItAtTheService) {
    for (const FailureCase& c : failure_cases()) {
        SCOPED_TRACE(c.name);
        run_failure(c);
        std::lock_guard lock(state->mutex);
        EXPECT_EQ(state->state, engine::RunState::Failed);
        EXPECT_EQ(state->fault, c.fault);
        // The error that is shown and the fault that is kept have to tell the same story.
        EXPECT_EQ(engine::run_error_log_text(state->error), engine::fmt_service_fault(c.fault));
        EXPECT_TRUE(state->finished.empty());
        for (const auto& seen : server->requests()) EXPECT_EQ(seen.path.find("delete"), std::string::npos);
    }
}

// A file the engine could not fetch ends the transfer with the engine's own failure rather than its English
// words: the row says it in the interface language, the log in English.
TEST_F(Transfer, AFileTheEngineCouldNotFetchEndsItWithTheEnginesOwnFailure) {
    use(ServiceKind::RealDebrid, TokenCredential{"key"});
    script_ready(ServiceKind::RealDebrid);
    // Set after script_ready, so the service's side still goes well and the failure comes from
    // fetching the file.
    server->route("/files/a.mkv", reply(400, "no"));
    run(job());
    std::lock_guard lock(state->mutex);
    EXPECT_EQ(state->state, engine::RunState::Failed);
    EXPECT_FALSE(state->fault) << "the engine's failure is not kept as a service's fault in English";
    ASSERT_TRUE(state->error);
    ASSERT_TRUE(state->error->download());
    i18n::apply_language_choice("de");
    // The interface text puts the server's words between two invisible marks, U+2066 and U+2069,
    // which keep their reading direction apart from the sentence around them. The log has the
    // plain text.
    EXPECT_EQ(engine::run_error_text(state->error),
              "der Server hat mit \u2066400 Bad Request\u2069 geantwortet");
    EXPECT_EQ(engine::run_error_log_text(state->error), "server answered 400 Bad Request");
    i18n::set_active_language(i18n::kEnglishIndex);
    EXPECT_EQ(engine::run_error_text(state->error), "the server answered \u2066400 Bad Request\u2069");
}

// A folder for the files that can't be made ends the transfer with the system's failure, not with a service's
// fault holding the system's words: the row and the log say the system's words, in every language.
TEST_F(Transfer, AFolderThatCantBeMadeEndsItWithTheSystemsFailure) {
    // The folder is where the job wants its files, and taken is the path where a plain file is put
    // so that no folder can be made there.
    struct Case {
        std::string_view name;
        ServiceKind service;
        fs::path folder;  // the job's
        fs::path taken;   // a file where a folder is needed
    };
    // In the first row the job's own folder is a file, so "Show" can't be made below it. In the
    // second "Show" is fine, but the "sub" that a.mkv needs is taken.
    const Case cases[] = {
        {"the torrent's folder", ServiceKind::RealDebrid, dir.path() / "file", dir.path() / "file"},
        {"a file's subfolder", ServiceKind::AllDebrid, dir.path(), dir.path() / "Show" / "sub"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        use(c.service, TokenCredential{"key"});
        state = std::make_shared<TransferState>();
        script_ready(c.service);
        // Nests a.mkv one folder deeper than the usual script does. The round with Real-Debrid
        // does not ask this route.
        server->route("/alldebrid/v4/magnet/files",
                      reply(200, ad(R"({"magnets":[{"files":[{"n":"Show","e":[{"n":"sub","e":[{"n":"a.mkv",)"
                                    R"("s":3000,"l":")" +
                                    file_url("a.mkv") + R"("}]},{"n":"b.srt","s":40,"l":")" +
                                    file_url("b.srt") + R"("}]}]}]})")));
        fs::create_directories(c.taken.parent_path());
        std::ofstream(c.taken) << "mine";
        TransferJob j = job();
        j.folder = c.folder;
        run(j);
        std::lock_guard lock(state->mutex);
        EXPECT_EQ(state->state, engine::RunState::Failed);
        EXPECT_FALSE(state->fault);
        ASSERT_TRUE(state->folder_failure);
        // A code other than 0 shows that the failure came from the system and was not worded by
        // the program.
        EXPECT_NE(state->folder_failure->os_code, 0);
        const std::string words = state->folder_failure->text;
        EXPECT_FALSE(words.empty());
        // The system's words are passed on as they are, so the log, the row and the German row
        // below must all be equal.
        EXPECT_EQ(engine::run_error_log_text(transfer_error(*state)), words);
        EXPECT_EQ(engine::run_error_text(transfer_error(*state)), words);
        i18n::apply_language_choice("de");
        EXPECT_EQ(engine::run_error_text(transfer_error(*state)), words);
        i18n::set_active_language(i18n::kEnglishIndex);
        EXPECT_TRUE(state->finished.empty());
        // The file that stood in the way must survive the attempt with its contents.
        EXPECT_EQ(read_file(c.taken), "mine");
        fs::remove_all(dir.path() / "Show");
        // In the second round this file lay in "Show" and is already gone; removing a missing path
        // just returns false.
        fs::remove(c.taken);
    }
}

// A fault that ends the transfer is kept as the fault, not as its English: the row says it in the language
// of the moment it is drawn, the log in the English it always had.
TEST_F(Transfer, AFaultsRowFollowsAChangeOfLanguage) {
    // Keyed by the names in failure_cases, so the two have to be changed together: a case whose
    // name is not found here is passed over.
    const std::map<std::string_view, std::string> german = {
        {"dead torrent",
         "der Torrent kann nicht heruntergeladen werden (niemand teilt ihn, oder sein Link ist nicht "
         "lesbar)"},
        {"chosen path not listed",
         "eine in \u201eTorrent hinzuf\u00fcgen\u201c gew\u00e4hlte Datei fehlt in der Liste des Dienstes: "
         "b.mkv"},
        {"nothing chosen", "keine Datei des Torrents ist gew\u00e4hlt"},
    };
    for (const FailureCase& c : failure_cases()) {
        const auto row = german.find(c.name);
        if (row == german.end()) continue;
        SCOPED_TRACE(c.name);
        run_failure(c);
        std::lock_guard lock(state->mutex);
        ASSERT_EQ(state->state, engine::RunState::Failed);
        const std::string english = engine::fmt_service_fault(c.fault);
        // One kept error is read in English, then in German, then in English again. That works
        // only because the error holds the fault and is worded at each reading.
        EXPECT_EQ(engine::run_error_text(state->error), english);
        i18n::apply_language_choice("de");
        EXPECT_EQ(engine::run_error_text(state->error), row->second);
        EXPECT_EQ(engine::run_error_log_text(state->error), english);
        i18n::set_active_language(i18n::kEnglishIndex);
        EXPECT_EQ(engine::run_error_text(state->error), english);
    }
}

// The transfer's log lines are written in the interface language of their moment.
TEST_F(Transfer, ItsLogLinesAreWrittenInTheInterfaceLanguage) {
    use(ServiceKind::TorBox, TokenCredential{"tb-key"});
    script_ready(ServiceKind::TorBox);
    // The removal is refused so that the closing line, too, is one with a reason to translate.
    server->route("/torbox/v1/api/torrents/controltorrent",
                  reply(200, R"({"success":false,"error":"DATABASE_ERROR","detail":"x","data":null})"));
    i18n::apply_language_choice("de");
    run(job());
    // Back to English before the lines are read: they stay German because a log line's text is
    // fixed when written, unlike a fault, which is worded when shown.
    i18n::set_active_language(i18n::kEnglishIndex);
    const auto lines = log();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines.front(), "An TorBox gesendet");
    EXPECT_EQ(lines[1], "TorBox hat den Torrent: 2 Datei(en), sie werden heruntergeladen");
    EXPECT_EQ(lines.back(), "Nicht aus der Liste von TorBox entfernt: er antwortet nicht");
}

TEST_F(Transfer, ARealDebridTokenRefusedWhileWaitingIsRenewedOnce) {
    // This kind of credential can be renewed; with a plain TokenCredential, with_token hands back
    // the refusal without a second try.
    use(ServiceKind::RealDebrid, OauthCredential{"CLIENTID", "secret", "refresh-1"});
    server->route_sequence("/realdebrid/oauth/v2/token",
                           {reply(200, R"({"access_token":"t1","expires_in":3600,"refresh_token":"r2"})"),
                            reply(200, R"({"access_token":"t2","expires_in":3600,"refresh_token":"r3"})")});
    script_ready(ServiceKind::RealDebrid);
    // The first status request is refused for its token and the second reports a dead torrent,
    // which ends the run without downloads.
    server->route_sequence(
        "/realdebrid/rest/1.0/torrents/info/RD7",
        {reply(401, R"({"error":"bad_token","error_code":8})"), reply(200, R"({"status":"dead"})")});
    state->transfer = "RD7";
    run(job());
    // One token to begin with and one after the refusal. The status is then asked once more, with
    // no further round.
    EXPECT_EQ(server->hits("/realdebrid/oauth/v2/token"), 2u);
    EXPECT_EQ(server->hits("/realdebrid/rest/1.0/torrents/info/RD7"), 2u);
    const auto heads = server->request_heads();
    // Since the dead torrent ends the run there, the last request is the repeated one, and it has
    // to carry the new token.
    EXPECT_NE(heads.back().find("Bearer t2"), std::string::npos) << heads.back();
    std::lock_guard lock(state->mutex);
    EXPECT_EQ(state->fault, (engine::ServiceFault{Kind::TorrentUnavailable, "", {}}));
}

TEST_F(Transfer, NoAccountFailsWithSignInAndSendsNothing) {
    // The task is handed a null account, as when the job's account no longer exists, and must fail
    // before it sends anything.
    account.reset();
    run(job());
    std::lock_guard lock(state->mutex);
    EXPECT_EQ(state->state, engine::RunState::Failed);
    EXPECT_EQ(state->fault, (engine::ServiceFault{Kind::SignIn, "", {}}));
    EXPECT_TRUE(server->requests().empty());
}

TEST_F(Transfer, ARefusedRemovalIsLoggedAndTheTransferStillEndsComplete) {
    use(ServiceKind::TorBox, TokenCredential{"tb-key"});
    script_ready(ServiceKind::TorBox);
    // Only the removal is refused; the upload, the wait and both files go as usual.
    server->route("/torbox/v1/api/torrents/controltorrent",
                  reply(200, R"({"success":false,"error":"DATABASE_ERROR","detail":"x","data":null})"));
    run(job());
    // The reason in the line is made through the same mapping and wording as the program's own.
    EXPECT_EQ(log().back(),
              "Not removed from TorBox's list: " +
                  engine::fmt_service_fault(to_service_fault(map_torbox_code("DATABASE_ERROR", "x"))));
    std::lock_guard lock(state->mutex);
    // The files are already on disk, so a leftover entry in the service's list does not turn the
    // transfer into a failure.
    EXPECT_EQ(state->state, engine::RunState::Complete);
}

}  // namespace
}  // namespace kzo::debrid
