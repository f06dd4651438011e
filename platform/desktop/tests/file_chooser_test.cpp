#include "platform/desktop/file_chooser.hpp"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <fstream>

#include "platform/desktop/open_address.hpp"
#include "platform/desktop/portal.hpp"
#include "platform/files/tests/temp_folder.hpp"
#include "platform/runtime/log.hpp"
#include "platform/text/text.hpp"

namespace kzo::platform {
namespace {

namespace fs = std::filesystem;
using test_helpers::TempFolder;

ChooserRequest request(ChooserKind kind, std::string title, std::optional<fs::path> folder, std::string name,
                       std::vector<ChooserFilter> filters, bool multiple = false) {
    return {kind, std::move(title), std::move(folder), std::move(name), std::move(filters), multiple};
}

const std::vector<ChooserFilter> kExeFilters{{"EXE", {"*.exe"}}, {"All files", {"*"}}};

TEST(FileChooser, ZenityArgumentsFollowTheSetUp) {
    struct Case {
        const char* what;
        ChooserRequest request;
        std::vector<std::string> args;
    };
    const std::vector<Case> cases{
        {"save as",
         request(ChooserKind::Save, "Save As", "/data/dl", "setup.exe", kExeFilters),
         {"--file-selection", "--save", "--confirm-overwrite", "--title=Save As",
          "--filename=/data/dl/setup.exe", "--file-filter=EXE | *.exe", "--file-filter=All files | *"}},
        {"save without a folder",
         request(ChooserKind::Save, "Export", std::nullopt, "sites.txt", {}),
         {"--file-selection", "--save", "--confirm-overwrite", "--title=Export", "--filename=sites.txt"}},
        {"open a torrent",
         request(ChooserKind::Open, "Open torrent file", std::nullopt, "",
                 {{"Torrent files", {"*.torrent"}}}),
         {"--file-selection", "--title=Open torrent file", "--file-filter=Torrent files | *.torrent"}},
        {"open several",
         request(ChooserKind::Open, "", "/srv/", "", {}, true),
         {"--file-selection", "--multiple", "--separator=\n", "--filename=/srv/"}},
        {"folder, filters ignored",
         request(ChooserKind::Folder, "Category folder", "/data/music", "ignored", kExeFilters),
         {"--file-selection", "--directory", "--title=Category folder", "--filename=/data/music/"}},
        {"folder at the default place",
         request(ChooserKind::Folder, "", std::nullopt, "", {}),
         {"--file-selection", "--directory"}},
    };
    for (const auto& c : cases) EXPECT_EQ(zenity_arguments(c.request), c.args) << c.what;
}

TEST(FileChooser, PortalOptionsFollowTheSetUp) {
    struct Case {
        const char* what;
        ChooserRequest request;
        PortalChooserCall call;
    };
    const std::vector<Case> cases{
        {"save as",
         request(ChooserKind::Save, "Save As", "/data/dl", "setup.exe", kExeFilters),
         {"SaveFile", "Save As", false, false, "setup.exe", "/data/dl", kExeFilters}},
        {"open several",
         request(ChooserKind::Open, "Import", std::nullopt, "x", {{"TXT", {"*.txt"}}}, true),
         {"OpenFile", "Import", false, true, std::nullopt, std::nullopt, {{"TXT", {"*.txt"}}}}},
        {"folder",
         request(ChooserKind::Folder, "Move to folder", ".", "", kExeFilters),
         {"OpenFile", "Move to folder", true, false, std::nullopt, ".", {}}},
        {"several folders are not asked for",
         request(ChooserKind::Folder, "", "", "", {}, true),
         {"OpenFile", "", true, false, std::nullopt, std::nullopt, {}}},
    };
    for (const auto& c : cases) {
        const PortalChooserCall got = portal_chooser_call(c.request);
        EXPECT_EQ(got.method, c.call.method) << c.what;
        EXPECT_EQ(got.title, c.call.title) << c.what;
        EXPECT_EQ(got.directory, c.call.directory) << c.what;
        EXPECT_EQ(got.multiple, c.call.multiple) << c.what;
        EXPECT_EQ(got.current_name, c.call.current_name) << c.what;
        EXPECT_EQ(got.current_folder, c.call.current_folder) << c.what;
        ASSERT_EQ(got.filters.size(), c.call.filters.size()) << c.what;
        for (std::size_t i = 0; i < got.filters.size(); ++i) {
            EXPECT_EQ(got.filters[i].name, c.call.filters[i].name) << c.what;
            EXPECT_EQ(got.filters[i].globs, c.call.filters[i].globs) << c.what;
        }
    }
}

TEST(FileChooser, OnlyLocalFileAddressesBecomePaths) {
    struct Case {
        std::string_view uri;
        std::optional<std::string> path;
    };
    const std::vector<Case> cases{
        {"file:///home/u/a.txt", "/home/u/a.txt"},
        {"file:///home/u/My%20File%25.txt", "/home/u/My File%.txt"},
        {"FILE:///x", "/x"},
        {"file://localhost/etc/x", "/etc/x"},
        {"file:///%D7%A9%D7%9C%D7%95%D7%9D", "/\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D"},
        {"file://otherhost/etc/x", std::nullopt},
        {"file://relative", std::nullopt},
        {"http://example.org/a.txt", std::nullopt},
        {"smb://server/share/a", std::nullopt},
        {"file:///a%2", std::nullopt},
        {"file:///a%zz", std::nullopt},
        {"file:///a%00b", std::nullopt},
        {"file:///a?b", std::nullopt},
        {"file:///a#b", std::nullopt},
        {"file:/tmp/x", "/tmp/x"},
        {"file://LocalHost/x", "/x"},
        {"file:/", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(file_uri_path(c.uri), c.path) << c.uri;
}

TEST(FileChooser, ZenityEndsAreReadAsAnswers) {
    struct Case {
        const char* what;
        std::optional<int> exit_code;
        std::string out;
        ChooserOutcome outcome;
        std::vector<fs::path> paths;
    };
    const std::vector<Case> cases{
        {"a choice", 0, "/home/u/a b.txt\n", ChooserOutcome::Chosen, {"/home/u/a b.txt"}},
        {"no trailing line feed", 0, "/x", ChooserOutcome::Chosen, {"/x"}},
        {"several", 0, "/a\n/b\n", ChooserOutcome::Chosen, {"/a", "/b"}},
        {"cancel", 1, "", ChooserOutcome::Cancelled, {}},
        {"cancel with output", 1, "/x\n", ChooserOutcome::Cancelled, {}},
        {"empty answer", 0, "\n", ChooserOutcome::Cancelled, {}},
        {"failure", 255, "/x\n", ChooserOutcome::Cancelled, {}},
        {"killed", std::nullopt, "/x\n", ChooserOutcome::Cancelled, {}},
    };
    for (const auto& c : cases) {
        ProcessResult result;
        result.exit_code = c.exit_code;
        if (!c.exit_code) result.term_signal = 9;
        result.out = c.out;
        const ChooserAnswer answer = zenity_answer(result);
        EXPECT_EQ(answer.outcome, c.outcome) << c.what;
        EXPECT_EQ(answer.paths, c.paths) << c.what;
    }
}

// A program in zenity's place: records its arguments (one per NUL) and answers as told.
struct StandIn {
    TempFolder dir{"kzo-chooser"};
    fs::path script = dir.path() / "chooser.sh";
    fs::path args = dir.path() / "args";

    StandIn(const std::string& answer, int code) {
        std::ofstream(script) << "#!/bin/sh\nprintf '%s\\0' \"$@\" >> '" << args.string() << "'\nprintf '"
                              << answer << "'\nexit " << code << "\n";
        fs::permissions(script, fs::perms::owner_all);
    }
    ChooserOptions options() const {
        ChooserOptions o;
        o.try_portal = false;
        o.zenity = script.string();
        return o;
    }
    std::vector<std::string> recorded() const {
        std::ifstream in(args, std::ios::binary);
        std::vector<std::string> out;
        std::string arg;
        while (std::getline(in, arg, '\0')) out.push_back(arg);
        return out;
    }
};

TEST(FileChooser, TheProgramsAnswerReachesTheCaller) {
    StandIn chooser("/data/dl/installer.exe\\n", 0);
    const auto req = request(ChooserKind::Save, "Save As", fs::path("/data/dl"), "setup.exe", kExeFilters);
    const ChooserAnswer answer = run_file_chooser(req, chooser.options());
    EXPECT_EQ(answer.outcome, ChooserOutcome::Chosen);
    EXPECT_EQ(answer.paths, std::vector<fs::path>{"/data/dl/installer.exe"});
    EXPECT_EQ(chooser.recorded(), zenity_arguments(req));
}

TEST(FileChooser, ExitOneIsACancelWithoutAWarning) {
    StandIn chooser("", 1);
    log::Capture log;
    const ChooserAnswer answer =
        run_file_chooser(request(ChooserKind::Folder, "", std::nullopt, "", {}), chooser.options());
    EXPECT_EQ(answer.outcome, ChooserOutcome::Cancelled);
    EXPECT_TRUE(answer.paths.empty());
    EXPECT_EQ(log.text(), "");
}

TEST(FileChooser, TheTestHookIsIgnoredOutsideTheOffscreenMode) {
    if (offscreen_test_mode()) GTEST_SKIP() << "KZO_OFFSCREEN=1 is set for this process";
    StandIn chooser("/etc/passwd", 0);
    ::setenv("KZO_TEST_FILE_CHOOSER", chooser.script.c_str(), 1);
    ChooserOptions options;
    options.try_portal = false;
    // The real zenity runs, and without a display it closes at once.
    options.environment = {{"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}};
    const ChooserAnswer answer =
        run_file_chooser(request(ChooserKind::Open, "", std::nullopt, "", {}), options);
    ::unsetenv("KZO_TEST_FILE_CHOOSER");
    EXPECT_EQ(answer.outcome, ChooserOutcome::Cancelled);
    EXPECT_TRUE(chooser.recorded().empty());
}

TEST(FileChooser, NoChooserAtAllClosesWithOneWarning) {
    ChooserOptions options;
    options.bus_address = "unix:path=/nonexistent/kzo-no-bus";
    options.zenity = "/nonexistent/kzo-no-zenity";
    log::Capture log;
    const ChooserAnswer answer =
        run_file_chooser(request(ChooserKind::Open, "", std::nullopt, "", {}), options);
    EXPECT_EQ(answer.outcome, ChooserOutcome::Cancelled);
    int warnings = 0;
    for (const auto& record : log.records()) warnings += record.level == log::Level::Warn ? 1 : 0;
    EXPECT_EQ(warnings, 1) << log.text();
    EXPECT_NE(log.text().find("closed without a choice"), std::string::npos) << log.text();
}

}  // namespace
}  // namespace kzo::platform
