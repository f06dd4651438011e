/*
 * Runs file_name_for from end to end, with the address, the hints and the flag on one side and the
 * finished name on the other. The main table follows the order of preference and shows where each
 * source gives way to the next. The tests after it cover a call without hints and names too long
 * for the cap, where the stem has to shrink and the extension has to survive.
 */
#include "engine/naming/name_for.hpp"

#include <gtest/gtest.h>

#include "engine/naming/file_name.hpp"

#include <vector>

namespace kzo::engine {
namespace {

struct Case {
    std::string address;
    NamingHints hints;
    // As the name comes after it and rows are filled by position, a row that gives a name must
    // spell this flag out too.
    bool type_extension = true;
    std::string name;
};

// Hints with a media type alone, so the address must supply the stem.
NamingHints mime(std::string type) {
    return NamingHints{std::nullopt, std::move(type), std::nullopt};
}

TEST(FileNameFor, FollowsTheNamingRules) {
    const std::vector<Case> cases = {
        {"https://host/files/report.pdf", {}, true, "report.pdf"},
        {"https://host/files/caf%C3%A9%20menu.pdf?x=1#f", {}, true, "caf\u00E9 menu.pdf"},
        {"https://host/", {}, true, "download"},
        {"https://host", {}, true, "download"},
        {"https://host/a/b/?name=x.mp4", {}, true, "download"},
        {"https://host/%2e%2e", {}, true, "download"},
        {"https://host/a%2Fb.txt", {}, true, "a_b.txt"},
        {"https://host/CON", {}, true, "_CON"},
        {"ftp://host/pub/file.iso", {}, true, "file.iso"},
        {"not an address", {}, true, "download"},
        // the media type's extension on no extension or a page one
        {"https://host/watch", mime("video/mp4"), true, "watch.mp4"},
        {"https://host/get.php?id=1", mime("video/webm; codecs=vp9"), true, "get.webm"},
        {"https://host/", mime("application/pdf"), true, "download.pdf"},
        {"https://host/clip.mkv", mime("video/mp4"), true, "clip.mkv"},
        {"https://host/watch", mime("video/mp4"), false, "watch"},
        {"https://host/get.php", mime("video/mp4"), false, "get.php"},
        {"https://host/watch", mime("text/html"), true, "watch"},
        // the Content-Disposition name
        {"https://host/get.php", {"Real Name.zip", "video/mp4", std::nullopt}, true, "Real Name.zip"},
        {"https://host/x.bin", {"noext", "application/pdf", std::nullopt}, true, "noext.pdf"},
        {"https://host/x.bin", {"a:b?.txt", std::nullopt, std::nullopt}, true, "a_b_.txt"},
        {"https://host/x.bin", {"...", std::nullopt, std::nullopt}, true, "x.bin"},
        // the video title replaces the stem, but not a Content-Disposition name
        {"https://host/videoplayback",
         {std::nullopt, "video/mp4", "My Video: Part 1"},
         true,
         "My Video_ Part 1.mp4"},
        {"https://host/v/clip.webm", {std::nullopt, std::nullopt, "Nice"}, true, "Nice.webm"},
        {"https://host/v/clip.webm", {std::nullopt, std::nullopt, " ?? "}, true, "__.webm"},
        {"https://host/v/clip.webm", {std::nullopt, std::nullopt, "..."}, true, "clip.webm"},
        {"https://host/v", {"file.mp4", "video/mp4", "Title"}, true, "file.mp4"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(file_name_for(c.address, &c.hints, c.type_extension), c.name) << "address: " << c.address;
}

TEST(FileNameFor, WithoutHintsUsesTheAddressAlone) {
    // Just the last dot splits the name, but stem and extension are joined again unchanged, so
    // .tar.gz stays whole.
    EXPECT_EQ(file_name_for("https://host/dir/archive.tar.gz"), "archive.tar.gz");
    EXPECT_EQ(file_name_for("https://host/dir/"), "download");
}

TEST(FileNameFor, ALongServerNameKeepsItsExtension) {
    std::string cjk;
    for (int i = 0; i < 300; ++i) cjk += "\u4E2D";
    // The name is 904 bytes, far past the cap. A plain cut would lose the .bin, so the test looks
    // at the ending as well as at the size.
    NamingHints hints{cjk + ".bin", std::nullopt, std::nullopt};
    const std::string from_disposition = file_name_for("https://host/get", &hints);
    EXPECT_TRUE(from_disposition.ends_with(".bin")) << from_disposition;
    EXPECT_LE(from_disposition.size(), kMaxNameBytes);
    const std::string from_address = file_name_for("https://host/" + std::string(300, 'v') + ".mp4");
    // The extension takes 4 of the 188 bytes, so the stem gives up 116 of its 300 letters.
    EXPECT_EQ(from_address, std::string(184, 'v') + ".mp4");
}

TEST(FileNameFor, LongTitleKeepsTheExtension) {
    // The title has no extension of its own. The media type adds .mp4 to the address's name, the
    // title then takes the stem's place and is cut to the 184 bytes left.
    NamingHints hints{std::nullopt, "video/mp4", std::string(300, 'x')};
    std::string name = file_name_for("https://host/watch", &hints);
    EXPECT_EQ(name, std::string(184, 'x') + ".mp4");
}

}  // namespace
}  // namespace kzo::engine
