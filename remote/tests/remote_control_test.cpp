// The headless program as the server, curl and openssl as the phone: the certificate and its files, the
// plain-HTTP redirect, pairing with the code of `pair --json`, the list, an add that downloads from nginx,
// the actions and queues, the refusals, and restarts that keep or replace the certificate.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <thread>

#include "ipc/answers.hpp"
#include "json/reader.hpp"
#include "platform/text/text.hpp"
#include "remote/devices.hpp"
#include "testing/eventually.hpp"
#include "testing/headless_process.hpp"
#include "testing/held_connections.hpp"
#include "testing/nginx_server.hpp"
#include "testing/pinned_tls_client.hpp"
#include "testing/ports.hpp"

namespace kzo::remote {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct Reply {
    int status = 0;
    std::string headers;
    std::string body;
};

// The `length` bytes after the first `marker`; empty when they are not all there.
std::string text_after(const std::string& text, std::string_view marker, std::size_t length) {
    const auto at = text.find(marker);
    if (at == std::string::npos || at + marker.size() + length > text.size()) return {};
    return text.substr(at + marker.size(), length);
}

// A .torrent of one-byte files at these paths (each a list of parts), byte for byte.
std::string torrent_of(const std::vector<std::vector<std::string>>& paths) {
    auto bstr = [](std::string_view s) { return std::to_string(s.size()) + ":" + std::string(s); };
    std::string files;
    for (const auto& path : paths) {
        std::string parts;
        for (const std::string& part : path) parts += bstr(part);
        files += "d6:lengthi1e4:pathl" + parts + "ee";
    }
    return "d4:infod5:filesl" + files +
           "e4:name7:content12:piece lengthi16384e6:pieces20:" + std::string(20, 'x') + "ee";
}

// The most memory the process has held, from its status file; 0 when it can't be read.
std::uint64_t peak_memory_bytes(pid_t pid) {
    const std::string status = platform::read_file("/proc/" + std::to_string(pid) + "/status").value_or("");
    const auto at = status.find("VmHWM:");
    if (at == std::string::npos) return 0;
    return std::stoull(status.substr(at + 6)) * 1024;
}

class RemoteControl : public testing::ServerFixture {
  protected:
    RemoteControl() : ServerFixture("remote") {}

    void SetUp() override {
        fs::create_directories(downloads);
        port = testing::free_loopback_port();
    }

    std::uint16_t port = 0;
    std::optional<testing::ServerProcess> server;
    std::string fingerprint;

    static platform::ProcessResult run(std::string program, std::vector<std::string> args,
                                       std::optional<std::string> input = std::nullopt) {
        platform::ProcessSpec spec;
        spec.program = std::move(program);
        spec.args = std::move(args);
        spec.stdin_data = std::move(input);
        spec.time_limit = 30s;
        auto result = platform::run_process(spec);
        EXPECT_TRUE(result) << (result ? "" : result.error().text);
        return result ? *result : platform::ProcessResult{};
    }

    // One request as written, over TLS; the exchange ends when the server closes the connection.
    platform::ProcessResult raw_exchange(const std::string& request) {
        return run("/usr/bin/openssl",
                   {"s_client", "-quiet", "-connect", "127.0.0.1:" + std::to_string(port)}, request);
    }

    std::string base() const { return "https://127.0.0.1:" + std::to_string(port); }

    // One request through curl; the body from a file when it is large.
    Reply curl(std::string method, std::string path, std::vector<std::string> headers = {},
               std::optional<std::string> body = std::nullopt, std::string url_base = {}) {
        std::vector<std::string> args{"-sk", "-D", "-", "-o", "-", "-X", method, "--max-time", "20"};
        if (method == "HEAD") args = {"-sk", "-I", "--max-time", "20"};
        for (const std::string& h : headers) args.insert(args.end(), {"-H", h});
        fs::path file = home.path() / "body.bin";
        if (body) {
            std::ofstream(file, std::ios::binary) << *body;
            args.insert(args.end(), {"--data-binary", "@" + file.string()});
        }
        args.push_back((url_base.empty() ? base() : url_base) + path);
        auto result = run("/usr/bin/curl", args);
        Reply reply;
        const std::string& out = result.out;
        auto end = out.find("\r\n\r\n");
        // Header names compare in lower case.
        reply.headers = platform::to_ascii_lower(out.substr(0, end));
        if (end != std::string::npos) reply.body = out.substr(end + 4);
        if (reply.headers.starts_with("http/1.1 ") && reply.headers.size() >= 12)
            reply.status = std::stoi(reply.headers.substr(9, 3));
        return reply;
    }

    void start(std::vector<std::string> env = {}) {
        env.push_back("COMPUTERNAME=Kzo-Test-Box");
        auto started = start_server(
            {"--listen", "127.0.0.1", "--port", std::to_string(port), "--downloads", downloads.string()},
            env);
        ASSERT_TRUE(started) << started.error();
        server.emplace(std::move(*started));
        ASSERT_TRUE(wait_for_endpoint(server->pid())) << server->log();
        ASSERT_TRUE(testing::eventually(
            [&] { return server->log().find("fingerprint: ") != std::string::npos; }, 60s))
            << server->log();
        const std::string log = server->log();
        fingerprint = text_after(log, "fingerprint: ", 95);
        ASSERT_EQ(fingerprint.find_first_not_of("0123456789ABCDEF:"), std::string::npos) << log;
        EXPECT_NE(log.find("listens at: https://127.0.0.1:" + std::to_string(port) + "/"), std::string::npos)
            << log;
    }

    // The certificate the server presents, as openssl x509 shows it.
    std::string served_certificate(std::vector<std::string> extra = {}) {
        std::vector<std::string> args{"s_client", "-connect", "127.0.0.1:" + std::to_string(port),
                                      "-showcerts"};
        args.insert(args.end(), extra.begin(), extra.end());
        auto shown = run("/usr/bin/openssl", args, "");
        return shown.out;
    }

    std::string token_by_pairing() {
        EXPECT_EQ(run_program({"--cli", "api", "on"}).exit_code, 0);
        auto pair = run_program({"--cli", "pair", "--json"});
        auto answer = ipc::read_pair_answer(pair.out.substr(0, pair.out.find('\n')));
        EXPECT_TRUE(answer) << pair.out << pair.err;
        if (!answer) return {};
        EXPECT_EQ(answer->urls.front(), base() + "/");
        Reply paired = curl("POST", "/api/pair", {"Content-Type: application/json"},
                            R"({"code":")" + answer->code.substr(0, 4) + " " + answer->code.substr(4) +
                                R"(","name":"Test phone"})");
        EXPECT_EQ(paired.status, 200) << paired.headers << paired.body;
        const std::string token = text_after(paired.body, "\"token\":\"", 64);
        EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos) << paired.body;
        return token;
    }
    // The route table's refusals and its static and text routes, for a paired phone.
    void check_route_table(const std::string& auth) {
        const std::string json = "Content-Type: application/json";
        struct Case {
            std::string method, path;
            std::vector<std::string> headers;
            std::optional<std::string> body;
            int status;
        } cases[] = {
            {"GET", "/index.html", {}, std::nullopt, 404},
            {"GET", "/api/list/", {auth}, std::nullopt, 404},
            {"GET", "/api/pair", {}, std::nullopt, 405},
            {"POST", "/", {}, "x", 405},
            {"POST", "/api/act", {auth, "Content-Type: text/plain"}, R"({"action":"pause","ids":[]})", 415},
            {"POST", "/api/act", {auth, json}, "{oops", 400},
            {"POST", "/api/act", {auth, json}, R"({"action":"pause","ids":[1],"ids":[2]})", 422},
            {"POST", "/api/act", {auth, json}, R"({"action":"stop","ids":[]})", 400},
            {"POST", "/api/add", {auth, json}, R"({"url":"   "})", 400},
            {"POST", "/api/add", {auth, json}, std::string(65537, ' '), 413},
            // At the body limit: it reaches the app, which refuses the address.
            {"POST", "/api/add", {auth, json}, R"({"url":"x")" + std::string(65536 - 11, ' ') + "}", 400},
            {"GET", "/api/list", {auth, "Host: evil.example"}, std::nullopt, 421},
            {"GET", "/api/list", {auth, "Host: 203.0.113.7"}, std::nullopt, 421},
            {"GET", "/api/list", {auth, "Host: [::1]:" + std::to_string(port)}, std::nullopt, 200},
            {"POST", "/api/add", {auth, json}, R"({"url":"file:///etc/passwd"})", 400},
            {"POST",
             "/api/act",
             {auth, json, "Origin: https://evil.example"},
             R"({"action":"pause","ids":[]})",
             403},
            {"GET", "/api/texts?lang=a&lang=b", {}, std::nullopt, 400},
            {"GET", "/api/list", {"Authorization: Bearer " + std::string(129, 'a')}, std::nullopt, 401},
            {"GET", "/api/list", {"Authorization: Bearer caf\xc3\xa9"}, std::nullopt, 401},
            {"GET", "/api/list", {auth, "X-Big: " + std::string(17000, 'b')}, std::nullopt, 431},
            {"POST",
             "/api/torrent",
             {"Content-Type: application/x-bittorrent"},
             std::string(20 << 20, 'd'),
             401},
            {"POST", "/api/torrent?start=1", {auth}, "d", 400},
            // At the limit: it is read, and the app refuses what is no torrent.
            {"POST", "/api/torrent", {auth}, "d" + std::string((10 << 20) - 1, 'e'), 400},
            {"POST", "/api/torrent", {auth}, "d" + std::string(10 << 20, 'e'), 413},
            {"POST", "/api/torrent", {auth}, "d" + std::string(20 << 20, 'e'), 413},
        };
        for (const Case& c : cases)
            EXPECT_EQ(curl(c.method, c.path, c.headers, c.body).status, c.status)
                << c.method << " " << c.path;
        Reply head = curl("HEAD", "/app.css");
        EXPECT_EQ(head.status, 200);
        EXPECT_NE(head.headers.find("content-type: text/css; charset=utf-8"), std::string::npos)
            << head.headers;
        EXPECT_EQ(head.body, "");
        Reply not_allowed = curl("GET", "/api/pair");
        EXPECT_NE(not_allowed.headers.find("allow: post"), std::string::npos) << not_allowed.headers;
        Reply texts = curl("GET", "/api/texts?lang=xx,en");
        EXPECT_NE(texts.body.find(R"("lang":"en","rtl":false,"texts":{)"), std::string::npos) << texts.body;
        EXPECT_NE(texts.body.find(R"("unit:{n} KB":"{n} KB")"), std::string::npos) << texts.body;
    }
};

mode_t mode_of(const fs::path& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_mode & 0777;
}

TEST_F(RemoteControl, CertificateFilesRedirectAndRestarts) {
    ASSERT_NO_FATAL_FAILURE(start());
    const fs::path folder = data / "remote";
    EXPECT_EQ(mode_of(folder), 0700u);
    for (const char* name : {"key.der", "cert.der", "cert.json"})
        EXPECT_EQ(mode_of(folder / name), 0600u) << name;

    // The printed fingerprint is the served certificate's; its names and purpose.
    const std::string shown = served_certificate();
    auto x509 = run("/usr/bin/openssl", {"x509", "-noout", "-fingerprint", "-sha256", "-text"}, shown);
    EXPECT_NE(x509.out.find("Fingerprint=" + fingerprint), std::string::npos) << x509.out;
    EXPECT_NE(x509.out.find("Subject: CN = Kivo Download Manager"), std::string::npos) << x509.out;
    EXPECT_NE(x509.out.find("DNS:localhost, DNS:kzo-test-box, IP Address:127.0.0.1"), std::string::npos)
        << x509.out;
    EXPECT_NE(x509.out.find("TLS Web Server Authentication"), std::string::npos) << x509.out;
    // TLS 1.1 is refused; h2 is not offered.
    EXPECT_EQ(served_certificate({"-tls1_1"}).find("BEGIN CERTIFICATE"), std::string::npos);
    EXPECT_NE(served_certificate({"-alpn", "h2"}).find("No ALPN negotiated"), std::string::npos);

    // A client that trusts only the printed fingerprint reaches the server; another fingerprint is refused.
    const std::string request = "GET /api/texts HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n";
    auto pinned = testing::pinned_https_exchange("127.0.0.1", port, fingerprint, request);
    ASSERT_TRUE(pinned) << pinned.error();
    EXPECT_TRUE(pinned->starts_with("HTTP/1.1 200 OK\r\n")) << *pinned;
    std::string other = fingerprint;
    other[0] = other[0] == 'A' ? 'B' : 'A';
    auto refused = testing::pinned_https_exchange("127.0.0.1", port, other, request);
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().starts_with("certificate fingerprint mismatch")) << refused.error();

    // Plain HTTP on the same port: the redirect, or 400 for a host that is not this computer.
    Reply plain = curl("GET", "/list?x=1", {}, std::nullopt, "http://127.0.0.1:" + std::to_string(port));
    EXPECT_EQ(plain.status, 301);
    EXPECT_NE(plain.headers.find("location: https://127.0.0.1:" + std::to_string(port) + "/"),
              std::string::npos);
    EXPECT_EQ(
        curl("GET", "/", {"Host: evil.example"}, std::nullopt, "http://127.0.0.1:" + std::to_string(port))
            .status,
        400);

    // A restart reuses the certificate; a damaged key gives a new one and a listening server.
    const std::string first = fingerprint;
    server->stop();
    ASSERT_NO_FATAL_FAILURE(start());
    EXPECT_EQ(fingerprint, first);
    server->stop();
    fs::permissions(folder / "key.der", fs::perms::all);
    std::ofstream(folder / "key.der", std::ios::trunc) << "damaged";
    ASSERT_NO_FATAL_FAILURE(start());
    EXPECT_NE(fingerprint, first);
    EXPECT_EQ(mode_of(folder / "key.der"), 0600u);
    EXPECT_NE(served_certificate().find("BEGIN CERTIFICATE"), std::string::npos);
}

TEST_F(RemoteControl, APairedPhoneDrivesTheList) {
    ASSERT_TRUE(testing::NginxServer::installed()) << "nginx is needed";
    auto nginx = testing::NginxServer::start();
    ASSERT_TRUE(nginx) << nginx.error();
    std::ofstream(nginx->root() / "file.bin", std::ios::binary) << testing::random_bytes(300000, 5);
    ASSERT_NO_FATAL_FAILURE(start());

    // Unpaired and wrong tokens are refused before any body is read.
    EXPECT_EQ(curl("GET", "/api/list").status, 401);
    EXPECT_EQ(curl("GET", "/api/list", {"Authorization: Bearer " + std::string(64, 'a')}).status, 401);
    EXPECT_EQ(curl("POST", "/api/add", {"Content-Type: application/json"}, std::string(70000, ' ')).status,
              401);
    // The start made a code for the first phone: a wrong one is refused as wrong.
    EXPECT_EQ(curl("POST", "/api/pair", {"Content-Type: application/json"}, R"({"code":"1"})").status, 403);

    // That refusal counted as this address's attempt: the next may come a second later.
    std::this_thread::sleep_for(1100ms);
    const std::string token = token_by_pairing();
    ASSERT_FALSE(token.empty());
    const std::string auth = "Authorization: Bearer " + token;
    const std::string json = "Content-Type: application/json";
    EXPECT_NE(platform::read_file(data / "remote" / "devices.json")->find("\"name\": \"Test phone\""),
              std::string::npos);

    // Add an address that downloads and finishes.
    const std::string url = nginx->url("/file.bin");
    Reply added = curl("POST", "/api/add", {auth, json}, R"({"url":")" + url + R"(","start":true})");
    EXPECT_EQ(added.status, 200);
    EXPECT_NE(added.body.find("\"id\":"), std::string::npos) << added.body;
    EXPECT_TRUE(testing::eventually(
        [&] {
            return curl("GET", "/api/list", {auth}).body.find("\"status\":\"Complete\"") != std::string::npos;
        },
        60s));
    EXPECT_EQ(*platform::read_file(downloads / "file.bin"), testing::random_bytes(300000, 5));
    Reply list = curl("GET", "/api/list", {auth});
    EXPECT_NE(list.headers.find("content-security-policy: default-src 'none'"), std::string::npos)
        << list.headers;
    EXPECT_EQ(list.body.find(downloads.string()), std::string::npos) << "a phone is not told where files are";

    // A .torrent upload reaches the app's torrents, which read it and list it before the answer.
    Reply torrent = curl("POST", "/api/torrent?start=true", {auth, "Content-Type: application/x-bittorrent"},
                         torrent_of({{"readme.txt"}}));
    EXPECT_EQ(torrent.status, 200) << torrent.body;
    EXPECT_EQ(torrent.body, R"({"id":2,"pending":false})");
    EXPECT_EQ(curl("POST", "/api/torrent", {auth}, "<html>").status, 400);

    // Actions and queues.
    EXPECT_EQ(curl("POST", "/api/act", {auth, json}, R"({"action":"pause","ids":[1]})").body,
              R"({"done":[],"skipped":[{"id":1,"why":"not running"}]})");
    EXPECT_EQ(curl("POST", "/api/queue", {auth, json}, R"({"name":"Main download queue","start":true})").body,
              R"({"done":[],"skipped":[]})");
    EXPECT_EQ(curl("POST", "/api/queue", {auth, json}, R"({"name":"main download queue","start":true})").body,
              R"({"error":"no such queue","code":"unknown-queue"})");
    EXPECT_EQ(curl("POST", "/api/act", {auth, json}, R"({"action":"remove","ids":[1]})").body,
              R"({"done":[1],"skipped":[]})");
    EXPECT_EQ(curl("GET", "/api/list", {auth}).body.find("file.bin"), std::string::npos);

    check_route_table(auth);

    // Framing a proxy could read another way is refused, and the server goes on.
    const std::string smuggled =
        "POST /api/add HTTP/1.1\r\nHost: localhost\r\nContent-Length: 3\r\n"
        "Transfer-Encoding: chunked\r\n\r\n0\r\n\r\n";
    auto raw = raw_exchange(smuggled);
    EXPECT_EQ(raw.out.substr(0, 24), "HTTP/1.1 400 Bad Request") << raw.out;
    EXPECT_FALSE(raw.timed_out) << "the server closes a connection whose framing it refused";
    EXPECT_EQ(curl("GET", "/api/list", {auth}).status, 200);
    // So is a request naming two hosts (which asks the server to close after its answer).
    raw = raw_exchange(
        "GET /api/texts HTTP/1.1\r\nHost: localhost\r\nHost: evil.example\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(raw.out.substr(0, 24), "HTTP/1.1 400 Bad Request") << raw.out;
    EXPECT_FALSE(raw.timed_out);

    // Forgetting ends the pairing.
    EXPECT_EQ(curl("POST", "/api/forget", {auth}).status, 204);
    EXPECT_EQ(curl("GET", "/api/list", {auth}).status, 401);
}

// An upload the program's torrent reader refuses is refused in the answer the phone gets, never "pending",
// and nothing of it joins the list; one past the route's limit is answered 413 even to a client that sends
// the whole body before it reads.
TEST_F(RemoteControl, AnUploadedTorrentTheProgramRefusesIsRefusedInTheAnswer) {
    ASSERT_NO_FATAL_FAILURE(start());
    const std::string token = token_by_pairing();
    ASSERT_FALSE(token.empty());
    const std::string auth = "Authorization: Bearer " + token;
    const struct {
        const char* what;
        std::string torrent;
        std::string why;  // in the refusal's text
    } cases[] = {
        {"a file named ..", torrent_of({{"a"}, {".."}}), ".."},
        {"a NUL in a name", torrent_of({{std::string("a\0b", 3)}}), "control character"},
        {"a device name", torrent_of({{"CON"}}), "device name"},
        {"a file and a folder of one name", torrent_of({{"x"}, {"x", "y"}}),
         "a file and a folder with the same name"},
        {"no bencode", "dnot bencode at all", "not a magnet link or a .torrent file"},
        {"an empty info section", "d4:infode", "torrent"},
    };
    for (const auto& c : cases) {
        Reply answer = curl("POST", "/api/torrent?start=true",
                            {auth, "Content-Type: application/x-bittorrent"}, c.torrent);
        EXPECT_EQ(answer.status, 400) << c.what;
        EXPECT_NE(answer.body.find(R"(","code":"not-a-torrent"})"), std::string::npos)
            << c.what << ": " << answer.body;
        EXPECT_NE(answer.body.find(c.why), std::string::npos) << c.what << ": " << answer.body;
        EXPECT_EQ(answer.body.find("pending"), std::string::npos) << c.what << ": " << answer.body;
    }
    // A client that sends a whole 20 MB upload before it reads hears the 413 all the same.
    const std::string upload = "d" + std::string(20 << 20, 'e');
    auto refused = testing::pinned_https_exchange(
        "127.0.0.1", port, fingerprint,
        "POST /api/torrent HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n" + auth +
            "\r\nContent-Length: " + std::to_string(upload.size()) + "\r\n\r\n" + upload,
        30s);
    ASSERT_TRUE(refused) << refused.error();
    EXPECT_TRUE(refused->starts_with("HTTP/1.1 413 ")) << refused->substr(0, 200);
    EXPECT_NE(refused->find("Failed to buffer the request body: length limit exceeded"), std::string::npos);
    // A good torrent sent after them is the first thing the list holds.
    EXPECT_EQ(curl("POST", "/api/torrent", {auth}, torrent_of({{"readme.txt"}})).body,
              R"({"id":1,"pending":false})");
    ASSERT_TRUE(testing::eventually([&] { return status() && !status()->downloads.empty(); }, 60s));
    auto list = status();
    ASSERT_TRUE(list);
    ASSERT_EQ(list->downloads.size(), 1u);
    EXPECT_EQ(list->downloads.front().file, "readme.txt");
}

// What stands where devices.json should be and is no list the program may read: a file past its 1 MiB
// (one that names a phone all the same), a pipe nobody writes to, a link to a device that never ends. The
// server starts, listens and answers, pairs no phone from it, stays small, and a SIGTERM ends it at once.
TEST_F(RemoteControl, ADevicesFileThatIsNoListTheProgramReadsHoldsNothing) {
    const fs::path devices = data / "remote" / "devices.json";
    const std::string token(64, 'a');
    // What the same server holds with no devices file: the sanitizers' own memory is most of it there.
    ASSERT_NO_FATAL_FAILURE(start());
    EXPECT_EQ(curl("GET", "/api/texts?lang=en").status, 200);
    EXPECT_EQ(curl("GET", "/api/list", {"Authorization: Bearer " + token}).status, 401);
    const std::uint64_t usual = peak_memory_bytes(server->pid());
    ASSERT_GT(usual, 0u);
    server->stop();
    server.reset();
    enum class Odd { Large, Pipe, LinkToZero };
    for (Odd odd : {Odd::Large, Odd::Pipe, Odd::LinkToZero}) {
        const char* what = odd == Odd::Large ? "2 MiB" : odd == Odd::Pipe ? "a pipe" : "a link to /dev/zero";
        SCOPED_TRACE(what);
        fs::create_directories(devices.parent_path());
        fs::remove(devices);
        fs::remove(fs::path(devices.string() + ".bad"));
        if (odd == Odd::Large) {
            std::string list =
                R"([{"id":"d1","name":"Phone","added":1,"seen":1,"hash":")" + hash_token(token) + "\"}]";
            list.resize(std::size_t{2} << 20, ' ');
            ASSERT_TRUE(platform::write_text_file(devices, list));
        } else if (odd == Odd::Pipe) {
            ASSERT_EQ(::mkfifo(devices.c_str(), 0600), 0);
        } else {
            fs::create_symlink("/dev/zero", devices);
        }
        ASSERT_NO_FATAL_FAILURE(start());
        EXPECT_EQ(curl("GET", "/api/texts?lang=en").status, 200);
        EXPECT_EQ(curl("GET", "/api/list", {"Authorization: Bearer " + token}).status, 401);
        EXPECT_LT(peak_memory_bytes(server->pid()), usual + (std::uint64_t{64} << 20));
        ASSERT_EQ(::kill(server->pid(), SIGTERM), 0);
        EXPECT_TRUE(testing::eventually([&] { return !server->running(); }, 10s)) << server->log();
        server->stop();
        server.reset();
        EXPECT_TRUE(platform::path_present(devices) ||
                    platform::path_present(fs::path(devices.string() + ".bad")))
            << "kept for the user";
    }
}

// The start tells the code for a first phone; once one is paired, a restart tells none.
// The host names the server's start adds (--hosts or KZO_REMOTE_HOSTS) are answered like its own; any
// other name is still refused.
TEST_F(RemoteControl, TheStartsExtraHostNamesAreAnswered) {
    start({"KZO_REMOTE_HOSTS= tunnel.example ,kzo.lan"});
    const struct {
        const char* host;
        int status;
    } cases[] = {
        {"tunnel.example", 200}, {"kzo.lan", 200}, {"evil.example", 421}, {"tunnel.example.evil", 421}};
    for (const auto& c : cases)
        EXPECT_EQ(curl("GET", "/api/texts?lang=en", {std::string("Host: ") + c.host}).status, c.status)
            << c.host;
}

// A target written as a whole address names the server in place of the Host header; user details in it
// are refused, even before this server's own name.
TEST_F(RemoteControl, AWholeAddressAsTheTargetNamesTheServerInPlaceOfTheHostHeader) {
    ASSERT_NO_FATAL_FAILURE(start());
    const std::string token = token_by_pairing();
    ASSERT_FALSE(token.empty());
    const std::string own = "127.0.0.1:" + std::to_string(port);
    const struct {
        std::string target, host;
        std::string_view status;
    } cases[] = {
        {"https://evil.example:" + std::to_string(port) + "/api/list", own, "HTTP/1.1 421 "},
        {"HTTP://me@evil.example/api/list?x=1", own, "HTTP/1.1 421 "},
        {"https://" + own, "evil.example", "HTTP/1.1 200 "},
        {"https://" + own + "/api/list", "evil.example", "HTTP/1.1 200 "},
        {"https://localhost./api/list", own, "HTTP/1.1 200 "},
        {"https://evil.example@" + own + "/api/list", own, "HTTP/1.1 400 "},
        {"https://user:secret@localhost/", own, "HTTP/1.1 400 "},
    };
    for (const auto& c : cases) {
        const auto raw = raw_exchange("GET " + c.target + " HTTP/1.1\r\nHost: " + c.host +
                                      "\r\nAuthorization: Bearer " + token + "\r\nConnection: close\r\n\r\n");
        EXPECT_EQ(raw.out.substr(0, c.status.size()), c.status) << c.target << "\n" << raw.out;
    }
}

// A head past the limit, sent whole by a client that reads only then, is answered 431 every time: the
// server reads what is still coming before it closes, so no reset takes the answer away.
TEST_F(RemoteControl, AnOverLongHeadSentWholeIsAnswered431EveryTime) {
    ASSERT_NO_FATAL_FAILURE(start());
    const std::string start_line =
        "GET /api/texts HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n";
    std::string many;
    for (int i = 0; i < 10000; ++i) many += "X-" + std::to_string(i) + ": v\r\n";
    const struct {
        const char* what;
        std::string request;
    } cases[] = {
        {"a 100 KB header", start_line + "X-Big: " + std::string(100 * 1024, 'b') + "\r\n\r\n"},
        {"10,000 headers", start_line + many + "\r\n"},
        {"1 MB without an end", start_line + "X-Long: " + std::string(1 << 20, 'l')},
    };
    for (const auto& c : cases) {
        for (int attempt = 0; attempt < 20; ++attempt) {
            auto answer = testing::pinned_https_exchange("127.0.0.1", port, fingerprint, c.request);
            ASSERT_TRUE(answer) << c.what << " #" << attempt << ": " << answer.error();
            ASSERT_TRUE(answer->starts_with("HTTP/1.1 431 ")) << c.what << " #" << attempt << ": " << *answer;
        }
    }
}

TEST_F(RemoteControl, TheStartPrintsACodeUntilAPhoneIsPaired) {
    ASSERT_NO_FATAL_FAILURE(start());
    const std::string told = "No device is paired yet. Open the address (or scan this) and enter the code ";
    ASSERT_TRUE(testing::eventually([&] { return server->log().find(told) != std::string::npos; }, 60s))
        << server->log();
    const std::string log = server->log();
    const std::string code = text_after(log, told, 9);
    ASSERT_EQ(code.size(), 9u) << log;
    EXPECT_EQ(code[4], ' ') << code;
    EXPECT_NE(log.find(told + code +
                       " (it works for 10 minutes; `kivodownloadmanager-cli pair` shows a new one):\n"),
              std::string::npos)
        << log;
    // The drawing follows, made of the QR blocks.
    EXPECT_NE(log.find("\u2588", log.find(told)), std::string::npos) << log;
    Reply paired = curl("POST", "/api/pair", {"Content-Type: application/json"},
                        R"({"code":")" + code + R"(","name":"First phone"})");
    EXPECT_EQ(paired.status, 200) << paired.headers << paired.body;
    // The code is used up: until a new one is made there is none.
    std::this_thread::sleep_for(1100ms);
    EXPECT_EQ(curl("POST", "/api/pair", {"Content-Type: application/json"}, R"({"code":"1"})").status, 410);

    server->stop();
    ASSERT_NO_FATAL_FAILURE(start());
    EXPECT_EQ(server->log().find(told), std::string::npos) << server->log();
    server->stop();
}

TEST_F(RemoteControl, APortAnotherProgramHoldsIsNamedAtStart) {
    const int held = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(held, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(port);
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(held, reinterpret_cast<const sockaddr*>(&at), sizeof at), 0);
    ASSERT_EQ(::listen(held, 1), 0);
    auto started = start_server({"--listen", "127.0.0.1", "--port", std::to_string(port)});
    ASSERT_TRUE(started) << started.error();
    server.emplace(std::move(*started));
    const std::string told =
        "The port " + std::to_string(port) + " is used by another program: choose another with --port.\n";
    EXPECT_TRUE(testing::eventually([&] { return server->log().find(told) != std::string::npos; }, 60s))
        << server->log();
    server->stop();
    ::close(held);
}

TEST_F(RemoteControl, PairingLimitsCountByAddress) {
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_EQ(run_program({"--cli", "api", "on"}).exit_code, 0);
    auto pair = run_program({"--cli", "pair", "--json"});
    auto answer = ipc::read_pair_answer(pair.out.substr(0, pair.out.find('\n')));
    ASSERT_TRUE(answer) << pair.out;
    const std::string wrong = answer->code == "00000000" ? "11111111" : "00000000";
    auto attempt = [&](const std::string& from, const std::string& code) {
        std::vector<std::string> args{"-sk",
                                      "--interface",
                                      from,
                                      "-o",
                                      "-",
                                      "-w",
                                      " %{http_code}",
                                      "-H",
                                      "Content-Type: application/json",
                                      "--data-binary",
                                      R"({"code":")" + code + R"("})",
                                      base() + "/api/pair"};
        return run("/usr/bin/curl", args).out;
    };
    // Five wrong codes from one address leave it no tries, the right code included; another address pairs.
    for (int left = 4; left >= 0; --left) {
        EXPECT_EQ(attempt("127.0.0.2", wrong),
                  R"({"code":"wrong-code","error":"wrong code","left":)" + std::to_string(left) + "} 403");
        EXPECT_EQ(attempt("127.0.0.2", wrong).substr(0, 38), R"({"error":"too soon","code":"too-soon"})");
        std::this_thread::sleep_for(1050ms);
    }
    EXPECT_EQ(attempt("127.0.0.2", answer->code),
              R"({"code":"wrong-code","error":"wrong code","left":0} 403)");
    const std::string paired = attempt("127.0.0.3", answer->code);
    EXPECT_NE(paired.find("\"token\":"), std::string::npos) << paired;
    EXPECT_EQ(attempt("127.0.0.4", answer->code).substr(0, 36), R"({"error":"no code","code":"no-code"})");
    EXPECT_NE(
        platform::read_file(data / "logs" / "kzo.log").value_or("").find("a wrong pairing code (127.0.0.2)"),
        std::string::npos);
}

// Far more connections than the door has places, that send nothing or a head byte now and then and come
// back whenever the server closes them: a phone's request is still answered at once, and the server's
// descriptors stay bounded.
TEST_F(RemoteControl, AGoodRequestPassesACrowdOfIdleAndSlowConnections) {
    ASSERT_NO_FATAL_FAILURE(start());
    const std::string request = "GET /api/texts HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n";
    ASSERT_GE(testing::timed_https_request(port, request, 20s), 0);
    const std::size_t before = testing::open_descriptors(server->pid());
    constexpr std::size_t kPlaces = 64;
    testing::HeldConnections crowd({.port = port,
                                    .idle = 100,
                                    .slow = 100,
                                    .slow_start = "GET /api/texts HTTP/1.1\r\nHost: localhost\r\nX-Slow: ",
                                    .step = 1000ms,
                                    .tls = true,
                                    .limit = 90s});
    ASSERT_TRUE(testing::eventually([&] { return crowd.open() >= 100; }, 30s)) << crowd.open();
    std::this_thread::sleep_for(1s);
#if defined(__SANITIZE_ADDRESS__)
    constexpr auto kBound = 6s;  // the sanitized server is several times slower
#else
    constexpr auto kBound = 2s;
#endif
    for (int attempt = 0; attempt < 6; ++attempt) {
        const long long took = testing::timed_https_request(port, request, kBound);
        EXPECT_GE(took, 0) << "attempt " << attempt << " with " << crowd.open() << " bad connections open";
        EXPECT_LE(testing::open_descriptors(server->pid()), before + kPlaces + 16);
        std::this_thread::sleep_for(1s);
    }
    EXPECT_GT(crowd.closed_by_server(), 0u) << "the crowd was turned away and came back";
}

const fs::path kPageClient = fs::path(KZO_SOURCE_DIR) / "testing" / "page-client";

TEST_F(RemoteControl, ThePhonePageInChromium) {
    if (!fs::exists("/usr/bin/chromium")) GTEST_SKIP() << "chromium is not installed";
    if (!fs::exists("/usr/bin/node")) GTEST_SKIP() << "node is not installed (Debian package nodejs)";
    if (!fs::exists(kPageClient / "node_modules" / "playwright-core"))
        GTEST_SKIP() << "playwright-core is not installed: scripts/deps runs npm ci in " << kPageClient;
    testing::NginxOptions slow;
    slow.rate_limit = 64 * 1024;
    auto nginx = testing::NginxServer::start(slow);
    ASSERT_TRUE(nginx) << nginx.error();
    std::ofstream(nginx->root() / "slow.bin", std::ios::binary) << testing::random_bytes(4 * 1024 * 1024, 9);
    // A queue whose name is markup: the page must show it as text.
    ASSERT_NO_FATAL_FAILURE(start());
    server->stop();
    const fs::path list_file = data / "downloads.json";
    std::string list = *platform::read_file(list_file);
    const auto at = list.find("\"Synchronization queue\"");
    ASSERT_NE(at, std::string::npos) << list;
    list.replace(at, 23, "\"<img src=x onerror=window.__xss=1>\"");
    ASSERT_TRUE(platform::write_text_file(list_file, list));
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_EQ(run_program({"--cli", "api", "on"}).exit_code, 0);
    auto pair = run_program({"--cli", "pair", "--json"});
    auto answer = ipc::read_pair_answer(pair.out.substr(0, pair.out.find('\n')));
    ASSERT_TRUE(answer) << pair.out;

    // A torrent uploaded twice by the page.
    const fs::path upload = home.path() / "twice.torrent";
    ASSERT_TRUE(platform::write_text_file(upload, torrent_of({{"twice.bin"}})));

    platform::ProcessSpec spec;
    spec.program = "/usr/bin/node";
    spec.args = {(kPageClient / "page.mjs").string(), base(),         answer->code, nginx->url("/slow.bin"),
                 nginx->url("/missing.bin"),          upload.string()};
    spec.working_folder = kPageClient;
    spec.environment.push_back({"HOME", home.path().string()});
    spec.time_limit = 120s;
    auto ran = platform::run_process(spec);
    ASSERT_TRUE(ran) << ran.error().text;
    EXPECT_EQ(ran->exit_code, 0) << ran->err << ran->out;
    const std::string& seen = ran->out;
    EXPECT_NE(
        seen.find(R"("steps":["paired","listed","paused","started","removed","failed","refused","forgot"])"),
        std::string::npos)
        << seen << ran->err;
    EXPECT_NE(seen.find(R"("code":")" + answer->code.substr(0, 4) + " " + answer->code.substr(4) + "\""),
              std::string::npos)
        << seen;
    EXPECT_NE(seen.find(R"("fragmentLeft":"")"), std::string::npos) << seen;
    EXPECT_NE(seen.find(R"("file":"slow.bin")"), std::string::npos) << seen;
    // A row's remove button (a bare sign) is named for screen readers and on hover alike.
    EXPECT_NE(seen.find(R"("removeLabel":["Remove","Remove"])"), std::string::npos) << seen;
    EXPECT_NE(seen.find(R"("confirm":"Remove slow.bin from the list?")"), std::string::npos) << seen;
    // The running download was paused, then removed, and the list file no longer has it.
    EXPECT_NE(seen.find(R"("removeActs":["pause","remove"],"removeFailed":false)"), std::string::npos)
        << seen;
    EXPECT_TRUE(testing::eventually(
        [&] {
            return platform::read_file(list_file).value_or("slow.bin").find("slow.bin") == std::string::npos;
        },
        10s));
    // The failed download's row keeps its state label and tells why on the line below it.
    EXPECT_NE(seen.find(R"("failedState":"Error")"), std::string::npos) << seen;
    EXPECT_NE(seen.find(R"("failedReason":")"), std::string::npos) << seen;
    EXPECT_EQ(seen.find(R"("failedReason":"")"), std::string::npos) << seen;
    EXPECT_NE(seen.find("404"), std::string::npos) << seen;
    // The second upload of one torrent is refused, and the page says why in the program's words.
    EXPECT_NE(
        seen.find(R"("uploads":[["Added.",false],["This torrent is already in the download list",true]])"),
        std::string::npos)
        << seen;
    EXPECT_NE(seen.find(R"("tokenAfter":null)"), std::string::npos) << seen;
    EXPECT_NE(seen.find(R"("violations":[])"), std::string::npos) << seen;
    EXPECT_NE(seen.find(R"(<img src=x onerror=window.__xss=1> (0))"), std::string::npos) << seen;
    EXPECT_NE(seen.find(R"("xss":false)"), std::string::npos) << seen;
    EXPECT_NE(seen.find(R"("images":0)"), std::string::npos) << seen;
}

}  // namespace
}  // namespace kzo::remote
