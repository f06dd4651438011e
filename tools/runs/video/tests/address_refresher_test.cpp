// The part server's address refresher over yt-dlp's answer for one format: a fresh https address with its
// headers, or the reason there is none, in the words the part server logs.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "json/reader.hpp"
#include "tools/runs/video/cut_part_step.hpp"

namespace kzo::tools {
namespace {

TEST(AddressRefresher, GivesTheFreshAddressOrWhyThereIsNone) {
    struct Case {
        const char* what;
        std::string answer;  // yt-dlp's entry for the format; empty: the page no longer offers it
        std::string address;
        std::string failure;
    } cases[] = {
        {"a plain address",
         R"({"format_id":"137","protocol":"https","url":"https://cdn.example/v.mp4",)"
         R"("http_headers":{"Referer":"https://video.example/"}})",
         "https://cdn.example/v.mp4", ""},
        {"gone", "", "", "the page no longer offers format 137"},
        {"protected",
         R"({"format_id":"137","protocol":"https","url":"https://cdn.example/v.mp4","has_drm":true})", "",
         "no address for the stream"},
        {"no http address", R"({"format_id":"137","protocol":"https","url":"ftp://cdn.example/v.mp4"})", "",
         "no address for the stream"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string asked;
        auto relookup = std::make_shared<const FormatRelookup>(
            [&](const std::string& id) -> std::expected<json::Value, RelookupFailure> {
                asked = id;
                if (c.answer.empty()) return std::unexpected(RelookupFailure(relookup_failure::Gone{id}));
                return *json::parse(c.answer);
            });
        const auto fresh = address_refresher(relookup)("137");
        EXPECT_EQ(asked, "137");
        if (!c.address.empty()) {
            ASSERT_TRUE(fresh) << fresh.error();
            EXPECT_EQ(fresh->address, c.address);
            EXPECT_EQ(fresh->headers, (HeaderTexts{{"Referer", "https://video.example/"}}));
        } else {
            ASSERT_FALSE(fresh);
            EXPECT_EQ(fresh.error(), c.failure);
        }
    }
}

}  // namespace
}  // namespace kzo::tools
