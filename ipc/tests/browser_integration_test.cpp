/*
 * Checks how browsers are told where the native messaging host is, and how extension reports are
 * read back. A test root taken from an environment variable can replace the usual base folder, and
 * each browser's manifest path is built below that base. Manifests are written there, compared
 * with what already stands on disk, and read again to find the host program. The remaining tests
 * cover store links and the extension-seen file. File tests work in temporary folders, so the
 * user's own browser folders stay untouched.
 */
#include "ipc/browser_integration.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <string>

#include "platform/files/fs_helpers.hpp"
#include "testing/fuzz_input.hpp"
#include "testing/temp_dir.hpp"

namespace fs = std::filesystem;
using namespace kzo::ipc;

namespace {

// Replaces the content of an existing file but creates no folders; the stream closes on return, so
// the code under test sees all the bytes.
void write_bytes(const fs::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

mode_t current_umask() {
    // umask can only be read by setting it, and it holds for the whole process, so the old value
    // is put back at once.
    mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

std::string read_text(const fs::path& path) {
    return kzo::platform::read_file(path).value_or("<unreadable>");
}

TEST(BrowserRegistryRoot, OnlyAnAbsoluteExistingFolderCounts) {
    kzo::testing::TempDir dir;
    fs::create_directories(dir.path() / "root");
    write_bytes(dir.path() / "file", "x");
    std::string root = (dir.path() / "root").string();
    struct Case {
        // nullopt stands for an unset variable, as opposed to one set to an empty text.
        std::optional<std::string> value;
        bool accepted;
    };
    // Surrounding blanks and trailing slashes are trimmed, so both accepted spellings yield the
    // same path. The "//root" and "/root/../root" forms are refused although they lead to an
    // existing folder, and so is "/" itself.
    const Case cases[] = {
        {std::nullopt, false},
        {"", false},
        {"   ", false},
        {"/", false},
        {root, true},
        {" " + root + "//\t", true},
        {"relative/folder", false},
        {(dir.path() / "missing").string(), false},
        {(dir.path() / "file").string(), false},
        {dir.path().string() + "//root", false},
        {dir.path().string() + "/root/../root", false},
        {std::string("/tmp/\xff"), false},
    };
    for (const auto& c : cases) {
        auto got =
            browser_registry_root_from(c.value ? std::optional<std::string_view>(*c.value) : std::nullopt);
        EXPECT_EQ(got.has_value(), c.accepted) << c.value.value_or("<unset>");
        if (got && c.accepted) {
            EXPECT_EQ(*got, fs::path(root));
        }
    }
}

TEST(BrowserRegistryRoot, ReadsTheVariableAndMovesEveryManifest) {
    kzo::testing::TempDir dir;
    ASSERT_EQ(::setenv(kTestRegistryVariable, dir.path().c_str(), 1), 0);
    // Both values are fetched before the variable is removed, and no assertion stands in between
    // that could leave the test and let the setting reach later ones.
    auto root = browser_registry_root();
    auto base = manifest_base();
    ::unsetenv(kTestRegistryVariable);
    ASSERT_TRUE(root);
    EXPECT_EQ(*root, dir.path());
    EXPECT_EQ(base, dir.path());
    for (const auto& browser : native_messaging_browsers()) {
        fs::path p = manifest_path(browser, *base);
        EXPECT_EQ(p.filename(), "com.kivodownloadmanager.host.json");
        // The added slash matters: without it a sibling such as /tmp/ab would pass as lying below
        // /tmp/a.
        EXPECT_TRUE(p.string().starts_with(dir.path().string() + "/")) << p;
    }
    // Relies on the order of the browser table: entries 3 and 4 must remain these two browsers,
    // one below .config and one with a folder of its own in the home folder.
    EXPECT_EQ(
        manifest_path(native_messaging_browsers()[3], "/h"),
        "/h/.config/BraveSoftware/Brave-Browser/NativeMessagingHosts/com.kivodownloadmanager.host.json");
    EXPECT_EQ(manifest_path(native_messaging_browsers()[4], "/h"),
              "/h/.mozilla/native-messaging-hosts/com.kivodownloadmanager.host.json");
}

TEST(HostManifest, ChromiumAndFirefoxFormsAreWrittenInTheirLayout) {
    // Both lists are filled, yet each kind writes only its own: origins built from the ids for
    // Chromium, the ids as they are for Firefox.
    ManifestAllowed allowed{{"abcdefghijklmnopabcdefghijklmnop", "ponmlkjihgfedcbaponmlkjihgfedcba"},
                            {"host@kivo.example"}};
    // Members are in alphabetical order, indented by two spaces, with no line feed at the end;
    // quotes in the program path are escaped.
    EXPECT_EQ(host_manifest_text(ManifestKind::Chromium, "/opt/kivo/kivo \"nm\"host", allowed),
              "{\n"
              "  \"allowed_origins\": [\n"
              "    \"chrome-extension://abcdefghijklmnopabcdefghijklmnop/\",\n"
              "    \"chrome-extension://ponmlkjihgfedcbaponmlkjihgfedcba/\"\n"
              "  ],\n"
              "  \"description\": \"Kivo Download Manager\",\n"
              "  \"name\": \"com.kivodownloadmanager.host\",\n"
              "  \"path\": \"/opt/kivo/kivo \\\"nm\\\"host\",\n"
              "  \"type\": \"stdio\"\n"
              "}");
    EXPECT_EQ(host_manifest_text(ManifestKind::Firefox, "/opt/kivo/nmhost", allowed),
              "{\n"
              "  \"allowed_extensions\": [\n"
              "    \"host@kivo.example\"\n"
              "  ],\n"
              "  \"description\": \"Kivo Download Manager\",\n"
              "  \"name\": \"com.kivodownloadmanager.host\",\n"
              "  \"path\": \"/opt/kivo/nmhost\",\n"
              "  \"type\": \"stdio\"\n"
              "}");
}

TEST(HostManifest, WrittenUnderTheTestRootReadableByTheBrowser) {
    kzo::testing::TempDir root;
    ManifestAllowed allowed{{"abcdefghijklmnopabcdefghijklmnop"}, {"host@kivo.example"}};
    for (const auto& browser : native_messaging_browsers()) {
        fs::path path = manifest_path(browser, root.path());
        // No folder is made beforehand, so the write has to create the whole path to the manifest.
        auto wrote = write_host_manifest(path, browser.kind, "/opt/kivo/nmhost", allowed);
        ASSERT_TRUE(wrote) << wrote.error().text;
        // True means that the file was written, false that an equal one was left alone.
        EXPECT_TRUE(*wrote);
        EXPECT_EQ(read_text(path), host_manifest_text(browser.kind, "/opt/kivo/nmhost", allowed));
        struct stat st {};
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        // The expected mode follows the umask of the test run: 022 leaves 0644, 027 leaves 0640.
        EXPECT_EQ(st.st_mode & 0777, 0644u & ~current_umask()) << path;
        EXPECT_EQ(manifest_host_program(path), fs::path("/opt/kivo/nmhost"));
    }
    // Nothing is left beside the manifests (no temporary files of the save).
    std::size_t files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(root.path())) files += entry.is_regular_file();
    // A leftover file would raise the count, and two browsers sharing one manifest path would
    // lower it.
    EXPECT_EQ(files, native_messaging_browsers().size());
}

TEST(HostManifest, AnEqualObjectIsLeftAloneAndAChangedOneReplaced) {
    kzo::testing::TempDir root;
    fs::path path = root.path() / "com.kivodownloadmanager.host.json";
    ManifestAllowed allowed{{}, {"host@kivo.example"}};
    // The same object in another layout and member order counts as equal.
    std::string compact =
        "{\"type\":\"stdio\",\"path\":\"/opt/nm\",\"name\":\"com.kivodownloadmanager.host\","
        "\"description\":\"Kivo Download Manager\",\"allowed_extensions\":[\"host@kivo.example\"]}";
    write_bytes(path, compact);
    auto same = write_host_manifest(path, ManifestKind::Firefox, "/opt/nm", allowed);
    ASSERT_TRUE(same);
    EXPECT_FALSE(*same);
    // Unchanged bytes show that the file was not even rewritten in the standard layout.
    EXPECT_EQ(read_text(path), compact);

    auto moved = write_host_manifest(path, ManifestKind::Firefox, "/opt/elsewhere/nm", allowed);
    ASSERT_TRUE(moved);
    EXPECT_TRUE(*moved);
    EXPECT_EQ(manifest_host_program(path), fs::path("/opt/elsewhere/nm"));

    // Content that cannot be parsed counts as different and is replaced; it is not reported as an
    // error.
    write_bytes(path, "{ not json");
    auto mended = write_host_manifest(path, ManifestKind::Firefox, "/opt/nm", allowed);
    ASSERT_TRUE(mended);
    EXPECT_TRUE(*mended);
    EXPECT_EQ(read_text(path), host_manifest_text(ManifestKind::Firefox, "/opt/nm", allowed));
}

TEST(HostManifest, FailureNamesThePlace) {
    kzo::testing::TempDir root;
    // A regular file in place of a folder makes the creation fail for every user, even one whom
    // permissions would not stop.
    write_bytes(root.path() / "blocker", "a file where a folder should be");
    auto result =
        write_host_manifest(root.path() / "blocker" / "sub" / "m.json", ManifestKind::Chromium, "/x", {});
    ASSERT_FALSE(result);
    EXPECT_NE(result.error().text.find((root.path() / "blocker").string()), std::string::npos)
        << result.error().text;
}

TEST(HostManifest, ProgramIsReadRelativeToTheManifest) {
    kzo::testing::TempDir root;
    fs::path path = root.path() / "m.json";
    // A relative program path is resolved against the manifest's folder, not the working
    // directory.
    write_bytes(path, R"({"path":"bin/nmhost"})");
    EXPECT_EQ(manifest_host_program(path), root.path() / "bin/nmhost");
    // An empty path, a path that is no text, a value that is no object and broken JSON all give no
    // program, the same as a missing file.
    for (const char* bad : {R"({"path":""})", R"({"path":3})", "[]", "nope"}) {
        write_bytes(path, bad);
        EXPECT_EQ(manifest_host_program(path), std::nullopt) << bad;
    }
    EXPECT_EQ(manifest_host_program(root.path() / "missing.json"), std::nullopt);
}

TEST(ExtensionStoreLink, NeedsAValidId) {
    EXPECT_EQ(
        extension_store_link("chromewebstore.google.com", "abcdefghijklmnopabcdefghijklmnop"),
        "https://chromewebstore.google.com/detail/kivo-download-manager/abcdefghijklmnopabcdefghijklmnop");
    // A valid id has exactly 32 letters from a to p. The rows are empty, 31 letters, 33 letters,
    // 32 with a q at the end, and upper case.
    for (const char* id : {"", "abcdefghijklmnopabcdefghijklmno", "abcdefghijklmnopabcdefghijklmnopa",
                           "abcdefghijklmnopabcdefghijklmnoq", "ABCDEFGHIJKLMNOPABCDEFGHIJKLMNOP"})
        EXPECT_EQ(extension_store_link("store.example", id), std::nullopt) << id;
}

TEST(ExtensionSeen, LinesGiveBrowserAndVersion) {
    using E = ExtensionSeenEntry;
    struct Case {
        const char* text;
        std::vector<E> expect;
    };
    // Only the first tab separates, so "2\tbeta" stays whole as a version. Blank lines are
    // skipped, a missing version is empty, and carriage returns and other control characters are
    // dropped. The literal "\x01" is split from "2" because a hex escape would otherwise swallow
    // the digit.
    const Case cases[] = {
        {"Google Chrome\t1.4.2\n\n", {{"Google Chrome", "1.4.2"}}},
        {"Firefox\n", {{"Firefox", ""}}},
        {"Firefox\t\n  \t \nBrave\t2\tbeta", {{"Firefox", ""}, {"Brave", "2\tbeta"}}},
        {" Edge \t 3 \n", {{" Edge ", " 3 "}}},  // copied as they are
        {"", {}},
        {"\n\n", {}},
        {"Chromium\t1.0\r\nBrave\r\n", {{"Chromium", "1.0"}, {"Brave", ""}}},
        {"\x1b[31mEvil\x7f\t\x01"
         "2",
         {{"[31mEvil", "2"}}},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_extension_seen(c.text), c.expect) << c.text;
}

TEST(ExtensionSeen, AnyBytesGiveNamesWithoutControls) {
    // The fixed seed repeats the same inputs on every run; odd rounds use random input, even ones
    // a damaged copy of the good text.
    std::mt19937 rng(60);
    const std::string good = "Google Chrome\t1.4.2\nMozilla Firefox\t2.0\n";
    for (int i = 0; i < 4000; ++i) {
        const std::string input =
            i % 2 ? kzo::testing::random_input(rng, 200) : kzo::testing::damaged(rng, good);
        for (const auto& entry : parse_extension_seen(input)) {
            // The name ends at the first tab, so it can hold none, while a version may keep later
            // ones. Unsigned bytes are needed here: a signed char would make UTF-8 bytes negative
            // and fail the test.
            for (unsigned char c : entry.browser) EXPECT_TRUE(c >= 0x20 && c != 0x7f) << input;
            for (unsigned char c : entry.version) EXPECT_TRUE((c >= 0x20 && c != 0x7f) || c == '\t') << input;
        }
    }
}

TEST(ExtensionSeen, FileInTheDataFolder) {
    kzo::testing::TempDir data;
    // The file's presence and its content are separate answers: an empty file already counts as
    // seen but yields no entries.
    EXPECT_FALSE(extension_seen_in(data.path()));
    EXPECT_TRUE(read_extension_seen_in(data.path()).empty());

    write_bytes(data.path() / "extension-seen", "");
    EXPECT_TRUE(extension_seen_in(data.path()));
    EXPECT_TRUE(read_extension_seen_in(data.path()).empty());

    write_bytes(data.path() / "extension-seen", "Chromium\t1.0\n\n");
    EXPECT_EQ(read_extension_seen_in(data.path()), (std::vector<ExtensionSeenEntry>{{"Chromium", "1.0"}}));

    // One bad byte discards the whole content, including the readable name before it, while the
    // file still counts as seen.
    write_bytes(data.path() / "extension-seen", "Chromium\t\xff\n");  // not UTF-8: nothing
    EXPECT_TRUE(extension_seen_in(data.path()));
    EXPECT_TRUE(read_extension_seen_in(data.path()).empty());
}

}  // namespace
