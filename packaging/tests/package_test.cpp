// The package as a user meets it: made by scripts/package from this build, unpacked into a folder of its
// own, and run from there with a fresh home: the version, a download, the window with its icon, the browser
// host's registration, every program's manual page, and the verdicts of lintian, appstreamcli and
// desktop-file-validate.

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/files/fs_helpers.hpp"
#include "platform/runtime/process.hpp"
#include "testing/environment.hpp"
#include "testing/eventually.hpp"
#include "testing/headless_process.hpp"
#include "testing/http_test_server.hpp"
#include "testing/server_process.hpp"
#include "testing/temp_dir.hpp"
#include "testing/xvfb_display.hpp"

namespace kzo {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The parent of the program folder. SetUp hands it to the packaging script as the build folder,
// and the version check looks for bin/ right under it, so KZO_BIN_DIR has to be that bin folder:
// /b/bin gives /b.
const fs::path kBuild = fs::path(KZO_BIN_DIR).parent_path();

// A program that can't be run or finished is a recorded failure, not a fatal one, and the caller
// goes on with an empty result. The exit code isn't judged here, so each caller that cares about
// it checks it.
platform::ProcessResult run(const std::string& program, std::vector<std::string> args,
                            const std::vector<std::string>& env = {}, std::chrono::seconds limit = 60s) {
    platform::ProcessSpec spec;
    spec.program = program;
    spec.args = std::move(args);
    // With no list the spec keeps its default environment, as for the packaging and checking
    // tools. With a list the program starts from a clean one, so settings of the developer's own
    // session don't reach it.
    if (!env.empty()) {
        spec.clean_environment = true;
        spec.environment = kzo::testing::env_changes(env);
    }
    spec.time_limit = limit;
    auto result = platform::run_process(spec);
    EXPECT_TRUE(result) << program << ": " << (result ? "" : result.error().text);
    return result ? *result : platform::ProcessResult{};
}

// Takes newlines and spaces off the end only: "1.2.0\n" becomes "1.2.0", and leading blanks stay.
std::string trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
}

// A folder outside the system's temporary folder, where the browser host agrees to register from.
class InstalledRoot {
  public:
    // mkdtemp writes the chosen name over the X's in the string itself, so the pattern must be a
    // writable buffer. The path is set only on success, and an empty one tells SetUp that no
    // folder was made.
    InstalledRoot() {
        std::string pattern = "/var/tmp/kzo-installed-XXXXXX";
        if (::mkdtemp(pattern.data())) path_ = pattern;
    }
    // The error_code form keeps a failed removal from throwing out of a destructor. The folder
    // stays behind in that case.
    ~InstalledRoot() {
        std::error_code ec;
        if (!path_.empty()) fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }

  private:
    fs::path path_;
};

class Package : public ::testing::Test {
  protected:
    // Runs before each test on a new fixture, so each test makes and unpacks its own package. A
    // failed ASSERT here keeps the test body from running, which lets the bodies take the package
    // and the unpacked tree as present.
    void SetUp() override {
        ASSERT_FALSE(root.path().empty()) << "no folder under /var/tmp";
        // The script's time limit is well above the usual 60 seconds, as it makes the whole
        // package. Its standard output is read as the path of the package, so other text there
        // would break the next steps.
        auto made =
            run(std::string(KZO_SOURCE_DIR) + "/scripts/package",
                {"--build-dir", kBuild.string(), "--out", out.path().string(), "--no-debug"}, {}, 280s);
        ASSERT_EQ(made.exit_code, 0) << made.out << made.err;
        deb = trimmed(made.out);
        ASSERT_TRUE(fs::is_regular_file(deb)) << made.out;
        // dpkg -x only lays out the files: it runs no maintainer scripts and leaves the system's
        // package database alone, so it needs no root.
        auto unpacked = run("dpkg", {"-x", deb.string(), root.path().string()});
        ASSERT_EQ(unpacked.exit_code, 0) << unpacked.err;
    }
    std::string bin(const std::string& program) const { return (root.path() / "usr/bin" / program).string(); }
    // A fresh user's environment in the test mode, which asks no update server and no public DNS.
    std::vector<std::string> user_env() const {
        // Each call gives the same home, so what one program writes during a test is there for the
        // next one and for the test's own reading.
        std::vector<std::string> env = kzo::testing::environment_in(home.path());
        env.push_back("KZO_OFFSCREEN=1");
        env.push_back("KZO_OFFSCREEN_AT=0,0");
        return env;
    }

    // Holds the package and, beside it, the lintian report the tests read.
    kzo::testing::TempDir out{"package"};
    kzo::testing::TempDir home{"package-home"};
    InstalledRoot root;
    // Empty until SetUp has run the script. It points into the out folder and is gone with it.
    fs::path deb;
};

// Follows one user's path through the unpacked tree: version, download, registration, then the
// files and texts the package carries. Most checks are EXPECT, so one run shows several faults,
// while ASSERT guards values that are dereferenced afterwards.
TEST_F(Package, TheUnpackedCopyPrintsItsVersionDownloadsAndRegistersTheHostFromWhereItLies) {
    // With a field name, dpkg-deb -f prints that field's value alone. It is the reference for both
    // the build's program and the unpacked one, so a package made from another build's version
    // fails here.
    const std::string version = run("dpkg-deb", {"-f", deb.string(), "Version"}).out;
    const std::string built = run((kBuild / "bin/kivodownloadmanager-cli").string(), {"--version"}).out;
    EXPECT_EQ(trimmed(built), "kivodownloadmanager-cli " + trimmed(version));
    // Compared whole, newline included, so any extra text on standard output fails too.
    EXPECT_EQ(run(bin("kivodownloadmanager-cli"), {"--version"}, user_env()).out,
              "kivodownloadmanager-cli " + trimmed(version) + "\n");

    // A download from loopback through the installed launcher, its download program and modules.
    auto server = kzo::testing::HttpTestServer::start();
    ASSERT_TRUE(server) << server.error();
    const std::string body = kzo::testing::random_bytes(700000, 95);
    (*server)->route("/file.bin", kzo::testing::reply(body));
    const fs::path saved = home.path() / "file.bin";
    auto got = run(bin("kivodownloadmanager-cli"), {"get", (*server)->url("/file.bin"), "-o", saved.string()},
                   user_env());
    EXPECT_EQ(got.exit_code, 0) << got.out << got.err;
    // A file that can't be read counts as empty and so differs from the body. Comparing inside
    // EXPECT_TRUE keeps 700000 random bytes out of the failure message.
    EXPECT_TRUE(platform::read_file(saved).value_or("") == body) << "the downloaded bytes differ";

    // The browser host registers for this user with the installed path in its manifest.
    auto registered = run(bin("kivodownloadmanager-nmhost"), {"--register"}, user_env());
    EXPECT_EQ(registered.exit_code, 0) << registered.out << registered.err;
    const auto manifest = platform::read_file(home.path() /
                                              "config/chromium/NativeMessagingHosts/"
                                              "com.kivodownloadmanager.host.json");
    ASSERT_TRUE(manifest);
    // The manifest must name the program where it was unpacked, under /var/tmp. The manifests that
    // ship inside the package name /usr/bin instead, as checked further down.
    EXPECT_NE(manifest->find("\"path\": \"" + bin("kivodownloadmanager-nmhost") + "\""), std::string::npos)
        << *manifest;

    // What the package lays out for the desktop, the manual and the packaged browsers.
    for (const char* file :
         {"usr/bin/kivodownloadmanager-get", "usr/share/applications/kivodownloadmanager.desktop",
          "usr/share/icons/hicolor/48x48/apps/kivodownloadmanager.png",
          "usr/share/icons/hicolor/scalable/apps/kivodownloadmanager.svg",
          "usr/share/man/man1/kivodownloadmanager-cli.1.gz", "usr/share/doc/kivodownloadmanager/copyright",
          "usr/share/doc/kivodownloadmanager/help/README.md",
          "usr/share/doc/kivodownloadmanager/help/console.md",
          "usr/lib/kivodownloadmanager/kivodownloadmanager-torrent.so",
          "etc/chromium/native-messaging-hosts/com.kivodownloadmanager.host.json"})
        EXPECT_TRUE(fs::is_regular_file(root.path() / file)) << file;
    const auto packaged = platform::read_file(root.path() /
                                              "usr/lib/mozilla/native-messaging-hosts/"
                                              "com.kivodownloadmanager.host.json");
    ASSERT_TRUE(packaged);
    // This file was written at packaging time, so it holds the path after a real install and not
    // the folder of this test.
    EXPECT_NE(packaged->find("\"path\": \"/usr/bin/kivodownloadmanager-nmhost\""), std::string::npos)
        << *packaged;
    // Each set of others' pictures and data the build embeds has its licence in the copyright file.
    const auto copyright = platform::read_file(root.path() / "usr/share/doc/kivodownloadmanager/copyright");
    ASSERT_TRUE(copyright);
    std::vector<std::string> embedded = {"Silk icons", "Tango icons", "ISO flags"};
    // Asked for only when the build embeds the location data, as the heading is not required
    // otherwise.
    if (KZO_EMBEDS_GEOIP) embedded.push_back("IP location data");
    for (const std::string& what : embedded)
        EXPECT_NE(copyright->find("\n" + what + ", as its Debian package gives its licence:\n"),
                  std::string::npos)
            << what;
    const auto entry =
        platform::read_file(root.path() / "usr/share/applications/kivodownloadmanager.desktop");
    ASSERT_TRUE(entry);
    // The newlines on both sides pin the whole line: a longer command or a further argument after
    // %U would not match.
    EXPECT_NE(entry->find("\nExec=/usr/bin/kivodownloadmanager %U\n"), std::string::npos) << *entry;
    EXPECT_NE(entry->find("\nCategories=Network;FileTransfer;\n"), std::string::npos) << *entry;
    auto valid = run("desktop-file-validate",
                     {(root.path() / "usr/share/applications/kivodownloadmanager.desktop").string()});
    EXPECT_EQ(valid.exit_code, 0) << valid.out << valid.err;
    // replace_extension changes the path it is called on, so it works on a copy and the fixture's
    // package path stays as it was. For x_1.0_amd64.deb it gives x_1.0_amd64.lintian.
    const auto lintian = platform::read_file(fs::path(deb).replace_extension(".lintian"));
    ASSERT_TRUE(lintian);
    EXPECT_EQ(lintian->find("\nE: "), std::string::npos) << *lintian;
}

// Words as a reader compares them: single spaces, the typographer's hyphens and quotes man prints made
// plain, and other characters beyond ASCII left out (the page's encoding is not what this compares).
std::string plain_words(std::string text) {
    // These replacements come before the bytes beyond ASCII are dropped. In the other order
    // "re‐use" with a typographer's hyphen would turn into "reuse" and no longer match the help's
    // "re-use".
    for (const auto& [fancy, simple] : {std::pair<std::string, std::string>{"\u2010", "-"},
                                        {"\u2212", "-"},
                                        {"\u2019", "'"},
                                        {"\u2018", "'"}})
        for (std::size_t at; (at = text.find(fancy)) != std::string::npos;)
            text.replace(at, fancy.size(), simple);
    std::string out;
    for (char c : text) {
        // char may be signed, where such bytes are negative and would never reach 0x80, hence the
        // cast.
        if (static_cast<unsigned char>(c) >= 0x80) continue;
        // A run of blanks becomes one space and leading blanks vanish, as nothing has been written
        // yet; the final trim takes the last one. "  a \n  b " gives "a b".
        if (c == '\n' || c == ' ' || c == '\t') {
            if (!out.empty() && out.back() != ' ') out.push_back(' ');
        } else {
            out.push_back(c);
        }
    }
    return trimmed(out);
}

// The descriptions of --help's options and variables, each joined with its continuation lines.
std::vector<std::string> help_descriptions(const std::string& help) {
    std::vector<std::string> lines, out;
    // Only lines that end in a newline are taken, so text after the last newline is left out.
    for (std::size_t at = 0, end; (end = help.find('\n', at)) != std::string::npos; at = end + 1)
        lines.push_back(help.substr(at, end - at));
    auto indent = [](const std::string& l) { return l.find_first_not_of(' '); };
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::size_t in = indent(lines[i]);
        // Two spaces in a row after the option's own text mark where its description starts. The
        // search begins at the first character that isn't a space, or the indent itself would be
        // found.
        const std::size_t gap = lines[i].find("  ", in == std::string::npos ? 0 : in);
        // An entry is indented by 1 to 10 spaces and has such a gap. "  --out FILE   Save here"
        // has indent 2 and its gap at 12, which leaves "Save here". Headings at the margin, blank
        // lines and plain sentences are passed over.
        if (in == std::string::npos || in == 0 || in > 10 || gap == std::string::npos) continue;
        std::string text = lines[i].substr(gap);
        // Lines indented by more than 12 belong to the entry above and are consumed here, so the
        // outer loop doesn't see them again. A blank line or a smaller indent ends the
        // description.
        while (i + 1 < lines.size() && indent(lines[i + 1]) != std::string::npos && indent(lines[i + 1]) > 12)
            text += " " + lines[++i];
        out.push_back(plain_words(text));
    }
    return out;
}

// What a software centre, the menu and `man` read from the package, checked by Debian's own tools.
TEST_F(Package, EveryProgramHasItsManualPageAndTheChecksFindNothing) {
    // The list comes from the package itself, so a program added to usr/bin must bring its manual
    // page without a change here.
    std::vector<std::string> programs;
    for (const auto& entry : fs::directory_iterator(root.path() / "usr/bin"))
        programs.push_back(entry.path().filename().string());
    // A lower bound, so that a package with few or no programs can't pass by giving the loop
    // little to do.
    ASSERT_GE(programs.size(), 7u);
    for (const std::string& program : programs) {
        const fs::path page = root.path() / "usr/share/man/man1" / (program + ".1.gz");
        ASSERT_TRUE(fs::is_regular_file(page)) << program << " has no manual page";
        // Unjustified and unhyphenated, so the page's words stand as written.
        auto shown = run("man", {"--nj", "--nh", "-l", page.string()},
                         {"MANWIDTH=100", "LC_ALL=C.UTF-8", "MANPAGER=cat"});
        EXPECT_EQ(shown.exit_code, 0) << program << ": " << shown.err;
        // man sets the section's text in by seven spaces, and the name must open it, followed by "
        // - ".
        EXPECT_NE(shown.out.find("\nNAME\n       " + program + " - "), std::string::npos)
            << shown.out.substr(0, 400);
        EXPECT_NE(shown.out.find("\nDESCRIPTION\n"), std::string::npos) << shown.out.substr(0, 400);
        // Each description of --help reads as one paragraph of the page, not cut by a blank line.
        std::vector<std::string> paragraphs;
        // Splits at blank lines. The last paragraph has none after it, so find gives npos and min
        // brings that down to the text's size; the next start then lies past the end and the loop
        // stops.
        for (std::size_t at = 0, end; at < shown.out.size(); at = end + 2) {
            end = std::min(shown.out.find("\n\n", at), shown.out.size());
            paragraphs.push_back(plain_words(shown.out.substr(at, end - at)));
        }
        // Both sides go through plain_words, so different line widths in the help and the page
        // don't matter, only the words and their order.
        const std::string help = run(bin(program), {"--help"}, user_env()).out;
        for (const std::string& description : help_descriptions(help))
            EXPECT_TRUE(std::ranges::any_of(
                paragraphs, [&](const std::string& p) { return p.find(description) != std::string::npos; }))
                << program << ": \"" << description << "\" is cut in its page:\n"
                << shown.out;
    }

    const fs::path metainfo =
        root.path() / "usr/share/metainfo/org.kivodownloadmanager.kivodownloadmanager.metainfo.xml";
    // --no-net keeps the validator from fetching the addresses in the file, so the result doesn't
    // depend on a connection.
    auto valid = run("appstreamcli", {"validate", "--pedantic", "--no-net", metainfo.string()});
    EXPECT_EQ(valid.exit_code, 0) << valid.out << valid.err;
    const std::string text = platform::read_file(metainfo).value_or("");
    const std::string version = trimmed(run("dpkg-deb", {"-f", deb.string(), "Version"}).out);
    // The release entry must carry the package's own version; the wanted text stops at the opening
    // quote of the date, so any date passes.
    for (const std::string& wanted :
         {std::string("<launchable type=\"desktop-id\">kivodownloadmanager.desktop</launchable>"),
          "<release version=\"" + version + "\" date=\"", std::string("<category>FileTransfer</category>"),
          std::string("<mediatype>x-scheme-handler/magnet</mediatype>"),
          std::string("<mediatype>application/x-bittorrent</mediatype>"),
          std::string("<screenshot type=\"default\">"),
          std::string("<image type=\"source\" width=\"1280\" height=\"720\">"
                      "https://kivodownloadmanager.org/screenshots/main-window.png</image>")})
        EXPECT_NE(text.find(wanted), std::string::npos) << wanted << "\n" << text;
    // The picture that address publishes is the repository's, of the size the entry gives (PNG's IHDR).
    const std::string png =
        platform::read_file(fs::path(KZO_SOURCE_DIR) / "packaging/screenshots/main-window.png").value_or("");
    // The signature, the first chunk's length and type, and the two sizes take 8 + 4 + 4 + 4 + 4 =
    // 24 bytes. ASSERT stops here on a shorter file, where substr(16, 8) could throw.
    ASSERT_GE(png.size(), 24u) << "no packaging/screenshots/main-window.png";
    EXPECT_EQ(png.substr(1, 3), "PNG");
    // Width and height are big-endian: 0x0500 is 1280 and 0x02d0 is 720. The length 8 is given
    // because the text begins with a zero byte, which would otherwise end it at once.
    EXPECT_EQ(png.substr(16, 8), std::string("\0\0\x05\x00\0\0\x02\xd0", 8)) << "not 1280x720";

    const fs::path desktop = root.path() / "usr/share/applications/kivodownloadmanager.desktop";
    auto entry_valid = run("desktop-file-validate", {desktop.string()});
    EXPECT_EQ(entry_valid.exit_code, 0) << entry_valid.out << entry_valid.err;
    // The validator can print warnings or hints and still exit with 0, so its silence is required
    // as well.
    EXPECT_EQ(entry_valid.out + entry_valid.err, "");
    const std::string entry = platform::read_file(desktop).value_or("");
    EXPECT_NE(entry.find("\nMimeType=x-scheme-handler/magnet;application/x-bittorrent;\n"), std::string::npos)
        << entry;

    // lintian's pedantic run: no error and no warning (overrides carry their reason in the package).
    const std::string lintian =
        "\n" + platform::read_file(fs::path(deb).replace_extension(".lintian")).value_or("");
    EXPECT_EQ(lintian.find("\nE: "), std::string::npos) << lintian;
    EXPECT_EQ(lintian.find("\nW: "), std::string::npos) << lintian;
    const std::string overrides =
        platform::read_file(root.path() / "usr/share/lintian/overrides/kivodownloadmanager").value_or("");
    // At least one override must be there, which also means the file was read and the loop below
    // has something to check.
    EXPECT_NE(overrides.find("kivodownloadmanager: "), std::string::npos) << overrides;
    std::string above;
    for (std::size_t at = 0, end; (end = overrides.find('\n', at)) != std::string::npos; at = end + 1) {
        const std::string line = overrides.substr(at, end - at);
        // The reason must stand on the line directly above, as "# " and at least nine more
        // characters. Two overrides under one comment fail, because the second has the first above
        // it.
        if (line.starts_with("kivodownloadmanager: ")) {
            EXPECT_TRUE(above.starts_with("# ") && above.size() > 10) << "no reason above: " << line;
        }
        above = line;
    }
}

TEST_F(Package, TheUnpackedWindowOpensWithItsIcon) {
    KZO_SKIP_WITHOUT_XVFB(true);
    auto display = kzo::testing::XvfbDisplay::start({.window_manager = true});
    ASSERT_TRUE(display) << display.error();
    std::vector<std::string> env = user_env();
    // The inherited display is removed before the new one is added, as with two DISPLAY entries it
    // would be unclear which one the program reads.
    std::erase_if(env, [](const std::string& e) { return e.starts_with("DISPLAY="); });
    env.push_back("DISPLAY=" + display->name());
    kzo::testing::ServerSpec spec;
    spec.argv = {bin("kivodownloadmanager")};
    spec.env = env;
    spec.stop_grace = 20s;
    // Declared after the display, so it is destroyed first and the program is let go while its X
    // server still exists.
    auto program = kzo::testing::ServerProcess::start(std::move(spec));
    ASSERT_TRUE(program) << program.error();
    std::string id;
    EXPECT_TRUE(kzo::testing::eventually(
        [&] {
            // Until the window is up the search fails or prints nothing, and both mean trying
            // again: every 200 ms for up to a minute. With several matches the first line's id is
            // taken.
            auto found = display->run("xdotool", {"search", "--name", "Kivo Download Manager"});
            if (!found || found->empty()) return false;
            id = found->substr(0, found->find('\n'));
            return true;
        },
        60s, 200ms))
        << program->log();
    // The wait above is only an EXPECT, so without this stop xprop would be called with an empty
    // id.
    ASSERT_FALSE(id.empty());
    auto icon = display->run("xprop", {"-id", id, "_NET_WM_ICON"});
    ASSERT_TRUE(icon) << icon.error();
    // xprop answers "not found" for a property the window lacks, and prints "Icon (" with the size
    // for icon data it can read, so the text is checked and not just the call.
    EXPECT_EQ(icon->find("not found"), std::string::npos) << *icon;
    EXPECT_NE(icon->find("Icon ("), std::string::npos) << icon->substr(0, 200);
}

}  // namespace
}  // namespace kzo
