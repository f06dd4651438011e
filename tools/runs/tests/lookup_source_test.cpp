/*
 * Checks which of the browser's data goes along when a page's declared video is looked up next:
 * what belongs to the browser stays, what belonged to the one page request goes.
 */
#include "tools/runs/lookup_source.hpp"

#include <gtest/gtest.h>

namespace kzo::tools {
namespace {

TEST(LookupSource, KeepsTheBrowsersCookiesAndAgentAndDropsThePagesHeaders) {
    LookupSource first;
    ipc::BrowserCookie cookie;
    cookie.name = "sid";
    cookie.value = "1";
    cookie.domain = "page.example";
    first.cookie_jar = {cookie};
    first.referer = "https://start.example/";
    first.origin = "https://page.example";
    first.user_agent = "Agent/1";
    // This is the raw Cookie header of the page, apart from the jar above, whose cookies each
    // carry their own domain.
    first.cookies = "a=b";
    first.private_window = true;
    const LookupSource next = lookup_source("https://page.example/watch", first);
    EXPECT_EQ(next.cookie_jar, first.cookie_jar);
    EXPECT_EQ(next.user_agent, "Agent/1");
    EXPECT_TRUE(next.private_window);
    // The page just read becomes the referer, in place of the one that had led to it.
    EXPECT_EQ(next.referer, "https://page.example/watch");
    EXPECT_FALSE(next.origin);
    EXPECT_FALSE(next.cookies);
    // The page's Cookie header would otherwise be written for the declared video's host.
    const auto text = cookie_file_text(next, "https://video.example/v.mp4");
    ASSERT_TRUE(text);
    // Name and value stand side by side in the file, separated by tabs, so this finds the jar's
    // cookie and the next line rules out the header's.
    EXPECT_NE(text->find("\tsid\t1"), std::string::npos) << *text;
    EXPECT_EQ(text->find("\ta\tb"), std::string::npos) << *text;
}

}  // namespace
}  // namespace kzo::tools
