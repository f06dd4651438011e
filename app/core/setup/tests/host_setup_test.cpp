// "Set it up" end to end with the real host program under a stand-in home folder: the manifests land, the
// page's status turns ready, and after the test, playing the browser on the host's pipes, says hello, the
// page reads the extension as connected.

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "app/core/setup/extension_page_state.hpp"
#include "app/core/setup/host_registration.hpp"
#include "app/core/setup/integration_status.hpp"
#include "ipc/browser_integration.hpp"
#include "ipc/data_folder.hpp"
#include "testing/eventually.hpp"
#include "testing/temp_dir.hpp"

// POSIX leaves this declaration to the program. Passing it to posix_spawn hands the host the
// registry root and data folder which the test sets in its own environment.
extern char** environ;

namespace kzo::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const fs::path kHost = fs::path(KZO_BIN_DIR) / "kivodownloadmanager-nmhost";

// The host started as a browser starts it, the test on both of its pipes.
class BrowserSide {
  public:
    // Pipe in carries the test's messages to the host's standard input, pipe out the host's
    // standard output back. If a pipe cannot be made, the members stay -1 and ask returns nothing.
    BrowserSide() {
        int in[2], out[2];
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // All four pipe ends are close-on-exec, but the copies made by dup2 at 0 and 1 are not.
        // The host thus keeps just those two; with the write end of its own input still open it
        // would never see that input end.
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        std::string program = kHost.string();
        // A browser passes the calling extension's origin as the first argument, so the host gets
        // one here.
        std::string origin = "chrome-extension://kjbmfhagjcmejpclhfpobdpmkclphamp/";
        char* argv[] = {program.data(), origin.data(), nullptr};
        // posix_spawn returns an error number and may leave the pid undefined on failure; -1 keeps
        // the destructor from signalling some other process.
        if (::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        to_ = in[1];
        from_ = out[0];
    }
    // SIGKILL ends the host even if it ignores its closed input, and waitpid then collects it so
    // that no zombie is left. Both need a pid above 0, since kill with 0 or -1 would reach whole
    // groups of processes.
    ~BrowserSide() {
        if (to_ >= 0) ::close(to_);
        if (from_ >= 0) ::close(from_);
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    BrowserSide(const BrowserSide&) = delete;
    BrowserSide& operator=(const BrowserSide&) = delete;

    // One message in the browsers' framing (its length first, in the machine's order), then the answer.
    std::optional<std::string> ask(const std::string& body) {
        const auto n = static_cast<std::uint32_t>(body.size());
        std::string bytes(4, '\0');
        std::memcpy(bytes.data(), &n, 4);
        bytes += body;
        // A message written only in part counts as a failure, as the host would wait for the rest.
        if (::write(to_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
            return std::nullopt;
        std::string got;
        // The answer may come in pieces. The first test must stand before the second, because
        // length_of reads four bytes: with a length of 11 the loop goes on until 15 bytes are
        // there.
        while (got.size() < 4 || got.size() < 4 + length_of(got)) {
            pollfd p{from_, POLLIN, 0};
            // The 40 seconds hold for each wait, not for the whole answer. Zero is a timeout,
            // below zero an error; both end in no answer.
            if (::poll(&p, 1, 40000) <= 0) return std::nullopt;
            char chunk[4096];
            const ssize_t r = ::read(from_, chunk, sizeof chunk);
            if (r <= 0) return std::nullopt;
            got.append(chunk, static_cast<std::size_t>(r));
        }
        return got.substr(4, length_of(got));
    }

  private:
    // Needs at least four bytes in the string; memcpy avoids reading a number from an unaligned
    // address.
    static std::size_t length_of(const std::string& bytes) {
        std::uint32_t n = 0;
        std::memcpy(&n, bytes.data(), 4);
        return n;
    }
    pid_t pid_ = -1;
    int to_ = -1;
    int from_ = -1;
};

TEST(HostSetUp, SetItUpThenAHelloConnects) {
    ASSERT_TRUE(fs::is_regular_file(kHost)) << kHost;
    testing::TempDir home("kzo-host-setup");
    fs::create_directories(home.path() / "data");
    ::setenv("KZO_TEST_REGISTRY", home.path().c_str(), 1);
    ::setenv("KZO_DATA_DIR", (home.path() / "data").c_str(), 1);
    // The variable set above reaches the host through its environment; this call gives the same
    // folder to the code in the test's own process, so both sides meet in one place.
    ipc::set_data_folder_override(home.path() / "data");

    // The sending end is dropped at once, so no browser list will ever arrive on this channel.
    auto [no_list, browsers] = platform::make_channel<BrowserList>();
    { auto dropped = std::move(no_list); }
    OwnedThreads threads;
    auto state = extension_page_state(threads, std::move(browsers), extension_status_answer);
    refresh_extension_page(state, {});
    ASSERT_TRUE(state.status);
    EXPECT_FALSE(state.status->host_ready) << "nothing registered in the stand-in home";

    // Taken before the start, so that a quick run cannot be missed.
    const auto before = registrations_done();
    ASSERT_TRUE(start_host_registration(threads, {}, kHost));
    ASSERT_TRUE(::kzo::testing::eventually([&] { return registrations_done() == before + 1; }));
    // A test's registry root takes the manifests wherever the build lies (also under the temporary folder).
    EXPECT_EQ(integration_failure(), std::nullopt);
    const auto manifest = ipc::manifest_path(ipc::native_messaging_browsers()[0], home.path());
    // The manifest must name the very program that was run, or a browser would start another copy.
    EXPECT_EQ(ipc::manifest_host_program(manifest), kHost) << manifest;
    // The page is refreshed inside the wait, as each refresh is what can bring a new status into
    // the state.
    ASSERT_TRUE(::kzo::testing::eventually([&] {
        refresh_extension_page(state, {});
        return state.status && state.status->host_ready;
    })) << "the set-up's end makes the page ask again at once";
    EXPECT_FALSE(state.status->extension_seen);

    // Lives until the test ends, so the host is still running while the page is asked; its
    // destructor would kill it.
    BrowserSide browser;
    // The user agent is the only hint at the browser in this message; with Chrome/120.0 in it, the
    // page is expected to list "Google Chrome" below.
    const auto hello = browser.ask(
        R"({"hello":true,"userAgent":"Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 Chrome/120.0 Safari/537.36","v":"2.0"})");
    ASSERT_TRUE(hello);
    EXPECT_TRUE(hello->starts_with(R"({"ok":true)")) << *hello;
    EXPECT_TRUE(::kzo::testing::eventually(
        [&] {
            refresh_extension_page(state, {});
            return state.status && state.status->extension_seen;
        },
        2s))
        << "the page reads \"Connected\" within 2 s";
    EXPECT_EQ(state.status->connected_browsers, (std::vector<std::string>{"Google Chrome"}));
}

}  // namespace
}  // namespace kzo::app
