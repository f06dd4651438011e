// A folder walk of nginx's autoindex pages, fetched through link resolution on a download's client.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/failure/download_failure.hpp"
#include "engine/failure/failure_texts.hpp"
#include "engine/request/web_folder.hpp"
#include "engine/resolve/page_fetch.hpp"
#include "platform/runtime/runtime.hpp"
#include "testing/nginx_server.hpp"

namespace kzo::engine {
namespace {

// Builds a small tree on disk, has nginx list it, fetches the first page and lets list_web_folder
// walk down from there. Page requests go through the same client_page_fetch function, the first
// one and those of the walk.
TEST(WebFolder, NginxAutoindexTree) {
    KZO_SKIP_WITHOUT_NGINX();
    testing::NginxOptions options;
    options.extra_locations = "location /tree/ { autoindex on; }";
    auto server = testing::NginxServer::start(options);
    ASSERT_TRUE(server) << server.error();
    const auto root = server->root() / "tree";
    // The names are chosen for their escaping: a space and a '#' have to be encoded in an address.
    // nginx reads a directory when it is asked, so the tree can be made after the start.
    std::filesystem::create_directories(root / "sub dir" / "deep");
    std::filesystem::create_directories(root / "empty");
    for (const auto& file :
         {root / "a.txt", root / "sub dir" / "b #1.txt", root / "sub dir" / "deep" / "c.txt"}) {
        std::ofstream(file) << "x";
    }

    platform::RuntimeOptions runtime_options;
    runtime_options.threads = 0;
    platform::Runtime rt(runtime_options);
    auto client = std::make_shared<DownloadClient>(rt.executor(), ClientSettings{}, nullptr);
    const PageFetch fetch = client_page_fetch(client);
    auto task =
        [](PageFetch f,
           std::string first) -> asio::awaitable<std::expected<FolderListing, engine::DownloadFailure>> {
        SiteRequest request;
        request.address = std::move(first);
        // The first address is /tree without the slash, while the expected pages begin with
        // /tree/. nginx redirects a directory asked for without its slash, so the walk has to use
        // the page's final address.
        auto fetching = f(request, kFolderPageLimit);
        auto page = co_await std::move(fetching);
        if (!page) co_return std::unexpected(std::move(page.error()));
        ListingRequest walk_request{{}, f};
        auto walking = list_web_folder(std::move(*page), std::move(walk_request));
        co_return co_await std::move(walking);
    }(fetch, server->url("/tree"));
    auto finished = rt.run_on_this_thread(std::move(task));
    ASSERT_TRUE(finished);
    const auto& got = *finished;
    ASSERT_TRUE(got) << engine::failure_log_text(got.error());
    EXPECT_EQ(got->name, "tree");
    EXPECT_FALSE(got->partial);
    // The empty folder leaves no entry. Addresses keep the encoded names, such as b%20%231.txt,
    // but the folder path holds the plain "sub dir". The comparison also fixes the order.
    const std::vector<FolderEntry> want = {
        {std::nullopt, server->url("/tree/a.txt"), server->url("/tree/"), {}},
        {std::nullopt,
         server->url("/tree/sub%20dir/b%20%231.txt"),
         server->url("/tree/sub%20dir/"),
         {"sub dir"}},
        {std::nullopt,
         server->url("/tree/sub%20dir/deep/c.txt"),
         server->url("/tree/sub%20dir/deep/"),
         {"sub dir", "deep"}},
    };
    EXPECT_EQ(got->entries, want);
}

}  // namespace
}  // namespace kzo::engine
