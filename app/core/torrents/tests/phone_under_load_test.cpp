// The phone remote against the headless server while torrents weigh on it, through the page's API over HTTPS
// with a phone paired by the program's own code: four magnets that find no peers leave it answering at once,
// a SIGTERM with an uploaded torrent of 30,000 files ends the server within two seconds, the torrent saved,
// an uploaded torrent is listed and kept from its answer on however many magnets wait for peers, and an
// upload that is not added is answered with why.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <string>

#include "app/core/torrents/tests/lab_names.hpp"
#include "app/core/torrents/tests/silent_tracker.hpp"
#include "ipc/answers.hpp"
#include "platform/files/fs_helpers.hpp"
#include "testing/lab_server_fixture.hpp"
#include "testing/pinned_tls_client.hpp"
#include "testing/ports.hpp"
#include "torrent/tests/bencode_fixture.hpp"

namespace kzo::app {
namespace {

using namespace lab_names;
using testing::SilentTracker;

// The sanitized program is several times slower: its bounds are wider, the release tree's are the user's.
#if defined(__SANITIZE_ADDRESS__)
constexpr auto kAnswerBound = 3s;
constexpr auto kExitBound = 6s;
#else
constexpr auto kAnswerBound = 1s;
constexpr auto kExitBound = 2s;
#endif

KZO_IN_FRESH_NETWORK_NAMESPACE();

struct Reply {
    std::string status;  // "200", or why no answer came
    std::string body;
    std::chrono::steady_clock::duration took{};
};

class PhoneUnderLoad : public kzo::testing::LabServerFixture {
  protected:
    PhoneUnderLoad() : LabServerFixture("phone") {}

    void SetUp() override {
        LabServerFixture::SetUp();
        if (set_up_stopped()) return;
        tracker = std::make_unique<SilentTracker>();
        ASSERT_NE(tracker->port(), 0);
        port = kzo::testing::free_loopback_port();
        ASSERT_NE(port, 0);
    }

    // The server with its remote control on loopback, and a phone paired with the code it gives.
    void start_and_pair() {
        ASSERT_NO_FATAL_FAILURE(start_with_api(
            {"--listen", "127.0.0.1", "--port", std::to_string(port), "--downloads", downloads.string()}));
        ASSERT_TRUE(eventually([&] { return server->log().find("fingerprint: ") != std::string::npos; }, 60s))
            << server->log();
        const std::string log = server->log();
        fingerprint = log.substr(log.find("fingerprint: ") + 13, 95);
        auto code = ipc::read_pair_answer(line_of(cli({"pair", "--json"})));
        ASSERT_TRUE(code) << log_text();
        Reply paired = call("POST", "/api/pair", R"({"code":")" + code->code + R"(","name":"Test phone"})");
        ASSERT_EQ(paired.status, "200") << paired.body;
        const auto at = paired.body.find("\"token\":\"");
        ASSERT_NE(at, std::string::npos) << paired.body;
        token = paired.body.substr(at + 9, 64);
    }

    // One request of the phone's page on a connection of its own, timed from connect to the last byte.
    Reply call(const std::string& method, const std::string& path, const std::string& body = {},
               const std::string& type = "application/json") {
        std::string head = method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                           "\r\nConnection: close\r\n";
        if (!token.empty()) head += "Authorization: Bearer " + token + "\r\n";
        if (method == "POST")
            head += "Content-Type: " + type + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
        const auto asked = std::chrono::steady_clock::now();
        auto answer =
            kzo::testing::pinned_https_exchange("127.0.0.1", port, fingerprint, head + "\r\n" + body, 30s);
        Reply reply;
        reply.took = std::chrono::steady_clock::now() - asked;
        if (!answer) {
            reply.status = "failed: " + answer.error();
            return reply;
        }
        if (answer->starts_with("HTTP/1.1 ")) reply.status = answer->substr(9, 3);
        const auto end = answer->find("\r\n\r\n");
        if (end != std::string::npos) reply.body = answer->substr(end + 4);
        return reply;
    }

    // A torrent nobody has, announced to the silent tracker.
    std::string magnet(int n) const { return unseeded_magnet("dead", n, tracker->port()); }

    std::unique_ptr<SilentTracker> tracker;
    std::uint16_t port = 0;
    std::string fingerprint;
    std::string token;
};

// Four look-ups waiting minutes for peers held the workers the remote's requests need: the phone was
// answered nothing for three minutes while the console, MCP and the browser host were answered at once.
TEST_F(PhoneUnderLoad, FourDeadMagnetsLeaveThePhoneAnsweredWithinASecond) {
    ASSERT_NO_FATAL_FAILURE(start_and_pair());
    for (int n = 1; n <= 4; ++n) {
        Reply added = call("POST", "/api/add", R"({"url":")" + magnet(n) + R"(","start":true})");
        ASSERT_EQ(added.status, "200") << added.body;
    }
    ASSERT_TRUE(eventually([&] { return tracker->connections() >= 4; }, 60s)) << shown();

    struct Case {
        std::string method, path, body, expected;
    };
    const std::vector<Case> cases = {
        {"GET", "/api/list", {}, "nowhere4"},
        {"GET", "/api/texts", {}, "{"},
        {"POST", "/api/add", R"({"url":")" + magnet(5) + R"("})", "{"},
        {"POST", "/api/act", R"({"action":"pause","ids":[1]})", "\"done\""},
        {"POST", "/api/queue", R"({"name":"Main download queue","start":false})", "\"done\""},
        {"GET", "/api/list", {}, "nowhere5"},
    };
    for (const Case& c : cases) {
        Reply reply = call(c.method, c.path, c.body);
        EXPECT_EQ(reply.status, "200") << c.path << ": " << reply.body;
        EXPECT_NE(reply.body.find(c.expected), std::string::npos) << c.path << ": " << reply.body;
        EXPECT_LT(reply.took, kAnswerBound)
            << c.method << " " << c.path << " took "
            << std::chrono::duration_cast<std::chrono::milliseconds>(reply.took).count() << " ms\n"
            << shown();
    }
    // The magnets still wait for their file lists, each listed.
    for (int n = 1; n <= 5; ++n) EXPECT_TRUE(row(magnet(n))) << n << "\n" << shown();
}

// A torrent of 30,000 files held a stop while its files were checked, each check reading the whole ownership
// record again: minutes before a SIGTERM took effect.
TEST_F(PhoneUnderLoad, ASigtermWithAnUploadedTorrentOfThirtyThousandFilesEndsWithinTwoSeconds) {
    constexpr int kFiles = 30000;
    std::vector<torrent::testing::FileSpec> files;
    for (int i = 0; i < kFiles; ++i)
        files.push_back({{"d" + std::to_string(i / 1000), std::to_string(i) + ".txt"}, 1});
    torrent::testing::TorrentSpec made = torrent::testing::multi_file(std::move(files));
    made.name = "thirty-thousand";
    ASSERT_NO_FATAL_FAILURE(start_and_pair());
    Reply uploaded = call("POST", "/api/torrent?start=true", torrent::testing::make_torrent(made),
                          "application/x-bittorrent");
    ASSERT_EQ(uploaded.status, "200") << uploaded.body;
    ASSERT_NE(uploaded.body.find(R"("pending":false)"), std::string::npos) << uploaded.body;
    // Handed to the session: its files are being made and checked, or it runs.
    ASSERT_TRUE(eventually(
        [&] {
            auto listed = row_where([](const ipc::DownloadInfo& d) { return d.file == "thirty-thousand"; });
            return listed && listed->status == "Downloading";
        },
        120s))
        << shown();

    const auto asked = std::chrono::steady_clock::now();
    ASSERT_EQ(::kill(server->pid(), SIGTERM), 0);
    const bool ended = eventually([&] { return !server->running(); }, 10s);
    const auto took = std::chrono::steady_clock::now() - asked;
    ASSERT_TRUE(ended) << "still running 10 s after SIGTERM\n" << log_text();
    EXPECT_LT(took, kExitBound) << std::chrono::duration_cast<std::chrono::milliseconds>(took).count()
                                << " ms\n"
                                << log_text();
    ASSERT_TRUE(server->wait_status());
    EXPECT_TRUE(WIFEXITED(*server->wait_status()) && WEXITSTATUS(*server->wait_status()) == 0)
        << kzo::testing::describe_wait_status(*server->wait_status());
    EXPECT_NE(server->log().find("Stopping: the list is saved."), std::string::npos) << server->log();
    const std::string list = platform::read_file(data / "downloads.json").value_or("");
    EXPECT_NE(list.find("thirty-thousand"), std::string::npos) << list.substr(0, 4000);
}

// Seventy magnets without peers held every look-up thread: an uploaded .torrent was answered "pending" and
// listed only once one of them gave up, three minutes later; killed meanwhile, the server forgot it.
TEST_F(PhoneUnderLoad, AnUploadedTorrentBehindSeventyWaitingMagnetsIsListedFromItsAnswerAndKeptThroughAKill) {
    ASSERT_NO_FATAL_FAILURE(start_and_pair());
    for (int n = 1; n <= 70; ++n) {
        auto added = cli({"add", magnet(n), "-o", downloads.string()});
        ASSERT_EQ(added.exit_code, 0) << added.out << added.err;
    }
    ASSERT_TRUE(eventually([&] { return tracker->connections() >= 64; }, 120s)) << shown();

    torrent::testing::TorrentSpec made;
    made.name = "uploaded.bin";
    Reply uploaded = call("POST", "/api/torrent?start=false", torrent::testing::make_torrent(made),
                          "application/x-bittorrent");
    ASSERT_EQ(uploaded.status, "200") << uploaded.body;
    auto is_upload = [](const ipc::DownloadInfo& d) { return d.file == "uploaded.bin"; };
    ASSERT_TRUE(eventually([&] { return row_where(is_upload).has_value(); }, 60s)) << shown();
    EXPECT_NE(uploaded.body.find(R"("pending":false)"), std::string::npos) << uploaded.body;

    ASSERT_EQ(::kill(server->pid(), SIGKILL), 0);
    ASSERT_TRUE(eventually([&] { return !server->running(); }, 10s));
    server.reset();
    ASSERT_NO_FATAL_FAILURE(start_answering());
    auto kept = row_where(is_upload);
    ASSERT_TRUE(kept) << shown();
    EXPECT_EQ(kept->status, "Queued");
    // Its kept .torrent is there for its start.
    bool kept_file = false;
    for (const auto& entry : fs::directory_iterator(data / "torrents" / "files"))
        kept_file = kept_file ||
                    platform::read_file(entry.path()).value_or("").find("uploaded.bin") != std::string::npos;
    EXPECT_TRUE(kept_file) << shown();
}

// A torrent already in the list, or one whose file is in the folder, was answered "pending" and then only
// logged as not added.
TEST_F(PhoneUnderLoad, AnUploadThatIsNotAddedIsAnsweredWithWhy) {
    ASSERT_NO_FATAL_FAILURE(start_and_pair());
    torrent::testing::TorrentSpec listed;
    listed.name = "twice.bin";
    torrent::testing::TorrentSpec there;
    there.name = "there.bin";
    ASSERT_TRUE(platform::write_text_file(downloads / "there.bin", "the user's own"));
    Reply first = call("POST", "/api/torrent?start=false", torrent::testing::make_torrent(listed),
                       "application/x-bittorrent");
    ASSERT_EQ(first.status, "200") << first.body;
    struct Case {
        std::string torrent, code, why;
    };
    const std::vector<Case> cases = {
        {torrent::testing::make_torrent(listed), "already-listed",
         "This torrent is already in the download list"},
        {torrent::testing::make_torrent(there), "files-exist",
         "its files are already in " + downloads.string()},
    };
    for (const Case& c : cases) {
        Reply answer = call("POST", "/api/torrent?start=false", c.torrent, "application/x-bittorrent");
        EXPECT_NE(answer.body.find(R"("code":")" + c.code + "\""), std::string::npos) << answer.body;
        EXPECT_NE(answer.body.find(c.why), std::string::npos) << answer.body;
    }
    EXPECT_FALSE(row_where([](const ipc::DownloadInfo& d) { return d.file == "there.bin"; })) << shown();
    EXPECT_EQ(platform::read_file(downloads / "there.bin").value_or(""), "the user's own");
    auto twice = status();
    ASSERT_TRUE(twice);
    EXPECT_EQ(std::ranges::count_if(twice->downloads,
                                    [](const ipc::DownloadInfo& d) { return d.file == "twice.bin"; }),
              1)
        << shown();
}

}  // namespace
}  // namespace kzo::app
