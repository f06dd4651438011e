// The console launcher, run from a private folder beside a stand-in main program, and the real pair.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "model/settings.hpp"
#include "testing/http_test_server.hpp"
#include "testing/installed.hpp"
#include "testing/nginx_server.hpp"
#include "testing/ports.hpp"
#include "testing/program_settings/written_list.hpp"
#include "testing/temp_dir.hpp"
#include "testing/test_certificates.hpp"

namespace fs = std::filesystem;

namespace {

struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

std::string read_all(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs a shell command line; standard error goes through a file in `dir`.
Outcome run_shell(const fs::path& dir, const std::string& command) {
    Outcome r;
    std::string line = command + " 2>'" + (dir / "stderr").string() + "'";
    FILE* p = ::popen(line.c_str(), "r");
    if (!p) return r;
    std::array<char, 512> buf{};
    while (std::fgets(buf.data(), buf.size(), p)) r.out += buf.data();
    int st = ::pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    r.err = read_all(dir / "stderr");
    return r;
}

class LauncherTest : public ::testing::Test {
  protected:
    void SetUp() override { fs::copy_file(fs::path(KZO_BIN_DIR) / "kivodownloadmanager-cli", launcher()); }
    fs::path launcher() const { return dir_.path() / "kivodownloadmanager-cli"; }
    fs::path args_file() const { return dir_.path() / "args"; }

    // A main program that writes its arguments, one per line, then does what `body` says.
    void stand_in(const std::string& body) {
        fs::path p = dir_.path() / "kivodownloadmanager";
        std::ofstream(p) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << args_file().string() << "'\n"
                         << body << "\n";
        fs::permissions(p, fs::perms::owner_all);
    }
    Outcome launch(const std::string& args) {
        return run_shell(dir_.path(), "'" + launcher().string() + "' " + args);
    }

    kzo::testing::TempDir dir_;
};

TEST_F(LauncherTest, PassesArgumentsAfterItsPidAndReturnsTheStatus) {
    for (int status : {0, 1, 2, 7}) {
        stand_in("exit " + std::to_string(status));
        Outcome r = launch("get 'a b' \"q\\\"uote\" 'tail\\\\' ''");
        EXPECT_EQ(r.status, status);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "");
    }
    std::string args = read_all(args_file());
    ASSERT_TRUE(args.starts_with("--cli=")) << args;
    std::string rest = args.substr(args.find('\n') + 1);
    EXPECT_EQ(rest, "get\na b\nq\"uote\ntail\\\\\n\n");
    std::string pid = args.substr(6, args.find('\n') - 6);
    EXPECT_FALSE(pid.empty());
    EXPECT_EQ(pid.find_first_not_of("0123456789"), std::string::npos) << pid;
}

TEST_F(LauncherTest, NoArgumentsStartsTheProgramWithTheSwitchAlone) {
    stand_in("exit 2");
    EXPECT_EQ(launch("").status, 2);
    std::string args = read_all(args_file());
    EXPECT_TRUE(args.starts_with("--cli=")) << args;
    EXPECT_EQ(std::count(args.begin(), args.end(), '\n'), 1);
}

// A lone version request is answered by the launcher as the console answers it, without starting a
// program; any other use of the words goes to the program, whose parser decides.
TEST_F(LauncherTest, ALoneVersionRequestStartsNoProgram) {
    struct Case {
        std::string args;
        int status;
        std::string out;
    };
    for (const Case& c : {Case{"--version", 0, "kivodownloadmanager-cli 1.0.1\n"},
                          Case{"-V", 0, "kivodownloadmanager-cli 1.0.1\n"}, Case{"--version get", 3, ""},
                          Case{"--json --version", 3, ""}, Case{"get --version", 3, ""}}) {
        fs::remove(args_file());
        stand_in("exit 3");
        Outcome r = launch(c.args);
        EXPECT_EQ(r.status, c.status) << c.args;
        EXPECT_EQ(r.out, c.out) << c.args;
        EXPECT_EQ(fs::exists(args_file()), c.status == 3) << c.args;
    }
}

TEST_F(LauncherTest, KilledChildGivesOneHundredTwentyEightPlusTheSignal) {
    stand_in("kill -TERM $$\nsleep 5");
    EXPECT_EQ(launch("status").status, 128 + 15);
    stand_in("kill -KILL $$\nsleep 5");
    EXPECT_EQ(launch("status").status, 128 + 9);
}

TEST_F(LauncherTest, CtrlCReachesTheChildWhileTheLauncherKeepsWaiting) {
    // The stand-in interrupts its parent, the launcher, which ignores it and returns the child's own status.
    stand_in("kill -INT $PPID\nsleep 0.2\nexit 5");
    EXPECT_EQ(launch("get u").status, 5);
}

TEST_F(LauncherTest, MissingProgramIsAnErrorInTextOrJson) {
    fs::create_directory(dir_.path() / "kivodownloadmanager");  // a folder does not count
    Outcome text = launch("status");
    EXPECT_EQ(text.status, 1);
    EXPECT_EQ(text.out, "");
    EXPECT_EQ(text.err,
              "Error: the app's program (kivodownloadmanager) isn't next to kivodownloadmanager-cli\n");
    Outcome json = launch("get --referer --json");
    EXPECT_EQ(json.status, 1);
    EXPECT_EQ(json.err, "");
    EXPECT_EQ(
        json.out,
        "{\"error\":\"the app's program (kivodownloadmanager) isn't next to kivodownloadmanager-cli\"}\n");
}

TEST_F(LauncherTest, ProgramThatCannotStart) {
    fs::path p = dir_.path() / "kivodownloadmanager";
    std::ofstream(p) << "not a program";
    fs::permissions(p, fs::perms::owner_read | fs::perms::owner_write);
    Outcome r = launch("status");
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.starts_with("Error: can't start " + p.string() + " (")) << r.err;
}

TEST_F(LauncherTest, TheConsoleProgramBesideItIsStartedBeforeTheMainProgram) {
    stand_in("exit 3");
    const fs::path console = dir_.path() / "kivodownloadmanager-console";
    std::ofstream(console) << "#!/bin/sh\nprintf 'console %s\\n' \"$@\" > '" << args_file().string()
                           << "'\nexit 4\n";
    fs::permissions(console, fs::perms::owner_all);
    EXPECT_EQ(launch("status").status, 4);
    EXPECT_TRUE(read_all(args_file()).starts_with("console --cli=")) << read_all(args_file());
    // Without it, the main program serves.
    fs::remove(console);
    EXPECT_EQ(launch("status").status, 3);
    EXPECT_TRUE(read_all(args_file()).starts_with("--cli=")) << read_all(args_file());
}

// `get` and `resume` go to the download program beside it, every other command to the console program; a
// download without the download program beside it goes to the console program.
TEST_F(LauncherTest, GetAndResumeStartTheDownloadProgramAndTheRestTheConsoleProgram) {
    stand_in("exit 3");
    for (const char* name : {"kivodownloadmanager-get", "kivodownloadmanager-console"}) {
        const fs::path p = dir_.path() / name;
        std::ofstream(p) << "#!/bin/sh\nprintf '" << name << " %s\\n' \"$@\" > '" << args_file().string()
                         << "'\n";
        fs::permissions(p, fs::perms::owner_all);
    }
    struct Case {
        std::string args;
        std::string program;
    };
    for (const Case& c :
         {Case{"get http://x/f", "kivodownloadmanager-get"},
          Case{"resume /x/f.kzo", "kivodownloadmanager-get"}, Case{"status", "kivodownloadmanager-console"},
          Case{"torrent-get f.torrent", "kivodownloadmanager-console"},
          Case{"--json get http://x/f", "kivodownloadmanager-console"}}) {
        EXPECT_EQ(launch(c.args).status, 0) << c.args;
        const std::string seen = read_all(args_file());
        EXPECT_TRUE(seen.starts_with(c.program + " --cli=")) << c.args << ": " << seen;
        EXPECT_NE(seen.find(c.args.substr(c.args.rfind(' ') + 1)), std::string::npos) << seen;
    }
    fs::remove(dir_.path() / "kivodownloadmanager-get");
    EXPECT_EQ(launch("get http://x/f").status, 0);
    EXPECT_TRUE(read_all(args_file()).starts_with("kivodownloadmanager-console --cli="))
        << read_all(args_file());
}

// gnutls's set-up at load is off for the console and download programs alone, unless the user chose; never
// for the main one.
TEST_F(LauncherTest, TheConsoleProgramStartsWithGnutlsSetUpOffUnlessTheUserChose) {
    const fs::path seen = dir_.path() / "seen";
    const std::string record =
        "env | grep -E '^(GNUTLS_NO_IMPLICIT_INIT|KZO_LAUNCHER_GNUTLS_OFF)=' | sort > '" + seen.string() +
        "'";
    stand_in(record);
    const fs::path console = dir_.path() / "kivodownloadmanager-console";
    std::ofstream(console) << "#!/bin/sh\n" << record << "\n";
    fs::permissions(console, fs::perms::owner_all);
    struct Case {
        bool console;
        std::string user;  // the user's own setting, as a shell prefix
        std::string seen;
    };
    for (const Case& c :
         {Case{true, "", "GNUTLS_NO_IMPLICIT_INIT=1\nKZO_LAUNCHER_GNUTLS_OFF=1\n"},
          Case{true, "GNUTLS_NO_IMPLICIT_INIT=0 ", "GNUTLS_NO_IMPLICIT_INIT=0\n"}, Case{false, "", ""}}) {
        if (!c.console) fs::remove(console);
        EXPECT_EQ(run_shell(dir_.path(), c.user + "'" + launcher().string() + "' status").status, 0);
        EXPECT_EQ(read_all(seen), c.seen) << c.console << c.user;
    }
    const fs::path download = dir_.path() / "kivodownloadmanager-get";
    std::ofstream(download) << "#!/bin/sh\n" << record << "\n";
    fs::permissions(download, fs::perms::owner_all);
    EXPECT_EQ(launch("get http://x/f").status, 0);
    EXPECT_EQ(read_all(seen), "GNUTLS_NO_IMPLICIT_INIT=1\nKZO_LAUNCHER_GNUTLS_OFF=1\n");
}

TEST_F(LauncherTest, ALinkElsewhereFindsTheProgramBesideItsTarget) {
    stand_in("exit 3");
    kzo::testing::TempDir other;
    fs::create_symlink(launcher(), other.path() / "kivodownloadmanager-cli");
    EXPECT_EQ(
        run_shell(other.path(), "'" + (other.path() / "kivodownloadmanager-cli").string() + "' x").status, 3);
}

// The built launcher with the built main program: usage, version and failures come through unchanged.
TEST(LauncherAndProgram, StatusesPassThrough) {
    kzo::testing::TempDir data;
    std::string prefix =
        "KZO_DATA_DIR='" + data.path().string() + "' '" + KZO_BIN_DIR + "/kivodownloadmanager-cli' ";
    Outcome version = run_shell(data.path(), prefix + "--version");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "kivodownloadmanager-cli 1.0.1\n");
    Outcome usage = run_shell(data.path(), prefix + "get");
    EXPECT_EQ(usage.status, 2);
    EXPECT_NE(usage.err.find("Usage: kivodownloadmanager-cli get"), std::string::npos) << usage.err;
    Outcome none = run_shell(data.path(), prefix);
    EXPECT_EQ(none.status, 2);
    EXPECT_NE(none.err.find("Subcommands:"), std::string::npos);
    Outcome failed = run_shell(data.path(), prefix + "status --json");
    EXPECT_EQ(failed.status, 1);
    EXPECT_TRUE(failed.out.starts_with("{\"error\":\"Kivo Download Manager isn't running (not running: "))
        << failed.out;
}

// The console program and the main program answer a console command alike: the launcher may start either.
TEST(LauncherAndProgram, TheConsoleProgramAnswersAsTheMainProgramDoes) {
    kzo::testing::TempDir data;
    for (const std::string args : {"--version", "get", "", "status --json", "--help"}) {
        std::array<Outcome, 2> answers;
        int i = 0;
        for (const char* program : {"kivodownloadmanager-console", "kivodownloadmanager"})
            answers[i++] = run_shell(data.path(), "KZO_DATA_DIR='" + data.path().string() + "' '" +
                                                      KZO_BIN_DIR + "/" + program + "' --cli=$$ " + args);
        EXPECT_EQ(answers[0].status, answers[1].status) << args;
        EXPECT_EQ(answers[0].out, answers[1].out) << args;
        EXPECT_EQ(answers[0].err, answers[1].err) << args;
    }
    // So does the download program, for its two commands.
    for (const std::string args : {"get", "get --help", "resume", "resume --help", "get nothttp://x"}) {
        std::array<Outcome, 2> answers;
        int i = 0;
        for (const char* program : {"kivodownloadmanager-get", "kivodownloadmanager-console"})
            answers[i++] = run_shell(data.path(), "KZO_DATA_DIR='" + data.path().string() + "' '" +
                                                      KZO_BIN_DIR + "/" + program + "' --cli=$$ " + args);
        EXPECT_EQ(answers[0].status, answers[1].status) << args;
        EXPECT_EQ(answers[0].out, answers[1].out) << args;
        EXPECT_EQ(answers[0].err, answers[1].err) << args;
    }
}

// A console command does not load the window's libraries.
TEST(LauncherAndProgram, TheConsoleProgramNeedsNoWindowLibrary) {
    kzo::testing::TempDir dir;
    Outcome needed =
        run_shell(dir.path(), std::string("readelf -d '") + KZO_BIN_DIR + "/kivodownloadmanager-console'");
    ASSERT_EQ(needed.status, 0) << needed.err;
    ASSERT_NE(needed.out.find("(NEEDED)"), std::string::npos);
    for (const char* library : {"libglfw", "libOpenGL", "libGL", "libX11", "libharfbuzz", "libfreetype",
                                "librsvg", "libcairo", "libfontconfig", "libfribidi"})
        EXPECT_EQ(needed.out.find(std::string("[") + library), std::string::npos) << library;
    // The main program has them: the check reads what it should.
    Outcome main_needed =
        run_shell(dir.path(), std::string("readelf -d '") + KZO_BIN_DIR + "/kivodownloadmanager'");
    EXPECT_NE(main_needed.out.find("[libglfw"), std::string::npos);
}

// Only a command that downloads by itself asks the desktop's tools (its default browser, its proxy); each
// costs a run of a desktop tool, which the other commands do not wait for either way.
TEST(LauncherAndProgram, OnlyACommandThatDownloadsAsksTheDesktopsTools) {
    kzo::testing::TempDir dir;
    const fs::path tools = dir.path() / "bin";
    const fs::path asked = dir.path() / "asked";
    fs::create_directories(tools);
    for (const char* tool : {"xdg-settings", "gsettings"}) {
        std::ofstream(tools / tool) << "#!/bin/sh\necho " << tool << " >> '" << asked.string() << "'\n";
        fs::permissions(tools / tool, fs::perms::owner_all);
    }
    auto server = kzo::testing::HttpTestServer::start();
    ASSERT_TRUE(server) << server.error();
    kzo::testing::TestReply file;
    file.body = "twelve bytes";
    (*server)->route("/f.bin", file);
    for (const char* program : {"kivodownloadmanager-console", "kivodownloadmanager"}) {
        const fs::path data = dir.path() / program;
        fs::create_directories(data / "out");
        // A home each: the desktop's answer is kept in the home's cache folder.
        const std::string prefix = "PATH='" + tools.string() + ":/usr/bin:/bin' HOME='" + data.string() +
                                   "' KZO_DATA_DIR='" + data.string() + "' '" + KZO_BIN_DIR + "/" + program +
                                   "' --cli=$$ ";
        for (const std::string args : {"--version", "status"}) {
            fs::remove(asked);
            run_shell(dir.path(), prefix + args);
            EXPECT_EQ(read_all(asked), "") << program << " " << args;
        }
        fs::remove(asked);
        Outcome got = run_shell(dir.path(), prefix + "get '" + (*server)->url("/f.bin") + "' -o '" +
                                                (data / "out").string() + "'");
        EXPECT_EQ(got.status, 0) << program << got.err;
        EXPECT_EQ(read_all(data / "out" / "f.bin"), "twelve bytes") << program;
        EXPECT_NE(read_all(asked).find("xdg-settings"), std::string::npos) << program;
        // The next get takes the kept answer: no desktop script runs before its download.
        fs::remove(asked);
        fs::remove(data / "out" / "f.bin");
        got = run_shell(dir.path(), prefix + "get '" + (*server)->url("/f.bin") + "' -o '" +
                                        (data / "out").string() + "'");
        EXPECT_EQ(got.status, 0) << program << got.err;
        EXPECT_EQ(read_all(data / "out" / "f.bin"), "twelve bytes") << program;
        EXPECT_EQ(read_all(asked).find("xdg-settings"), std::string::npos) << program;
    }
}

// The console program takes the launcher's gnutls switch out again: a program it starts (the desktop's
// browser look-up of a get) sees the user's environment.
TEST(LauncherAndProgram, TheProgramsTheConsoleStartsSeeTheUsersEnvironment) {
    kzo::testing::TempDir dir;
    const fs::path tools = dir.path() / "bin";
    const fs::path seen = dir.path() / "seen";
    fs::create_directories(tools);
    std::ofstream(tools / "xdg-settings")
        << "#!/bin/sh\nenv | grep -E '^(GNUTLS_NO_IMPLICIT_INIT|KZO_LAUNCHER_GNUTLS_OFF)=' >> '"
        << seen.string() << "'\necho looked >> '" << seen.string() << "'\n";
    fs::permissions(tools / "xdg-settings", fs::perms::owner_all);
    auto server = kzo::testing::HttpTestServer::start();
    ASSERT_TRUE(server) << server.error();
    kzo::testing::TestReply file;
    file.body = "twelve bytes";
    (*server)->route("/f.bin", file);
    const fs::path data = dir.path() / "data";
    fs::create_directories(data / "out");
    Outcome got =
        run_shell(dir.path(), "PATH='" + tools.string() + ":/usr/bin:/bin' HOME='" + dir.path().string() +
                                  "' KZO_DATA_DIR='" + data.string() + "' '" + KZO_BIN_DIR +
                                  "/kivodownloadmanager-cli' get '" + (*server)->url("/f.bin") + "' -o '" +
                                  (data / "out").string() + "'");
    EXPECT_EQ(got.status, 0) << got.err;
    EXPECT_EQ(read_all(data / "out" / "f.bin"), "twelve bytes");
    EXPECT_EQ(read_all(seen), "looked\n");
}

// A get through the launcher runs in the download program, which loads none of the other commands'
// libraries, and fetches over http and over https (a server whose certificate the user allowed in the
// settings). What was loaded is the dynamic loader's own account of the run.
TEST(LauncherAndProgram, AGetRunsInTheDownloadProgramOverHttpAndHttps) {
    KZO_SKIP_WITHOUT_NGINX();
    KZO_SKIP_IF_MISSING("/usr/bin/openssl", "openssl");
    kzo::testing::TempDir dir;
    const fs::path certs = dir.path() / "certs";
    fs::create_directories(certs);
    ASSERT_TRUE(kzo::testing::make_test_certificates(certs, "IP:127.0.0.1"));
    const std::uint16_t tls_port = kzo::testing::free_loopback_port();
    kzo::testing::NginxOptions options;
    options.extra_http = "server { listen 127.0.0.1:" + std::to_string(tls_port) + " ssl; ssl_certificate " +
                         (certs / "leaf.pem").string() + "; ssl_certificate_key " +
                         (certs / "leaf.key").string() + "; location / { return 200 \"over tls\\n\"; } }\n";
    auto nginx = kzo::testing::NginxServer::start(options);
    ASSERT_TRUE(nginx) << nginx.error();
    ASSERT_TRUE(kzo::testing::wait_for_port(tls_port, std::chrono::seconds(10)));
    std::ofstream(nginx->root() / "f.bin") << "twelve bytes";
    // The leaf's digest, as the settings keep a certificate the user allowed.
    const Outcome digest = run_shell(dir.path(), "openssl x509 -in '" + (certs / "leaf.pem").string() +
                                                     "' -outform DER | sha256sum | cut -d' ' -f1");
    ASSERT_EQ(digest.status, 0) << digest.err;
    const fs::path data = dir.path() / "data";
    kzo::model::Settings settings;
    settings.allowed_certs.push_back(
        {"127.0.0.1", tls_port, digest.out.substr(0, 64), kzo::model::CertProblem::Untrusted});
    ASSERT_TRUE(kzo::testing::write_list_in(data, settings));
    fs::create_directories(dir.path() / "out");
    struct Case {
        std::string url, name, body;
    };
    for (const Case& c :
         {Case{nginx->url("/f.bin"), "f.bin", "twelve bytes"},
          Case{"https://127.0.0.1:" + std::to_string(tls_port) + "/t.txt", "t.txt", "over tls\n"}}) {
        const fs::path trace = dir.path() / "loader";
        fs::remove_all(trace);
        fs::create_directories(trace);
        const Outcome got =
            run_shell(dir.path(), "HOME='" + dir.path().string() + "' KZO_DATA_DIR='" + data.string() +
                                      "' LD_DEBUG=files LD_DEBUG_OUTPUT='" + (trace / "run").string() +
                                      "' '" + KZO_BIN_DIR + "/kivodownloadmanager-cli' get '" + c.url +
                                      "' -o '" + (dir.path() / "out").string() + "'");
        EXPECT_EQ(got.status, 0) << c.url << ": " << got.err;
        EXPECT_EQ(read_all(dir.path() / "out" / c.name), c.body) << c.url;
        std::string loaded;
        for (const auto& entry : fs::directory_iterator(trace)) loaded += read_all(entry.path());
        EXPECT_NE(loaded.find("/kivodownloadmanager-get"), std::string::npos) << loaded;
        EXPECT_EQ(loaded.find("/kivodownloadmanager-console"), std::string::npos) << loaded;
        for (const char* library : {"libarchive", "libtorrent-rasterbar"})
            EXPECT_EQ(loaded.find(library), std::string::npos) << library;
    }
}

TEST(LauncherAndProgram, TheProgramWithoutTheSwitchKeepsItsOwnAnswer) {
    kzo::testing::TempDir dir;
    Outcome v = run_shell(dir.path(), std::string("'") + KZO_BIN_DIR + "/kivodownloadmanager' --version");
    EXPECT_EQ(v.status, 0);
    EXPECT_EQ(v.out, "kivodownloadmanager 1.0.1\n");
    // "--cli" only counts as the first argument: a later one is the window's, which here has no display to
    // open on (the window's own tests open it).
    Outcome later = run_shell(dir.path(), "env -u DISPLAY -u WAYLAND_DISPLAY HOME='" + dir.path().string() +
                                              "' KZO_DATA_DIR='" + (dir.path() / "data").string() + "' '" +
                                              KZO_BIN_DIR + "/kivodownloadmanager' x --cli");
    EXPECT_EQ(later.status, 1) << later.err;
    EXPECT_EQ(later.err.find("Usage:"), std::string::npos) << later.err;
    EXPECT_NE(later.err.find("cannot start"), std::string::npos) << later.err;
}

}  // namespace
