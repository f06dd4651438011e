/*
 * Runs the installers, the updater and the unpacker against releases published by a ReleaseWorld,
 * then checks what reached the disk. A typical test publishes a release, calls run() and looks at
 * the result, the tools folder, the server's hit counts and the marker a helper leaves when it is
 * executed. Since run() builds a new runtime for each call, successive runs share just the tools
 * folder and world_. The tampering tests also check how far an install got before it was refused.
 * Tests of the smaller parts call their functions directly.
 */
#include "tools/helpers/installers/installers.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <fstream>

#include "json/codec.hpp"
#include "platform/files/fs_helpers.hpp"
#include "platform/runtime/log.hpp"
#include "platform/runtime/process.hpp"
#include "platform/runtime/runtime.hpp"
#include "testing/release_world.hpp"
#include "testing/temp_dir.hpp"
#include "tools/helpers/unpack.hpp"

namespace kzo::tools {
namespace {

namespace fs = std::filesystem;

class InstallersTest : public ::testing::Test {
  protected:
    // Installs one helper into tools_ and returns what the installer answered, errors included, so
    // a test can expect a refusal. The retry and connection counts are parameters because the
    // resume test needs a download that gives up at the first cut.
    std::expected<InstallResult, InstallError> run(ToolKind kind, std::optional<std::string> skip = {},
                                                   std::uint32_t retries = 5, std::uint32_t connections = 8) {
        platform::RuntimeOptions options;
        options.name = "kzo-test";
        options.threads = 1;
        options.blocking_threads = 2;
        platform::Runtime runtime(options);
        InstallContext context;
        context.runtime = &runtime;
        context.tools = tools_.path();
        context.options = tools_download_options();
        context.options.retry_limit = retries;
        context.options.connections = connections;
        // A short delay keeps the tests that go through retries fast.
        context.options.retry_delay = std::chrono::milliseconds(10);
        context.sources = sources();
        if (no_builds_list_) context.sources.builds_list.clear();
        context.skip = std::move(skip);
        // The context is a local that the installer refers to. That works because this call blocks
        // until the install has finished.
        auto outcome = runtime.run_on_this_thread(install_helper(kind, context));
        if (!outcome) {
            // The outer result fails when an exception left the coroutine, which is a test failure
            // in itself. A refused install is a success at this level and carries its InstallError
            // inside.
            ADD_FAILURE() << platform::describe_exception(outcome.error());
            return std::unexpected(InstallError{});
        }
        return std::move(*outcome);
    }
    // Has the world write its sources file and parses it as JSON, so addresses and keys take the
    // form ReleaseSources is read from. It runs anew for each install, and a flag changed between
    // runs takes effect.
    ReleaseSources sources() {
        auto text = platform::read_file(world_.write_sources(with_gallery_key_));
        auto parsed = json::read_text<ReleaseSources>(*text);
        EXPECT_TRUE(parsed);
        return parsed ? *parsed : ReleaseSources{};
    }
    // The placed program answers its version and, run, leaves its marker.
    void expect_runs(const fs::path& exe, const std::string& helper) {
        platform::ProcessSpec spec;
        spec.program = exe.string();
        auto result = platform::run_process(spec);
        ASSERT_TRUE(result && result->succeeded()) << exe;
        EXPECT_TRUE(fs::exists(world_.marker(helper)));
        // Compares the full mode, so the file must have exactly 0700: a missing owner bit or any
        // bit for group or others fails.
        EXPECT_EQ(fs::status(exe).permissions() & fs::perms::all, fs::perms::owner_all);
    }
    // No executable file anywhere under the tools folder.
    void expect_nothing_runnable() {
        for (const auto& entry : fs::recursive_directory_iterator(tools_.path())) {
            // Folders are passed over because they need the execute bit to be entered.
            if (!entry.is_regular_file()) continue;
            EXPECT_EQ(entry.status().permissions() & fs::perms::owner_exec, fs::perms::none) << entry.path();
        }
    }

    testing::ReleaseWorld world_;
    testing::TempDir tools_{"tools"};
    // When false, the written sources carry no key for gallery-dl. Set it before run().
    bool with_gallery_key_ = true;
    // When true, run() clears the address of the ffmpeg builds list.
    bool no_builds_list_ = false;
};

// The second run finds the record the first one placed, and already_current ends it before the
// archive is requested.
TEST_F(InstallersTest, YtDlpLandsVerifiedAndASecondRunStaysCurrent) {
    world_.publish_ytdlp("2025.10.22");
    auto first = run(ToolKind::YtDlp);
    ASSERT_TRUE(first) << fmt_install_error(first.error());
    ASSERT_TRUE(first->outcome.new_version);
    const Installed placed = first->outcome.placed.record;
    EXPECT_EQ(placed.exe, tools_.path() / "yt-dlp" / "2025.10.22" / "yt-dlp_linux");
    EXPECT_TRUE(fs::is_directory(placed.exe.parent_path() / "_internal"));
    EXPECT_EQ(read_current(tools_.path() / "yt-dlp"), placed);
    expect_runs(placed.exe, "yt-dlp");
    // Taken after the first install as the baseline: an equal count after the second run proves
    // that the archive wasn't fetched again.
    const std::size_t downloads = world_.server().hits(world_.archive_path("yt-dlp"));
    auto second = run(ToolKind::YtDlp);
    ASSERT_TRUE(second);
    EXPECT_FALSE(second->outcome.new_version);
    EXPECT_EQ(second->latest, "2025.10.22");
    EXPECT_EQ(world_.server().hits(world_.archive_path("yt-dlp")), downloads);
    // Nothing of the download is left beside the helper.
    for (const auto& entry : fs::directory_iterator(tools_.path() / "yt-dlp"))
        EXPECT_EQ(entry.path().string().find(".download"), std::string::npos) << entry.path();
}

TEST_F(InstallersTest, GalleryDlAndNodeLandVerified) {
    world_.publish_gallery("1.30.2");
    // The order is deliberate input: compared as text, 26.2.0 would beat 26.11.0, so the expected
    // 26.11.0 shows that the pieces are compared as numbers. 25.9.0 lies below the lowest version
    // accepted.
    world_.publish_node({"25.9.0", "26.11.0", "26.2.0"});
    auto gallery = run(ToolKind::GalleryDl);
    ASSERT_TRUE(gallery) << fmt_install_error(gallery.error());
    EXPECT_EQ(gallery->outcome.placed.record.exe, tools_.path() / "gallery-dl" / "1.30.2" / "gallery-dl");
    expect_runs(gallery->outcome.placed.record.exe, "gallery-dl");
    auto node = run(ToolKind::JsRuntime);
    ASSERT_TRUE(node) << fmt_install_error(node.error());
    EXPECT_EQ(node->latest, "26.11.0");
    EXPECT_EQ(node->outcome.placed.record.exe, tools_.path() / "node" / "26.11.0" / "node");
    expect_runs(node->outcome.placed.record.exe, "node");
    // unpack_node moves just bin/node out of staging, so the other files of the release must not
    // appear beside it.
    EXPECT_FALSE(fs::exists(tools_.path() / "node" / "26.11.0" / "README.md"));
}

// Each case breaks one link of the chain from signature to digest to unpacking, and must end with
// its own message, no current record, no executable file and no marker.
TEST_F(InstallersTest, TamperedReleasesInstallNothing) {
    struct Case {
        const char* what;
        testing::ReleaseWorld::Faults faults;
        std::string error;
        bool archive_requested;
    };
    // The last column tells where the chain stops. A bad signature or a missing checksum line is
    // found before the archive is requested. A changed byte shows only after the download, and an
    // escaping entry has a matching digest and is caught when unpacking.
    const Case cases[] = {
        {"foreign key", testing::ReleaseFaults::foreign(),
         "the release's checksum list is not signed by its publisher's key", false},
        {"one changed byte", testing::ReleaseFaults::changed(),
         "the downloaded program doesn't match its signed checksum", true},
        {"no checksum line", testing::ReleaseFaults::no_line(),
         "the release has no checksum for yt-dlp_linux.zip", false},
        {"escaping entry", testing::ReleaseFaults::unsafe(),
         "unexpected release data: unsafe name in the archive", true},
    };
    for (const Case& c : cases) {
        testing::TempDir tools("tools");
        // Gives the case an empty tools folder, so nothing from the case before can make the
        // install look current or leave files for the scan. The swap at the end of the loop hands
        // the fixture its own folder back.
        std::swap(tools_, tools);
        world_.publish_ytdlp("2025.10.22", c.faults);
        // The server keeps counting across the cases, so each one compares with the count at its
        // own start.
        const std::size_t before = world_.server().hits(world_.archive_path("yt-dlp"));
        auto got = run(ToolKind::YtDlp);
        ASSERT_FALSE(got) << c.what;
        EXPECT_EQ(fmt_install_error(got.error()), c.error) << c.what;
        EXPECT_EQ(world_.server().hits(world_.archive_path("yt-dlp")) > before, c.archive_requested)
            << c.what;
        EXPECT_FALSE(read_current(tools_.path() / "yt-dlp")) << c.what;
        // No marker means that the helper was never executed, not even to ask for its version.
        EXPECT_FALSE(fs::exists(world_.marker("yt-dlp"))) << c.what;
        expect_nothing_runnable();
        std::swap(tools_, tools);
    }
}

// First no release qualifies, as all three are below 26.0.0. Then a suitable one exists, but its
// checksum list carries a foreign signature.
TEST_F(InstallersTest, NodeWithoutAnLtsFrom26FailsAndTheForeignKeyIsRefused) {
    world_.publish_node({"22.11.0", "24.11.1", "25.9.0"});
    auto old = run(ToolKind::JsRuntime);
    ASSERT_FALSE(old);
    // The build word in the message is node_files_key from platform_assets(), which is linux-x64
    // on x86_64.
    EXPECT_EQ(fmt_install_error(old.error()), "the release has no Node.js LTS build linux-x64");
    world_.publish_node({"26.11.0"}, testing::ReleaseFaults::foreign());
    auto foreign = run(ToolKind::JsRuntime);
    ASSERT_FALSE(foreign);
    EXPECT_EQ(foreign.error().kind, InstallKind::BadSignature);
    // The version was chosen from the unsigned index, so the signature check is what has to stop
    // this install.
    EXPECT_FALSE(fs::exists(world_.marker("node")));
}

// A missing key must refuse the install rather than skip the check.
TEST_F(InstallersTest, GalleryDlWithoutABuiltInKeyFailsClosed) {
    with_gallery_key_ = false;
    world_.publish_gallery("1.30.2");
    auto got = run(ToolKind::GalleryDl);
    ASSERT_FALSE(got);
    EXPECT_EQ(fmt_install_error(got.error()),
              "there is no key in this build to check gallery-dl's releases with");
    // Zero hits show that the refusal comes before the download.
    EXPECT_EQ(world_.server().hits(world_.archive_path("gallery-dl")), 0u);
}

TEST_F(InstallersTest, ACutDownloadResumesWithARangeAtTheNextInstall) {
    world_.publish_gallery("1.30.2", testing::ReleaseFaults::cut(1 << 20));
    // No retries and one connection: the cut ends this install with an error instead of being
    // repaired within it, and one connection keeps the ranges simple to judge. The part already
    // received stays in the tools folder for the next run.
    auto cut = run(ToolKind::GalleryDl, {}, 0, 1);
    ASSERT_FALSE(cut);
    EXPECT_EQ(cut.error().kind, InstallKind::Download) << fmt_install_error(cut.error());
    auto resumed = run(ToolKind::GalleryDl, {}, 5, 1);
    ASSERT_TRUE(resumed) << fmt_install_error(resumed.error());
    auto ranges = world_.server().request_ranges(world_.archive_path("gallery-dl"));
    // At least one request from each of the two installs.
    ASSERT_GE(ranges.size(), 2u);
    ASSERT_TRUE(ranges.back());
    EXPECT_NE(ranges.back()->find("bytes="), std::string::npos) << *ranges.back();
    // The last request must not begin at byte 0. A start further in shows that the second install
    // continued the partial file instead of fetching it from the beginning.
    EXPECT_NE(ranges.back()->find("bytes=0-"), 0u) << *ranges.back();
}

TEST_F(InstallersTest, SkipAndRateLimitFallback) {
    world_.publish_ytdlp("2025.10.22");
    // Nothing is installed yet, so it is skip alone that makes already_current stop: 2025.10.22
    // isn't newer than 2025.10.22.
    auto skipped = run(ToolKind::YtDlp, std::string("2025.10.22"));
    ASSERT_TRUE(skipped);
    EXPECT_FALSE(skipped->outcome.new_version);
    // The API refuses for its rate limit: the site's redirect names the tag.
    world_.server().route("/api/repos/yt-dlp/yt-dlp/releases/latest",
                          testing::reply_with(403, {{"x-ratelimit-remaining", "0"}}, "{}"));
    world_.server().route(
        "/yt-dlp/yt-dlp/releases/latest",
        testing::reply_with(302, {{"Location", "/yt-dlp/yt-dlp/releases/tag/2025.10.22"}}, ""));
    // In the fallback the files are asked for under the site's own download paths, so the list,
    // its signature and the archive each redirect to where the world serves them.
    for (const char* name : {"SHA2-256SUMS", "SHA2-256SUMS.sig", "yt-dlp_linux.zip"}) {
        auto bytes = world_.server().url("/dl/yt-dlp/2025.10.22/") + name;
        world_.server().route(std::string("/yt-dlp/yt-dlp/releases/download/2025.10.22/") + name,
                              testing::reply_with(302, {{"Location", bytes}}, ""));
    }
    // This run has no skip and there is still no own copy, so success must mean a new version
    // reached through the redirect.
    auto fallback = run(ToolKind::YtDlp);
    ASSERT_TRUE(fallback) << fmt_install_error(fallback.error());
    EXPECT_TRUE(fallback->outcome.new_version);
    // Off-host redirects end the fallback; the API's refusal is the error.
    world_.server().route(
        "/yt-dlp/yt-dlp/releases/latest",
        testing::reply_with(302, {{"Location", "http://elsewhere.invalid/releases/tag/9"}}, ""));
    // The installed copy is already 2025.10.22, yet the run fails: the newest release has to be
    // known before it can be compared.
    auto refused = run(ToolKind::YtDlp);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, InstallKind::Http);
}

// Checks the small parsing and deciding functions on fixed input, without a server or a tools
// folder.
TEST(InstallerParts, Tables) {
    // The status must fit first; then either a remaining count of 0 or a body that mentions the
    // rate limit, in any letter case, is enough. A 403 with 12 requests left is an ordinary
    // refusal, and a 500 doesn't count even with both signs present.
    EXPECT_TRUE(rate_limited(403, "0", ""));
    EXPECT_TRUE(rate_limited(429, std::nullopt, "API Rate Limit exceeded"));
    EXPECT_FALSE(rate_limited(403, "12", "forbidden"));
    EXPECT_FALSE(rate_limited(500, "0", "rate limit"));
    // The query is cut off and %2B is decoded to a plus sign. The refusals below cover a tag with
    // a further slash, the parent folder name, and a line break that appears only after decoding.
    EXPECT_EQ(tag_from_release_address("https://h/o/r/releases/tag/x%2By?z=1"), "x+y");
    EXPECT_FALSE(tag_from_release_address("https://h/o/r/releases/tag/a/b"));
    EXPECT_FALSE(tag_from_release_address("https://h/o/r/releases/tag/.."));
    EXPECT_FALSE(tag_from_release_address("https://h/o/r/releases/tag/a%0Ab"));
    EXPECT_TRUE(plain_release_version("26.1.0"));
    // Two pieces, four pieces, a suffix, an empty piece and a piece of seven digits.
    for (const char* bad : {"26.1", "26.1.0.1", "26.1.0-rc.1", "1..0", "1234567.0.0"})
        EXPECT_FALSE(plain_release_version(bad)) << bad;
    // v25.9.0 is too old, v27.0.0 has lts false and v26.2.0 lists no files, which leaves v26.0.0.
    // That entry is written as an array, so the test also covers reading by field order, and it
    // equals the lowest version, so it covers that bound as well.
    auto chosen = choose_node_release(
        R"([{"version": "v25.9.0", "files": ["linux-x64"], "lts": "Jod"}, ["v26.0.0", ["linux-x64"], true],
            {"version": "v27.0.0", "files": ["linux-x64"], "lts": false}, {"version": "v26.2.0", "lts": "x"}])",
        "linux-x64");
    ASSERT_TRUE(chosen);
    EXPECT_EQ(*chosen, "26.0.0");
    auto unreadable = choose_node_release("[[]]", "linux-x64");
    ASSERT_FALSE(unreadable);
    // The count in the message follows the field list of the Record for Listed, so adding a field
    // there changes this text.
    EXPECT_NE(fmt_install_error(unreadable.error()).find("struct Listed with 3 elements"), std::string::npos);
    for (const char* bad : {"", ".x", "a/b", "a\\b", "a:b", "a\nb"})
        EXPECT_FALSE(check_version_name(bad)) << bad;
}

}  // namespace
}  // namespace kzo::tools

namespace kzo::tools {
namespace {

// The builds list carries a sequence number besides its signature. The highest one seen is stored,
// and a correctly signed list with a lower number is refused.
TEST_F(InstallersTest, FfmpegFromTheSignedListRunsAndTheListCannotBeReplayed) {
    world_.publish_ffmpeg("7.1.1", 42, testing::ReleaseFaults(), "linux x86_64", false);
    auto got = run(ToolKind::Ffmpeg);
    ASSERT_TRUE(got) << fmt_install_error(got.error());
    const fs::path exe = tools_.path() / "ffmpeg" / "7.1.1" / "ffmpeg";
    EXPECT_EQ(got->outcome.placed.record.exe, exe);
    // Both ffmpeg and ffprobe are kept from the archive, while the readme is dropped.
    EXPECT_TRUE(fs::exists(tools_.path() / "ffmpeg" / "7.1.1" / "ffprobe"));
    EXPECT_FALSE(fs::exists(tools_.path() / "ffmpeg" / "7.1.1" / "readme.txt"));
    platform::ProcessSpec spec;
    spec.program = exe.string();
    spec.args = {"-version"};
    auto ran = platform::run_process(spec);
    ASSERT_TRUE(ran && ran->succeeded());
    EXPECT_EQ(ran->out.rfind("ffmpeg version", 0), 0u) << ran->out;
    // Compared as exact text, so the layout of the stored file is part of the check.
    std::ifstream seen(tools_.path() / "ffmpeg" / "builds-list.json");
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(seen)), {}), "{\n  \"sequence\": 42\n}");
    // The version is higher but the number falls from 42 to 41: the number decides, not the
    // version.
    world_.publish_ffmpeg("7.1.2", 41);
    auto older = run(ToolKind::Ffmpeg);
    ASSERT_FALSE(older);
    EXPECT_EQ(
        fmt_install_error(older.error()),
        "KZO's list of checked ffmpeg builds: it is older than one already seen (number 41, 42 before)");
    // A refused list must leave the installed copy current.
    EXPECT_EQ(read_current(tools_.path() / "ffmpeg")->version, "7.1.1");
}

TEST_F(InstallersTest, FfmpegWithoutABuiltInListFailsAtOnce) {
    no_builds_list_ = true;
    auto got = run(ToolKind::Ffmpeg);
    ASSERT_FALSE(got);
    EXPECT_EQ(fmt_install_error(got.error()),
              "KZO's list of checked ffmpeg builds: it couldn't be downloaded (there is no address for it in "
              "this build)");
    // No request at all, so the missing address is noticed before the network is used.
    EXPECT_TRUE(world_.server().requests().empty());
}

// The ffmpeg counterpart of the tampering test above, in which the signed list itself names the
// build.
TEST_F(InstallersTest, FfmpegListTampering) {
    struct Case {
        const char* what;
        testing::ReleaseFaults faults;
        std::string system;
        std::string error;
        bool archive_requested;
    };
    // A changed byte shows only once the archive has arrived. The other two cases are settled by
    // the list alone: one by its signature, one because it has no line for this system.
    const Case cases[] = {
        {"foreign key", testing::ReleaseFaults::foreign(), "linux x86_64",
         "KZO's list of checked ffmpeg builds: it isn't signed by KZO's release key", false},
        {"one changed byte", testing::ReleaseFaults::changed(), "linux x86_64",
         "KZO's list of checked ffmpeg builds: the downloaded build isn't the one it names", true},
        {"no linux build", testing::ReleaseFaults(), "windows x86_64",
         "KZO's list of checked ffmpeg builds: it names no build for linux x86_64", false},
    };
    for (const Case& c : cases) {
        testing::TempDir tools("tools");
        std::swap(tools_, tools);
        world_.publish_ffmpeg("7.1.1", 1, c.faults, c.system);
        const std::size_t before = world_.server().hits(world_.archive_path("ffmpeg"));
        auto got = run(ToolKind::Ffmpeg);
        ASSERT_FALSE(got) << c.what;
        EXPECT_EQ(fmt_install_error(got.error()), c.error) << c.what;
        EXPECT_EQ(world_.server().hits(world_.archive_path("ffmpeg")) > before, c.archive_requested)
            << c.what;
        EXPECT_FALSE(read_current(tools_.path() / "ffmpeg")) << c.what;
        EXPECT_FALSE(fs::exists(world_.marker("ffmpeg"))) << c.what;
        expect_nothing_runnable();
        std::swap(tools_, tools);
    }
}

}  // namespace
}  // namespace kzo::tools

namespace kzo::tools {
namespace {

// Adds one bad entry at a time and removes it before the next, so each refusal can have just one
// cause. Each archive is unpacked into a folder of its own.
TEST(Unpack, RefusesEscapingLinksAndSpecialEntries) {
    testing::TempDir dir;
    const fs::path src = dir.path() / "src";
    fs::create_directories(src / "bin");
    { std::ofstream(src / "bin" / "node") << "x"; }
    // The link points to its neighbour within bin, so it stays inside the archive and has to be
    // accepted.
    fs::create_symlink("node", src / "bin" / "inside");
    ASSERT_TRUE(unpack_archive(testing::tar_xz_folder(src, {"bin"}), dir.path() / "ok"));
    EXPECT_TRUE(fs::is_symlink(dir.path() / "ok" / "bin" / "inside"));
    // From bin, the first step up reaches the top of the archive and the second leaves it.
    fs::create_symlink("../../outside", src / "bin" / "escape");
    auto escaping = unpack_archive(testing::tar_xz_folder(src, {"bin"}), dir.path() / "bad");
    ASSERT_FALSE(escaping);
    EXPECT_EQ(fmt_install_error(escaping.error()), "unexpected release data: unsafe name in the archive");
    fs::remove(src / "bin" / "escape");
    // An absolute target is refused whatever it points to.
    fs::create_symlink("/etc/passwd", src / "bin" / "absolute");
    EXPECT_FALSE(unpack_archive(testing::tar_xz_folder(src, {"bin"}), dir.path() / "bad2"));
    fs::remove(src / "bin" / "absolute");
    // A named pipe is neither file, folder nor link, and must not be created by unpacking.
    ASSERT_EQ(::mkfifo((src / "bin" / "fifo").c_str(), 0600), 0);
    EXPECT_FALSE(unpack_archive(testing::tar_xz_folder(src, {"bin"}), dir.path() / "bad3"));
}

}  // namespace
}  // namespace kzo::tools

#include "tools/helpers/updates/autoupdate.hpp"
#include "tools/helpers/updates/update_state.hpp"

namespace kzo::tools {
namespace {

// Follows one helper through three checks: an automatic one that respects the version gone back
// from, a requested one that installs it anyway, and one where the server offers an older release
// again.
TEST_F(InstallersTest, TheVersionWentBackFromIsSkippedUntilAskedFor) {
    world_.publish_ytdlp("2025.10.22");
    ASSERT_TRUE(run(ToolKind::YtDlp));
    world_.publish_ytdlp("2025.11.01");
    // Writes the rollback straight into the update state, as if 2025.11.01 had been in use, though
    // only 2025.10.22 is installed.
    record_rollback(tools_.path(), "yt-dlp", "2025.11.01");
    // Runs one update check in a runtime of its own, so the checks share just what is stored in
    // the tools folder. An escaped exception is turned into a default InstallError.
    auto check = [&](UpdateMode mode) {
        platform::RuntimeOptions options;
        options.threads = 1;
        options.blocking_threads = 2;
        platform::Runtime runtime(options);
        UpdateContext context;
        context.runtime = &runtime;
        context.tools = tools_.path();
        context.options = tools_download_options();
        context.sources = sources();
        context.now = read_unix_time();
        auto out = runtime.run_on_this_thread(update_helper(context, ToolKind::YtDlp, mode));
        return out ? std::move(*out) : std::unexpected(InstallError{});
    };
    auto automatic = check(UpdateMode::Automatic);
    ASSERT_TRUE(automatic) << fmt_install_error(automatic.error());
    EXPECT_EQ(outcome_debug_text(*automatic), "Skipped { now: 2025.10.22, latest: 2025.11.01 }");
    EXPECT_EQ(read_current(tools_.path() / "yt-dlp")->version, "2025.10.22");
    // Asking for the update overrides the skip, and the checks below show that a successful update
    // also clears it from the stored state.
    auto asked = check(UpdateMode::Requested);
    ASSERT_TRUE(asked) << fmt_install_error(asked.error());
    EXPECT_EQ(outcome_debug_text(*asked), "Updated { from: 2025.10.22, now: 2025.11.01 }");
    ToolState state = tool_state(read_update_state(tools_.path()), ToolKind::YtDlp);
    EXPECT_FALSE(state.skip);
    ASSERT_TRUE(state.updated);
    EXPECT_EQ(state.updated->to, "2025.11.01");
    // A release answer naming an older release than the one recorded is never installed.
    world_.publish_ytdlp("2025.10.30");
    // Without these records the copies installed so far no longer count as current or previous, so
    // the outcome rests on the recorded release.
    fs::remove(tools_.path() / "yt-dlp" / "current.json");
    fs::remove(tools_.path() / "yt-dlp" / "previous.json");
    // An own copy older than both, in the folder the last install left.
    const Installed old{"2025.01.01", tools_.path() / "yt-dlp" / "2025.11.01" / "yt-dlp_linux"};
    ASSERT_TRUE(place_new_version(tools_.path() / "yt-dlp", old));
    // The offered 2025.10.30 is newer than the own copy, 2025.01.01, so comparing those two would
    // install it. It is the recorded 2025.11.01 that holds it back.
    auto replayed = check(UpdateMode::Requested);
    ASSERT_TRUE(replayed) << fmt_install_error(replayed.error());
    EXPECT_EQ(replayed->kind, UpdateKind::UpToDate);
    EXPECT_EQ(read_current(tools_.path() / "yt-dlp")->version, "2025.01.01");
}

// A newer release that arrives while a run uses the helper waits beside it, says so, and takes over when
// the run ends.
TEST_F(InstallersTest, AnUpdateWhileARunUsesTheHelperWaitsForIt) {
    world_.publish_ytdlp("2025.10.22");
    ASSERT_TRUE(run(ToolKind::YtDlp));
    world_.publish_ytdlp("2025.11.01");
    const fs::path folder = tools_.path() / "yt-dlp";
    // Stands in for a run that is using the helper. While its mark is held, an update may be
    // downloaded but must not become current.
    HelperUse video = take_tool_use(read_current(folder)->exe, {});
    ASSERT_EQ(video.marks.size(), 1u);
    std::vector<std::string> logged;
    log::set_sink([&](log::Level, std::string_view target, std::string_view message) {
        // Keeps just the updater's own messages, so log lines from the installer don't disturb the
        // exact comparison below.
        if (target == "kzo_tools::autoupdate") logged.emplace_back(message);
    });
    platform::RuntimeOptions options;
    options.threads = 1;
    options.blocking_threads = 2;
    platform::Runtime runtime(options);
    UpdateContext context;
    context.runtime = &runtime;
    context.tools = tools_.path();
    context.options = tools_download_options();
    context.sources = sources();
    context.now = read_unix_time();
    auto out = runtime.run_on_this_thread(update_helper(context, ToolKind::YtDlp, UpdateMode::Requested));
    // The sink refers to the local vector, so it is taken out before the first assertion that
    // could leave the test early.
    log::set_sink({});
    // Two levels again: the outer result tells whether the coroutine ended without an exception,
    // the inner one whether the update worked.
    ASSERT_TRUE(out && *out) << (out && !*out ? fmt_install_error(out->error()) : "");
    EXPECT_EQ((*out)->kind, UpdateKind::Ready);
    // The new version is ready, but the record still names the one in use.
    EXPECT_EQ(read_current(folder)->version, "2025.10.22");
    EXPECT_EQ(logged, (std::vector<std::string>{
                          "yt-dlp 2025.11.01 is ready: switched to once the runs using it end",
                          "yt-dlp 2025.11.01 downloaded and verified: in use once the runs using it end"}));
    // Giving up the last use makes the switch within this call, so the record can be read right
    // after it.
    release_tool_use(std::move(video));
    EXPECT_EQ(read_current(folder)->version, "2025.11.01");
    // The waiting entry must be gone after the switch, or the same version would still count as
    // pending.
    EXPECT_FALSE(fs::exists(folder / "staged.json"));
}

}  // namespace
}  // namespace kzo::tools
