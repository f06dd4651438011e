/*
 * Checks the text shown when a wanted format is not available, and the debug text of the same
 * types. The message starts with the reason and then lists the choices, or the raw formats if
 * there are no choices, or says that there are none. Two helpers build formats and choices with
 * just the fields that these texts depend on.
 */
#include "tools/video/video_info.hpp"

#include <gtest/gtest.h>

namespace kzo::tools {
namespace {

Format format(std::string id, std::string ext, std::optional<std::uint32_t> height, bool video, bool audio) {
    Format f;
    f.id = std::move(id);
    f.ext = std::move(ext);
    f.height = height;
    f.video = video;
    f.audio = audio;
    return f;
}

Choice choice(std::string label, std::optional<std::uint64_t> size, bool approx, std::string selector) {
    Choice c;
    c.label = std::move(label);
    c.size = size;
    c.approx = approx;
    c.selector = std::move(selector);
    return c;
}

// As soon as there are choices the formats are not shown, so "18" does not appear. A megabyte is
// 1048576 bytes, which makes 412000000 bytes 392.91 MB. An approximate size gets a "~", and an
// unknown one is left out.
TEST(NoFormatText, ListsChoicesBeforeFormats) {
    const NoFormat with_choices{
        "no 4320p here",
        {choice("Best", 412000000, false, "137+140"), choice("Worst", std::nullopt, false, "w"),
         choice("Audio", 1572864, true, "mp3:0")},
        {format("18", "mp4", 360, true, true)}};
    EXPECT_EQ(display_text(with_choices),
              "no 4320p here\nthe page offers (-f, or --quality with a height or compatible):\n"
              "  Best  392.91 MB    -f \"137+140\"\n"
              "  Worst    -f \"w\"\n"
              "  Audio  ~1.50 MB    -f \"mp3:0\"");
}

// Without a height that part is dropped, as for "140". An empty extension leaves its blank, hence
// the space before the comma after "y".
TEST(NoFormatText, ListsFormatsOrNothing) {
    EXPECT_EQ(display_text(NoFormat{"why", {}, {}}), "why\nthe page lists no format");
    const NoFormat formats{
        "why",
        {},
        {format("137", "mp4", 1080, true, false), format("140", "m4a", std::nullopt, false, true),
         format("x", "bin", std::nullopt, true, true), format("y", "", std::nullopt, false, false)}};
    EXPECT_EQ(display_text(formats),
              "why\nthe page's formats (yt-dlp's IDs, for -f):\n"
              "  137 mp4 1080p, picture only\n"
              "  140 m4a, sound only\n"
              "  x bin, picture and sound\n"
              "  y , neither");
}

// 5242 and 5243 bytes lie on either side of 0.005 MB, so the first shows as 0.00 and the second as
// 0.01.
TEST(NoFormatText, SizesRoundToHundredthsOfAMegabyte) {
    const std::pair<std::uint64_t, const char*> cases[] = {
        {1572864, "1.50 MB"}, {5242, "0.00 MB"}, {5243, "0.01 MB"}, {0, "0.00 MB"}, {1048576, "1.00 MB"}};
    for (const auto& [bytes, text] : cases) {
        const std::string shown = display_text(NoFormat{"", {choice("C", bytes, false, "s")}, {}});
        // The blanks before and the "-f" after are part of the search, so the size must stand
        // there complete and without a "~".
        EXPECT_NE(shown.find(std::string("  C  ") + text + "    -f"), std::string::npos)
            << bytes << ": " << shown;
    }
}

// Optional fields print as Some(...) or None and texts in quotes. The checks at the start, middle
// and end of the text also pin the order of the fields they name.
TEST(VideoInfoDebug, NamesEveryFieldInOrder) {
    Format f = format("137", "mp4", 1080, true, false);
    f.vcodec = "avc1";
    const std::string text = debug_text(f);
    EXPECT_TRUE(text.starts_with("Format { id: \"137\", ext: \"mp4\", height: Some(1080), fps: None"))
        << text;
    EXPECT_NE(text.find("vcodec: Some(\"avc1\"), acodec: None"), std::string::npos) << text;
    EXPECT_TRUE(text.ends_with("language: None }")) << text;
    EXPECT_TRUE(debug_text(NoFormat{"w", {choice("B", 1, true, "b")}, {}})
                    .starts_with("NoFormat { why: \"w\", choices: [Choice { label: \"B\""));
}

}  // namespace
}  // namespace kzo::tools
