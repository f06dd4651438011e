/*
 * Checks how the host's manifests are written, repaired and removed in the browsers' folders, all
 * below a temporary root. Most tests call the registration functions directly with a Places that
 * points into that root, then compare the reported lines with the files on disk. Others start the
 * built host program and lead it to the same root through KZO_TEST_REGISTRY, which covers its
 * arguments, exit codes and output. Registering for every user needs root rights, so those tests
 * take another path or are skipped without them. The last one checks the rule that refuses
 * temporary folders.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "nmhost/entry.hpp"
#include "nmhost/registration.hpp"
#include "platform/files/fs_helpers.hpp"
#include "platform/runtime/process.hpp"
#include "testing/temp_dir.hpp"

namespace kzo::nmhost {
namespace {

namespace fs = std::filesystem;

const std::string kHostProgram = std::string(KZO_BIN_DIR) + "/kivodownloadmanager-nmhost";

// Gives each test an empty root of its own. places and host are built from root, and members are
// initialised in the order they are declared, so root has to stay first. The host file is created
// because a manifest whose program is missing counts as ProgramGone.
class Registration : public ::testing::Test {
  protected:
    kzo::testing::TempDir root{"nmhost-registry"};
    Places places{root.path(), root.path() / ".config", root.path() / "system"};
    fs::path host = root.path() / "opt" / "kivodownloadmanager-nmhost";

    void SetUp() override {
        fs::create_directories(host.parent_path());
        ASSERT_TRUE(platform::write_text_file(host, "#!/bin/sh\n"));
    }
    // Gives the manifest path for a folder relative to the root. Despite its name it serves the
    // system folders too, whose entries begin with system/.
    fs::path user(std::string_view folder) const {
        return root.path() / fs::path(folder) / "com.kivodownloadmanager.host.json";
    }

    // The installed host run on the test root, as a user would run it.
    platform::ProcessResult run_host(std::vector<std::string> args) {
        platform::ProcessSpec spec;
        spec.program = kHostProgram;
        spec.args = std::move(args);
        spec.environment.push_back({"KZO_TEST_REGISTRY", root.path().string()});
        spec.time_limit = std::chrono::seconds(30);
        auto r = platform::run_process(spec);
        // EXPECT_TRUE does not leave the function, so a program that could not be run yields an
        // empty result and the caller's own checks go on.
        EXPECT_TRUE(r);
        return r ? *r : platform::ProcessResult{};
    }
};

// Tests pick browsers by position, so the order matters: Chrome, Chromium, Edge, Brave, Vivaldi,
// Firefox. The first three positions name the same browsers in kSystemFolders, but position 3
// there is Mozilla's folder, not Brave's.
const std::vector<std::string> kUserFolders = {
    ".config/google-chrome/NativeMessagingHosts",  ".config/chromium/NativeMessagingHosts",
    ".config/microsoft-edge/NativeMessagingHosts", ".config/BraveSoftware/Brave-Browser/NativeMessagingHosts",
    ".config/vivaldi/NativeMessagingHosts",        ".mozilla/native-messaging-hosts",
};
const std::vector<std::string> kSystemFolders = {
    "system/etc/opt/chrome/native-messaging-hosts",
    "system/etc/chromium/native-messaging-hosts",
    "system/etc/opt/edge/native-messaging-hosts",
    "system/usr/lib/mozilla/native-messaging-hosts",
};

TEST_F(Registration, RegisterWritesEveryFolderOnceAndUnregisterRemovesThem) {
    CommandResult first = register_host(places, host, false);
    ASSERT_FALSE(first.failure) << *first.failure;
    ASSERT_EQ(first.lines.size(), kUserFolders.size() + 1);
    EXPECT_EQ(first.lines.back(), "registered com.kivodownloadmanager.host for this user");
    for (const std::string& folder : kUserFolders) {
        auto text = platform::read_file(user(folder));
        ASSERT_TRUE(text) << folder;
        EXPECT_NE(text->find("\"path\": \"" + host.string() + "\""), std::string::npos) << *text;
        EXPECT_NE(text->find("\"type\": \"stdio\""), std::string::npos);
        // The two browser families name their permitted callers differently: Firefox takes an
        // add-on id under allowed_extensions, the others an origin with the chrome-extension
        // scheme and a final slash.
        bool firefox = folder.starts_with(".mozilla");
        EXPECT_NE(
            text->find(firefox ? "\"allowed_extensions\": [\n    \"browser-host@kivodownloadmanager.com\""
                               : "\"chrome-extension://kjbmfhagjcmejpclhfpobdpmkclphamp/\""),
            std::string::npos)
            << *text;
        struct stat st {};
        ASSERT_EQ(::stat(user(folder).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0644u) << folder;
        EXPECT_NE(std::find(first.lines.begin(), first.lines.end(), user(folder).string() + ": written"),
                  first.lines.end());
    }
    for (const std::string& folder : kSystemFolders) EXPECT_FALSE(fs::exists(user(folder))) << folder;

    // Registering again with the same host must not touch a manifest that is already right. The
    // report says unchanged, and the write time confirms that no identical text was written over
    // it.
    auto before = fs::last_write_time(user(kUserFolders[0]));
    CommandResult again = register_host(places, host, false);
    EXPECT_EQ(again.lines[0], user(kUserFolders[0]).string() + ": unchanged");
    EXPECT_EQ(fs::last_write_time(user(kUserFolders[0])), before);

    CommandResult gone = unregister_host(places, false);
    EXPECT_EQ(gone.lines.size(), kUserFolders.size() + 1);
    EXPECT_EQ(gone.lines.back(), "unregistered com.kivodownloadmanager.host");
    for (const std::string& folder : kUserFolders) EXPECT_FALSE(fs::exists(user(folder))) << folder;
}

// Unregistering takes away the folders registering made in each browser's folder, and keeps every folder
// that was there before and every other file.
TEST_F(Registration, UnregisterRemovesOnlyTheEmptyFoldersRegisterMade) {
    enum class Before { Nothing, BrowserProfile, EmptyHostFolder, OtherHost };
    struct Case {
        const char* what;
        Before before;
    };
    const Case cases[] = {
        {"nothing of the browser", Before::Nothing},
        {"the browser's own folder with its files", Before::BrowserProfile},
        {"an empty host folder", Before::EmptyHostFolder},
        {"another host's manifest", Before::OtherHost},
    };
    for (const Case& c : cases) {
        // The cases share one root, so what the previous case left behind has to go first, or its
        // folders would count as having been there before.
        fs::remove_all(root.path() / ".config");
        fs::remove_all(root.path() / ".mozilla");
        for (const std::string& folder : kUserFolders) {
            const fs::path hosts = root.path() / folder;
            // The file goes beside the future host folder, not into it, so registering still has
            // to create that folder and unregistering has to take it away again.
            if (c.before == Before::BrowserProfile) {
                fs::create_directories(hosts.parent_path());
                ASSERT_TRUE(platform::write_text_file(hosts.parent_path() / "Local State", "{}"));
            }
            if (c.before == Before::EmptyHostFolder) fs::create_directories(hosts);
            if (c.before == Before::OtherHost) {
                fs::create_directories(hosts);
                ASSERT_TRUE(platform::write_text_file(hosts / "org.example.other.json", "{}"));
            }
        }
        ASSERT_FALSE(register_host(places, host, false).failure) << c.what;
        ASSERT_FALSE(unregister_host(places, false).failure) << c.what;
        for (const std::string& folder : kUserFolders) {
            const fs::path hosts = root.path() / folder;
            // The browser's top folder: .mozilla, .config/BraveSoftware, .config/chromium...
            const fs::path top = root.path() / *fs::path(folder).begin() /
                                 (folder.starts_with(".config/") ? *++fs::path(folder).begin() : fs::path());
            EXPECT_FALSE(fs::exists(user(folder))) << c.what << ": " << folder;
            switch (c.before) {
                case Before::Nothing:
                    // For Brave, top is .config/BraveSoftware, two levels above the host folder,
                    // so removal has to climb through Brave-Browser as well. For Firefox it is
                    // .mozilla itself.
                    EXPECT_FALSE(fs::exists(top)) << c.what << ": " << top;
                    // Made by the first browser's registration, emptied only by the last's removal.
                    EXPECT_FALSE(fs::exists(root.path() / ".config")) << c.what;
                    break;
                case Before::BrowserProfile:
                    EXPECT_FALSE(fs::exists(hosts)) << c.what << ": " << hosts;
                    EXPECT_TRUE(fs::is_regular_file(hosts.parent_path() / "Local State")) << c.what;
                    break;
                // Being empty is not reason enough for removal: this folder was there before
                // registering and must stay, although it looks just like one that registering
                // made.
                case Before::EmptyHostFolder:
                    EXPECT_TRUE(fs::is_directory(hosts) && fs::is_empty(hosts)) << c.what << ": " << hosts;
                    break;
                case Before::OtherHost:
                    EXPECT_TRUE(fs::is_regular_file(hosts / "org.example.other.json")) << c.what;
                    // One entry means that the other host's manifest is alone again, with nothing
                    // of the registration left beside it.
                    EXPECT_EQ(std::distance(fs::directory_iterator(hosts), fs::directory_iterator()), 1)
                        << c.what << ": " << hosts;
                    break;
            }
        }
    }
}

TEST_F(Registration, AllUsersWritesTheSystemFolders) {
    // The system folder lies in a root this user may write to, so the failure has to come from the
    // missing root rights and not from a refused write. Nothing may have been created by then.
    if (::geteuid() != 0) {
        EXPECT_TRUE(register_host(places, host, true).failure);
        EXPECT_FALSE(fs::exists(root.path() / "system"));
        return;
    }
    CommandResult all = register_host(places, host, true);
    ASSERT_FALSE(all.failure);
    for (const std::string& folder : kSystemFolders) EXPECT_TRUE(fs::exists(user(folder))) << folder;
    for (const std::string& folder : kUserFolders) EXPECT_FALSE(fs::exists(user(folder))) << folder;
    EXPECT_EQ(all.lines.back(), "registered com.kivodownloadmanager.host for every user");
    unregister_host(places, true);
    for (const std::string& folder : kSystemFolders) EXPECT_FALSE(fs::exists(user(folder))) << folder;
}

// The manifests the package installed (dpkg lists them) stay; those registration wrote go.
TEST_F(Registration, UnregisterForEveryUserKeepsThePackagesOwnManifests) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root registers for every user";
    const fs::path list = root.path() / "system/var/lib/dpkg/info/kivodownloadmanager.list";
    struct Case {
        const char* what;
        std::vector<std::string> listed;  // the system folders whose manifest dpkg lists
    };
    // Positions 1 and 3 are the Chromium and Mozilla folders, so the middle case mixes listed and
    // unlisted manifests in one run. The first case still gets a list file, but one that names the
    // program and no manifest.
    const Case cases[] = {
        {"no package installed", {}},
        {"the package's manifests", {kSystemFolders[1], kSystemFolders[3]}},
        {"every manifest the package's", kSystemFolders},
    };
    for (const Case& c : cases) {
        fs::remove_all(root.path() / "system");
        std::string text = "/.\n/usr\n/usr/bin\n/usr/bin/kivodownloadmanager-nmhost\n";
        for (const std::string& folder : c.listed) {
            const fs::path manifest = user(folder);
            fs::create_directories(manifest.parent_path());
            ASSERT_TRUE(platform::write_text_file(manifest, "{\"name\": \"packaged\"}\n"));
            // dpkg lists absolute paths, so the part below system gets a leading slash:
            // system/etc/chromium/native-messaging-hosts becomes
            // /etc/chromium/native-messaging-hosts, followed by the manifest's name.
            text += "/" + manifest.lexically_relative(root.path() / "system").string() + "\n";
        }
        fs::create_directories(list.parent_path());
        ASSERT_TRUE(platform::write_text_file(list, text));
        ASSERT_FALSE(register_host(places, host, true).failure) << c.what;
        ASSERT_FALSE(unregister_host(places, true).failure) << c.what;
        for (const std::string& folder : kSystemFolders) {
            const bool listed = std::ranges::find(c.listed, folder) != c.listed.end();
            EXPECT_EQ(fs::is_regular_file(user(folder)), listed) << c.what << ": " << folder;
            // Where the package has no manifest, registering made the folder too, so the folder
            // has to vanish and not just the file.
            if (!listed) {
                EXPECT_FALSE(fs::exists(root.path() / folder)) << c.what << ": " << folder;
            }
        }
    }
}

TEST_F(Registration, RepairFollowsTheTable) {
    const fs::path gone_program = root.path() / "old" / "kivodownloadmanager-nmhost";
    // Writes a manifest with a name and a path, enough for its program to be looked up. Without a
    // program it writes text that is not JSON, which the repair below reports as ManifestGone, the
    // same as if there were no usable manifest.
    auto place = [&](const std::string& folder, const std::optional<fs::path>& program) {
        fs::create_directories(user(folder).parent_path());
        std::string text =
            program ? R"({"name":"com.kivodownloadmanager.host","path":")" + program->string() + "\"}"
                    : std::string("not json");
        ASSERT_TRUE(platform::write_text_file(user(folder), text));
    };
    // Chrome: a stale user manifest, a working system one: the user's goes.
    place(kUserFolders[0], gone_program);
    place(kSystemFolders[0], host);
    // Chromium: nothing for the user, a stale system one: the user gets one.
    place(kSystemFolders[1], gone_program);
    // Edge: a broken user manifest, nothing system-wide: rewritten.
    place(kUserFolders[2], std::nullopt);
    // Brave: working. Vivaldi and Firefox: nothing anywhere.
    place(kUserFolders[3], host);

    CommandResult repaired = repair_registration(places, host);
    ASSERT_FALSE(repaired.failure);
    // Three lines for six browsers: those that need no change are not mentioned. A line gives the
    // state of the user's manifest first, then that of the system-wide one, then what was done.
    ASSERT_EQ(repaired.lines.size(), 3u);
    EXPECT_EQ(repaired.lines[0],
              "Google Chrome: ProgramGone, for every user Alive: " + user(kUserFolders[0]).string() +
                  " removed (the system-wide manifest serves)");
    EXPECT_EQ(repaired.lines[1],
              "Chromium: none, for every user ProgramGone: now " + user(kUserFolders[1]).string());
    EXPECT_EQ(repaired.lines[2],
              "Microsoft Edge: ManifestGone, for every user none: now " + user(kUserFolders[2]).string());
    EXPECT_FALSE(fs::exists(user(kUserFolders[0])));
    EXPECT_EQ(manifest_status(user(kUserFolders[1])), Status::Alive);
    EXPECT_EQ(manifest_status(user(kUserFolders[2])), Status::Alive);
    // Vivaldi had no manifest of either kind, and repair does not add one. Chromium got one above
    // because a stale system-wide manifest was there.
    EXPECT_FALSE(fs::exists(user(kUserFolders[4])));

    // A second pass must find nothing left to do. Chrome now has no user manifest, but the working
    // system-wide one is enough.
    CommandResult nothing = repair_registration(places, host);
    EXPECT_EQ(nothing.lines, std::vector<std::string>{"com.kivodownloadmanager.host: nothing to repair"});
}

TEST_F(Registration, TheCommandsAsAUserRunsThem) {
    auto reg = run_host({"--register"});
    EXPECT_EQ(reg.exit_code, 0) << reg.err;
    EXPECT_TRUE(reg.out.ends_with("registered com.kivodownloadmanager.host for this user\n")) << reg.out;
    EXPECT_EQ(manifest_status(user(kUserFolders[0])), Status::Alive);
    auto manifest = platform::read_file(user(kUserFolders[0])).value_or("");
    EXPECT_NE(manifest.find("\"path\": \"" + kHostProgram + "\""), std::string::npos) << manifest;
    auto repair = run_host({"--repair"});
    EXPECT_EQ(repair.out, "com.kivodownloadmanager.host: nothing to repair\n");
    auto unreg = run_host({"--unregister", "--all-users"});
    EXPECT_EQ(unreg.exit_code, ::geteuid() == 0 ? 0 : 1);
    auto packaged = run_host({"--package-manifests", (root.path() / "pkg").string()});
    EXPECT_EQ(packaged.exit_code, 0) << packaged.err;
    auto system = platform::read_file(root.path() /
                                      "pkg/etc/opt/chrome/native-messaging-hosts/"
                                      "com.kivodownloadmanager.host.json");
    ASSERT_TRUE(system);
    // The test gave no host path, so it checks just the end of the one written; the closing quote
    // makes sure that nothing follows the program's name.
    EXPECT_NE(system->find("/bin/kivodownloadmanager-nmhost\""), std::string::npos) << *system;
    auto relative = run_host({"--package-manifests", "pkg"});
    EXPECT_EQ(relative.exit_code, 1);
    // An install to another prefix names the host where it will lie; anything but the host is refused.
    auto elsewhere = run_host(
        {"--package-manifests", (root.path() / "opt").string(), "/opt/kivo/bin/kivodownloadmanager-nmhost"});
    EXPECT_EQ(elsewhere.exit_code, 0) << elsewhere.err;
    auto placed = platform::read_file(root.path() /
                                      "opt/etc/chromium/native-messaging-hosts/"
                                      "com.kivodownloadmanager.host.json");
    ASSERT_TRUE(placed);
    EXPECT_NE(placed->find("\"path\": \"/opt/kivo/bin/kivodownloadmanager-nmhost\""), std::string::npos)
        << *placed;
    // The first is the right name on a relative path, the second an absolute path to another
    // program. Both have to be refused before any folder is made, as the check after the loop
    // confirms.
    for (const char* wrong : {"bin/kivodownloadmanager-nmhost", "/usr/bin/sh"})
        EXPECT_EQ(run_host({"--package-manifests", (root.path() / "x").string(), wrong}).exit_code, 1)
            << wrong;
    EXPECT_FALSE(fs::exists(root.path() / "x"));
}

// Whatever its first argument, a caller that is not the extension is refused with status 1 and registers
// nothing.
TEST_F(Registration, ARefusedCallerFailsWithItsReason) {
    // Here the first argument decides: --all-users before --register is refused, while
    // --unregister before --all-users is accepted as a command. --version with something behind
    // it, an origin without its final slash and an add-on id without a manifest path are refused
    // too.
    const std::vector<std::vector<std::string>> cases = {
        {"--all-users", "--register"},
        {"-x"},
        {"--version", "extra"},
        {"chrome-extension://kjbmfhagjcmejpclhfpobdpmkclphamp"},
        {"browser-host@kivodownloadmanager.com"},
    };
    for (const auto& args : cases) {
        auto run = run_host(args);
        EXPECT_EQ(run.exit_code, 1) << args[0];
        EXPECT_TRUE(run.err.starts_with("kivodownloadmanager-nmhost: refusing caller [\"" + args[0] + "\""))
            << run.err;
        // The reason goes to standard error. A browser reads framed messages from standard output,
        // so plain text there would be taken for a length.
        EXPECT_EQ(run.out, "") << args[0];
    }
    EXPECT_FALSE(fs::exists(user(kUserFolders[0])));
}

// Wherever the checkout lies: a host in a temporary folder registers into a test's root, never a browser's.
TEST_F(Registration, AHostInATemporaryFolderRegistersIntoATestRoot) {
    const fs::path copy = root.path() / "bin" / "kivodownloadmanager-nmhost";
    fs::create_directories(copy.parent_path());
    // run_host starts the program from the build folder, so this test sets up its own process. The
    // copy keeps the permission bits and can be run.
    ASSERT_TRUE(fs::copy_file(kHostProgram, copy));
    // The rule itself still refuses that folder.
    ASSERT_TRUE(refuse_temporary_folder(copy)) << copy;
    platform::ProcessSpec spec;
    spec.program = copy.string();
    spec.args = {"--register"};
    spec.environment.push_back({"KZO_TEST_REGISTRY", root.path().string()});
    spec.time_limit = std::chrono::seconds(30);
    auto reg = platform::run_process(spec);
    ASSERT_TRUE(reg);
    EXPECT_EQ(reg->exit_code, 0) << reg->err;
    auto manifest = platform::read_file(user(kUserFolders[0])).value_or("");
    EXPECT_NE(manifest.find("\"path\": \"" + copy.string() + "\""), std::string::npos) << manifest;
}

TEST_F(Registration, ATemporaryFolderIsRefused) {
    ::unsetenv("TMPDIR");
    // Each refusal names its own reason.
    EXPECT_EQ(
        refuse_temporary_folder("/tmp/x/kivodownloadmanager-nmhost").value_or(""),
        "/tmp/x is inside the system's temporary folder /tmp, which may be emptied at any time: browser "
        "integration is not registered. Move Kivo Download Manager to a folder of its own and run it "
        "from there");
    // This folder is not below /tmp; its name alone marks it as one an archive program unpacks
    // into, and the refusal gives that reason instead.
    EXPECT_TRUE(
        refuse_temporary_folder("/home/u/Rar$EXa1.234/kivodownloadmanager-nmhost")
            .value_or("")
            .starts_with("/home/u/Rar$EXa1.234 is a temporary folder, deleted once it quits (an archive "
                         "run without extracting it first)"));
    EXPECT_FALSE(refuse_temporary_folder("/usr/bin/kivodownloadmanager-nmhost"));
    ::setenv("TMPDIR", "/usr/lib", 1);
    // An absolute TMPDIR makes its folder count as temporary, so a path below /usr/lib is refused.
    // With a relative value the same path is accepted. The variable is unset before and after
    // because the whole process shares it.
    EXPECT_TRUE(refuse_temporary_folder("/usr/lib/kzo/kivodownloadmanager-nmhost"));
    ::setenv("TMPDIR", "relative", 1);
    EXPECT_FALSE(refuse_temporary_folder("/usr/lib/kzo/kivodownloadmanager-nmhost"));
    ::unsetenv("TMPDIR");
}

}  // namespace
}  // namespace kzo::nmhost
