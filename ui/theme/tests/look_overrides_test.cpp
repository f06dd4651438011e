/*
 * Checks how a zoom override is parsed and how the fit audit keeps its log and its per-window
 * texts. Audit tests open a log in a temporary folder, take the guard from lock(), and write or
 * collect texts through it. That guard gives access to the written lines and the text lists, so
 * both are reached under the lock.
 */
#include "ui/theme/look_overrides.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "testing/temp_dir.hpp"

namespace kzo::ui::theme {
namespace {

// Both ends of the range, 0.5 and 4, are accepted.
TEST(ZoomOverride, TakesOnlyAWholeDecimalInRange) {
    struct Case {
        std::string_view text;
        std::optional<float> want;
    };
    const Case cases[] = {
        {"0.5", 0.5f},          {"4", 4.0f},
        {"1.25", 1.25f},        {"2e0", 2.0f},
        {"0.49", std::nullopt}, {"4.01", std::nullopt},
        {" 1.5", std::nullopt}, {"1.5 ", std::nullopt},
        {"1,5", std::nullopt},  {"NaN", std::nullopt},
        {"nan", std::nullopt},  {"inf", std::nullopt},
        {"", std::nullopt},     {"+1.5", std::nullopt},
        {"1.5x", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(parse_zoom(c.text), c.want) << "'" << c.text << "'";
}

std::string read_file(const std::filesystem::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(FitAudit, AFileInAMissingFolderLeavesTheAuditOff) {
    kzo::testing::TempDir dir;
    EXPECT_EQ(FitAudit::open(dir.path() / "missing" / "audit.log"), nullptr);
}

TEST(FitAudit, AppendsEachLineOncePerRun) {
    kzo::testing::TempDir dir;
    const auto file = dir.path() / "audit.log";
    // The temporary stream closes at the semicolon, so the earlier line is on disk before the
    // audit opens the file.
    std::ofstream(file) << "earlier run\n";
    auto audit = FitAudit::open(file);
    ASSERT_NE(audit, nullptr);
    {
        // The inner scope releases this guard before lock() is called again below.
        auto g = audit->lock();
        EXPECT_TRUE(g.write_once("en: overflow \"Save as\""));
        EXPECT_FALSE(g.write_once("en: overflow \"Save as\""));
        EXPECT_TRUE(g.write_once("en: overlap \"A\" / \"B\""));
    }
    EXPECT_FALSE(audit->lock().write_once("en: overflow \"Save as\""));
    // The audit is still open here, so written lines must not wait for its end to reach the file.
    EXPECT_EQ(read_file(file), "earlier run\nen: overflow \"Save as\"\nen: overlap \"A\" / \"B\"\n");
}

TEST(FitAudit, KeepsEachWindowsTextsForOneFrame) {
    kzo::testing::TempDir dir;
    auto audit = FitAudit::open(dir.path() / "audit.log");
    ASSERT_NE(audit, nullptr);
    auto g = audit->lock();
    g.texts(1, 10).push_back({.layer = 7, .order = 1, .visible = {{0, 0}, {10, 10}}, .text = "a"});
    g.texts(2, 10).push_back({.text = "other window"});
    EXPECT_EQ(g.texts(1, 10).size(), 1u);
    EXPECT_TRUE(g.texts(1, 11).empty());  // a new frame of that window
    EXPECT_EQ(g.texts(2, 10).size(), 1u);
}

}  // namespace
}  // namespace kzo::ui::theme
