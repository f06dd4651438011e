/*
 * Drives a real receiver on a free loopback port, with curl for whole requests and raw sockets
 * where the timing or the splitting of the bytes matters. The fixture's sink collects the posts
 * under a mutex, and the tests compare both the HTTP answer and what the sink was given. Others
 * cover the limits on size, time and number of connections, stopping and starting again on the
 * same port, and the wording of failures in two languages.
 */
#include "cnl/receiver.hpp"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "cnl/http_request.hpp"
#include "i18n/active_language.hpp"
#include "testing/eventually.hpp"
#include "testing/held_connections.hpp"
#include "testing/ports.hpp"
#include "testing/raw_http.hpp"
#include "testing/shell_output.hpp"
#include "testing/unprivileged.hpp"

namespace kzo::cnl {
namespace {

// The status stays 0 when curl printed nothing, for instance because the server did not answer.
struct CurlAnswer {
    int status = 0;
    std::string headers;
    std::string body;
};

// curl's answer: headers, a blank line, the body, then the status on a line of its own.
CurlAnswer curl(std::uint16_t port, const std::string& path, const std::string& args) {
    // The arguments pass through a shell, so the callers quote them for it. The ten-second limit
    // keeps a receiver that never answers from hanging the test.
    std::string out = testing::shell_output(
        "curl -s -i -m 10 " + args + " -w '\\n%{http_code}' 'http://127.0.0.1:" + std::to_string(port) +
        path + "' 2>/dev/null");
    CurlAnswer a;
    // The status is cut off from the end, since the body may have line breaks of its own: in
    // "success\n200" the last one stands before 200.
    std::size_t last = out.rfind('\n');
    if (last == std::string::npos) return a;
    a.status = std::atoi(out.c_str() + last + 1);
    out.resize(last);
    std::size_t split = out.find("\r\n\r\n");
    // Without a blank line the whole output counts as headers and the body stays empty.
    a.headers = out.substr(0, split);
    a.body = split == std::string::npos ? "" : out.substr(split + 4);
    return a;
}

// The receiver calls the sink on its own thread, so posts is reached under the mutex there and in
// taken().
class Receiver : public ::testing::Test {
  protected:
    void SetUp() override {
        port = testing::free_loopback_port();
        receiver = std::make_unique<CnlReceiver>(port, [this](CnlPost post) {
            std::lock_guard lock(mutex);
            if (posts.size() >= limit) return false;
            posts.push_back(std::move(post));
            return true;
        });
        // No failure returned means that the port is already listening, so the tests can connect
        // at once without waiting.
        ASSERT_EQ(receiver->start(true), std::nullopt);
    }
    std::vector<CnlPost> taken() {
        std::lock_guard lock(mutex);
        return posts;
    }
    std::uint16_t port = 0;
    std::mutex mutex;
    std::vector<CnlPost> posts;
    // The sink refuses a post once this many are held, which the receiver reports to the page as
    // not taken.
    std::size_t limit = 20;
    // Declared last, so it is destroyed first: its destructor joins the server's thread while the
    // mutex and the posts that the sink uses still exist.
    std::unique_ptr<CnlReceiver> receiver;
};

bool has_cors(const std::string& headers) {
    return headers.find("access-control-allow-origin: *") != std::string::npos &&
           headers.find("access-control-allow-methods: GET, POST, OPTIONS") != std::string::npos &&
           headers.find("access-control-allow-headers: content-type") != std::string::npos &&
           headers.find("access-control-allow-private-network: true") != std::string::npos;
}

const std::string kKeyHex = "31323334353637383930616263646566";

std::string write_temp(const std::string& name, const std::string& bytes) {
    std::string file = ::testing::TempDir() + name;
    FILE* out = std::fopen(file.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    std::fclose(out);
    return file;
}

// As a page makes it: the text zero-filled to whole blocks, then
// openssl enc -aes-128-cbc -nopad -K <key> -iv <key>, then base64.
std::string crypted_fixture(const std::string& text) {
    std::string padded = text;
    // With -nopad openssl takes whole blocks only: two links of 18 characters and the line break
    // between them make 38, filled up to 48.
    padded.resize((padded.size() + 15) / 16 * 16, '\0');
    std::string file = write_temp("cnl-plain.bin", padded);
    // -w0 keeps the base64 on one line, so the output can go into a form field as it is.
    std::string out = testing::shell_output("openssl enc -aes-128-cbc -nopad -K " + kKeyHex + " -iv " +
                                            kKeyHex + " -in " + file + " | base64 -w0");
    std::remove(file.c_str());
    return out;
}

TEST_F(Receiver, AddAndAddcrypted2FromTwoSites) {
    auto a =
        curl(port, "/flash/add",
             "-H 'Origin: https://Links.Example:8443' --data-urlencode 'urls@" +
                 write_temp("cnl-urls.txt", "http://a.example/1\nhttp://localhost/x\nhttp://a.example/2") +
                 "' --data-urlencode 'package=  Film  ' --data-urlencode 'passwords@" +
                 write_temp("cnl-passwords.txt", "one\n\n two \n") + "'");
    EXPECT_EQ(a.status, 200);
    EXPECT_EQ(a.body, "success");
    EXPECT_TRUE(has_cors(a.headers)) << a.headers;
    std::string crypted = crypted_fixture("http://c.example/3\r\nhttp://c.example/4");
    ASSERT_FALSE(crypted.empty()) << "openssl or xxd is missing";
    auto b = curl(port, "/flash/addcrypted2",
                  "-H 'Referer: http://other.example/page' --data-urlencode 'crypted=" + crypted +
                      "' --data-urlencode \"jk=function f(){ return '" + kKeyHex + "' }\"");
    EXPECT_EQ(b.body, "success");
    auto got = taken();
    ASSERT_EQ(got.size(), 2u);
    // The localhost line is left out and the rest of the post is still taken.
    EXPECT_EQ(got[0].links, (std::vector<std::string>{"http://a.example/1", "http://a.example/2"}));
    // The site is the host of the Origin in small letters, without the port; the second post has
    // no Origin and gets its site from the Referer.
    EXPECT_EQ(got[0].site, "links.example");
    EXPECT_EQ(got[0].package, "Film");
    EXPECT_EQ(got[0].passwords, (std::vector<std::string>{"one", "two"}));
    EXPECT_EQ(got[1].links, (std::vector<std::string>{"http://c.example/3", "http://c.example/4"}));
    EXPECT_EQ(got[1].site, "other.example");
}

// A post that reaches a known path is answered 200 even when it is refused, with the reason in the
// body; a wrong path or method gets a 4xx without one. OPTIONS is answered 204 on "/" too, because
// the method is looked at before the path.
TEST_F(Receiver, RoutesPreflightsAndRefusals) {
    struct Case {
        std::string path, args;
        int status;
        std::string body;
    };
    for (const Case& c : {
             Case{"/flash/add", "-X OPTIONS", 204, ""},
             Case{"/", "-X OPTIONS", 204, ""},
             Case{"/flash/add", "", 405, ""},
             Case{"/", "", 404, ""},
             Case{"/flash/addcrypted2", "--data 'crypted=abc&urls=http://a.example/'", 200,
                  "failed: crypted and jk are needed"},
             Case{"/flash/addcrypted2", "--data 'crypted=abc&jk=return%20%27x%27'", 200,
                  "failed: the links can't be read"},
             Case{"/flash/add", "--data 'urls=mailto:a@b.c'", 200, "failed: no links"},
         }) {
        auto a = curl(port, c.path, c.args);
        EXPECT_EQ(a.status, c.status) << c.path << " " << c.args;
        EXPECT_EQ(a.body, c.body) << c.path << " " << c.args;
        EXPECT_TRUE(has_cors(a.headers)) << a.headers;
    }
    // 2 x 1024 x 1024 = 2,097,152 bytes are 2 MiB, so this body is a single byte too long.
    std::string file = write_temp("cnl-big.txt", std::string(2'097'153, 'a'));
    auto too_big = curl(port, "/flash/add", "--data-binary @" + file);
    EXPECT_EQ(too_big.status, 413);
    EXPECT_EQ(too_big.body, "Failed to buffer the request body: length limit exceeded");
    EXPECT_TRUE(has_cors(too_big.headers));
    std::remove(file.c_str());
}

// Posts count towards the limit even when they hold no link to take: the ten here all fail, and
// the eleventh is refused although its link is good. Another site has a count of its own and is
// served in the same minute.
TEST_F(Receiver, TheEleventhPostOfASiteInAMinuteGets429) {
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(curl(port, "/flash/add", "-H 'Origin: http://busy.example' --data 'urls=mailto:x'").body,
                  "failed: no links");
    auto refused =
        curl(port, "/flash/add", "-H 'Origin: http://busy.example' --data 'urls=http://a.example/'");
    EXPECT_EQ(refused.status, 429);
    EXPECT_EQ(refused.body, "failed: too many, try again in a minute");
    EXPECT_EQ(
        curl(port, "/flash/add", "-H 'Origin: http://calm.example' --data 'urls=http://a.example/'").body,
        "success");
}

TEST_F(Receiver, APostFromAnotherUserIsNotTaken) {
    // Changing to another user needs root. Without it the receiver would see its own user at the
    // other end, and there would be nothing to test.
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to post as nobody";
    auto body = testing::run_as_nobody(
        [this] { return curl(port, "/flash/add", "--data 'urls=http://a.example/1'").body; });
    ASSERT_TRUE(body);
    EXPECT_EQ(*body, "failed: not taken");
    // The refusal comes before the sink is called; the same post from the receiver's own user then
    // succeeds, so the user alone made the difference.
    EXPECT_TRUE(taken().empty());
    EXPECT_EQ(curl(port, "/flash/add", "--data 'urls=http://a.example/1'").body, "success");
}

// body_size goes into Content-Length as given, without a look at any body. extra stands in the
// middle of the head, so each header in it must end with its own line break.
std::string post_head(const std::string& site, std::size_t body_size, const std::string& extra = "") {
    return "POST /flash/add HTTP/1.1\r\nHost: 127.0.0.1\r\nOrigin: http://" + site +
           "\r\nContent-Type: application/x-www-form-urlencoded\r\n" + extra +
           "Content-Length: " + std::to_string(body_size) + "\r\n\r\n";
}

// A request that arrives in pieces, with pauses between them, is read as if it came at once.
TEST_F(Receiver, ARequestInPiecesIsAnsweredAsIfSentAtOnce) {
    const std::string body = "urls=http%3A%2F%2Fa.example%2F1";
    struct Case {
        std::string site;
        std::vector<std::size_t> cuts;  // where the bytes are split
    };
    const Case cases[] = {
        {"line.example", {6}},     // inside the request line
        {"header.example", {40}},  // inside a header field
        {"many.example", {1, 20, 60, 90}},
        {"body.example", {0}},  // the whole head, then the body (set below)
    };
    for (const auto& c : cases) {
        std::string whole = post_head(c.site, body.size()) + body;
        std::vector<std::size_t> cuts = c.cuts;
        // A cut at 0 stands for the end of the head, whose place depends on the length of the
        // site's name and is known only here.
        if (cuts == std::vector<std::size_t>{0}) cuts = {whole.size() - body.size()};
        std::vector<std::string> pieces;
        std::size_t from = 0;
        // Each cut closes one piece, so n cuts make n + 1: the cuts 1, 20, 60 and 90 give pieces
        // of 1, 19, 40 and 30 bytes and the rest.
        for (std::size_t cut : cuts) {
            pieces.push_back(whole.substr(from, cut - from));
            from = cut;
        }
        pieces.push_back(whole.substr(from));
        // The pause lets the receiver read one piece before the next is sent; without it the
        // pieces could arrive joined together.
        auto raw = testing::http_exchange_in_pieces(port, pieces, std::chrono::milliseconds(150));
        ASSERT_TRUE(raw) << raw.error();
        auto reply = testing::parse_http_reply(*raw);
        ASSERT_TRUE(reply) << reply.error();
        EXPECT_EQ(reply->status, 200) << c.site;
        EXPECT_EQ(reply->body, "success") << c.site;
    }
    auto got = taken();
    ASSERT_EQ(got.size(), std::size(cases));
    EXPECT_EQ(got.back().links, (std::vector<std::string>{"http://a.example/1"}));
}

TEST_F(Receiver, AHeadOverItsLimitGets431AndOneWithinItIsServed) {
    const std::string body = "urls=http%3A%2F%2Fa.example%2F1";
    auto padded = [&](const std::string& site, std::size_t pad) {
        return post_head(site, body.size(), "X-Pad: " + std::string(pad, 'p') + "\r\n") + body;
    };
    // In one piece and in pieces of 4 KiB, the sizes either side of the limit.
    for (std::size_t piece : {std::size_t{1} << 20, std::size_t{4096}}) {
        // The head's other lines come to fewer than 400 bytes, so this one stays under kMaxHead;
        // the padding of the next is over the limit by itself.
        std::string within = padded("within" + std::to_string(piece) + ".example", kMaxHead - 400);
        std::string over = padded("over.example", kMaxHead + 1000);
        for (const auto& [request, status] : {std::pair{within, 200}, std::pair{over, 431}}) {
            std::vector<std::string> pieces;
            for (std::size_t at = 0; at < request.size(); at += piece)
                pieces.push_back(request.substr(at, piece));
            auto raw = testing::http_exchange_in_pieces(port, pieces, std::chrono::milliseconds(20));
            ASSERT_TRUE(raw) << raw.error();
            auto reply = testing::parse_http_reply(*raw);
            ASSERT_TRUE(reply) << reply.error();
            EXPECT_EQ(reply->status, status) << request.size() << " in pieces of " << piece;
            EXPECT_TRUE(reply->header("access-control-allow-origin"));
        }
    }
    // One post within the limit for each piece size; the two that were too large never reached the
    // sink.
    EXPECT_EQ(taken().size(), 2u);
}

// Silent peers and peers that never finish their head, far more than the receiver holds, opened again as
// they are closed: a good request is still answered, and the receiver's descriptors stay bounded.
TEST_F(Receiver, IdleAndSlowConnectionsAreCappedAndAGoodRequestIsAnswered) {
    // Taken with the receiver already running, so that its own descriptors are not counted against
    // the limit below.
    const std::size_t before = testing::open_descriptors(::getpid());
    testing::HeldConnections bad({.port = port,
                                  .idle = 3 * kMaxCnlConnections,
                                  .slow = 3 * kMaxCnlConnections,
                                  .slow_start = "POST /flash/add HTTP/1.1\r\nX-Slow: ",
                                  .slow_rest = "a",
                                  .step = std::chrono::milliseconds(20)});
    // The requests are made while the bad peers crowd the receiver (their thread opens them).
    ASSERT_TRUE(
        testing::eventually([&] { return bad.open() >= kMaxCnlConnections || bad.closed_by_server() > 0; },
                            std::chrono::seconds(20)))
        << bad.open() << " of ours open";
    std::size_t most = 0;
    for (int i = 0; i < 20; ++i) {
        // Two seconds is less than the five a silent peer is allowed, so a request left waiting
        // behind fresh silent peers would fail here.
        auto reply = testing::http_get(port, "/", {}, std::chrono::seconds(2));
        ASSERT_TRUE(reply) << reply.error();
        EXPECT_EQ(reply->status, 404);
        most = std::max(most, bad.descriptors_beside_ours());
    }
    // The receiver closes the peers beyond its room; on a loaded machine that may come after the requests.
    EXPECT_TRUE(testing::eventually([&] { return bad.closed_by_server() > 0; }, std::chrono::seconds(20)));
    // Reaching the cap must close an old connection for each new one, so the count stays near 64
    // however many peers come.
    EXPECT_LE(most, before + kMaxCnlConnections + 4);
}

TEST_F(Receiver, ASilentConnectionIsClosedAfterTheHeadTime) {
    int fd = testing::connect_loopback(port);
    ASSERT_GE(fd, 0);
    pollfd p{fd, POLLIN, 0};
    // Waits up to 5 x 3 = 15 seconds. The close comes somewhat later than five seconds after
    // connecting, since the receiver is given a silent connection only after the wait set by
    // TCP_DEFER_ACCEPT, and its clock starts then.
    ASSERT_EQ(::poll(&p, 1, static_cast<int>(std::chrono::milliseconds(kCnlHeadTime * 3).count())), 1);
    char byte;
    // Zero bytes read means that the other side closed the connection in order, without an answer.
    EXPECT_EQ(::recv(fd, &byte, 1, 0), 0);
    ::close(fd);
}

// The receiver closes its side of each exchange first, so the port keeps those connections waiting out
// their close for a minute; turned off and on meanwhile (or the program restarted), it must listen again.
TEST_F(Receiver, TurnedOffAndOnRightAfterAPostItListensAgain) {
    EXPECT_EQ(curl(port, "/flash/add", "--data 'urls=http://a.example/1'").body, "success");
    receiver->start(false);
    ASSERT_EQ(receiver->start(true), std::nullopt);
    EXPECT_EQ(curl(port, "/flash/add", "--data 'urls=http://a.example/2'").body, "success");
    CnlReceiver restarted(port, [](CnlPost) { return true; });
    // The old receiver has to go before the new one starts, or the port would still be in use.
    // This second round stands for a restart of the program.
    receiver.reset();
    EXPECT_EQ(restarted.start(true), std::nullopt);
    // The posts belong to the fixture, so those from before and after the stop are both there.
    EXPECT_EQ(taken().size(), 2u);
}

// A failed start leaves the second receiver usable: once the first has stopped, the same object
// starts on the freed port. Starting the first again while it runs reports no failure and changes
// nothing.
TEST_F(Receiver, APortInUseGivesTheMessageAndStoppingFreesIt) {
    CnlReceiver second(port, [](CnlPost) { return true; });
    auto message = second.start(true);
    ASSERT_TRUE(message);
    EXPECT_EQ(message->kind, CnlFailure::Kind::PortInUse);
    EXPECT_NE(cnl_failure_text(*message).find("another program (JDownloader?) is using port " +
                                              std::to_string(port)),
              std::string::npos);
    EXPECT_FALSE(second.running());
    EXPECT_EQ(receiver->start(true), std::nullopt);  // running: nothing new
    receiver->start(false);
    EXPECT_FALSE(testing::port_answers(port));
    EXPECT_EQ(second.start(true), std::nullopt);
    EXPECT_TRUE(second.running());
}

// The receiver keeps why it does not run; the words are made where they are shown, in the language active
// then, so a notice made after a change of language speaks the new one.
TEST_F(Receiver, APortInUseIsWordedInTheLanguageActiveWhenItIsShown) {
    CnlReceiver second(port, [](CnlPost) { return true; });
    const std::optional<CnlFailure> failure = second.start(true);
    ASSERT_TRUE(failure);
    const std::string at = std::to_string(port);
    EXPECT_EQ(cnl_failure_text(*failure),
              "Click'n'Load can't start: another program (JDownloader?) is using port " + at +
                  ". Close it, then turn Click'n'Load off and on again in Options.");
    i18n::apply_language_choice("de");
    const std::string german = cnl_failure_text(*failure);
    // The language is shared by the whole process, so English is put back before the comparison,
    // and a failed one leaves nothing behind for later tests.
    i18n::set_active_language(i18n::kEnglishIndex);
    EXPECT_EQ(
        german,
        "Click'n'Load kann nicht starten: Ein anderes Programm (JDownloader?) verwendet Port " + at +
            ". Schließen Sie es und schalten Sie Click'n'Load dann in den Optionen aus und wieder ein.");
}

// The system's words stay untranslated inside the German sentence, and the log text stays English
// while German is active.
TEST(CnlFailureText, EachKindInEnglishAndInGerman) {
    struct Case {
        CnlFailure failure;
        std::string english;
        std::string german;
    };
    const std::vector<Case> cases{
        {{CnlFailure::Kind::CannotListen, 9666, "Permission denied"},
         "Click'n'Load can't start: Permission denied",
         "Click'n'Load kann nicht starten: Permission denied"},
        {{CnlFailure::Kind::Stopped, 0, "bad_alloc"},
         "Click'n'Load stopped: bad_alloc",
         "Click'n'Load wurde beendet: bad_alloc"},
        {{CnlFailure::Kind::PortInUse, 9666, {}},
         "Click'n'Load can't start: another program (JDownloader?) is using port 9666. Close it, then turn "
         "Click'n'Load off and on again in Options.",
         "Click'n'Load kann nicht starten: Ein anderes Programm (JDownloader?) verwendet Port 9666. "
         "Schließen "
         "Sie es und schalten Sie Click'n'Load dann in den Optionen aus und wieder ein."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(cnl_failure_text(c.failure), c.english);
        i18n::apply_language_choice("de");
        EXPECT_EQ(cnl_failure_text(c.failure), c.german);
        EXPECT_EQ(cnl_failure_log_text(c.failure), c.english);  // the log's, whatever the interface speaks
        // The next round begins by expecting English, so the language goes back at the end of
        // each.
        i18n::set_active_language(i18n::kEnglishIndex);
    }
}

}  // namespace
}  // namespace kzo::cnl
