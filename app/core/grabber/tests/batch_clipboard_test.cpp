// "Add batch download from clipboard" without a window: which text opens the Batch window on which pattern,
// which goes to the link grabber, and the two notices.

#include "app/core/view/links/batch_clipboard.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kzo::app {
namespace {

// Three tables run batch_from_clipboard over whole clipboard texts and check which alternative of
// its answer comes back: a pattern, a list of links or a notice. Each loop asserts the alternative
// first, since std::get on the wrong one throws, and prints the clipboard text so that a failing
// row names itself. The tests share only the two notices, which are compared in full, so new
// wording in the program needs the same change here.
constexpr const char* kNoText =
    "The clipboard holds no text. Copy some links, or a text with links in it, and try again.";
constexpr const char* kNoLinks =
    "No download links were found in the clipboard. Copy a text with http, https, ftp or magnet links in "
    "it, and try again.";

TEST(BatchClipboard, OneAddressWithAStarOrAShortNumberOpensTheBatchWindow) {
    struct Case {
        std::string text;
        // Reads as the address with its star, the first number, the last number and the width:
        // img007 gives 7, 7 and 3, while an address that already has a star gets 0, 10 and 1.
        ClipboardPattern opened;
    };
    // The last run of digits in the file name becomes the star: a2b33.part?x=9 gives 33, not the 2
    // before it nor the 9 in the query. In x%2012.bin the escape %20 is passed over and 12 is
    // left.
    const std::vector<Case> cases{
        {"http://www.example.org/img*.jpg", {"http://www.example.org/img*.jpg", "0", "10", "1"}},
        {"see http://www.example.org/img007.jpg here", {"http://www.example.org/img*.jpg", "7", "7", "3"}},
        {"http://www.example.org/img7.jpg", {"http://www.example.org/img*.jpg", "7", "7", "1"}},
        {"http://e.org/backup.7z.003", {"http://e.org/backup.7z.*", "3", "3", "3"}},
        {"http://e.org/a2b33.part?x=9", {"http://e.org/a2b*.part?x=9", "33", "33", "1"}},
        {"https://e.org/d1/.123456", {"https://e.org/d1/.*", "123456", "123456", "1"}},
        {"ftp://e.org/x%2012.bin", {"ftp://e.org/x%20*.bin", "12", "12", "1"}},
        {"http://e.org/img%2.jpg",
         {"http://e.org/img%*.jpg", "2", "2", "1"}},  // no escape: "%" alone skipped
    };
    for (const Case& c : cases) {
        const ClipboardBatch answer = batch_from_clipboard(c.text);
        ASSERT_TRUE(std::holds_alternative<ClipboardPattern>(answer)) << c.text;
        EXPECT_EQ(std::get<ClipboardPattern>(answer), c.opened) << c.text;
    }
}

TEST(BatchClipboard, SeveralLinksOrOneWithoutAShortNumberGoToTheGrabberAsClipboard) {
    struct Case {
        std::string text;
        std::vector<std::string> links;
    };
    // The last row's names both hold a short number, yet two links in one text rule out a pattern.
    const std::vector<Case> cases{
        {"http://e.org/img12345678.jpg", {"http://e.org/img12345678.jpg"}},  // 8 digits
        {"http://e.org/a%20b.jpg", {"http://e.org/a%20b.jpg"}},              // digits only in an escape
        {"http://e.org/12/readme.txt", {"http://e.org/12/readme.txt"}},      // digits in a folder only
        {"http://e.org/1.zip\nhttps://e.org/2.zip", {"http://e.org/1.zip", "https://e.org/2.zip"}},
    };
    for (const Case& c : cases) {
        const ClipboardBatch answer = batch_from_clipboard(c.text);
        ASSERT_TRUE(std::holds_alternative<ClipboardLinks>(answer)) << c.text;
        const auto& links = std::get<ClipboardLinks>(answer).links;
        // Stops the row on a wrong count, as the loop below indexes both lists by the same i.
        ASSERT_EQ(links.size(), c.links.size()) << c.text;
        for (std::size_t i = 0; i < links.size(); ++i) {
            EXPECT_EQ(links[i].address, c.links[i]) << c.text;
            EXPECT_EQ(links[i].package, "Clipboard") << c.text;
        }
    }
}

TEST(BatchClipboard, NoTextOrNoLinkIsANotice) {
    // A no-break space counts as blank. The last row gives its length, 10, because a plain literal
    // would end at the leading NUL and turn into the empty text, which gets the other notice.
    const std::vector<std::pair<std::optional<std::string>, std::string>> cases{
        {std::nullopt, kNoText},
        {"", kNoText},
        {" \t\n\u00a0", kNoText},
        {"just words, www.example.org and mailto:a@b.c", kNoLinks},
        {std::string("\0\xff\xfe binary", 10), kNoLinks},
    };
    for (const auto& [text, notice] : cases) {
        const ClipboardBatch answer = batch_from_clipboard(text);
        ASSERT_TRUE(std::holds_alternative<ClipboardNothing>(answer)) << text.value_or("(none)");
        EXPECT_EQ(std::get<ClipboardNothing>(answer).text, notice);
    }
}

}  // namespace
}  // namespace kzo::app
