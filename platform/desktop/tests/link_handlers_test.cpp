// The magnet and .torrent handler on a Linux desktop, with the real xdg-mime, xdg-open and
// desktop-file-validate in temporary XDG folders and a recording script as the program: the Exec line
// keeps any program path whole, turning on makes our entry the default that xdg-open runs, turning off
// takes only our id out of mimeapps.list and leaves an entry that runs another program alone.

#include "platform/desktop/link_handlers.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>

#include "platform/desktop/desktop_entry.hpp"
#include "platform/files/fs_helpers.hpp"
#include "platform/files/known_folders.hpp"
#include "platform/runtime/process.hpp"
#include "testing/environment.hpp"
#include "testing/eventually.hpp"
#include "testing/installed.hpp"
#include "testing/temp_dir.hpp"

namespace kzo::platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(LinkHandlerEntry, TheExecLineKeepsAnyProgramPathWhole) {
    const std::string kPaths[] = {"/usr/bin/kivodownloadmanager", "/opt/Kivo Download/kdm",
                                  "/tmp/a\"b`c$d\\e", "/tmp/100%/run", "/tmp/it's;here&(now)"};
    for (const std::string& path : kPaths) {
        SCOPED_TRACE(path);
        const std::optional<DesktopEntry> entry = parse_desktop_entry(link_handler_entry(path));
        ASSERT_TRUE(entry);
        const auto args = parse_exec(entry->exec);
        ASSERT_TRUE(args) << entry->exec;
        EXPECT_EQ(*args, std::vector<std::string>{path}) << "%u is a field code, dropped";
        EXPECT_TRUE(entry->no_display);
        EXPECT_EQ(entry->mime_types,
                  (std::vector<std::string>{"x-scheme-handler/magnet", "application/x-bittorrent"}));
    }
    EXPECT_EQ(quote_exec_argument("/usr/bin/kdm"), "/usr/bin/kdm");
    EXPECT_EQ(quote_exec_argument("/a b/$x"), "\"/a b/\\$x\"");
}

TEST(LinkHandlerEntry, OffTakesOnlyOurIdOutOfTheTwoTypes) {
    const std::string before =
        "[Default Applications]\n"
        "x-scheme-handler/magnet=kivodownloadmanager-torrents.desktop;\n"
        "application/x-bittorrent=other.desktop;kivodownloadmanager-torrents.desktop;\n"
        "text/html=kivodownloadmanager-torrents.desktop;\n"
        "\n[Added Associations]\n"
        "application/x-bittorrent=kivodownloadmanager-torrents.desktop;transmission.desktop;\n";
    EXPECT_EQ(without_handler(before, kLinkHandlerId, {kMagnetType, kTorrentType}),
              "[Default Applications]\n"
              "application/x-bittorrent=other.desktop;\n"
              "text/html=kivodownloadmanager-torrents.desktop;\n"
              "\n[Added Associations]\n"
              "application/x-bittorrent=transmission.desktop;\n");
}

class LinkHandlers : public ::testing::Test {
  protected:
    void SetUp() override {
        KZO_SKIP_IF_MISSING("/usr/bin/xdg-mime", "xdg-utils");
        KZO_SKIP_IF_MISSING("/usr/bin/xdg-open", "xdg-utils");
        KZO_SKIP_IF_MISSING("/usr/bin/desktop-file-validate", "desktop-file-utils");
        fs::create_directories(dir.path() / "data" / "applications");
        fs::create_directories(dir.path() / "config");
        fs::create_directories(dir.path() / "system");
        fs::create_directories(program.parent_path());
        ASSERT_TRUE(
            write_text_file(program, "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" + record.string() + "\"\n"));
        ::chmod(program.c_str(), 0755);
        places = {dir.path() / "data" / "applications",
                  dir.path() / "config" / "mimeapps.list",
                  {dir.path() / "system" / "applications"}};
    }
    std::string run(std::vector<std::string> args) {
        ProcessSpec spec;
        spec.program = args.front();
        spec.args.assign(args.begin() + 1, args.end());
        spec.time_limit = 20s;
        const auto ran = run_process(spec);
        return ran ? ran->out + ran->err : ran.error().text;
    }

    kzo::testing::TempDir dir{"handlers"};
    kzo::testing::ScopedVariable data{"XDG_DATA_HOME", (dir.path() / "data").string()};
    kzo::testing::ScopedVariable config{"XDG_CONFIG_HOME", (dir.path() / "config").string()};
    kzo::testing::ScopedVariable dirs{"XDG_DATA_DIRS", (dir.path() / "system").string()};
    kzo::testing::ScopedVariable desktop{"XDG_CURRENT_DESKTOP", std::nullopt};
    kzo::testing::ScopedVariable session{"DESKTOP_SESSION", std::nullopt};
    kzo::testing::ScopedVariable browser{"BROWSER", std::nullopt};
    // xdg-open asks for a display by name only; nothing connects to it.
    kzo::testing::ScopedVariable display{"DISPLAY", ":97"};
    // xdg-open's own reading of Exec takes the first word: the quoting of other paths is checked above.
    fs::path program = dir.path() / "bin" / "kdm-record";
    fs::path record = dir.path() / "opened.txt";
    LinkHandlerPlaces places;
};

TEST_F(LinkHandlers, OnMakesTheDefaultThatXdgOpenRunsAndOffUndoesOnlyOurs) {
    ASSERT_TRUE(write_text_file(places.mimeapps, "[Default Applications]\ntext/html=firefox.desktop;\n"));
    ASSERT_EQ(register_link_handlers(true, program, places), std::nullopt);
    const fs::path entry = places.applications / kLinkHandlerId;
    EXPECT_EQ(run({"desktop-file-validate", entry.string()}), "");
    EXPECT_EQ(default_handler(kMagnetType), std::string(kLinkHandlerId));
    EXPECT_EQ(default_handler(kTorrentType), std::string(kLinkHandlerId));
    EXPECT_TRUE(entry_runs_program(entry, program));
    const std::string magnet = "magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567&dn=a%20b";
    (void)run({"xdg-open", magnet});
    ASSERT_TRUE(kzo::testing::eventually([&] { return fs::exists(record); }, 20s));
    EXPECT_EQ(read_file(record).value_or(""), magnet + "\n");

    ASSERT_EQ(register_link_handlers(false, program, places), std::nullopt);
    EXPECT_FALSE(fs::exists(entry));
    EXPECT_EQ(default_handler(kMagnetType), std::nullopt);
    const std::string kept = read_file(places.mimeapps).value_or("");
    EXPECT_NE(kept.find("text/html=firefox.desktop;"), std::string::npos) << kept;
    EXPECT_EQ(kept.find(kLinkHandlerId), std::string::npos) << kept;
}

TEST_F(LinkHandlers, OffLeavesAnEntryThatRunsAnotherProgram) {
    ASSERT_EQ(register_link_handlers(true, "/usr/bin/true", places), std::nullopt);
    ASSERT_EQ(register_link_handlers(false, program, places), std::nullopt);
    EXPECT_TRUE(fs::exists(places.applications / kLinkHandlerId));
    EXPECT_EQ(default_handler(kTorrentType), std::string(kLinkHandlerId));
}

// A package's entry that already opens magnet links with this program stands for ours: it becomes the
// default, ours is not written; one that runs another program, or opens no magnet links, does not count.
TEST_F(LinkHandlers, ASystemEntryThatRunsThisProgramIsMadeTheDefaultInsteadOfOurs) {
    kzo::testing::ScopedVariable path{
        "PATH", program.parent_path().string() + ":" + env_var("PATH").value_or("/usr/bin:/bin")};
    struct Case {
        std::string name;
        std::string exec;
        std::string types;
        bool system_stands;
    } cases[] = {
        {"its path", program.string() + " %u", "x-scheme-handler/magnet;application/x-bittorrent;", true},
        {"its name on PATH", program.filename().string() + " %U", "x-scheme-handler/magnet;", true},
        {"another program", "/usr/bin/true %u", "x-scheme-handler/magnet;application/x-bittorrent;", false},
        {"no magnet links", program.string() + " %f", "application/x-bittorrent;", false},
    };
    const fs::path system = dir.path() / "system" / "applications" / "kivo-package.desktop";
    const fs::path ours = places.applications / kLinkHandlerId;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code ec;
        fs::remove(places.mimeapps, ec);
        fs::remove(ours, ec);
        fs::remove(record, ec);
        fs::create_directories(system.parent_path());
        ASSERT_TRUE(write_text_file(
            system, "[Desktop Entry]\nType=Application\nName=Kivo Download Manager\nExec=" + c.exec +
                        "\nMimeType=" + c.types + "\n"));
        ASSERT_EQ(register_link_handlers(true, program, places), std::nullopt);
        EXPECT_EQ(fs::exists(ours), !c.system_stands);
        const std::string expected = c.system_stands ? "kivo-package.desktop" : std::string(kLinkHandlerId);
        EXPECT_EQ(default_handler(kMagnetType), expected);
        EXPECT_EQ(default_handler(kTorrentType), expected);
        if (c.system_stands) {
            const std::string magnet = "magnet:?xt=urn:btih:" + std::string(40, 'c');
            (void)run({"xdg-open", magnet});
            ASSERT_TRUE(kzo::testing::eventually([&] { return fs::exists(record); }, 20s));
            EXPECT_EQ(read_file(record).value_or(""), magnet + "\n");
        }
        // A renewal at start writes nothing of ours either.
        ASSERT_EQ(register_link_handlers(true, program, places, false), std::nullopt);
        EXPECT_EQ(fs::exists(ours), !c.system_stands);
    }
}

}  // namespace
}  // namespace kzo::platform
