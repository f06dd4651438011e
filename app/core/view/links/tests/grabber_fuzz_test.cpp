// Random bytes and random damage to a text of links: the finder never crashes, and every link it gives has an
// address and a file name without a folder in it; the clipboard batch's number finder never crashes either.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "app/core/view/links/batch_clipboard.hpp"
#include "app/core/view/links/links.hpp"
#include "testing/fuzz_input.hpp"

namespace kzo::app {
namespace {

using kzo::testing::damaged;
using kzo::testing::random_input;

TEST(LinksFuzz, LinksInTextTakesAnyBytes) {
    std::mt19937 rng(7);
    const std::string text =
        "see http://a.example/(x) and **https://b.example/y**. magnet:?xt=urn:btih:abc&amp;dn=z\n<\n"
        "http://e.example/f\nfilename: ../../x\n>\nthunder://QUFodHRwOi8vYS5jb20vWlo=";
    for (int i = 0; i < 3000; ++i) {
        std::string input = i % 2 ? random_input(rng, 400) : damaged(rng, text);
        for (const FoundLink& link : links_in_text(input)) {
            EXPECT_FALSE(link.address.empty());
            if (link.file_name) {
                EXPECT_EQ(link.file_name->find('/'), std::string::npos);
            }
        }
    }
}

// The clipboard batch reads whatever was copied: any bytes give one of its three answers, and a pattern has
// one "*" where a number of at most six digits stood.
TEST(LinksFuzz, TheClipboardBatchTakesAnyBytes) {
    std::mt19937 rng(11);
    const std::string text = "http://e.example/pics/img007.jpg?x=1#y https://e.example/a%2012.7z.003";
    for (int i = 0; i < 3000; ++i) {
        const std::string input = i % 2 ? random_input(rng, 300) : damaged(rng, text);
        const ClipboardBatch answer = batch_from_clipboard(input);
        const auto* pattern = std::get_if<ClipboardPattern>(&answer);
        if (pattern == nullptr || input.find('*') != std::string::npos) continue;
        EXPECT_EQ(std::ranges::count(pattern->address, '*'), 1) << pattern->address;
        EXPECT_EQ(pattern->from, pattern->to);
        EXPECT_LE(std::stoul(pattern->from), 999'999u);
        EXPECT_TRUE(pattern->size == "1" || pattern->size.size() == 1) << pattern->size;
    }
}

}  // namespace
}  // namespace kzo::app
