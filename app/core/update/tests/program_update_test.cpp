/*
 * Tests the program's update from the signed release to the replaced folder. ProgramUpdateTest
 * publishes a release on a local server, lays out a copy of the program and either runs the probe
 * as a real process or calls download_program_update directly, then checks the job's outcome and
 * the files on disk. ApplyUpdateTest works below that, on unpacking, replacing, rolling back and
 * clearing leftovers, without a server. The last test covers how a copy's install kind is read
 * from the files around it. Tests that call fetch must publish and lay out the program first.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "app/core/update/apply_update.hpp"
#include "app/core/update/program_update.hpp"
#include "app/core/update/tests/update_test_support.hpp"
#include "platform/runtime/process.hpp"
#include "testing/file_text.hpp"
#include "testing/release_world.hpp"
#include "testing/temp_dir.hpp"
#include "testing/unprivileged.hpp"
#include "tools/helpers/helper_fetch.hpp"

namespace kzo::app {
namespace {

using kzo::testing::read_file;
using kzo::testing::write_file;

namespace fs = std::filesystem;
using kzo::testing::ReleaseWorld;
using kzo::testing::TempDir;

// argv must hold at least the program. A failing command marks the test failed but doesn't stop
// it: the caller gets an empty string and carries on, so later failures in the same test may only
// follow from this one.
std::string run(const std::vector<std::string>& argv, const fs::path& folder) {
    platform::ProcessSpec spec;
    spec.program = argv.front();
    spec.args.assign(argv.begin() + 1, argv.end());
    spec.working_folder = folder;
    auto result = platform::run_process(spec);
    EXPECT_TRUE(result && result->succeeded())
        << argv.front() << ": " << (result ? result->err : result.error().text);
    return result ? result->out : std::string();
}

constexpr const char* kTarName = "KivoDownloadManager-1.0.2-linux-x86_64.tar.gz";
constexpr const char* kDebName = "KivoDownloadManager-1.0.2-linux-x86_64.deb";
const fs::path kProbe = fs::path(KZO_TEST_BIN_DIR) / "kzo_update_probe";

// The new release as a .tar.gz: one top folder holding the program, its VERSION, a new file, and a
// top-level "data" the update must never copy.
std::string make_tarball(const fs::path& work) {
    const fs::path top = work / "KivoDownloadManager-1.0.2";
    fs::create_directories(top / "lib");
    fs::copy_file(kProbe, top / "kivodownloadmanager");
    write_file(top / "VERSION", "1.0.2\n");
    write_file(top / "lib" / "new.txt", "new");
    write_file(top / "data" / "evil.txt", "must not land");
    // Runs inside the work folder with a relative name, so the archive's entries begin with
    // KivoDownloadManager-1.0.2/ and not with the temporary folder's path.
    run({"tar", "-czf", (work / kTarName).string(), "KivoDownloadManager-1.0.2"}, work);
    return read_file(work / kTarName);
}

std::string make_deb(const fs::path& work) {
    const fs::path root = work / "deb";
    write_file(root / "DEBIAN" / "control",
               "Package: kivodownloadmanager\nVersion: 1.0.2\nArchitecture: amd64\nMaintainer: t "
               "<t@t>\nDescription: t\n");
    write_file(root / "usr" / "share" / "doc" / "kdm" / "x", "x");
    // --root-owner-group records root as the owner of the packaged files, so the test needn't run
    // as root to build it.
    run({"dpkg-deb", "--root-owner-group", "--build", root.string(), (work / kDebName).string()}, work);
    return read_file(work / kDebName);
}

class ProgramUpdateTest : public ::testing::Test {
  protected:
    // Publishes the release: the feed, the signed list and the file.
    void publish(const std::string& name, const std::string& bytes, bool foreign = false,
                 bool wrong_sum = false, std::optional<std::size_t> cut = std::nullopt) {
        auto& server = world.server();
        // wrong_sum hashes the bytes with an "x" added: the list is still properly signed, and
        // only the comparison with the downloaded file can fail. The list also carries a row for
        // other.zip, so the sum has to be picked by file name.
        const std::string sum = kzo::testing::sha256_hex(wrong_sum ? bytes + "x" : bytes);
        const std::string list = sum + "  " + name + "\n" + std::string(64, '0') + "  other.zip\n";
        // The foreign key signs the very same list, so the signature is well formed but doesn't
        // belong to the key that fetch hands over as maker_key.
        const std::string key = foreign ? world.foreign_key_fpr : world.maker_key_fpr;
        server.route("/rel/SHA256SUMS.txt", kzo::testing::reply_with(200, {}, list));
        server.route("/rel/SHA256SUMS.txt.sig",
                     kzo::testing::reply_with(200, {}, world.gpg().sign(key, list)));
        kzo::testing::TestReply file = kzo::testing::reply_with(200, {}, bytes);
        file.drop_after = cut;
        server.route("/rel/" + name, file);
        // The feed is only read by the test that runs the probe; fetch passes the asset addresses
        // itself.
        server.route(
            "/kzo/latest.json",
            kzo::testing::reply_with(200, {},
                                     R"({"tag_name":"v1.0.2","assets":[)" + asset("SHA256SUMS.txt") + "," +
                                         asset("SHA256SUMS.txt.sig") + "," + asset(name) + "]}"));
    }
    std::string asset(const std::string& name) {
        return R"({"name":")" + name + R"(","browser_download_url":")" + world.server().url("/rel/" + name) +
               R"("})";
    }
    // A copy of the program: the probe, its package-kind file, its version, the user's data and a file of
    // the user's that happens to end in ".old".
    void lay_out_program(const std::string& kind) {
        fs::copy_file(kProbe, program / "kivodownloadmanager");
        write_file(program / "package-kind", kind + "\n");
        write_file(program / "VERSION", "1.0.1\n");
        write_file(program / "data" / "keep.txt", "mine");
        write_file(program / "notes.old", "the user's");
    }
    // The in-process fetch for a copy of the given kind.
    std::shared_ptr<UpdateJob> fetch(InstallKind kind, const std::string& name,
                                     platform::DesktopOpenOptions opener = {}) {
        // Starts where the check for a new version would have ended: the assets and the file name
        // are given, not read from the feed. run_to_end finishes the download before the job is
        // returned, so callers can read the outcome without waiting.
        UpdateFetch f;
        f.options = tools::tools_download_options();
        f.assets = {{"SHA256SUMS.txt", world.server().url("/rel/SHA256SUMS.txt")},
                    {"SHA256SUMS.txt.sig", world.server().url("/rel/SHA256SUMS.txt.sig")},
                    {name, world.server().url("/rel/" + name)}};
        f.file_name = name;
        f.kind = kind;
        f.maker_key = world.gpg().export_key(world.maker_key_fpr);
        f.updates_folder = updates;
        f.program = program / "kivodownloadmanager";
        f.opener = std::move(opener);
        auto job = std::make_shared<UpdateJob>();
        testing::run_to_end(runtime, download_program_update(runtime, f, job));
        return job;
    }
    std::string failure(const UpdateJob& job) {
        // The outcome has two layers: the optional is empty until the job has ended, and the value
        // inside is either a result or an error. "(no failure)" therefore also covers a job that
        // left no outcome at all.
        return job.outcome && !*job.outcome ? update_failure_text(job.outcome->error()) : "(no failure)";
    }

    // The order of these members matters. program is built from program_dir and updates from
    // program, and the runtime comes last so that it is destroyed first, while the server and the
    // folders its work may use still exist.
    ReleaseWorld world;
    TempDir work{"update-work"};
    TempDir program_dir{"update-program"};
    fs::path program = program_dir.path();
    fs::path updates = program / "data" / "updates";
    platform::Runtime runtime{"update-test", 2};
};

TEST_F(ProgramUpdateTest, TarballCopyUpdatesItselfAndStartsTheNewCopy) {
    publish(kTarName, make_tarball(work.path()));
    lay_out_program("tar.gz");
    const fs::path out = work.path() / "new-copy.txt";
    platform::ProcessSpec spec;
    spec.program = (program / "kivodownloadmanager").string();
    // The new copy is started by the old one, not by this test, so KZO_PROBE_OUT has to reach it
    // through the old copy's environment. KZO_DATA_DIR is given no value, as the probe would
    // otherwise wait for that folder's lock.
    spec.environment = {{"KZO_OFFSCREEN", "1"},
                        {"KZO_TEST_RELEASE_SOURCES", world.write_sources().string()},
                        {"KZO_UPDATE_FEED", world.server().url("/kzo/latest.json")},
                        {"KZO_DATA_DIR", std::nullopt},
                        {"KZO_PROBE_OUT", out.string()}};
    auto old = platform::run_process(spec);
    ASSERT_TRUE(old) << old.error().text;
    EXPECT_EQ(old->exit_code, 0) << old->out << old->err;
    EXPECT_NE(old->out.find("installing=1"), std::string::npos) << old->out;
    // The old copy's exit doesn't mean the new one has finished, so this polls for up to 200 x 50
    // ms = 10 s. The probe writes to a ".part" file and renames it, so once the file exists it is
    // complete.
    for (int i = 0; i < 200 && !fs::exists(out); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(fs::exists(out)) << "the new copy never ran";
    // The line break after 1.0.2 comes from the VERSION file itself, which the probe copies in
    // whole. The renderer line holds only if KZO_RENDERER isn't set where the tests run.
    EXPECT_EQ(read_file(out), "args=/updated\nversion=1.0.2\nrenderer=(unset)\n");
    EXPECT_EQ(read_file(program / "VERSION"), "1.0.2\n");
    EXPECT_EQ(read_file(program / "lib" / "new.txt"), "new");
    EXPECT_EQ(read_file(program / "data" / "keep.txt"), "mine");
    EXPECT_FALSE(fs::exists(program / "data" / "evil.txt"));
    // The new copy's start removed what the update renamed, and only that.
    EXPECT_FALSE(fs::exists(program / "VERSION.old"));
    EXPECT_FALSE(fs::exists(program / "kivodownloadmanager.old"));
    EXPECT_EQ(read_file(program / "notes.old"), "the user's");
    // No wait is needed for the cleanup: the probe removes the leftovers before it writes the
    // output file that the loop above waited for.
    EXPECT_FALSE(fs::exists(updates / kReplacedManifest));
}

TEST_F(ProgramUpdateTest, FailuresChangeNothing) {
    // Laid out once for all cases, so anything a failed update left behind would also show up in
    // the cases after it.
    lay_out_program("tar.gz");
    const std::string tarball = make_tarball(work.path());
    struct Case {
        const char* label;
        bool foreign;
        bool wrong_sum;
        std::optional<std::size_t> cut;
        std::string text;
    };
    const Case cases[] = {
        {"foreign signature", true, false, std::nullopt,
         "the release's checksum list is not signed by its publisher's key"},
        {"wrong checksum", false, true, std::nullopt,
         "the downloaded program doesn't match its signed checksum"},
        {"truncated", false, false, std::size_t{100}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        publish(kTarName, tarball, c.foreign, c.wrong_sum, c.cut);
        // The server's count grows from case to case, so the foreign case compares against the
        // count taken just before its own fetch.
        const std::size_t hits = world.server().hits("/rel/" + std::string(kTarName));
        auto job = fetch(InstallKind::TarGz, kTarName);
        ASSERT_TRUE(job->outcome && !*job->outcome);
        // An empty text means that the case must fail, but with no fixed wording.
        if (!c.text.empty()) {
            EXPECT_EQ(update_failure_text(job->outcome->error()), c.text);
        }
        EXPECT_FALSE(job->installing.load());
        // A list signed by the wrong key has to stop the job before the program is even requested,
        // so the count must not move. The other two cases do reach the download.
        if (c.foreign) {
            EXPECT_EQ(world.server().hits("/rel/" + std::string(kTarName)), hits);
        }
        EXPECT_FALSE(fs::exists(updates / kTarName));
        EXPECT_EQ(read_file(program / "VERSION"), "1.0.1\n");
        EXPECT_FALSE(fs::exists(program / "lib"));
        EXPECT_FALSE(fs::exists(program / "VERSION.old"));
    }
}

// The verified .deb goes to the desktop's opener of packages (the system's package installer); where none
// takes it, the window names the package manager's command. The copy itself is never changed.
TEST_F(ProgramUpdateTest, DebCopyHandsTheVerifiedPackageToThePackageInstaller) {
    lay_out_program("deb");
    const std::string deb = make_deb(work.path());
    publish(kDebName, deb);
    struct Case {
        int opener_exit;
        std::string said;
    };
    const Case cases[] = {{0, "The update is open in your system's package installer."},
                          {4, "verified: install it with your package manager: sudo apt install " +
                                  (updates / kDebName).string()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.opener_exit);
        const fs::path asked = work.path() / "opened.txt";
        // Removes the path recorded by the previous case; otherwise the second case could pass on
        // the first one's file without its opener having run.
        fs::remove(asked);
        const fs::path opener = work.path() / "opener";
        // The script records its first argument without a line break, so the file can be compared
        // with the path as it is, and then ends with the case's exit code: 0 for a package that
        // was taken, 4 for one that wasn't.
        write_file(opener, "#!/bin/sh\nprintf '%s' \"$1\" > '" + asked.string() + "'\nexit " +
                               std::to_string(c.opener_exit) + "\n");
        fs::permissions(opener, fs::perms::owner_all);
        platform::DesktopOpenOptions opening;
        opening.opener = opener.string();
        auto job = fetch(InstallKind::Deb, kDebName, opening);
        // An opener that refuses is not a failed update: with exit code 4 the outcome still holds
        // a result, only with opened false and a different text for the user.
        ASSERT_TRUE(job->outcome && *job->outcome) << failure(*job);
        EXPECT_TRUE(job->installing.load());
        EXPECT_EQ((*job->outcome)->package, updates / kDebName);
        EXPECT_EQ((*job->outcome)->opened, c.opener_exit == 0);
        EXPECT_EQ(update_installed_text(**job->outcome), c.said);
        // The opener was handed the verified package itself, whole.
        EXPECT_EQ(read_file(asked), (updates / kDebName).string());
        EXPECT_EQ(read_file(updates / kDebName), deb);
        EXPECT_EQ(read_file(program / "VERSION"), "1.0.1\n");
    }
}

TEST_F(ProgramUpdateTest, SourceCopyOnlyReports) {
    lay_out_program("source");
    publish(kTarName, "whatever");
    auto job = fetch(InstallKind::FromSource, kTarName);
    EXPECT_EQ(failure(*job), "built from source: update it from the repository");
    // The fixture makes a new server for each test, so 0 means the program file was never
    // requested: the install kind alone decided.
    EXPECT_EQ(world.server().hits("/rel/" + std::string(kTarName)), 0u);
    EXPECT_FALSE(job->installing.load());
}

TEST_F(ProgramUpdateTest, MissingListOrFileIsRefused) {
    lay_out_program("tar.gz");
    publish(kTarName, "x");
    UpdateFetch f;
    f.file_name = kTarName;
    f.kind = InstallKind::TarGz;
    f.updates_folder = updates;
    f.program = program / "kivodownloadmanager";
    // Only the program itself is listed, without the checksum list or its signature. No maker key
    // is set either, so the refusal has to come from the list's absence and not from a failed
    // signature.
    f.assets = {{kTarName, world.server().url("/rel/x")}};
    auto job = std::make_shared<UpdateJob>();
    testing::run_to_end(runtime, download_program_update(runtime, f, job));
    // Shown with the file's name isolated left to right, as the translated text has it.
    EXPECT_EQ(failure(*job), "the release has no \u2066SHA256SUMS.txt\u2069");
    EXPECT_EQ(update_failure_log_text(job->outcome->error()), "the release has no SHA256SUMS.txt");
    // The assets still lack the list, yet the message changes: the missing data folder is reported
    // ahead of the missing list. The same job is used again, and its outcome is overwritten.
    f.updates_folder.reset();
    testing::run_to_end(runtime, download_program_update(runtime, f, job));
    EXPECT_EQ(failure(*job), "no data folder");
}

// Installing a verified tarball, in the process.
class ApplyUpdateTest : public ::testing::Test {
  protected:
    void SetUp() override {
        write_file(program / "app", "old app");
        write_file(program / "VERSION", "1.0.1");
        write_file(program / "data" / "keep.txt", "mine");
        source = work.path() / "src";
        write_file(source / "app", "new app");
        write_file(source / "VERSION", "1.0.2");
        write_file(source / "lib" / "new.txt", "new");
    }
    void expect_old_folder() {
        EXPECT_EQ(read_file(program / "app"), "old app");
        EXPECT_EQ(read_file(program / "VERSION"), "1.0.1");
        EXPECT_FALSE(fs::exists(program / "app.old"));
        EXPECT_FALSE(fs::exists(program / "VERSION.old"));
        EXPECT_FALSE(fs::exists(program / "lib" / "new.txt"));
    }
    TempDir work{"apply-work"};
    TempDir program_dir{"apply-program"};
    fs::path program = program_dir.path();
    fs::path source;
    // Lies outside the program folder, in a folder that nothing here creates, so replace_tree has
    // to cope with its absence.
    fs::path manifest = work.path() / "updates" / std::string(kReplacedManifest);
};

TEST_F(ApplyUpdateTest, CancelBeforeTheCopyLeavesTheOldProgram) {
    // Set before the call, so the request has to be noticed before the first file is replaced.
    std::atomic<bool> cancel{true};
    auto done = replace_tree(source, program, kSkipName, manifest, &cancel);
    ASSERT_FALSE(done);
    EXPECT_EQ(update_failure_text(done.error()), "cancelled");
    expect_old_folder();
}

TEST_F(ApplyUpdateTest, CopyFailingMidwayPutsEverythingBack) {
    // Gives the rollback several replaced files to restore. The name z sorts after VERSION, app,
    // f0 to f7 and lib, so a walk in name order would meet the clash last, with the other files
    // already done.
    for (int i = 0; i < 8; ++i) {
        write_file(program / ("f" + std::to_string(i)), "old");
        write_file(source / ("f" + std::to_string(i)), "new");
    }
    write_file(program / "z", "a file where the update has a folder");
    write_file(source / "z" / "inner", "x");
    auto done = replace_tree(source, program, kSkipName, manifest);
    ASSERT_FALSE(done);
    expect_old_folder();
    for (int i = 0; i < 8; ++i) EXPECT_EQ(read_file(program / ("f" + std::to_string(i))), "old");
    EXPECT_EQ(read_file(program / "z"), "a file where the update has a folder");
    // expect_old_folder looks only for the file in lib; the folder that the update created for it
    // has to go as well.
    EXPECT_FALSE(fs::exists(program / "lib"));
    // A manifest left after a rollback would name ".old" files that no longer belong to any
    // update.
    EXPECT_FALSE(fs::exists(manifest));
}

TEST_F(ApplyUpdateTest, LeftoversAreOnlyWhatTheUpdateRenamed) {
    write_file(program / "notes.old", "the user's");
    write_file(program / "data" / "x.old", "in the data folder");
    ASSERT_TRUE(replace_tree(source, program, kSkipName, manifest));
    EXPECT_EQ(read_file(program / "app"), "new app");
    EXPECT_EQ(read_file(program / "app.old"), "old app");
    // A second update before a restart replaces the earlier ".old".
    write_file(source / "app", "newer app");
    // The first update left app as "new app" and app.old as "old app". The second renames "new
    // app" over app.old, so only the copy from just before the latest update is kept.
    ASSERT_TRUE(replace_tree(source, program, kSkipName, manifest));
    EXPECT_EQ(read_file(program / "app.old"), "new app");
    // A manifest line pointing outside the program folder is never followed.
    const fs::path outside = work.path() / "outside.old";
    // The name ends in ".old" like a real leftover, so only its place outside the program folder
    // can spare it.
    write_file(outside, "not ours");
    // The temporary stream closes at the end of this statement, so the added line is on disk
    // before remove_old_leftovers reads the manifest.
    std::ofstream(manifest, std::ios::app) << outside.string() << "\n";
    remove_old_leftovers(program, manifest);
    EXPECT_FALSE(fs::exists(program / "app.old"));
    EXPECT_FALSE(fs::exists(program / "VERSION.old"));
    EXPECT_TRUE(fs::exists(program / "notes.old"));
    EXPECT_TRUE(fs::exists(program / "data" / "x.old"));
    EXPECT_TRUE(fs::exists(outside));
    EXPECT_FALSE(fs::exists(manifest));
}

TEST_F(ApplyUpdateTest, UnpackKeepsOnlyPlainFilesInside) {
    const fs::path staging = work.path() / "staging";
    write_file(staging / "pkg" / "ok.txt", "ok");
    write_file(staging / "pkg" / "run", "#!/bin/sh\n");
    ::chmod((staging / "pkg" / "run").c_str(), 04755);
    fs::create_symlink("/etc/passwd", staging / "pkg" / "link");
    write_file(staging / "pkg" / "one", "1");
    fs::create_hard_link(staging / "pkg" / "one", staging / "pkg" / "hard");
    write_file(staging / "escape", "x");
    // -P keeps tar from stripping the leading "/" and "../" off the names; without it the archive
    // would hold only harmless entries and the test would prove nothing.
    const fs::path archive = work.path() / "u.tar.gz";
    // "../escape" and an absolute name through tar's own options.
    run({"tar", "-czf", archive.string(), "-P", "--transform=s,^escape,../escape,", "pkg", "escape",
         "--transform=s,^pkg/ok.txt$,/tmp/abs-kzo-entry,"},
        staging);
    const fs::path into = work.path() / "unpacked";
    ASSERT_TRUE(unpack_update(archive, into));
    // "../escape" seen from work/unpacked is work/escape, which is where a careless unpacking
    // would put it.
    EXPECT_FALSE(fs::exists(work.path() / "escape"));
    // symlink_status looks at the link itself. A plain exists would follow it and answer for the
    // target instead.
    EXPECT_FALSE(fs::exists(fs::symlink_status(into / "pkg" / "link")));
    // Of a hard-linked pair the first is a file, the second only a link: left out.
    EXPECT_EQ(fs::exists(into / "pkg" / "hard") + fs::exists(into / "pkg" / "one"), 1);
    struct stat st {};
    ASSERT_EQ(::stat((into / "pkg" / "run").c_str(), &st), 0);
    // 07000 covers the setuid, setgid and sticky bits. The file was packed as 04755, so 04000 must
    // be gone while the owner's execute bit, 0100, stays: the program couldn't be started without
    // it.
    EXPECT_EQ(st.st_mode & 07000, 0u);
    EXPECT_NE(st.st_mode & 0100, 0u);
    // Also shows that the two odd names weren't put into this folder under another name: anything
    // beside pkg would make the answer the folder itself, as the added readme.txt does next.
    EXPECT_EQ(single_top_folder(into), into / "pkg");
    write_file(into / "readme.txt", "x");
    EXPECT_EQ(single_top_folder(into), into);

    write_file(work.path() / "junk.tar.gz", "not an archive");
    auto junk = unpack_update(work.path() / "junk.tar.gz", into);
    ASSERT_FALSE(junk);
    EXPECT_TRUE(update_failure_text(junk.error()).starts_with("unexpected release data: "))
        << update_failure_text(junk.error());
}

TEST_F(ApplyUpdateTest, ReadOnlyProgramFolderIsRefused) {
    // Lets the other user pass through the temporary folder; otherwise the check could fail for
    // that reason and not because of the folder under test.
    fs::permissions(work.path(), fs::perms::all);
    const fs::path folder = work.path() / "ro";
    write_file(folder / "lib" / "x", "x");
    fs::permissions(folder, fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
    // lib can be written by anyone, so the refusal must come from the program folder itself and
    // not from something below it.
    fs::permissions(folder / "lib", fs::perms::all);
    // The owner could write here, and root isn't held back by permission bits, so the check runs
    // as nobody. Without the right to switch users there is no result, and the test is skipped.
    auto seen = kzo::testing::run_as_nobody([&] {
        auto ok = check_folder_writable(folder);
        return ok ? std::string("writable") : update_failure_text(ok.error());
    });
    if (!seen) GTEST_SKIP() << "cannot switch to nobody";
    EXPECT_EQ(*seen, "the program folder " + folder.string() + " can't be written");
    EXPECT_TRUE(check_folder_writable(program));
}

TEST(InstallKind, FromTheCopysOwnFiles) {
    TempDir dir{"kind"};
    const fs::path exe = dir.path() / "kivodownloadmanager";
    EXPECT_EQ(install_kind_of(std::nullopt, std::nullopt), InstallKind::FromSource);
    // With no package-kind file yet, a known data folder makes the copy a TarGz, and without one
    // the same program counts as FromSource.
    EXPECT_EQ(install_kind_of(dir.path() / "data", exe), InstallKind::TarGz);
    EXPECT_EQ(install_kind_of(std::nullopt, exe), InstallKind::FromSource);
    struct Case {
        std::string text;
        InstallKind kind;
    };
    // Blanks and line ends around the word are ignored, but the rest must match exactly. The last
    // case passes its length, 5, to keep the zero byte and the "x": without it the string would
    // end after "deb" and be a valid kind.
    const Case cases[] = {{"tar.gz\n", InstallKind::TarGz},
                          {" deb \r\n", InstallKind::Deb},
                          {"rpm\n", InstallKind::FromSource},
                          {"", InstallKind::FromSource},
                          {std::string(100, 'd'), InstallKind::FromSource},
                          {std::string("deb\0x", 5), InstallKind::FromSource}};
    for (const Case& c : cases) {
        write_file(dir.path() / "package-kind", c.text);
        EXPECT_EQ(install_kind_of(std::nullopt, exe), c.kind) << c.text;
    }
    // An installed tree keeps the word with its modules, and the word beside the program still comes first.
    const fs::path installed = dir.path() / "usr" / "bin" / "kivodownloadmanager";
    // The loop above left a package-kind file two folders up, in dir itself; it must not count for
    // a program in usr/bin.
    EXPECT_EQ(install_kind_of(std::nullopt, installed), InstallKind::FromSource);
    write_file(dir.path() / "usr" / "lib" / "kivodownloadmanager" / "package-kind", "deb\n");
    EXPECT_EQ(install_kind_of(std::nullopt, installed), InstallKind::Deb);
    write_file(dir.path() / "usr" / "bin" / "package-kind", "tar.gz\n");
    EXPECT_EQ(install_kind_of(std::nullopt, installed), InstallKind::TarGz);
    EXPECT_EQ(install_kind_label(InstallKind::TarGz), "The .tar.gz");
    EXPECT_EQ(update_file_names(InstallKind::Deb, "1.0.2"),
              std::vector<std::string>{"KivoDownloadManager-1.0.2-linux-x86_64.deb"});
    // A copy built from source has no release file to fetch, so callers must be ready for an empty
    // list.
    EXPECT_TRUE(update_file_names(InstallKind::FromSource, "1.0.2").empty());
}

}  // namespace
}  // namespace kzo::app
