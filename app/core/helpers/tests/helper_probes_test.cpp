// The helper probes: the setup wizard's presence answer (the own Node.js copy, the tag handed back) over
// its channel, and the helpers view's scan, run at once, on its thread, or not at all without a folder.

#include "app/core/helpers/helper_probes.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "app/core/view/video/video_lookup_apply.hpp"
#include "testing/file_text.hpp"
#include "testing/temp_dir.hpp"
#include "tools/helpers/finders.hpp"
#include "tools/helpers/tool_records.hpp"

namespace kzo::app {
namespace {

using kzo::testing::write_file;

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The program's own Node.js copy in the tools folder, as an install leaves it.
void own_node(const fs::path& tools) {
    const fs::path exe = tools / "node" / "22.12.0" / "bin" / "node";
    write_file(exe, "#!/bin/sh\n");
    fs::permissions(exe, fs::perms::owner_all);
    write_file(tools / "node" / "current.json",
               *tools::serialize_installed(tools::Installed{"22.12.0", exe}));
}

TEST(HelperPresence, AnswersOnTheChannelWithTheTagUnchanged) {
    kzo::testing::TempDir tools;
    OwnedThreads owner;
    for (const std::uint8_t tag : {std::uint8_t{0}, std::uint8_t{7}, std::uint8_t{255}}) {
        auto [tx, rx] = platform::make_channel<HelperPresence>();
        probe_setup_helpers(owner, tx, tools.path(), tag);
        auto [status, answer] = rx.recv_for(10s);
        ASSERT_EQ(status, platform::RecvStatus::Value);
        EXPECT_EQ(answer->tag, tag);
        EXPECT_FALSE(answer->own_node) << "no own copy in an empty tools folder";
    }
    own_node(tools.path());
    EXPECT_TRUE(helper_presence(tools.path(), 3).own_node);
    // A node copy outside the folder is not the program's own.
    write_file(tools.path() / "node" / "current.json",
               *tools::serialize_installed(tools::Installed{"22.12.0", "/usr/bin/env"}));
    EXPECT_FALSE(helper_presence(tools.path(), 3).own_node);
}

TEST(HelperPresence, AWizardThatStoppedListeningLosesNothing) {
    kzo::testing::TempDir tools;
    auto [tx, rx] = platform::make_channel<HelperPresence>();
    { auto gone = std::move(rx); }
    OwnedThreads owner;  // the probe ends before the folder goes
    probe_setup_helpers(owner, tx, tools.path(), 1);
    tx = {};
    SUCCEED() << "the send fails quietly";
}

TEST(HelpersView, ScansAtOnceOnItsThreadOrNotAtAll) {
    kzo::testing::TempDir tools;
    own_node(tools.path());
    HelpersView none;
    none.in_background = true;
    probe_helpers_thread(none, 4);
    EXPECT_FALSE(none.probe.has_value()) << "no tools folder: no thread";
    EXPECT_FALSE(none.scan.has_value());

    HelpersView now;
    now.tools_folder = tools.path();
    now.in_background = false;
    probe_helpers_thread(now, 4);
    EXPECT_EQ(now.scanned_at_generation, 4u);
    ASSERT_TRUE(now.scan.has_value());
    EXPECT_FALSE(now.probe.has_value());
    const auto& node = now.scan->own[static_cast<std::size_t>(tools::ToolKind::JsRuntime)].installed;
    ASSERT_TRUE(node.has_value()) << "the own Node.js copy shows in the scan";
    EXPECT_EQ(node->version, "22.12.0");

    HelpersView later;
    later.tools_folder = tools.path();
    probe_helpers_thread(later, 9);
    EXPECT_EQ(later.scanned_at_generation, 9u);
    ASSERT_TRUE(later.probe.has_value());
    EXPECT_TRUE(take_helpers_scan(later, 10s));
    EXPECT_FALSE(later.probe.has_value()) << "one message, then the probe is done";
    EXPECT_TRUE(later.scan.has_value());
    EXPECT_FALSE(take_helpers_scan(later)) << "nothing more to take";
}

// The video window takes its helpers from the scan on the probe's thread: the same programs its own look-up
// would find, the own Node.js copy only when it lies in the tools folder.
TEST(HelpersView, TheVideoWindowReadsTheScanAsItsOwnLookUp) {
    struct Case {
        const char* name;
        std::optional<std::string> node;  // the recorded Node.js program; none: no own copy
        bool own_node;
    };
    const Case cases[] = {{"no own copy", std::nullopt, false},
                          {"the own copy", "", true},
                          {"a copy outside the tools folder", "/usr/bin/env", false}};
    for (const Case& c : cases) {
        kzo::testing::TempDir tools;
        if (c.node) own_node(tools.path());
        if (c.node && !c.node->empty())
            write_file(tools.path() / "node" / "current.json",
                       *tools::serialize_installed(tools::Installed{"22.12.0", *c.node}));
        HelpersView view;
        view.tools_folder = tools.path();
        probe_helpers_thread(view, 1);
        ASSERT_TRUE(take_helpers_scan(view, 10s)) << c.name;
        const VideoHelpers got = video_helpers_of(view);
        EXPECT_EQ(got.tools, tools.path()) << c.name;
        EXPECT_EQ(got.own_node, c.own_node) << c.name;
        EXPECT_EQ(got.own_node, helper_presence(tools.path(), 0).own_node) << c.name;
        const auto ytdlp = tools::find_helper(tools.path(), tools::ToolKind::YtDlp);
        EXPECT_EQ(got.ytdlp, ytdlp ? std::optional(ytdlp->exe) : std::nullopt) << c.name;
        const auto ffmpeg = tools::find_helper(tools.path(), tools::ToolKind::Ffmpeg);
        EXPECT_EQ(got.ffmpeg, ffmpeg ? std::optional(ffmpeg->exe) : std::nullopt) << c.name;
    }
    HelpersView nothing;
    EXPECT_EQ(video_helpers_of(nothing).tools, std::nullopt) << "no tools folder: nothing found";
    EXPECT_FALSE(video_helpers_of(nothing).ytdlp);
}

}  // namespace
}  // namespace kzo::app
