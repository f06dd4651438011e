// The browsers' host registrations as the program reads them, running the host and what its outcome
// leaves for the extension pages.

#include "app/core/setup/host_registration.hpp"

#include "app/core/setup/registration_check.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <thread>

#include "ipc/browser_integration.hpp"
#include "platform/runtime/log.hpp"
#include "testing/eventually.hpp"
#include "testing/no_new_threads.hpp"
#include "testing/temp_dir.hpp"

namespace kzo::app {
namespace {

namespace fs = std::filesystem;
using State = HostRegistration::State;

// Makes the missing parent folders first, as a stream cannot create them, and replaces what an
// existing file held.
void write(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p) << text;
}

// A registration's path depends on its state: ManifestGone carries the manifest's own path, the
// other two the program the manifest names. A manifest that is there but unusable (no JSON, no
// object, an empty or blank path) also reads as ManifestGone, while no file at all gives no
// registration.
TEST(HostRegistration, ReadsWhatAManifestSays) {
    testing::TempDir dir("kzo-host-reg");
    const auto m = dir.path() / "m";
    // Written without the execute permission, and the cases below still expect Alive for it: being
    // a regular file is enough, which is also why a folder of that name counts as ProgramGone.
    write(dir.path() / "bin" / "host", "#!/bin/sh\n");
    fs::create_directories(dir.path() / "a folder");
    struct Case {
        std::string name;
        std::optional<std::string> manifest;  // none: no file
        std::optional<HostRegistration> want;
    };
    // Blanks around a path are cut off before it is used, so the padded case names the same
    // program as the absolute one. A relative path is joined to the manifest's folder and kept as
    // joined, with its ".." still in it.
    const std::vector<Case> cases = {
        {"no manifest", std::nullopt, std::nullopt},
        {"no JSON", "{not json", HostRegistration{State::ManifestGone, m / "x.json"}},
        {"not an object", "[1]", HostRegistration{State::ManifestGone, m / "x.json"}},
        {"empty path", R"({"path": ""})", HostRegistration{State::ManifestGone, m / "x.json"}},
        {"blank path", R"({"path": " \t "})", HostRegistration{State::ManifestGone, m / "x.json"}},
        {"padded path", R"({"path": "  )" + (dir.path() / "bin" / "host").string() + " \"}",
         HostRegistration{State::Alive, dir.path() / "bin" / "host"}},
        {"absolute", R"({"path": ")" + (dir.path() / "bin" / "host").string() + "\"}",
         HostRegistration{State::Alive, dir.path() / "bin" / "host"}},
        {"relative to the manifest", R"({"path": "../bin/host"})",
         HostRegistration{State::Alive, m / "../bin/host"}},
        {"a folder", R"({"path": ")" + (dir.path() / "a folder").string() + "\"}",
         HostRegistration{State::ProgramGone, dir.path() / "a folder"}},
        {"missing program", R"({"path": "/nowhere/host"})",
         HostRegistration{State::ProgramGone, "/nowhere/host"}},
    };
    for (const auto& c : cases) {
        // Each case starts without the file the one before left, so that a case with no manifest
        // really finds none.
        fs::remove(m / "x.json");
        if (c.manifest) write(m / "x.json", *c.manifest);
        EXPECT_EQ(read_host_registration(m / "x.json"), c.want) << c.name;
    }
}

TEST(HostRegistration, OneRowPerBrowserUnderTheTestRoot) {
    testing::TempDir root("kzo-host-reg");
    const char* old = std::getenv("KZO_TEST_REGISTRY");
    // Copied into a string before the variable is set, because setenv may invalidate the pointer
    // getenv returned.
    const std::optional<std::string> kept = old ? std::optional<std::string>(old) : std::nullopt;
    ::setenv("KZO_TEST_REGISTRY", root.path().c_str(), 1);
    const auto browsers = ipc::native_messaging_browsers();
    write(ipc::manifest_path(browsers[0], root.path()), R"({"path": "/nowhere/host"})");
    // The rows are read while the variable is set and the old value is put back before the first
    // assertion, so a failed ASSERT, which leaves the test at once, cannot leak the test root into
    // later tests.
    const auto rows = host_registrations();
    if (kept) {
        ::setenv("KZO_TEST_REGISTRY", kept->c_str(), 1);
    } else {
        ::unsetenv("KZO_TEST_REGISTRY");
    }
    ASSERT_EQ(rows.size(), browsers.size());
    EXPECT_EQ(rows[0].browser, browsers[0].name);
    EXPECT_EQ(rows[0].user, (HostRegistration{State::ProgramGone, "/nowhere/host"}));
    // Only the first browser got a manifest; the others must still have their row, with no user
    // registration in it.
    for (std::size_t i = 1; i < rows.size(); ++i) EXPECT_FALSE(rows[i].user) << rows[i].browser;
}

// Sets a variable (none: unsets it) for the scope, then puts back what was there.
class ScopedEnv {
  public:
    // The old value is copied before the variable changes, as getenv's pointer may not survive
    // setenv.
    ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
        if (const char* old = std::getenv(name)) kept_ = old;
        if (value) {
            ::setenv(name, value->c_str(), 1);
        } else {
            ::unsetenv(name);
        }
    }
    ~ScopedEnv() {
        if (kept_) {
            ::setenv(name_, kept_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }
    // A copy would put the old value back a second time, possibly after another test had set the
    // variable.
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    // Only the pointer is kept, so the name must outlive the object; the tests pass string
    // literals.
    const char* name_;
    // None means the variable was not set, which is different from set but empty: the destructor
    // then unsets it.
    std::optional<std::string> kept_;
};

// The host writes the Chromium-family manifests under $XDG_CONFIG_HOME when it is set; the pages look there.
TEST(HostRegistration, ThePagesReadTheManifestsUnderTheConfigurationFolder) {
    testing::TempDir dir("kzo-host-reg");
    // With the test root out of the way, HOME and XDG_CONFIG_HOME decide where the manifests are
    // looked for. All three variables are put back in reverse order when the test ends.
    ScopedEnv no_root("KZO_TEST_REGISTRY", std::nullopt);
    ScopedEnv home("HOME", (dir.path() / "home").string());
    ScopedEnv config("XDG_CONFIG_HOME", (dir.path() / "cfg").string());
    write(dir.path() / "bin" / "host", "#!/bin/sh\n");
    const auto host = dir.path() / "bin" / "host";
    // What an older set-up left under ~/.config, which the browsers no longer read.
    write(dir.path() / "home/.config/google-chrome/NativeMessagingHosts/com.kivodownloadmanager.host.json",
          "not json");
    // The leftover under home/.config is there but is no manifest. NotFound, rather than a broken
    // registration, shows that it was not read.
    EXPECT_EQ(check_host_registration().kind, Registration::Kind::NotFound);
    // Written by the ipc library's own writer, so this also checks that writer and reader agree on
    // the file's form.
    const auto written = ipc::write_host_manifest(
        dir.path() / "cfg/google-chrome/NativeMessagingHosts/com.kivodownloadmanager.host.json",
        ipc::ManifestKind::Chromium, host, {});
    ASSERT_TRUE(written) << written.error().text;
    const auto rows = host_registrations();
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows[0].user, (HostRegistration{State::Alive, host}));
    EXPECT_EQ(check_host_registration(), (Registration{Registration::Kind::Found, {}}));
}

// Every call writes the same file, dir/host, so a script has to be run before the next one is
// made; an earlier returned path would run the newer body. The owner's execute permission is
// needed for the program to start at all.
fs::path script(const testing::TempDir& dir, const std::string& body) {
    const auto p = dir.path() / "host";
    write(p, "#!/bin/sh\n" + body + "\n");
    fs::permissions(p, fs::perms::owner_all);
    return p;
}

TEST(HostRegistration, RunsTheHostAndReadsBothOutputs) {
    testing::TempDir dir("kzo-host-reg");
    // Covers the tidying of the output: the line break and the double blanks shrink to one blank,
    // the ends are trimmed, and the error output follows the standard output. "  registered\n
    // chrome  " and "and firefox" become "registered chrome and firefox".
    const auto ok = script(dir, "echo \"  registered\n  chrome  \"; echo 'and firefox' >&2; exit 0");
    EXPECT_EQ(run_and_wait(ok, "--register"), IntegrationOutcome("registered chrome and firefox"));
    const auto silent = script(dir, "exit 0");
    EXPECT_EQ(run_and_wait(silent, "--repair"), IntegrationOutcome(""));
    // Gives a text for either outcome, so a run that succeeds against expectation shows up as
    // "succeeded" in the comparison instead of reading an error that is not there.
    const auto failure_text = [](const IntegrationOutcome& outcome) {
        return outcome ? std::string("succeeded") : integration_failure_text(outcome.error());
    };
    const auto refused = script(dir, "echo 'portable copies register nothing' >&2; exit 1");
    const IntegrationOutcome exited = run_and_wait(refused, "--register");
    ASSERT_FALSE(exited.has_value());
    // The failure keeps its parts separately: the command with its argument, the tidied output and
    // the exit code. The sentence is put together from them only when integration_failure_text is
    // called.
    EXPECT_EQ(exited.error(),
              (IntegrationFailure{IntegrationFailure::Kind::Exited, refused.string() + " --register",
                                  "portable copies register nothing", 1}));
    EXPECT_EQ(failure_text(exited),
              refused.string() + " --register: exit code: 1: portable copies register nothing");
    // The shell kills itself, so the run ends by a signal and has no exit code. What it printed
    // before is still part of the text.
    const auto killed = script(dir, "echo 'going'; kill -9 $$");
    EXPECT_EQ(failure_text(run_and_wait(killed, "--register")),
              killed.string() + " --register: signal: 9: going");
    // exec puts sleep in the shell's place, so no child is left behind holding the output pipes
    // open when the run is given up. The limit of 300 ms ends a run that would take 30 seconds.
    const auto stuck = script(dir, "exec sleep 30");
    EXPECT_EQ(failure_text(run_and_wait(stuck, "--repair", std::chrono::milliseconds(300))),
              stuck.string() + " --repair: no answer in 300ms");
    const IntegrationOutcome missing = run_and_wait(dir.path() / "missing", "--register");
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().kind, IntegrationFailure::Kind::NotStarted);
    // Only the beginning is compared, since the reason after the program's path is not fixed here.
    // Unlike the other failures, this text names the program without its argument.
    EXPECT_TRUE(failure_text(missing).starts_with((dir.path() / "missing").string() + ": "))
        << failure_text(missing);
}

// The start-up's repair: the host runs only when a registration a browser uses is broken, and its outcome
// is reported as a set-up's is.
TEST(HostRegistration, TheRepairRunsTheHostOnlyForABrokenRegistration) {
    testing::TempDir dir("kzo-host-reg");
    // The script writes its arguments here, so the file's presence proves that the host ran and
    // its first line tells with what.
    const auto ran = dir.path() / "ran";
    const auto alive = dir.path() / "alive";
    write(alive, "#!/bin/sh\n");
    const std::string good = R"({"path": ")" + alive.string() + "\"}";
    const std::string gone = R"({"path": "/nowhere/host"})";
    // Reported before each case as a marker: it must stay if the host does not run, go if the run
    // succeeds and be replaced if the run fails.
    const IntegrationFailure earlier{IntegrationFailure::Kind::Exited, "host --register", "earlier", 1};
    struct Case {
        std::string name;
        std::optional<std::string> user, system;  // Google Chrome's manifests; none: no file
        int exit_code;
        std::string log;  // empty: no line at all
    };
    // One script serves all cases, as it takes its exit code from KZO_CASE_EXIT, which it inherits
    // from the test's environment. The double blank in its message checks that the log line gets
    // the tidied text.
    const auto host = script(dir, "echo \"$@\" > '" + ran.string() +
                                      "'; echo 'Google Chrome:  now mended'; exit " + "${KZO_CASE_EXIT:-0}");
    const std::string failed = "browser integration not set up: " + host.string() +
                               " --repair: exit code: 3: Google Chrome: now mended";
    // The user's manifest outranks the machine's. A working one of the user's makes a broken one
    // of the machine's irrelevant, but a broken one of the user's calls for a repair even if the
    // machine's works. With neither there is nothing to repair, so a first set-up is never started
    // this way.
    const std::vector<Case> cases = {
        {"nothing registered", std::nullopt, std::nullopt, 0, ""},
        {"the user's works, the machine's is broken", good, gone, 0, ""},
        {"the user's is no manifest", "[1]", good, 0,
         "browser integration set up: Google Chrome: now mended"},
        {"only the machine's, its program gone", std::nullopt, gone, 0,
         "browser integration set up: Google Chrome: now mended"},
        {"the host fails", gone, std::nullopt, 3, failed},
    };
    const auto browser = ipc::native_messaging_browsers()[0];
    for (const auto& c : cases) {
        // A new root for each case keeps one case's manifests from counting in the next.
        testing::TempDir root("kzo-host-reg");
        ScopedEnv registry("KZO_TEST_REGISTRY", root.path().string());
        ScopedEnv exit_code("KZO_CASE_EXIT", std::to_string(c.exit_code));
        if (c.user) write(ipc::manifest_path(browser, root.path()), *c.user);
        if (c.system) write(*ipc::system_manifest_path(browser, root.path() / "system"), *c.system);
        fs::remove(ran);
        // Must come before the capture starts: reporting a failure logs a line, and the cases
        // without a run expect the captured text to be empty.
        report_integration_result(std::unexpected(earlier));
        log::Capture capture;
        repair_browser_integration(host);
        if (c.log.empty()) {
            EXPECT_FALSE(fs::exists(ran)) << c.name << ": the host ran";
            EXPECT_EQ(capture.text(), "") << c.name;
            EXPECT_EQ(integration_failure(), earlier) << c.name << ": the kept failure changed";
            continue;
        }
        std::ifstream args(ran);
        std::string line;
        // The whole first line has to match, so an additional argument would fail the case as
        // well.
        EXPECT_TRUE(std::getline(args, line) && line == "--repair") << c.name << ": " << line;
        EXPECT_NE(capture.text().find(c.log), std::string::npos) << c.name << ": " << capture.text();
        if (c.exit_code == 0) {
            EXPECT_EQ(integration_failure(), std::nullopt) << c.name;
        } else {
            ASSERT_TRUE(integration_failure()) << c.name;
            // The log line and the kept failure must word the same event alike, here with exit
            // code 3 in place of the marker's 1.
            EXPECT_EQ("browser integration not set up: " + integration_failure_text(*integration_failure()),
                      failed);
        }
    }
}

TEST(HostRegistration, AFailureIsKeptUntilARunSucceeds) {
    const IntegrationFailure failed{IntegrationFailure::Kind::Exited, "host --register", "no", 1};
    log::Capture capture;
    report_integration_result(std::unexpected(failed));
    EXPECT_EQ(integration_failure(), failed);
    EXPECT_NE(capture.text().find("browser integration not set up: host --register: exit code: 1: no"),
              std::string::npos)
        << capture.text();
    // An empty text is a success too, as from a host that printed nothing, and it clears the kept
    // failure.
    report_integration_result(std::string());
    EXPECT_EQ(integration_failure(), std::nullopt);
}

// The half second of sleep keeps the first run going while the second is asked for. The refused
// request must leave no trace: the count rises by one and a single wake arrives.
TEST(HostRegistration, OneRegistrationAtATime) {
    testing::TempDir dir("kzo-host-reg");
    const auto slow = script(dir, "sleep 0.5; echo done");
    // The count belongs to the whole process and other tests raise it as well, so only the
    // difference from here means anything.
    const auto before = registrations_done();
    // Atomic because the wake may come from the set-up's thread, and declared before threads so
    // that it outlives them: locals are destroyed in reverse order.
    std::atomic<int> wakes{0};
    OwnedThreads threads;
    ASSERT_TRUE(start_host_registration(
        threads, [&] { wakes.fetch_add(1); }, slow));
    EXPECT_TRUE(registration_running());
    EXPECT_FALSE(start_host_registration(
        threads, [&] { wakes.fetch_add(1); }, slow))
        << "a second request is ignored";
    ASSERT_TRUE(::kzo::testing::eventually([&] { return registrations_done() == before + 1; }));
    // Checked without waiting once the count has risen, so the test relies on the running state,
    // the wake and the kept failure being settled by the time the count shows the run as done.
    EXPECT_FALSE(registration_running());
    EXPECT_EQ(wakes.load(), 1);
    EXPECT_EQ(integration_failure(), std::nullopt);
}

// The set-up's thread belongs to its owner: a shutdown's join waits for the run, which has then reported.
TEST(HostRegistration, TheOwnerJoinsASetUpStillRunning) {
    testing::TempDir dir("kzo-host-reg");
    const auto slow = script(dir, "sleep 0.5; echo joined");
    const auto before = registrations_done();
    std::atomic<int> wakes{0};
    {
        // The inner block is the point of the test: its end destroys the owner while the script
        // still sleeps. The checks after it need no eventually, because the join must have waited
        // for the run and its report.
        OwnedThreads threads;
        ASSERT_TRUE(start_host_registration(
            threads, [&] { wakes.fetch_add(1); }, slow));
        EXPECT_EQ(threads.kept(), 1u);
    }
    EXPECT_EQ(registrations_done(), before + 1);
    EXPECT_FALSE(registration_running());
    EXPECT_EQ(wakes.load(), 1);
    EXPECT_EQ(integration_failure(), std::nullopt);
}

// A set-up that finds no thread to run on reports nothing and can be asked for again.
TEST(HostRegistration, NoThreadForTheSetUpReportsNothing) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer needs more address space than the limit leaves";
#else
    // This style starts the test program anew for the child instead of only forking. The child
    // then has no threads or kept failure from earlier tests, and the limit it sets ends with it.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto without_threads = [] {
        kzo::testing::leave_no_room_for_threads();
        OwnedThreads threads;
        const bool started = start_host_registration(threads, {}, fs::path("/nowhere/host"));
        // Leaves at once, without destructors or exit handlers, and packs three checks into the
        // exit code: 0 only if the start was refused, nothing counts as running and no failure was
        // kept. A running state left on would block every later request.
        std::_Exit(!started && !registration_running() && !integration_failure() ? 0 : 1);
    };
    EXPECT_EXIT(without_threads(), ::testing::ExitedWithCode(0), "");
#endif
}

}  // namespace
}  // namespace kzo::app
