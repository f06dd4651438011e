// A plain add sent by the launcher itself: the same request and the same output as the console's, sent
// once whatever the answer, and everything else still the console's. A door of the test's own on loopback
// plays the running program, so each answer the program can give is tried.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/files/fs_helpers.hpp"
#include "testing/console_fixture.hpp"

namespace kzo::cli {
namespace {

namespace fs = std::filesystem;

// The door that plays the running program answering `answer` to each request line: an empty one just
// closes the connection, kReset resets it.
constexpr std::string_view kReset = "<reset>";

kzo::testing::FakeDoor::Mode mode_for(const std::string& answer) {
    using Mode = kzo::testing::FakeDoor::Mode;
    return answer.empty() ? Mode::Close : answer == kReset ? Mode::Reset : Mode::Answer;
}

class Door : public kzo::testing::FakeDoor {
  public:
    explicit Door(const std::string& answer) : FakeDoor(mode_for(answer), answer) {}
};

class LauncherAdd : public kzo::testing::ConsoleFixture {
  protected:
    LauncherAdd() : ConsoleFixture("launcher-add") {}

    // The launcher in a folder of its own beside a stand-in console program, which notes each start (its
    // arguments and whether an exchange was handed to it) and fails.
    fs::path launcher_beside_stand_in() {
        const fs::path folder = home.path() / "beside";
        fs::create_directories(folder);
        fs::copy_file(kzo::testing::kLauncher, folder / "kivodownloadmanager-cli",
                      fs::copy_options::overwrite_existing);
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
