// The renderer choice's records, plans and marker files in a data folder of the test's own.

#include "app/ui/main/start/renderer_choice.hpp"

#include <gtest/gtest.h>

#include "platform/fs_helpers.hpp"
#include "testing/temp_dir.hpp"

namespace kzo::ui {
namespace {

constexpr std::int64_t kNow = 1'800'000'000;

TEST(RendererRecord, RoundTripsAndKeepsOneLine) {
    RendererFailure f{FailureReason::NoFirstFrame, "drew nothing\r\nat all", kNow, 3, kNow + 5, "llvmpipe"};
    const std::string text = renderer_record_text(f);
    // The text has to stay on the record's second line, so \r and \n each become a space, which is
    // why two spaces stand between "nothing" and "at".
    EXPECT_EQ(
        text,
        "NoFirstFrame\ndrew nothing  at all\nwhen=1800000000\ntries=3\ndrew=1800000005\nadapter=llvmpipe\n");
    auto back = parse_renderer_record(text);
    ASSERT_TRUE(back);
    // The line breaks cannot be got back from the record, so the expected failure takes the
    // flattened text before the comparison.
    f.text = "drew nothing  at all";
    EXPECT_EQ(*back, f);
    EXPECT_FALSE(parse_renderer_record("Sleepy\ntext\n"));
    EXPECT_FALSE(parse_renderer_record(""));
    // Numbers that do not read are left at their defaults.
    auto odd = parse_renderer_record("Other\nt\nwhen=soon\ntries=-4\n");
    ASSERT_TRUE(odd);
    EXPECT_EQ(odd->when, 0);
    EXPECT_EQ(odd->tries, 1u);
}

TEST(RendererPlan, OverridesAndFallbacks) {
    struct Case {
        std::optional<std::string> override_name;
        bool gl_out, mesa_out;
        std::vector<DrawKind> order, guarded;
        std::string reason;
    };
    using K = DrawKind;
    // With no usable override OpenGL comes first and is guarded, with Mesa behind it. OpenGL is
    // left out only while it alone is passed over: with both out, the plan goes back to the
    // default order, so there is still something to try. A named override beats the passed-over
    // state and leaves nothing guarded.
    const std::vector<Case> cases = {
        {std::nullopt, false, false, {K::OpenGl, K::Mesa}, {K::OpenGl}, "the default here"},
        {std::nullopt, true, false, {K::Mesa}, {}, "OpenGL can't draw KZO here: froze"},
        {std::nullopt, true, true, {K::OpenGl, K::Mesa}, {K::OpenGl}, "the default here"},
        {" LLVMpipe ", false, false, {K::Mesa}, {}, "the testing override (/renderer, KZO_RENDERER)"},
        {"gl", true, false, {K::OpenGl, K::Mesa}, {}, "the testing override (/renderer, KZO_RENDERER)"},
        {"vulkan", false, false, {K::OpenGl, K::Mesa}, {K::OpenGl}, "the default here"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.override_name.value_or("-") + (c.gl_out ? " gl out" : "") +
                     (c.mesa_out ? " mesa out" : ""));
        const RendererPlan plan = plan_renderers(c.override_name, c.gl_out, c.mesa_out, "froze");
        EXPECT_EQ(plan.order, c.order);
        EXPECT_EQ(plan.guarded, c.guarded);
        EXPECT_EQ(plan.reason, c.reason);
        // An override that names no renderer counts as none: "vulkan" parses to nothing, so the
        // plan is automatic, while " LLVMpipe " parses in spite of its spaces and capitals, so
        // that plan is not.
        EXPECT_EQ(plan.automatic, !c.override_name || !parse_renderer_name(*c.override_name));
    }
}

// KZO_RENDERER belongs to the whole process, so the test unsets it at the end to keep its value
// from later tests.
TEST(RendererOverride, SwitchBeforeVariable) {
    EXPECT_EQ(renderer_override({"--RENDERER", "mesa"}), "mesa");
    EXPECT_EQ(renderer_override({"/renderer", "  "}), std::nullopt);
    ::setenv("KZO_RENDERER", "opengl", 1);
    EXPECT_EQ(renderer_override({}), "opengl");
    // A switch with no value after it falls through to the variable.
    EXPECT_EQ(renderer_override({"/renderer"}), "opengl");
    ::setenv("KZO_RENDERER", " ", 1);
    EXPECT_EQ(renderer_override({}), std::nullopt);
    ::unsetenv("KZO_RENDERER");
}

class RendererMarkers : public ::testing::Test {
  protected:
    // GoogleTest builds the fixture anew for each test, so no test finds another's marker files.
    RendererMarkers() : dir("renderer-markers") {}
    kzo::testing::TempDir dir;
};

TEST_F(RendererMarkers, LeftoverStartMarkerPassesTheRendererOver) {
    const MarkerFiles files = renderer_marker_files(dir.path(), DrawKind::OpenGl);
    EXPECT_EQ(files.starting.filename(), "opengl-starting");
    EXPECT_EQ(files.failed.filename(), "opengl-unfit.txt");
    ASSERT_TRUE(platform::write_text_file(files.starting, ""));
    EXPECT_TRUE(renderer_passed_over(dir.path(), DrawKind::OpenGl, kNow));
    // The check itself turns the marker into a failure record and deletes it, so one broken start
    // is counted once.
    EXPECT_FALSE(std::filesystem::exists(files.starting));
    auto record = platform::read_file(files.failed);
    ASSERT_TRUE(record);
    EXPECT_EQ(
        *record,
        "EndedEarly\nthe last start with OpenGL ended before its first frame\nwhen=1800000000\ntries=1\n");
    // Still passed over the next day; a second failure counts the tries.
    EXPECT_TRUE(renderer_passed_over(dir.path(), DrawKind::OpenGl, kNow + 86'400));
    // The failure passed in says 1 try, yet the file ends at 2: the count goes on from the record
    // already there. It is dated kNow again, so an age of exactly kPassedOverSeconds already ends
    // the passing over.
    record_renderer_failure(dir.path(), DrawKind::OpenGl,
                            {FailureReason::NoFirstFrame, "again", kNow, 1, {}, {}});
    EXPECT_EQ(parse_renderer_record(*platform::read_file(files.failed))->tries, 2u);
    // After seven days it is tried again.
    EXPECT_FALSE(renderer_passed_over(dir.path(), DrawKind::OpenGl, kNow + kPassedOverSeconds));
    // Mesa's files are its own.
    EXPECT_FALSE(renderer_passed_over(dir.path(), DrawKind::Mesa, kNow));
}

TEST_F(RendererMarkers, DrawingAgainForgetsTheFailure) {
    const MarkerFiles gl = renderer_marker_files(dir.path(), DrawKind::OpenGl);
    const MarkerFiles mesa = renderer_marker_files(dir.path(), DrawKind::Mesa);
    // Mesa's files take the name llvmpipe, and its failure record ends in -failed where OpenGL's
    // ends in -unfit.
    EXPECT_EQ(mesa.starting.filename(), "llvmpipe-starting");
    EXPECT_EQ(mesa.failed.filename(), "llvmpipe-failed.txt");
    ASSERT_TRUE(platform::write_text_file(mesa.starting, ""));
    record_renderer_failure(dir.path(), DrawKind::OpenGl,
                            {FailureReason::Other, "no context", kNow, 1, {}, {}});
    ASSERT_TRUE(platform::write_text_file(gl.starting, ""));
    // As the program does: the watch is armed before the window draws.
    arm_first_frame_watch(dir.path(), DrawKind::OpenGl, std::chrono::minutes(1));
    // A first frame with OpenGL clears the starting markers of both renderers and OpenGL's own
    // failure record; a marker left behind would count as a start that ended early.
    note_first_frame(dir.path(), DrawKind::OpenGl);
    EXPECT_TRUE(first_frame_done());
    EXPECT_FALSE(std::filesystem::exists(gl.starting));
    EXPECT_FALSE(std::filesystem::exists(mesa.starting));
    EXPECT_FALSE(std::filesystem::exists(gl.failed));
}

}  // namespace
}  // namespace kzo::ui
