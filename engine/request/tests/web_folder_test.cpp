// Folder walks: web folder index pages (generated fakes for the limits) and FTP folders through a fake
// session, and the names that must never lead out of the folder.

#include "engine/request/web_folder.hpp"

#include <gtest/gtest.h>

#include "engine/failure/download_failure.hpp"
#include "engine/failure/failure_texts.hpp"
#include "engine/request/tests/fake_site.hpp"
#include "platform/runtime/runtime.hpp"

namespace kzo::engine {
namespace {

using namespace test;

// The start page is taken straight from the fake's map, as a caller hands over a page it already
// has. Only sub-folder pages go through `fetch_from`, so the start address should not turn up
// among the asked ones. `at` throws when a test forgot to register the start page.
std::expected<FolderListing, engine::DownloadFailure> walk(const std::shared_ptr<FakeSite>& site,
                                                           const std::string& first) {
    return run(list_web_folder(site->pages.at(first), ListingRequest{{}, fetch_from(site)}));
}

std::vector<std::string> addresses(const FolderListing& listing) {
    std::vector<std::string> out;
    for (const auto& entry : listing.entries) out.push_back(entry.address);
    return out;
}

TEST(WebFolder, WalksSubFoldersBreadthFirstAndOnlyBelowTheStart) {
    auto site = std::make_shared<FakeSite>();
    // "sub/" and "/pub/sub/" are the same folder and must be listed once. "sub/deeper/z.bin" lies
    // below the start but is no direct child, so it is dropped and "deeper" is not visited on its
    // account.
    site->index("http://h.test/pub/",
                {"../", "?C=N;O=D", "?C=M;O=A", "a.bin", "sub/", "/pub/sub/", "http://other.test/pub/x.bin",
                 "/elsewhere/y.bin", "sub/deeper/z.bin", "#top", "second/"});
    site->index("http://h.test/pub/sub/", {"../", "c%20d.bin", "inner/"});
    site->index("http://h.test/pub/second/", {"/pub/", "e.bin"});
    site->index("http://h.test/pub/sub/inner/", {"../../", "f.bin"});
    const auto got = walk(site, "http://h.test/pub/");
    ASSERT_TRUE(got) << engine::failure_log_text(got.error());
    EXPECT_EQ(got->name, "pub");
    EXPECT_FALSE(got->partial);
    // The order is part of the check: both folders of the first level give their files before
    // "inner", though "inner" is found inside "sub", the earlier of the two. Addresses keep their
    // percent encoding ("c%20d.bin").
    const std::vector<FolderEntry> want = {
        {std::nullopt, "http://h.test/pub/a.bin", "http://h.test/pub/", {}},
        {std::nullopt, "http://h.test/pub/sub/c%20d.bin", "http://h.test/pub/sub/", {"sub"}},
        {std::nullopt, "http://h.test/pub/second/e.bin", "http://h.test/pub/second/", {"second"}},
        {std::nullopt, "http://h.test/pub/sub/inner/f.bin", "http://h.test/pub/sub/inner/", {"sub", "inner"}},
    };
    EXPECT_EQ(got->entries, want);
    // Each folder once; nothing above the start, on another host or a sort order.
    EXPECT_EQ(site->asked_addresses(),
              (std::vector<std::string>{"http://h.test/pub/sub/", "http://h.test/pub/second/",
                                        "http://h.test/pub/sub/inner/"}));
}

TEST(WebFolder, NamesThatWouldLeadOutAreLeftOut) {
    auto site = std::make_shared<FakeSite>();
    // These links hide dots, slashes and backslashes behind percent encoding, once or twice over.
    // "..%2f..%2fetc%2fpasswd" has no plain "/", so it looks like a single file name until it is
    // decoded.
    site->index("http://h.test/d/",
                {"%2e%2e/", "%2E%2E/x.bin", "..%2f..%2fetc%2fpasswd", "a%5c..%5cb.bin", "%252e%252e/",
                 ".%2e/", "back%5cslash/", "ok.bin", "%2e/", "nul%00.bin"});
    // The parent has a real index, so a walk that climbed out would bring back "secret.bin" or at
    // least leave its request in `asked`.
    site->index("http://h.test/", {"secret.bin"});
    const auto got = walk(site, "http://h.test/d/");
    ASSERT_TRUE(got) << engine::failure_log_text(got.error());
    for (const auto& entry : got->entries) {
        for (const auto& folder : entry.subfolders) {
            EXPECT_NE(folder, "..") << entry.address;
            EXPECT_EQ(folder.find('/'), std::string::npos) << entry.address;
            EXPECT_EQ(folder.find('\\'), std::string::npos) << entry.address;
        }
        // `rfind` with position 0 can match only at the very start, so this is a prefix test.
        EXPECT_EQ(entry.address.rfind("http://h.test/d/", 0), 0U) << entry.address;
    }
    // A control character only needs a safe local name; it leads nowhere.
    EXPECT_EQ(addresses(*got),
              (std::vector<std::string>{"http://h.test/d/ok.bin", "http://h.test/d/nul%00.bin"}));
    // All the folder links in the index are unsafe, so not one page may be requested.
    EXPECT_TRUE(site->asked.empty());
}

TEST(WebFolder, StopsAtFiveHundredFolders) {
    auto site = std::make_shared<FakeSite>();
    std::vector<std::string> folders;
    // 600 sub-folders against a limit of 500: the start uses one place, so f0 to f498 are fetched
    // and f499 meets the limit. Each fetched folder holds one file and the start none, so requests
    // and entries both come to 499.
    for (int i = 0; i < 600; ++i) {
        folders.push_back("f" + std::to_string(i) + "/");
        site->index("http://h.test/root/f" + std::to_string(i) + "/", {"one.bin"});
    }
    site->index("http://h.test/root/", folders);
    const auto got = walk(site, "http://h.test/root/");
    ASSERT_TRUE(got) << engine::failure_log_text(got.error());
    EXPECT_TRUE(got->partial);
    EXPECT_EQ(site->asked.size(), kFolderLimit - 1);  // the first folder counts too
    EXPECT_EQ(got->entries.size(), kFolderLimit - 1);
}

TEST(WebFolder, StopsAtTenThousandFiles) {
    auto site = std::make_shared<FakeSite>();
    std::vector<std::string> files;
    // `<=` makes 10001 files, one above the limit. The listing turns partial at the file that no
    // longer fits, not on reaching 10000.
    for (std::size_t i = 0; i <= kFolderFileLimit; ++i) files.push_back("file" + std::to_string(i) + ".bin");
    files.push_back("more/");
    site->index("http://h.test/many/", files);
    // This folder could be listed, so an empty `asked` shows that the walk ended among the start's
    // files, before it turned to sub-folders.
    site->index("http://h.test/many/more/", {"x.bin"});
    const auto got = walk(site, "http://h.test/many/");
    ASSERT_TRUE(got) << engine::failure_log_text(got.error());
    EXPECT_TRUE(got->partial);
    EXPECT_EQ(got->entries.size(), kFolderFileLimit);
    EXPECT_TRUE(site->asked.empty());
}

TEST(WebFolder, ASubFolderThatCannotBeListedIsLeftOutAndTheListingIsPartial) {
    auto site = std::make_shared<FakeSite>();
    // "gone/" has no page at all, and "page/" answers 200 with a page that is no index. "fine/"
    // comes last to show that the walk goes on after both kinds of failure.
    site->index("http://h.test/top/", {"gone/", "page/", "fine/"});
    site->pages["http://h.test/top/page/"] = FetchedPage{"http://h.test/top/page/",
                                                         200,
                                                         {{"Content-Type", "text/html"}},
                                                         "<title>Welcome</title><a href=\"x.bin\">x</a>"};
    site->index("http://h.test/top/fine/", {"ok.bin"});
    const auto got = walk(site, "http://h.test/top/");
    ASSERT_TRUE(got) << engine::failure_log_text(got.error());
    EXPECT_TRUE(got->partial);
    EXPECT_EQ(addresses(*got), std::vector<std::string>{"http://h.test/top/fine/ok.bin"});
}

// ---- FTP

class FakeFtp final : public FtpFolderSource {
  public:
    // Keys are serialized folder addresses with the closing "/", the form in which the walk asks
    // for sub-folders.
    std::map<std::string, std::expected<std::vector<RemoteEntry>, engine::DownloadFailure>> folders;
    std::vector<std::string> asked;

    asio::awaitable<std::expected<std::vector<RemoteEntry>, engine::DownloadFailure>> list(
        const net::Url& folder) override {
        // Noted before the lookup, so folders that fail to list appear in `asked` as well.
        asked.push_back(folder.serialize());
        // A folder without an entry answers 550, an ordinary failure that costs only that folder.
        // Cancellation has to be registered explicitly.
        const auto found = folders.find(folder.serialize());
        if (found == folders.end())
            co_return std::unexpected(engine::DownloadFailure(net::fail::FtpReply{550, "No such directory"}));
        co_return found->second;
    }
};

TEST(FtpFolder, WalksOnTheSessionAndLeavesUnsafeNamesOut) {
    FakeFtp ftp;
    ftp.folders["ftp://f.test/pub/sub/"] =
        std::vector<RemoteEntry>{{"x y.bin", false, 10}, {"..", true, {}}, {"lost", true, {}}};
    // Registered so that a walk which accepted the backslash name would show "never.bin" instead
    // of a mere failure.
    ftp.folders["ftp://f.test/pub/bad%5Cname/"] = std::vector<RemoteEntry>{{"never.bin", false, 1}};
    const std::vector<RemoteEntry> first = {
        {"top.bin", false, 5},    {".", true, {}},      {"..", true, {}},  {"a/b", false, 1},
        {"..\\up.bin", false, 1}, {"%2e%2e", true, {}}, {"sub", true, {}}, {"bad\\name", true, {}}};
    // The start has no closing "/". For FTP, "pub" is still the folder itself, so its children lie
    // below "/pub/" and not below "/".
    const auto got = run(list_web_folder(*net::Url::parse("ftp://f.test/pub"), first, ftp));
    ASSERT_TRUE(got) << engine::failure_log_text(got.error());
    EXPECT_EQ(got->name, "pub");
    const std::vector<FolderEntry> want = {
        {5, "ftp://f.test/pub/top.bin", "ftp://f.test/pub/", {}},
        {10, "ftp://f.test/pub/sub/x%20y.bin", "ftp://f.test/pub/sub/", {"sub"}},
    };
    EXPECT_EQ(got->entries, want);
    // "lost" could not be listed: left out, the listing partial.
    EXPECT_TRUE(got->partial);
    // The start is missing here because its entries were passed in. No unsafe name was asked for,
    // neither from the first listing nor the ".." inside "sub".
    EXPECT_EQ(ftp.asked, (std::vector<std::string>{"ftp://f.test/pub/sub/", "ftp://f.test/pub/sub/lost/"}));
}

TEST(FtpFolder, CancellingAListingEndsTheWalk) {
    FakeFtp ftp;
    ftp.folders["ftp://f.test/a/"] = std::unexpected(engine::DownloadFailure(net::fail::Cancelled{}));
    // "b.bin" is collected before "a" is listed, yet the result is the error alone: unlike a 550,
    // a cancellation discards what was found so far.
    const auto got =
        run(list_web_folder(*net::Url::parse("ftp://f.test/"), {{"a", true, {}}, {"b.bin", false, 1}}, ftp));
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error(), engine::DownloadFailure(net::fail::Cancelled{}));
}

}  // namespace
}  // namespace kzo::engine
