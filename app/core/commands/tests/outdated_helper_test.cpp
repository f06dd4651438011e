/*
 * Feeds failure texts of helper tools to failure_points_at_old_helper and checks which of them
 * count as a sign that the helper is out of date.
 */
#include "app/core/commands/outdated_helper.hpp"

#include <gtest/gtest.h>

namespace kzo::app {
namespace {

TEST(OutdatedHelper, WhichFailuresAreWorthANewerHelper) {
    struct Case {
        ToolKind helper;
        std::string_view text;
        bool old;
    };
    // The helper decides as much as the words: "UNABLE TO EXTRACT", even in capitals, counts for
    // YtDlp, but the phrase doesn't for GalleryDl or Ffmpeg. A private video outranks it.
    const Case cases[] = {
        {ToolKind::YtDlp, "ERROR: [youtube] abc: UNABLE TO EXTRACT uploader id", true},
        {ToolKind::YtDlp, "ERROR: Sign in to confirm you\u2019re not a bot", true},
        {ToolKind::YtDlp, "ERROR: Private video. Unable to extract", false},
        {ToolKind::YtDlp, "HTTP Error 403: Forbidden (CERTIFICATE_VERIFY_FAILED)", false},
        {ToolKind::YtDlp, "ERROR: unable to download: Connection reset", false},
        {ToolKind::YtDlp, "not available in your country; unsupported url", false},
        {ToolKind::GalleryDl, "Unable to extract", false},
        {ToolKind::GalleryDl, "[error] No suitable extractor found for 'x'", true},
        {ToolKind::Ffmpeg, "unable to extract", false},
        {ToolKind::YtDlp, "", false},
    };
    for (const Case& c : cases) EXPECT_EQ(failure_points_at_old_helper(c.helper, c.text), c.old) << c.text;
}

}  // namespace
}  // namespace kzo::app
