// A .tar.gz copy of the real window program updating itself under a private X display: Check for updates,
// opened by name, finds the release a loopback server publishes (signed list, feed, tarball), Update now
// installs it and the program ends; the new copy (the update test's stand-in program) starts with "/updated"
// once the old one let go of the data folder and finds the list saved with the download added last. A copy
// unpacked from this build's .deb finds the next .deb (both made by scripts/package), verifies it and hands
// it to the desktop's package installer.

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "app/window/base/window_namespace.hpp"
#include "app/window/main/start/tests/window_program_fixture.hpp"
#include "app/window/tests/window_testing_namespace.hpp"
#include "testing/file_text.hpp"
#include "testing/release_world.hpp"

namespace kzo::window::start_testing {
namespace {

using namespace std::chrono_literals;
using kzo::testing::eventually;
namespace fs = std::filesystem;

constexpr const char* kTarName = "KivoDownloadManager-1.0.2-linux-x86_64.tar.gz";

std::string run_in(const std::vector<std::string>& argv, const fs::path& folder) {
    platform::ProcessSpec spec;
    spec.program = argv.front();
    spec.args.assign(argv.begin() + 1, argv.end());
    spec.working_folder = folder;
    auto result = platform::run_process(spec);
    EXPECT_TRUE(result && result->succeeded())
        << argv.front() << ": " << (result ? result->err : result.error().text);
    return result ? result->out : std::string();
}

class UpdateProgram : public WindowProgram {
  protected:
    // The release 1.0.2: its tarball holds the stand-in as the program, the feed names it and the list
    // signed by the maker's key gives its digest.
    void publish() {
        const fs::path top = release.path() / "KivoDownloadManager-1.0.2";
        fs::create_directories(top);
        fs::copy_file(fs::path(KZO_TEST_BIN_DIR) / "kzo_update_probe", top / "kivodownloadmanager");
        kzo::testing::write_file(top / "VERSION", "1.0.2\n");
        run_in({"/usr/bin/tar", "-czf", kTarName, "KivoDownloadManager-1.0.2"}, release.path());
        publish_file(kTarName, kzo::testing::read_file(release.path() / kTarName));
    }

    // The built program as a .tar.gz copy in a folder of its own (linked, not copied, where it can be).
    fs::path lay_out_program() {
        const fs::path exe = program_folder.path() / "kivodownloadmanager";
        std::error_code ec;
        fs::create_hard_link(kzo::testing::kProgram, exe, ec);
        if (ec) fs::copy_file(kzo::testing::kProgram, exe);
        kzo::testing::write_file(program_folder.path() / "package-kind", "tar.gz\n");
        kzo::testing::write_file(program_folder.path() / "VERSION", "1.0.1\n");
        return exe;
    }

    // scripts/package's .deb of this build under `version`, into `folder`; its path.
    static fs::path package(const std::string& version, const fs::path& folder) {
        platform::ProcessSpec spec;
        spec.program = std::string(KZO_SOURCE_DIR) + "/scripts/package";
        spec.args = {"--build-dir", fs::path(KZO_BIN_DIR).parent_path().string(),
                     "--out",       folder.string(),
                     "--version",   version,
                     "--no-debug",  "--no-lintian"};
        spec.time_limit = std::chrono::seconds(200);
        auto made = platform::run_process(spec);
        EXPECT_TRUE(made && made->succeeded()) << (made ? made->err : made.error().text);
        std::string path = made ? made->out : std::string();
        while (!path.empty() && path.back() == '\n') path.pop_back();
        return path;
    }
    // The feed and the signed list of a release of one file.
    void publish_file(const std::string& name, const std::string& bytes) {
        auto& server = world.server();
        const std::string list = kzo::testing::sha256_hex(bytes) + "  " + name + "\n";
        server.route("/rel/SHA256SUMS.txt", kzo::testing::reply_with(200, {}, list));
        server.route("/rel/SHA256SUMS.txt.sig",
                     kzo::testing::reply_with(200, {}, world.gpg().sign(world.maker_key_fpr, list)));
        server.route("/rel/" + name, kzo::testing::reply_with(200, {}, bytes));
        std::string assets;
        for (const std::string& asset :
             {std::string("SHA256SUMS.txt"), std::string("SHA256SUMS.txt.sig"), name})
            assets += std::string(assets.empty() ? "" : ",") + R"({"name":")" + asset +
                      R"(","browser_download_url":")" + server.url("/rel/" + asset) + R"("})";
        server.route("/kzo/latest.json",
                     kzo::testing::reply_with(200, {}, R"({"tag_name":"v1.0.2","assets":[)" + assets + "]}"));
    }

    kzo::testing::ReleaseWorld world;
    kzo::testing::TempDir release{"update-release"};
    kzo::testing::TempDir program_folder{"update-program"};
    fs::path out = home.path() / "new-copy.txt";
};

TEST_F(UpdateProgram, ATarballCopyInstallsTheUpdateAndTheNewCopyFindsTheListSaved) {
    ASSERT_NO_FATAL_FAILURE(publish());
    const fs::path exe = lay_out_program();
    model::Settings settings = model::default_settings();
    settings.update_check = false;
    ASSERT_NO_FATAL_FAILURE(write_list(data, settings));

    kzo::testing::ServerSpec spec;
    spec.argv = {exe.string()};
    spec.env = environment(
        true, {"KZO_TEST_RELEASE_SOURCES=" + world.write_sources().string(),
               "KZO_UPDATE_FEED=" + world.server().url("/kzo/latest.json"), "KZO_PROBE_OUT=" + out.string()});
    spec.stop_grace = 20s;
    auto program = kzo::testing::ServerProcess::start(std::move(spec));
    ASSERT_TRUE(program) << program.error();
    ASSERT_TRUE(wait_for_window()) << program->log();
    ASSERT_TRUE(wait_for_endpoint(static_cast<std::uint32_t>(program->pid()))) << program->log();
    // A change of this run the list file must carry over.
    add_later("http://127.0.0.1:9/kept-across-the-update.bin");

    send_show(data / "ipc.json", "updates");
    ASSERT_TRUE(wait_for_window("Check for updates", true, 60s)) << log_text();
    ASSERT_TRUE(eventually([&] { return access("updates").find("Update now") != std::string::npos; }, 60s))
        << access("updates") << log_text();
    const auto ended = [&] { return !program->running(); };
    for (int attempt = 0; attempt < 4 && !ended(); ++attempt) {
        const auto ids = windows_titled("Check for updates");
        if (ids.empty()) break;
        (void)display->run("xdotool", {"windowactivate", "--sync", ids.front()});
        (void)display->run("xdotool", {"key", "Return"});
        (void)eventually(ended, 30s, 100ms);
    }
    ASSERT_TRUE(ended()) << access("updates") << log_text();
    EXPECT_TRUE(exited_with(*program, 0)) << program->log();

    ASSERT_TRUE(eventually([&] { return fs::exists(out); }, 60s)) << "the new copy never ran\n" << log_text();
    EXPECT_EQ(kzo::testing::read_file(out), "args=/updated\nversion=1.0.2\nrenderer=(unset)\n");
    EXPECT_EQ(kzo::testing::read_file(program_folder.path() / "VERSION"), "1.0.2\n");
    const auto list = model::read_list_file(kzo::testing::read_file(out.string() + ".list"));
    ASSERT_TRUE(list) << kzo::testing::read_file(out.string() + ".list");
    ASSERT_EQ(list->items.size(), 1u);
    EXPECT_EQ(list->items.front().url, "http://127.0.0.1:9/kept-across-the-update.bin");
    EXPECT_NE(log_text().find("started the updated program: " + exe.string()), std::string::npos)
        << log_text();
}

TEST_F(UpdateProgram, APackagedCopyVerifiesTheNextDebAndHandsItToThePackageInstaller) {
    const fs::path installed = package("1.0.1", release.path() / "now");
    const fs::path next = package("1.0.2", release.path() / "next");
    ASSERT_FALSE(installed.empty());
    ASSERT_FALSE(next.empty());
    run_in({"/usr/bin/dpkg", "-x", installed.string(), program_folder.path().string()}, release.path());
    const std::string bytes = kzo::testing::read_file(next);
    ASSERT_NO_FATAL_FAILURE(publish_file("KivoDownloadManager-1.0.2-linux-x86_64.deb", bytes));
    model::Settings settings = model::default_settings();
    settings.update_check = false;
    ASSERT_NO_FATAL_FAILURE(write_list(data, settings));

    kzo::testing::ServerSpec spec;
    spec.argv = {(program_folder.path() / "usr/bin/kivodownloadmanager").string()};
    // The desktop's opener of packages, played by a script that notes what it was handed.
    const fs::path openers = release.path() / "openers";
    const fs::path handed_file = release.path() / "handed.txt";
    kzo::testing::write_file(openers / "xdg-open",
                             "#!/bin/sh\nprintf '%s' \"$1\" > '" + handed_file.string() + "'\n");
    fs::permissions(openers / "xdg-open", fs::perms::owner_all);
    const char* path = std::getenv("PATH");
    spec.env = environment(true, {"KZO_TEST_RELEASE_SOURCES=" + world.write_sources().string(),
                                  "KZO_UPDATE_FEED=" + world.server().url("/kzo/latest.json"),
                                  "PATH=" + openers.string() + ":" + (path ? path : "/usr/bin:/bin")});
    spec.stop_grace = 20s;
    auto program = kzo::testing::ServerProcess::start(std::move(spec));
    ASSERT_TRUE(program) << program.error();
    ASSERT_TRUE(wait_for_window()) << program->log();
    ASSERT_TRUE(wait_for_endpoint(static_cast<std::uint32_t>(program->pid()))) << program->log();
    send_show(data / "ipc.json", "updates");
    ASSERT_TRUE(wait_for_window("Check for updates", true, 60s)) << log_text();
    ASSERT_TRUE(eventually([&] { return access("updates").find("Update now") != std::string::npos; }, 60s))
        << access("updates") << log_text();
    const std::string said = "The update is open in your system's package installer.";
    const auto handed = [&] { return access("updates").find(said) != std::string::npos; };
    for (int attempt = 0; attempt < 4 && !handed(); ++attempt) {
        const auto ids = windows_titled("Check for updates");
        if (ids.empty()) break;
        (void)display->run("xdotool", {"windowactivate", "--sync", ids.front()});
        (void)display->run("xdotool", {"key", "Return"});
        (void)eventually(handed, 30s, 100ms);
    }
    ASSERT_TRUE(handed()) << access("updates") << log_text();
    // The package installer was handed the verified .deb, byte for byte; the program goes on running.
    const std::string named = kzo::testing::read_file(handed_file);
    EXPECT_TRUE(named.ends_with("KivoDownloadManager-1.0.2-linux-x86_64.deb")) << named;
    EXPECT_TRUE(kzo::testing::read_file(named) == bytes) << named;
    EXPECT_TRUE(program->running());
}

}  // namespace
}  // namespace kzo::window::start_testing
