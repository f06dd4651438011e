/*
 * Checks how helper programs and JavaScript runtimes are found, from the search path and
 * programs.json to asking a program for its version. Most tests write small shell scripts into a
 * temporary folder and point PATH and HOME at it, so that the outcome depends on files the test
 * made. Choices travel through programs.json: write_programs stores them and find_helper reads
 * them back from the same tools folder. Runtime checks take the day as a number, which lets a test
 * move past the end of a release line. The tests that run programs from /usr/bin skip themselves
 * when those are not installed.
 */
#include "tools/helpers/finders.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "testing/environment.hpp"
#include "testing/installed.hpp"
#include "testing/temp_dir.hpp"
#include "tools/helpers/js_runtime.hpp"
#include "tools/helpers/marks.hpp"

namespace kzo::tools {
namespace {

namespace fs = std::filesystem;

// Writes a shell script and gives back its path, creating the folders above it. With executable
// false the file keeps read and write rights only, for tests of files that must be passed over.
fs::path script(const fs::path& path, const std::string& body, bool executable = true) {
    fs::create_directories(path.parent_path());
    // The stream is a temporary and closes at the end of this statement, so the script is complete
    // on disk before anything starts it.
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    fs::permissions(path, executable ? fs::perms::owner_all : fs::perms::owner_read | fs::perms::owner_write);
    return path;
}

TEST(FindOnPath, SkipsRelativeEntriesAndFilesThatDoNotRun) {
    testing::TempDir dir;
    script(dir.path() / "plain" / "yt-dlp", "echo no", false);
    script(dir.path() / "good" / "yt-dlp", "echo yes");
    // Four entries are tried in order: a relative one, an empty one, a folder whose yt-dlp lacks
    // the execute right, and the good one. The first three must be passed over.
    testing::ScopedVariable path(
        "PATH", "relative/bin::" + (dir.path() / "plain").string() + ":" + (dir.path() / "good").string());
    testing::ScopedVariable home("HOME", dir.path().string());
    auto found = find_on_path("yt-dlp");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->version, "system");
    EXPECT_EQ(found->exe, dir.path() / "good" / "yt-dlp");
    // PATH now has no usable entry, so the next look-up can succeed only through .local/bin under
    // HOME.
    testing::ScopedVariable none("PATH", "relative");
    script(dir.path() / ".local" / "bin" / "gallery-dl", "echo");
    EXPECT_EQ(find_on_path("gallery-dl")->exe, dir.path() / ".local" / "bin" / "gallery-dl");
}

TEST(FindHelper, ChoiceThenOwnCopyThenSystem) {
    testing::TempDir tools;
    // A PATH without programs and a HOME inside the test folder keep an installed gallery-dl from
    // answering in place of the two scripts.
    testing::ScopedVariable path("PATH", "/nowhere");
    testing::ScopedVariable home("HOME", tools.path().string());
    const fs::path own = script(tools.path() / "gallery-dl" / "1.30.2" / "gallery-dl", "echo");
    ASSERT_TRUE(place_new_version(tools.path() / "gallery-dl", Installed{"1.30.2", own}));
    const fs::path mine = script(tools.path() / "mine" / "gallery-dl", "echo");
    struct Case {
        std::string version;
        bool chosen_used;
    };
    // The chosen program is used from 1.20.0 on; at 1.19.9 the search falls back to the own copy.
    // The word "system" is not a version number and passes without a minimum.
    for (const Case& c : {Case{"1.19.9", false}, Case{"1.20.0", true}, Case{"system", true}}) {
        Programs p;
        p.gallery_dl = InstalledText{c.version, mine.string()};
        ASSERT_TRUE(write_programs(tools.path(), p));
        auto found = find_helper(tools.path(), ToolKind::GalleryDl);
        ASSERT_TRUE(found);
        EXPECT_EQ(found->exe, c.chosen_used ? mine : own) << c.version;
    }
    // The last turn of the loop left the "system" choice in programs.json, and that is what this
    // call meets.
    EXPECT_FALSE(installed_version(tools.path(), ToolKind::GalleryDl));  // the choice hides the own copy
    Programs gone;
    // The version is new enough but the file does not exist, so the choice is ignored and the own
    // copy is found and reported again.
    gone.gallery_dl = InstalledText{"1.30.0", (tools.path() / "deleted").string()};
    ASSERT_TRUE(write_programs(tools.path(), gone));
    EXPECT_EQ(find_helper(tools.path(), ToolKind::GalleryDl)->exe, own);
    EXPECT_EQ(installed_version(tools.path(), ToolKind::GalleryDl)->version, "1.30.2");
}

TEST(Programs, AreWrittenInTheirOrderAndReadLeniently) {
    testing::TempDir tools;
    ASSERT_TRUE(write_programs(tools.path(), Programs{}));
    std::ifstream empty(tools.path() / "programs.json");
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(empty)), {}), "{}");
    Programs p;
    // The runtime is set before yt-dlp, yet the text expected below has yt-dlp first: the order in
    // the file is fixed and does not follow the assignments. An empty version is written out, not
    // left out.
    p.js_runtime = ChosenRuntime{"deno", "", "/x/deno"};
    p.ytdlp = InstalledText{"1", "/x/y"};
    ASSERT_TRUE(write_programs(tools.path(), p));
    std::ifstream in(tools.path() / "programs.json");
    EXPECT_EQ(
        std::string((std::istreambuf_iterator<char>(in)), {}),
        "{\n  \"yt-dlp\": {\n    \"version\": \"1\",\n    \"exe\": \"/x/y\"\n  },\n  \"js-runtime\": {\n"
        "    \"kind\": \"deno\",\n    \"version\": \"\",\n    \"exe\": \"/x/deno\"\n  }\n}");
    {
        std::ofstream(tools.path() / "programs.json")
            << "\xEF\xBB\xBF{\"ffmpeg\": {\"version\": \"7\", \"exe\": \"/f\"}}";
    }
    // The byte order mark in front of the JSON is accepted.
    EXPECT_TRUE(read_programs(tools.path()).ffmpeg);
    {
        std::ofstream(tools.path() / "programs.json")
            << "{\"ffmpeg\": {\"version\": \"7\", \"exe\": \"/f\"},}";
    }
    // The trailing comma makes the text invalid JSON. Reading then yields no programs instead of
    // an error the caller must handle.
    EXPECT_FALSE(read_programs(tools.path()).ffmpeg);
}

TEST(ProgramVersion, ReadsTheFirstLineStrictly) {
    testing::TempDir dir;
    struct Case {
        std::string output;
        ToolKind kind;
        std::optional<std::string> version;
    };
    // A leading blank line is skipped, and yt-dlp's line must be the bare version, so a name in
    // front refuses it. For ffmpeg the word after "ffmpeg version" counts. The longest version
    // accepted here has 64 characters; 65 are refused.
    const Case cases[] = {
        {"\n2025.10.22\n", ToolKind::YtDlp, "2025.10.22"},
        {"yt-dlp 2025.10.22", ToolKind::YtDlp, std::nullopt},
        {"ffmpeg version n7.1-3-g1234 Copyright (c)", ToolKind::Ffmpeg, "n7.1-3-g1234"},
        {"ffmpeg version", ToolKind::Ffmpeg, std::nullopt},
        {std::string(64, '1'), ToolKind::GalleryDl, std::string(64, '1')},
        {std::string(65, '1'), ToolKind::GalleryDl, std::nullopt},
    };
    for (const Case& c : cases) {
        // The same file is rewritten for each case. The '%s' format prints the text as it stands
        // and adds no line break; the text sits in single quotes, so a case must not contain one.
        const fs::path exe = script(dir.path() / "p", "printf '%s' '" + c.output + "'");
        auto got = program_version(exe, c.kind);
        EXPECT_EQ(got ? std::optional<std::string>(got->version) : std::nullopt, c.version) << c.output;
    }
}

TEST(ProgramVersion, ReadsTheSystemsHelpers) {
    // Both programs are needed, so one missing program skips the whole test.
    for (const char* name : {"yt-dlp", "ffmpeg"}) {
        if (!testing::program_installed(std::string("/usr/bin/") + name)) {
            GTEST_SKIP() << name << " is not installed";
        }
    }
    auto ytdlp = program_version("/usr/bin/yt-dlp", ToolKind::YtDlp);
    ASSERT_TRUE(ytdlp) << fmt_install_error(ytdlp.error());
    // The installed version is unknown here, so the test asks only that it compares as newer than
    // an old one.
    EXPECT_TRUE(version_newer(ytdlp->version, "2020.01.01")) << ytdlp->version;
    auto ffmpeg = program_version("/usr/bin/ffmpeg", ToolKind::Ffmpeg);
    ASSERT_TRUE(ffmpeg) << fmt_install_error(ffmpeg.error());
    EXPECT_FALSE(ffmpeg->version.empty());
}

TEST(JsRuntime, ChecksMinimumsAndEndedReleaseLines) {
    struct Case {
        RuntimeKind kind;
        bool works;
        const char* version;  // "": none
        std::int64_t today;
        const char* result;  // the version, or the error text
    };
    // The day decides for Node.js: 22.11.0 passes on day 20937, and on day 20938 the minimum named
    // in the text becomes 24.0.0. Version 23.5.0 is refused on day 20240 already, while 28.0.0
    // passes even on day 99999. QuickJs may work without telling a version.
    const Case cases[] = {
        {RuntimeKind::Node, true, "20.1.0", 20000, "Node.js 20.1.0 is too old: it needs 22.0.0 or newer"},
        {RuntimeKind::Node, true, "22.11.0", 20937, "22.11.0"},
        {RuntimeKind::Node, true, "22.11.0", 20938, "Node.js 22.11.0 is too old: it needs 24.0.0 or newer"},
        {RuntimeKind::Node, true, "23.5.0", 20240, "Node.js 23.5.0 is too old: it needs 24.0.0 or newer"},
        {RuntimeKind::Node, true, "28.0.0", 99999, "28.0.0"},
        {RuntimeKind::Bun, true, "1.1.0", 0, "Bun 1.1.0 is too old: it needs 1.2.11 or newer"},
        {RuntimeKind::Deno, false, "", 0, "this program isn't Deno"},
        {RuntimeKind::QuickJs, true, "", 0, ""},
    };
    for (const Case& c : cases) {
        // An empty string in the table becomes no version at all, which is not the same as a
        // version with empty text.
        ProbeOutcome outcome{c.works, *c.version ? std::optional<std::string>(c.version) : std::nullopt};
        auto got = check_runtime(c.kind, outcome, c.today);
        // One column serves both outcomes: the version, or nothing for a runtime without one, on
        // success and the error text on failure.
        EXPECT_EQ(got ? got->value_or("") : fmt_install_error(got.error()), c.result);
    }
}

TEST(JsRuntime, FindsNvmNewestFirstAndProbesEachFileOnce) {
    testing::TempDir home;
    // Each fake node appends a line to this file when it runs, so its length tells how many probes
    // took place.
    const fs::path count = home.path() / "count";
    for (const char* v : {"v22.2.0", "v22.11.0", "v9.0.0"})
        script(home.path() / ".nvm/versions/node" / v / "bin" / "node",
               std::string("echo x >> '") + count.string() + "'; echo " + v);
    testing::ScopedVariable path("PATH", "/nowhere");
    testing::ScopedVariable h("HOME", home.path().string());
    auto candidates = find_system_runtimes();
    std::vector<fs::path> nvm;
    // The machine may have runtimes elsewhere that the search also lists, so only those under .nvm
    // are compared.
    for (const auto& [kind, exe] : candidates)
        if (exe.string().find(".nvm") != std::string::npos) nvm.push_back(exe);
    ASSERT_EQ(nvm.size(), 3u);
    // Versions are ordered by number: 22.11.0 comes before 22.2.0, although as text "v22.2.0"
    // would sort higher.
    EXPECT_NE(nvm[0].string().find("v22.11.0"), std::string::npos);
    EXPECT_NE(nvm[1].string().find("v22.2.0"), std::string::npos);
    const fs::path tools = home.path() / "tools";
    EXPECT_TRUE(std::holds_alternative<NotKnownYet>(cached_js_runtime(tools, 20000)))
        << "nothing was probed yet";
    auto found = find_js_runtime(std::nullopt, 20000);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->version, "22.11.0");
    // This repeated search is here for the count read at the end: it must be answered without
    // running a script again.
    auto again = find_js_runtime(std::nullopt, 20000);
    const auto cached = cached_js_runtime(tools, 20000);
    ASSERT_TRUE(std::holds_alternative<FoundProgram>(cached));
    EXPECT_EQ(std::get<FoundProgram>(cached).version, "22.11.0");
    // The release line ended: the cached outcome is checked again without a new probe, and the older
    // candidates after it were never probed.
    EXPECT_TRUE(std::holds_alternative<NotKnownYet>(cached_js_runtime(tools, 20938)));
    std::ifstream in(count);
    std::string runs((std::istreambuf_iterator<char>(in)), {});
    // Three candidates were listed and two searches made, but one script ran once: the search
    // stopped at the newest version, which was good enough.
    EXPECT_EQ(runs, "x\n");  // the second search and the cached answers used the cache
}

TEST(JsRuntime, TheSystemsNodeBelow22IsTooOld) {
    if (!testing::program_installed("/usr/bin/nodejs")) GTEST_SKIP() << "nodejs is not installed";
    ProbeOutcome probe = probe_runtime(RuntimeKind::Node, "/usr/bin/nodejs");
    ASSERT_TRUE(probe.works);
    ASSERT_TRUE(probe.version);
    // The test is about an older Node.js, so a machine with a newer one has nothing to check.
    if (version_newer(*probe.version, "22")) GTEST_SKIP() << "this nodejs is " << *probe.version;
    auto checked = check_runtime(RuntimeKind::Node, probe, today_day_number());
    ASSERT_FALSE(checked);
    EXPECT_EQ(fmt_install_error(checked.error()),
              "Node.js " + *probe.version + " is too old: it needs 22.0.0 or newer");
}

}  // namespace
}  // namespace kzo::tools
