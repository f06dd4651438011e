// Opening and showing files: a real xdg-open in a private desktop configuration whose handler only records
// its arguments, a file manager on a private session bus that records what it was asked to show, and the
// fallbacks when the desktop has no such service.

#include "platform/desktop/desktop_open.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <mutex>
#include <sstream>

#include <sdbus-c++/sdbus-c++.h>

#include "platform/files/tests/file_helpers.hpp"
#include "platform/files/tests/temp_folder.hpp"
#include "testing/session_bus.hpp"

namespace kzo::platform {
namespace {

namespace fs = std::filesystem;

using test_helpers::read_file;
using test_helpers::write_file;

// A desktop whose text/plain handler and folder handler write their arguments to "handler.txt".
struct RecordingDesktop {
    // Stays the first member: record is initialised from its path, and the folder is removed only
    // after the other members are gone.
    test_helpers::TempFolder dir{"kzo-open"};
    fs::path record = dir.path() / "handler.txt";
    DesktopOpenOptions options;

    // Builds the chain that xdg-open follows: mimeapps.list names the desktop entry for the file's
    // type, and the entry's Exec line runs the recording script.
    RecordingDesktop() {
        const fs::path d = dir.path();
        fs::create_directories(d / "config");
        fs::create_directories(d / "data" / "applications");
        // Each argument goes on its own line in brackets, so a path with spaces that was wrongly
        // split would show as several lines. The script appends, so a test removes the record
        // before it checks the next call.
        write_file(d / "record.sh", "#!/bin/sh\nprintf '[%s]\\n' \"$@\" >> '" + record.string() + "'\n",
                   true);
        write_file(d / "data" / "applications" / "kzo-recorder.desktop",
                   "[Desktop Entry]\nType=Application\nName=Recorder\nExec=" + (d / "record.sh").string() +
                       " %f\nMimeType=text/plain;inode/directory;\n");
        write_file(d / "config" / "mimeapps.list",
                   "[Default Applications]\ntext/plain=kzo-recorder.desktop\n"
                   "inode/directory=kzo-recorder.desktop\n");
        // xdg-open chooses its method by the desktop variables, and values from the tester's own
        // session could lead it past this configuration. BROWSER is a fallback of xdg-open;
        // /bin/false makes that fail instead of starting a real browser.
        options.environment = {{"XDG_CONFIG_HOME", (d / "config").string()},
                               {"XDG_DATA_HOME", (d / "data").string()},
                               {"XDG_DATA_DIRS", (d / "data").string() + ":/usr/share"},  // the MIME database
                               {"BROWSER", "/bin/false"},
                               {"DISPLAY", ":987"},
                               {"XDG_CURRENT_DESKTOP", std::nullopt},
                               {"DESKTOP_SESSION", std::nullopt}};
        // Nothing creates this socket, so no bus can be reached until a test puts in the address
        // of a private one.
        options.bus_address = "unix:path=" + (d / "no-bus").string();
    }
};

std::string said(const FileActionResult& result) {
    return result.failure ? opener_failure_text(*result.failure) : std::string();
}

// Runs the program instead of searching PATH for it; a failed start and a failing exit both count
// as not installed, and the tests that need it are skipped.
bool xdg_open_installed() {
    ProcessSpec version;
    version.program = "xdg-open";
    version.args = {"--version"};
    const auto probe = run_process(version);
    return probe && probe->succeeded();
}

TEST(DesktopOpen, XdgOpenGetsTheAbsolutePathAsOneArgument) {
    if (!xdg_open_installed()) GTEST_SKIP() << "xdg-utils is not installed (xdg-open)";
    RecordingDesktop desktop;
    const fs::path folder = desktop.dir.path() / "downloads";
    fs::create_directories(folder);
    // The first name could be taken for an option, the second would change if a shell read it, and
    // the third has non-ASCII bytes and a "#" that would start a fragment in an address.
    for (const char* name :
         {"-rf notes.txt", "a \"quoted\" 'name' $(id).txt", "r\xc3\xa9sum\xc3\xa9 #1.txt"}) {
        fs::remove(desktop.record);
        write_file(folder / name, "plain text\n");
        const FileActionResult result = open_with_desktop(folder / name, desktop.options);
        ASSERT_EQ(result.outcome, FileActionOutcome::Done) << name << ": " << said(result);
        // The record is read without waiting, so this relies on the handler having written it by
        // the time open_with_desktop returns.
        EXPECT_EQ(read_file(desktop.record), "[" + (folder / name).string() + "]\n") << name;
    }
    fs::remove(desktop.record);
    EXPECT_EQ(open_with_desktop(folder / "gone.txt", desktop.options).outcome, FileActionOutcome::Missing);
    EXPECT_EQ(open_with_desktop("", desktop.options).outcome, FileActionOutcome::Missing);
    EXPECT_FALSE(fs::exists(desktop.record)) << "nothing is opened for a missing file";

    DesktopOpenOptions failing = desktop.options;
    // This program prints nothing and exits with 1, so the text can only be made from its name and
    // exit status.
    failing.opener = "false";
    const FileActionResult refused = open_with_desktop(folder / "-rf notes.txt", failing);
    EXPECT_EQ(refused.outcome, FileActionOutcome::Failed);
    EXPECT_EQ(said(refused), "false ended with 1");
}

// Each way the opener fails is told apart, and its words are the ones it always had.
TEST(DesktopOpen, AnOpenerThatFailsSaysHow) {
    test_helpers::TempFolder dir{"kzo-opener"};
    const fs::path file = dir.path() / "notes.txt";
    write_file(file, "x");
    // Two lines go to stderr, but only the first is expected in the failure's text; the exit
    // status 3 isn't mentioned once the opener has said something.
    write_file(dir.path() / "says.sh", "#!/bin/sh\necho 'no method for it' >&2\necho more >&2\nexit 3\n",
               true);
    write_file(dir.path() / "quiet.sh", "#!/bin/sh\nexit 4\n", true);
    // With exec, sleep takes over the shell's process, so stopping the opener leaves no separate
    // sleep behind.
    write_file(dir.path() / "slow.sh", "#!/bin/sh\nexec sleep 5\n", true);
    struct Case {
        const char* opener;
        OpenerFailure::Kind kind;
        std::string text;
    };
    // These strings are kept in variables because the cases hold only pointers into them.
    const std::string missing = (dir.path() / "no-such-opener").string();
    const std::string says = (dir.path() / "says.sh").string();
    const std::string quiet = (dir.path() / "quiet.sh").string();
    const std::string slow = (dir.path() / "slow.sh").string();
    for (const Case& c : {Case{missing.c_str(), OpenerFailure::Kind::NotStarted, ""},
                          Case{says.c_str(), OpenerFailure::Kind::Said, "no method for it"},
                          Case{quiet.c_str(), OpenerFailure::Kind::Exited, quiet + " ended with 4"},
                          Case{slow.c_str(), OpenerFailure::Kind::Unfinished, slow + " did not finish"}}) {
        DesktopOpenOptions options;
        options.opener = c.opener;
        // Far below the five seconds of slow.sh, yet the other scripts must end within it or they
        // would count as unfinished too.
        options.time_limit = std::chrono::milliseconds(300);
        const FileActionResult result = open_with_desktop(file, options);
        ASSERT_EQ(result.outcome, FileActionOutcome::Failed) << c.opener;
        ASSERT_TRUE(result.failure) << c.opener;
        EXPECT_EQ(result.failure->kind, c.kind) << c.opener;
        EXPECT_EQ(result.failure->opener, c.opener);
        // The system's wording may vary, so it is compared with the text carried in the failure
        // and not with a fixed one.
        if (c.kind == OpenerFailure::Kind::NotStarted) {
            EXPECT_EQ(result.failure->system.kind, IoErrorKind::NotFound) << "no opener at all";
            EXPECT_EQ(said(result), result.failure->system.text) << "the system's words";
            EXPECT_FALSE(said(result).empty());
        } else {
            EXPECT_EQ(said(result), c.text);
        }
    }
}

TEST(DesktopOpen, FileUriEscapesEverythingButPlainLetters) {
    EXPECT_EQ(file_uri("/d/a b#c%.txt"), "file:///d/a%20b%23c%25.txt");
    // Escaping works on bytes, not characters: 0xFF is not valid UTF-8 and still becomes %FF, so
    // any Linux file name can be expressed.
    EXPECT_EQ(file_uri("/d/\xff\n"), "file:///d/%FF%0A");
    EXPECT_EQ(file_uri("/d/-x_~.y"), "file:///d/-x_~.y");
}

// org.freedesktop.FileManager1 on a private bus, keeping the addresses it was asked to show.
struct FakeFileManager {
    // Declared before the object, which is created on this connection and so has to be destroyed
    // first.
    std::unique_ptr<sdbus::IConnection> bus;
    std::unique_ptr<sdbus::IObject> object;
    // Guards shown, which the event loop's thread fills while the test's thread reads it.
    std::mutex mutex;
    std::vector<std::string> shown;

    explicit FakeFileManager(const std::string& address) {
        bus = sdbus::createSessionBusConnectionWithAddress(address);
        bus->requestName("org.freedesktop.FileManager1");
        object = sdbus::createObject(*bus, "/org/freedesktop/FileManager1");
        object->registerMethod("ShowItems")
            .onInterface("org.freedesktop.FileManager1")
            .implementedAs([this](const std::vector<std::string>& uris, const std::string&) {
                std::lock_guard lock(mutex);
                shown.insert(shown.end(), uris.begin(), uris.end());
            });
        object->finishRegistration();
        // Started last, so calls are served only once the method is registered.
        bus->enterEventLoopAsync();
    }
    // Ends the loop's thread before the members go; the mutex and the list, which the handler
    // uses, are destroyed earlier than the connection.
    ~FakeFileManager() { bus->leaveEventLoop(); }
};

TEST(DesktopOpen, ShowInFolderAsksTheFileManagerElseOpensTheFolder) {
    if (!xdg_open_installed()) GTEST_SKIP() << "xdg-utils is not installed (xdg-open)";
    if (auto missing = testing::SessionBus::missing_program()) GTEST_SKIP() << *missing;
    auto bus = testing::SessionBus::start();
    ASSERT_TRUE(bus) << bus.error();
    RecordingDesktop desktop;
    const fs::path folder = desktop.dir.path() / "my downloads";
    fs::create_directories(folder);
    write_file(folder / "a b.txt", "x");

    // No file manager on the bus: the folder opens without the file selected.
    desktop.options.bus_address = (*bus)->address();
    FileActionResult result = show_in_file_manager(folder / "a b.txt", desktop.options);
    EXPECT_EQ(result.outcome, FileActionOutcome::FolderOpened) << said(result);
    EXPECT_EQ(read_file(desktop.record), "[" + folder.string() + "]\n");

    // Created only now, because the call above needed a bus on which nobody owned the file
    // manager's name.
    FakeFileManager manager((*bus)->address());
    fs::remove(desktop.record);
    result = show_in_file_manager(folder / "a b.txt", desktop.options);
    EXPECT_EQ(result.outcome, FileActionOutcome::Done) << said(result);
    {
        // Held only for this block: a ShowItems call arriving during a later step would otherwise
        // block in the handler.
        std::lock_guard lock(manager.mutex);
        EXPECT_EQ(manager.shown, std::vector<std::string>{file_uri(folder / "a b.txt")});
    }
    // Once the file manager has answered, the folder must not be opened as well.
    EXPECT_FALSE(fs::exists(desktop.record));

    // A missing file: its folder opens when it is there, else nothing happens.
    result = show_in_file_manager(folder / "gone.txt", desktop.options);
    EXPECT_EQ(result.outcome, FileActionOutcome::FolderOpened) << said(result);
    // The record was absent just before, so this single line comes from the call for the missing
    // file.
    EXPECT_EQ(read_file(desktop.record), "[" + folder.string() + "]\n");
    EXPECT_EQ(show_in_file_manager(folder / "no folder" / "x", desktop.options).outcome,
              FileActionOutcome::Nothing);
    std::lock_guard lock(manager.mutex);
    // The one entry is from the successful call above; neither call for a missing file added
    // another.
    EXPECT_EQ(manager.shown.size(), 1u) << "a missing file is never shown";
}

TEST(DesktopOpen, OpenWithIsNotAvailableWithoutThePortal) {
    if (auto missing = testing::SessionBus::missing_program()) GTEST_SKIP() << *missing;
    auto bus = testing::SessionBus::start();
    ASSERT_TRUE(bus) << bus.error();
    RecordingDesktop desktop;
    write_file(desktop.dir.path() / "f.txt", "x");
    // First a working bus that offers no portal, then an address with no bus behind it: both give
    // the same answer.
    desktop.options.bus_address = (*bus)->address();
    EXPECT_EQ(open_with_chooser(desktop.dir.path() / "f.txt", desktop.options).outcome,
              FileActionOutcome::NotAvailable);
    desktop.options.bus_address = "unix:path=" + (desktop.dir.path() / "no-bus").string();
    EXPECT_EQ(open_with_chooser(desktop.dir.path() / "f.txt", desktop.options).outcome,
              FileActionOutcome::NotAvailable);
    // The bus is still out of reach here, so the answer Missing shows that a missing file takes
    // precedence over a missing portal.
    EXPECT_EQ(open_with_chooser(desktop.dir.path() / "gone.txt", desktop.options).outcome,
              FileActionOutcome::Missing);
}

}  // namespace
}  // namespace kzo::platform
