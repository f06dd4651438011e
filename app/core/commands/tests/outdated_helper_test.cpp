#include "app/core/commands/outdated_helper.hpp"

#include <gtest/gtest.h>

namespace kzo::app {
namespace {

TEST(OutdatedHelper, WhichFailuresAreWorthANewerHelper) {
    struct Case {
        HelperKind helper;
        std::string_view text;
        bool old;
    };
    const Case cases[] = {
        {HelperKind::YtDlp, "ERROR: [youtube] abc: UNABLE TO EXTRACT uploader id", true},
        {HelperKind::YtDlp, "ERROR: Sign in to confirm you\u2019re not a bot", true},
        {HelperKind::YtDlp, "ERROR: Private video. Unable to extract", false},
        {HelperKind::YtDlp, "HTTP Error 403: Forbidden (CERTIFICATE_VERIFY_FAILED)", false},
        {HelperKind::YtDlp, "ERROR: unable to download: Connection reset", false},
        {HelperKind::YtDlp, "not available in your country; unsupported url", false},
        {HelperKind::GalleryDl, "Unable to extract", false},
        {HelperKind::GalleryDl, "[error] No suitable extractor found for 'x'", true},
        {HelperKind::Ffmpeg, "unable to extract", false},
        {HelperKind::YtDlp, "", false},
    };
    for (const Case& c : cases) EXPECT_EQ(failure_points_at_old_helper(c.helper, c.text), c.old) << c.text;
}

}  // namespace
}  // namespace kzo::app
