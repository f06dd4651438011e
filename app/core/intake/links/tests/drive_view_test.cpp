/*
 * Feeds a table of captured requests to drive_view_address and checks that each gives the exact
 * Drive viewer address expected, or none. The captured address is the same in every row, so the
 * outcome turns on the video page and the referer alone. The rows cover an id read from the video
 * page's query, a fallback to a referer that is a Drive file, and the pages that must give
 * nothing.
 */
#include "app/core/intake/links/drive_view.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace kzo::app {
namespace {

TEST(DriveViewAddress, AStreamOfDrivesViewerBecomesTheDriveFile) {
    // 33 characters long; the rows that cut it to 24 expect it to be refused as an id.
    const std::string id33 = "1AbCdEfGhIjKlMnOpQrStUvWxYz012345";
    // The authuser here is 2 and the one in the first row is 1, so an address taken whole from the
    // referer can be told from one built out of an id.
    const std::string drive_page = "https://drive.google.com/file/d/" + id33 + "/view?authuser=2";
    struct Case {
        const char* what;
        // Nothing here leaves the request's field unset, which differs from an address that cannot
        // be read.
        std::optional<std::string> video_page;
        std::optional<std::string> referer;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"a driveid and an authuser",
         "https://rr3---sn-x.googlevideo.com/videoplayback?driveid=" + id33 + "&authuser=1", std::nullopt,
         "https://drive.google.com/file/d/" + id33 + "/view?authuser=1"},
        {"an empty authuser", "https://rr3.googlevideo.com/videoplayback?authuser=&driveid=" + id33,
         std::nullopt, "https://drive.google.com/file/d/" + id33 + "/view"},
        {"a docid on the user-content host", "https://lh3.googleusercontent.com/x?docid=" + id33,
         std::nullopt, "https://drive.google.com/file/d/" + id33 + "/view"},
        {"an upper-case host", "https://RR1.GoogleVideo.COM/v?driveid=" + id33, std::nullopt,
         "https://drive.google.com/file/d/" + id33 + "/view"},
        {"an id of 24 characters, the referer a Drive file",
         "https://a.googlevideo.com/v?docid=" + id33.substr(0, 24), drive_page, drive_page},
        {"an id of 24 characters, no referer", "https://a.googlevideo.com/v?docid=" + id33.substr(0, 24),
         std::nullopt, std::nullopt},
        {"the key in capitals", "https://a.googlevideo.com/v?DocId=" + id33, std::nullopt, std::nullopt},
        {"an id with a dot", "https://a.googlevideo.com/v?docid=" + id33 + ".x", std::nullopt, std::nullopt},
        {"an id with a percent sign", "https://a.googlevideo.com/v?docid=" + id33 + "%25", std::nullopt,
         std::nullopt},
        {"a Google domain inside the host only", "https://googlevideo.com.example.test/v?docid=" + id33,
         drive_page, std::nullopt},
        {"no video page, the referer a Drive file", std::nullopt, drive_page, std::nullopt},
        {"the page already a Drive file", drive_page, std::nullopt, drive_page},
        {"a Docs document is no Drive file", "https://docs.google.com/document/d/" + id33 + "/edit",
         std::nullopt, std::nullopt},
        {"not an address", "not an address", drive_page, std::nullopt},
        {"the first id pair counts", "https://a.googlevideo.com/v?driveid=" + id33 + "&docid=" + id33 + "ZZ",
         std::nullopt, "https://drive.google.com/file/d/" + id33 + "/view"},
    };
    for (const Case& c : cases) {
        ipc::IpcRequest request;
        request.url = "https://captured.test/stream";
        request.video_page = c.video_page;
        request.referer = c.referer;
        // The row's words go with a failure, and the loop still runs the rows after it.
        EXPECT_EQ(drive_view_address(request), c.expected) << c.what;
    }
}

}  // namespace
}  // namespace kzo::app
