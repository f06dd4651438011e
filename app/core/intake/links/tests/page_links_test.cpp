/*
 * Checks how a page's links sent in parts are gathered, dropped when they wait too long, and
 * turned into entries. The state between calls lives in a PagePartsBuffer that each case makes
 * afresh, and the time is passed in, so a minute goes by without sleeping. The parts go through
 * one helper, which also checks that the part marker has been taken out of the request. Dropped
 * pages are seen both in the buffer and in the captured log.
 */
#include "app/core/intake/links/page_links.hpp"

#include <gtest/gtest.h>

#include "platform/runtime/log.hpp"

namespace kzo::app {
namespace {

using namespace std::chrono_literals;
using Time = std::chrono::steady_clock::time_point;

// Builds a request that carries a part marker and its links; the index counts from 0, so a page of
// two parts has the indexes 0 and 1.
ipc::IpcRequest part(std::string batch, std::uint32_t index, std::uint32_t count,
                     std::vector<std::string> links) {
    ipc::IpcRequest r;
    r.links_part = ipc::LinksPart{std::move(batch), index, count};
    r.links = std::move(links);
    return r;
}

// The request is taken by value: the marker is removed from this copy only, and a caller can still
// read its own, as the broken marker test does for its failure text.
PartOutcome gather(PagePartsBuffer& buffer, ipc::IpcRequest r, Time now) {
    PartOutcome outcome = gather_page_links(buffer, r, now);
    EXPECT_FALSE(r.links_part) << "the marker is always taken out";
    return outcome;
}

// An outcome that is not complete gives a one-entry list that no test expects, so the comparison
// fails with readable text instead of std::get throwing.
std::vector<std::string> links_of(const PartOutcome& outcome) {
    auto* done = std::get_if<PartsComplete>(&outcome);
    return done ? done->request.links : std::vector<std::string>{"not complete"};
}

// An hour past the clock's zero, so a time a few seconds before it is still positive.
const Time t0{std::chrono::hours(1)};

TEST(PageParts, OnePartIsCompleteAtOnce) {
    PagePartsBuffer buffer;
    ipc::IpcRequest r = part("a", 0, 1, {"http://e.com/1"});
    r.referer = "http://e.com/";
    PartOutcome outcome = gather(buffer, r, t0);
    EXPECT_EQ(links_of(outcome), (std::vector<std::string>{"http://e.com/1"}));
    EXPECT_EQ(std::get<PartsComplete>(outcome).request.referer, "http://e.com/");
    EXPECT_TRUE(buffer.pages.empty());
}

// The part with index 1 arrives first and opens the page. The links are still joined by index,
// while the other fields, such as the cookies, stay those of the request that opened it.
TEST(PageParts, PartsOutOfOrderComeBackInPartOrderWithTheOpenersKeys) {
    PagePartsBuffer buffer;
    ipc::IpcRequest second = part("a", 1, 2, {"http://e.com/2"});
    second.page_images = {"http://e.com/2"};
    second.cookies = "from-part-1";
    auto waiting = gather(buffer, second, t0);
    // One part is in out of two.
    EXPECT_EQ(std::get<PartsWaiting>(waiting), (PartsWaiting{1, 2}));
    ipc::IpcRequest first = part("a", 0, 2, {"http://e.com/1"});
    first.cookies = "from-part-0";
    auto done = gather(buffer, first, t0 + 1s);
    EXPECT_EQ(links_of(done), (std::vector<std::string>{"http://e.com/1", "http://e.com/2"}));
    EXPECT_EQ(std::get<PartsComplete>(done).request.page_images,
              (std::vector<std::string>{"http://e.com/2"}));
    // The opener is the first part to arrive, not the one with index 0, whose cookies are left
    // out.
    EXPECT_EQ(std::get<PartsComplete>(done).request.cookies, "from-part-1");
}

// Sending index 0 twice fills one slot, not two: the page still waits for index 1, and the later
// links win.
TEST(PageParts, ARepeatedPartReplacesItsSlot) {
    PagePartsBuffer buffer;
    gather(buffer, part("a", 0, 2, {"old"}), t0);
    gather(buffer, part("a", 0, 2, {"new"}), t0);
    EXPECT_EQ(links_of(gather(buffer, part("a", 1, 2, {"last"}), t0)),
              (std::vector<std::string>{"new", "last"}));
}

// Each request breaks one limit: a batch of 1 to 64 characters with no space or underscore, a
// count from 1 to 256, and an index below the count. A refused part must not leave a page open in
// the buffer.
TEST(PageParts, BrokenMarkersAreNoParts) {
    const std::string long_id(65, 'a');
    for (const ipc::IpcRequest& r :
         {part(long_id, 0, 1, {"x"}), part("a b", 0, 1, {"x"}), part("a_b", 0, 1, {"x"}),
          part("", 0, 1, {"x"}), part("a", 0, 0, {"x"}), part("a", 0, 257, {"x"}), part("a", 3, 3, {"x"})}) {
        PagePartsBuffer buffer;
        EXPECT_TRUE(std::holds_alternative<NotAPart>(gather(buffer, r, t0))) << r.links_part->batch;
        EXPECT_TRUE(buffer.pages.empty());
    }
    PagePartsBuffer buffer;
    // The largest values that still pass: 64 characters, a count of 256 and its last index, 255. A
    // part without links is a part all the same.
    EXPECT_TRUE(
        std::holds_alternative<PartsWaiting>(gather(buffer, part(std::string(64, 'Z'), 255, 256, {}), t0)));
    EXPECT_TRUE(std::holds_alternative<NotAPart>(gather(buffer, ipc::IpcRequest{}, t0)));
}

// A page is known by its batch and count together, so "a" of 2 and "a" of 3 are two pages. With
// four open, the fifth pushes out the one with the oldest time, and the others keep their order:
// "a" of 2, "b", "c", "d".
TEST(PageParts, AnotherCountIsAnotherPageAndAFifthEvictsTheStalest) {
    PagePartsBuffer buffer;
    gather(buffer, part("a", 0, 2, {}), t0 + 5s);
    // It opened second but carries the earliest time, so dropping by position would remove the
    // wrong page.
    gather(buffer, part("a", 0, 3, {}), t0 + 1s);  // the stalest
    gather(buffer, part("b", 0, 2, {}), t0 + 2s);
    gather(buffer, part("c", 0, 2, {}), t0 + 3s);
    ASSERT_EQ(buffer.pages.size(), 4u);
    log::Capture captured;
    gather(buffer, part("d", 0, 2, {}), t0 + 6s);
    ASSERT_EQ(buffer.pages.size(), 4u);
    // Both "a" pages share a batch, so the count shows which of them stayed.
    EXPECT_EQ(buffer.pages[0].count, 2u);
    EXPECT_EQ(buffer.pages[1].batch, "b");
    EXPECT_EQ(buffer.pages[3].batch, "d");
    EXPECT_NE(
        captured.text().find("browser integration: a page's links dropped, 1 of 3 parts in (more pages' "
                             "links came meanwhile)"),
        std::string::npos)
        << captured.text();
}

// A request without a marker is enough to clear an old page: at 59 seconds it stays, at 60 it
// goes.
TEST(PageParts, AMinuteWithoutAPartDropsThePageAtTheNextRequestOfAnyKind) {
    PagePartsBuffer buffer;
    gather(buffer, part("a", 0, 2, {"x"}), t0);
    gather(buffer, ipc::IpcRequest{}, t0 + 59s);
    EXPECT_EQ(buffer.pages.size(), 1u);
    log::Capture captured;
    gather(buffer, ipc::IpcRequest{}, t0 + 60s);
    EXPECT_TRUE(buffer.pages.empty());
    EXPECT_NE(captured.text().find("browser integration: a page's links dropped, 1 of 2 parts came"),
              std::string::npos)
        << captured.text();
    // The late part opens a page of its own.
    EXPECT_TRUE(std::holds_alternative<PartsWaiting>(gather(buffer, part("a", 1, 2, {"y"}), t0 + 61s)));
}

// The minute runs from the first part. At 60 seconds the last part is only 10 seconds old, and the
// page is dropped even so.
TEST(PageParts, ASetWaitsAMinuteFromItsFirstPartWhateverCameSince) {
    struct Case {
        const char* name;
        std::chrono::seconds at;
        bool keep;
    };
    for (const Case& c : {Case{"just started", 0s, true},
                          {"59 seconds", 59s, true},
                          {"60 seconds", 60s, false},
                          {"an hour", 3600s, false},
                          {"a clock that went back", -5s, true}}) {
        SCOPED_TRACE(c.name);
        PagePartsBuffer buffer;
        gather(buffer, part("a", 0, 3, {"x"}), t0);
        gather(buffer, part("a", 2, 3, {"z"}), t0 + 50s);  // a later part does not restart the minute
        log::Capture captured;
        // A time before the first part, as in the row at -5 seconds, counts as not yet stale.
        drop_stale_page_links(buffer, t0 + c.at);
        EXPECT_EQ(buffer.pages.size(), c.keep ? 1u : 0u);
        const auto records = captured.records();
        // A page that stays must not be logged either.
        if (c.keep) {
            EXPECT_TRUE(records.empty()) << captured.text();
            continue;
        }
        // Stops the test here when the count is wrong, as the lines below read the first record.
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].level, log::Level::Warn);
        EXPECT_EQ(records[0].target, "kzo_app::linkparts");
        EXPECT_EQ(records[0].message, "browser integration: a page's links dropped, 2 of 3 parts came");
    }
}

// Cookies need the same host, compared without regard to case, and must not go from an https page
// to an http link; from http to https they may. When either address cannot be read, the entry is
// still made with its address and referer, but without cookies.
TEST(PageLinkEntries, CookiesOnlyOnTheSameHostAndNeverFromHttpsToHttp) {
    struct Case {
        const char* link;
        const char* referer;
        bool cookies;
    };
    for (Case c : {Case{"https://e.com/a", "https://E.com/page", true},
                   {"http://e.com/a", "https://e.com/page", false},
                   {"https://e.com/a", "http://e.com/page", true},
                   {"https://other.com/a", "https://e.com/page", false},
                   {"not a link", "https://e.com/page", false},
                   {"https://e.com/a", "not a page", false}}) {
        auto entries = page_link_entries({c.link}, std::string(c.referer), std::string("k=v"),
                                         std::string("UA"), true, {});
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].cookie.has_value(), c.cookies) << c.link << " from " << c.referer;
        EXPECT_EQ(entries[0].address, c.link);
        EXPECT_EQ(entries[0].referer, c.referer);
        EXPECT_EQ(entries[0].user_agent, "UA");
        EXPECT_TRUE(entries[0].private_window);
    }
    // The image mark goes to the link that also stands in the list of page images. With no referer
    // there is no host to compare, so the cookie is held back.
    auto entries = page_link_entries({"http://e.com/p.png", "http://e.com/f.zip"}, std::nullopt,
                                     std::string("k=v"), std::nullopt, false, {"http://e.com/p.png"});
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_TRUE(entries[0].page_image);
    EXPECT_FALSE(entries[1].page_image);
    EXPECT_FALSE(entries[0].cookie);
}

}  // namespace
}  // namespace kzo::app
