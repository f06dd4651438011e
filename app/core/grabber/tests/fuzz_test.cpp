// Random bytes and random damage to a text of links: the finder never crashes, and every link it gives has an
// address and a file name without a folder in it.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "app/core/grabber/links.hpp"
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

}  // namespace
}  // namespace kzo::app
