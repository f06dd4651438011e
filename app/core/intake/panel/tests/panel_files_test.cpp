#include "app/core/intake/panel/panel_files.hpp"

#include <gtest/gtest.h>

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/core/intake/handoffs/window_links.hpp"
#include "platform/runtime/log.hpp"

namespace kzo::app {
namespace {

// The writer the window sets sees the absolute path; every outcome is logged under fileclip, and the
// off-screen test mode only logs.
TEST(PanelFiles, CopyFileToClipboardOutcomes) {
    struct Case {
        std::optional<bool> test_mode;
        std::optional<std::expected<void, ClipboardError>> writer;  // none: no writer set
        bool copied;
        const char* logged;
    };
    using Err = std::unexpected<ClipboardError>;
    const Case cases[] = {
        {true, std::expected<void, ClipboardError>{}, true, "clipboard (off-screen, not copied): the file "},
        {false, std::expected<void, ClipboardError>{}, true, "clipboard: the file "},
        {false, Err(ClipboardError{ClipboardError::Kind::Failed, "no owner"}), false,
         "not copied (Failed(\"no owner\"))"},
        {false, std::nullopt, false, "not copied (Unsupported)"},
    };
    const std::filesystem::path relative = "some dir/a b.zip";
    // A relative path goes in, and the absolute one is looked for both in the writer's argument
    // and in the log.
    const std::filesystem::path absolute = std::filesystem::current_path() / relative;
    for (const Case& c : cases) {
        // The writer captures this vector and the case by reference, and both end with the pass,
        // so every pass sets its own writer or an empty one.
        std::vector<std::filesystem::path> written;
        if (c.writer) {
            set_file_clipboard_writer([&](const std::filesystem::path& file) {
                written.push_back(file);
                return *c.writer;
            });
        } else {
            set_file_clipboard_writer({});
        }
        // A fresh capture per case keeps an earlier case's log lines from satisfying the searches
        // below.
        log::Capture capture;
        const auto done = copy_file_to_clipboard(relative, c.test_mode);
        EXPECT_EQ(done.has_value(), c.copied) << c.logged;
        EXPECT_NE(capture.text().find(c.logged), std::string::npos) << capture.text();
        EXPECT_NE(capture.text().find(absolute.string()), std::string::npos) << capture.text();
        // The writer is expected to run only when one is set and test mode is off: the first row
        // has a writer but test_mode true, so written stays empty; the second expects exactly one
        // absolute path.
        const bool asked = c.writer && !c.test_mode.value_or(false);
        EXPECT_EQ(written, asked ? std::vector{absolute} : std::vector<std::filesystem::path>{}) << c.logged;
        // The row without a writer also fails, but not with the writer's "no owner", so its error
        // is left out here.
        if (!c.copied && c.writer) {
            EXPECT_EQ(done.error(), (HandOffFailure{HandOffFailure::Kind::ClipboardFailed, "no owner"}));
            EXPECT_EQ(hand_off_log_text(done.error()), "no owner");
        }
    }
    set_file_clipboard_writer({});
}

// A second copy while one is under way is refused, not interleaved.
TEST(PanelFiles, CopyFileToClipboardWhileBusyIsRefused) {
    std::optional<std::expected<void, HandOffFailure>> inner;
    set_file_clipboard_writer([&](const std::filesystem::path&) -> std::expected<void, ClipboardError> {
        // Runs while the outer copy is still inside its writer, which is what makes the clipboard
        // busy.
        inner = copy_file_to_clipboard("/tmp/b.zip", false);
        return {};
    });
    EXPECT_TRUE(copy_file_to_clipboard("/tmp/a.zip", false));
    // An empty inner would mean the writer never ran, and the checks below would have nothing to
    // read.
    ASSERT_TRUE(inner);
    ASSERT_FALSE(inner->has_value());
    EXPECT_EQ(inner->error().kind, HandOffFailure::Kind::ClipboardBusy);
    EXPECT_EQ(hand_off_log_text(inner->error()), "the clipboard is in use in KZO");
    set_file_clipboard_writer({});
}

}  // namespace
}  // namespace kzo::app
