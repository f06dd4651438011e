// Sharing a file: the test mode logs it and succeeds; otherwise the desktop offers no share sheet and the
// caller gets the reason, also in the log. A relative path is made absolute in both.

#include "platform/desktop/share_sheet.hpp"

#include <gtest/gtest.h>

#include "platform/runtime/log.hpp"

namespace kzo::platform {
namespace {

namespace fs = std::filesystem;

TEST(ShareSheet, OnlyTheTestModeTakesTheFile) {
    const fs::path absolute = fs::current_path() / "a file.bin";
    struct Case {
        bool test_mode;
        fs::path file;
        bool shared;
        log::Level level;
        std::string line;
    } cases[] = {
        {true, absolute, true, log::Level::Info, "share (off-screen, not shown): " + absolute.string()},
        {true, "a file.bin", true, log::Level::Info, "share (off-screen, not shown): " + absolute.string()},
        {false, absolute, false, log::Level::Warn,
         "share: " + absolute.string() + " not shared (sharing isn't available on this system)"},
        {false, "a file.bin", false, log::Level::Warn,
         "share: " + absolute.string() + " not shared (sharing isn't available on this system)"},
    };
    for (const Case& c : cases) {
        log::Capture capture;
        const auto done = start_share_sheet(c.file, {.test_mode = c.test_mode});
        EXPECT_EQ(done.has_value(), c.shared) << c.line;
        if (!done) {
            EXPECT_EQ(done.error(), ShareRefusal::NotAvailable);
            EXPECT_EQ(share_refusal_text(done.error()), "sharing isn't available on this system");
        }
        const auto records = capture.records();
        ASSERT_EQ(records.size(), 1u) << capture.text();
        EXPECT_EQ(records[0].level, c.level) << c.line;
        EXPECT_EQ(records[0].message, c.line);
    }
}

}  // namespace
}  // namespace kzo::platform
