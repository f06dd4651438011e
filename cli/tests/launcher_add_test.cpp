// A plain add sent by the launcher itself: the same request and the same output as the console's, sent
// once whatever the answer, and everything else still the console's. A door of the test's own on loopback
// plays the running program, so each answer the program can give is tried.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/files/fs_helpers.hpp"
#include "platform/runtime/process.hpp"
#include "testing/environment.hpp"
#include "testing/headless_process.hpp"
#include "testing/temp_dir.hpp"

namespace kzo::cli {
namespace {

namespace fs = std::filesystem;

// Takes one request line per connection, keeps it and answers `answer` (with no line feed when it is
// empty: the connection just closes). kReset: each connection is reset once its line is read.
constexpr std::string_view kReset = "<reset>";

class Door {
  public:
    explicit Door(std::string answer) : answer_(std::move(answer)) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
            ::listen(fd_, 16) != 0 || ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
            return;
        port_ = ntohs(addr.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~Door() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        if (fd_ >= 0) ::close(fd_);
    }
    Door(const Door&) = delete;
    Door& operator=(const Door&) = delete;

    unsigned port() const { return port_; }
    std::vector<std::string> lines() {
        const std::lock_guard lock(mutex_);
        return lines_;
    }
    void clear() {
        const std::lock_guard lock(mutex_);
        lines_.clear();
    }

  private:
    void serve() {
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            const int conn = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (conn < 0) continue;
            std::string line;
            char c = 0;
            while (::recv(conn, &c, 1, 0) == 1 && c != '\n') line += c;
            {
                const std::lock_guard lock(mutex_);
                lines_.push_back(line);
            }
            if (answer_ == kReset) {
                const linger now{1, 0};
                (void)::setsockopt(conn, SOL_SOCKET, SO_LINGER, &now, sizeof now);
                ::close(conn);
                continue;
            }
            const std::string out = answer_.empty() ? "" : answer_ + "\n";
            if (!out.empty()) (void)::send(conn, out.data(), out.size(), MSG_NOSIGNAL);
            ::close(conn);
        }
    }

    std::string answer_;
    int fd_ = -1;
    unsigned port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::mutex mutex_;
    std::vector<std::string> lines_;
};

class LauncherAdd : public ::testing::Test {
  protected:
    kzo::testing::TempDir home{"launcher-add"};
    fs::path data = home.path() / "data";

    // The endpoint of `door` in the data folder, as the running program writes it.
    void publish(const Door& door) {
        fs::create_directories(data);
        ASSERT_TRUE(platform::write_text_file(
            data / "ipc.json", "{\"port\":" + std::to_string(door.port()) + ",\"token\":\"" +
                                   std::string(64, 'a') + "\",\"pid\":" + std::to_string(::getpid()) + "}"));
    }

    platform::ProcessResult run(const std::string& program, std::vector<std::string> args,
                                std::vector<std::string> extra_env = {}) {
        platform::ProcessSpec spec;
        spec.program = program;
        spec.args = std::move(args);
        spec.clean_environment = true;
        std::vector<std::string> env = kzo::testing::environment_in(home.path());
        kzo::testing::add_environment(env, {"KZO_DATA_DIR=" + data.string(), "LANG=C.UTF-8", "LC_ALL=C.UTF-8",
                                            "LC_MESSAGES=C.UTF-8", "LANGUAGE="});
        kzo::testing::add_environment(env, extra_env);
        spec.environment = kzo::testing::env_changes(env);
        spec.time_limit = std::chrono::seconds(60);
        auto result = platform::run_process(spec);
        EXPECT_TRUE(result) << (result ? "" : result.error().text);
        return result ? *result : platform::ProcessResult{};
    }
    platform::ProcessResult launcher(std::vector<std::string> args) {
        return run(std::string(KZO_BIN_DIR) + "/kivodownloadmanager-cli", std::move(args));
    }
    // The console program on its own, as it ran every add before: it sends the request itself.
    platform::ProcessResult console(std::vector<std::string> args) {
        args.insert(args.begin(), "--cli");
        return run(std::string(KZO_BIN_DIR) + "/kivodownloadmanager-console", std::move(args));
    }
    // The launcher in a folder of its own beside a stand-in console program, which notes each start (its
    // arguments and whether an exchange was handed to it) and fails.
    fs::path launcher_beside_stand_in() {
        const fs::path folder = home.path() / "beside";
        fs::create_directories(folder);
        fs::copy_file(std::string(KZO_BIN_DIR) + "/kivodownloadmanager-cli",
                      folder / "kivodownloadmanager-cli", fs::copy_options::overwrite_existing);
        const fs::path stand_in = folder / "kivodownloadmanager-console";
        EXPECT_TRUE(platform::write_text_file(
            stand_in, "#!/bin/sh\necho \"$* exchange=${KZO_LAUNCHER_EXCHANGE_FD:+yes}\" >> '" +
                          starts().string() + "'\nexit 3\n"));
        fs::permissions(stand_in, fs::perms::owner_all);
        return folder / "kivodownloadmanager-cli";
    }
    fs::path starts() const { return home.path() / "starts"; }
    std::string started() {
        auto text = platform::read_file(starts());
        fs::remove(starts());
        return text ? *text : "";
    }
};

TEST_F(LauncherAdd, EveryAnswerIsReportedAsTheConsoleReportsItAndTheAddIsSentOnce) {
    struct Case {
        std::string answer;
        std::vector<std::string> args;
    };
    const std::vector<Case> cases = {
        {"ok", {"add", "--later", "http://127.0.0.1:9/a.bin?x=1&y=%20#f"}},
        {"ok", {"add", "ftp://127.0.0.1:9/b.bin", "-l"}},
        {"ok", {"add", "magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567"}},
        {"busy", {"add", "--later", "http://127.0.0.1:9/c.bin"}},
        {"denied", {"add", "http://127.0.0.1:9/d.bin"}},
        {"{\"error\":\"the download list could not be saved\",\"code\":\"not-saved\"}",
         {"add", "--later", "http://127.0.0.1:9/e.bin"}},
        {"ok  ", {"add", "--later", "http://127.0.0.1:9/f.bin"}},
        {"", {"add", "--later", "http://127.0.0.1:9/g.bin"}},
        {std::string(kReset), {"add", "--later", "http://127.0.0.1:9/h.bin"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer + " for " + c.args.back());
        Door door(c.answer);
        ASSERT_NE(door.port(), 0u);
        ASSERT_NO_FATAL_FAILURE(publish(door));
        const platform::ProcessResult theirs = console(c.args);
        const std::vector<std::string> their_lines = door.lines();
        ASSERT_EQ(their_lines.size(), 1u);
        door.clear();

        const platform::ProcessResult ours = launcher(c.args);
        EXPECT_EQ(ours.out, theirs.out);
        EXPECT_EQ(ours.err, theirs.err);
        EXPECT_EQ(ours.exit_code, theirs.exit_code);
        // One request, the console's own to the byte, whatever came back.
        EXPECT_EQ(door.lines(), their_lines);
    }
}

TEST_F(LauncherAdd, APlainAddIsSentWithoutTheConsoleAndAnythingElseIsLeftToIt) {
    const fs::path launcher = launcher_beside_stand_in();
    const std::string url = "http://127.0.0.1:9/lone.bin";
    {
        Door door("ok");
        ASSERT_NO_FATAL_FAILURE(publish(door));
        const platform::ProcessResult sent = run(launcher.string(), {"add", "--later", url});
        EXPECT_EQ(sent.exit_code, 0) << sent.err;
        EXPECT_EQ(sent.out, "ok\n");
        EXPECT_EQ(sent.err, "");
        EXPECT_EQ(started(), "");
        ASSERT_EQ(door.lines().size(), 1u);
        EXPECT_NE(door.lines()[0].find("\"url\":\"" + url + "\""), std::string::npos) << door.lines()[0];
        door.clear();

        // Other options, two addresses, a word that is no address, a quote, a global option: the console's,
        // and nothing was sent.
        const std::vector<std::vector<std::string>> others = {
            {"add", "--later", "--name", "x.bin", url},
            {"add", url, url},
            {"add", "--later", "--later", url},
            {"add", "status"},
            {"add", "http://127.0.0.1:9/a\"b.bin"},
            {"--json", "add", url},
            {"status"},
        };
        for (const auto& args : others) {
            SCOPED_TRACE(args.back());
            const platform::ProcessResult left = run(launcher.string(), args);
            EXPECT_EQ(left.exit_code, 3);
            std::string joined;
            for (const std::string& a : args) joined += " " + a;
            EXPECT_NE(started().find(joined + " exchange=\n"), std::string::npos);
        }
        EXPECT_TRUE(door.lines().empty());
        // An exchange in the user's own environment is never handed on as the launcher's.
        const platform::ProcessResult planted =
            run(launcher.string(), {"status"}, {"KZO_LAUNCHER_EXCHANGE_FD=0"});
        EXPECT_EQ(planted.exit_code, 3);
        EXPECT_NE(started().find(" status exchange=\n"), std::string::npos);
    }
    {
        // Any other answer is handed on with the exchange, not sent again.
        Door door("busy");
        ASSERT_NO_FATAL_FAILURE(publish(door));
        const platform::ProcessResult busy = run(launcher.string(), {"add", "--later", url});
        EXPECT_EQ(busy.exit_code, 3);
        EXPECT_NE(started().find(" add --later " + url + " exchange=yes\n"), std::string::npos);
        EXPECT_EQ(door.lines().size(), 1u);
    }
    // No running program to take it (no endpoint, or one nobody listens at): the console's, which says so.
    const platform::ProcessResult nobody = run(launcher.string(), {"add", "--later", url});
    EXPECT_EQ(nobody.exit_code, 3);
    EXPECT_NE(started().find(" add --later " + url + " exchange=\n"), std::string::npos);
    fs::remove(data / "ipc.json");
    const platform::ProcessResult no_file = run(launcher.string(), {"add", "--later", url});
    EXPECT_EQ(no_file.exit_code, 3);
    EXPECT_NE(started().find(" add --later " + url + " exchange=\n"), std::string::npos);
}

}  // namespace
}  // namespace kzo::cli
