#pragma once
// What the listing and folder tests share: running one task to its end, and a fake site in memory that
// answers by exact address, 404 for any other, and remembers what was asked.

#include <asio/awaitable.hpp>

#include <exception>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/failure/download_failure.hpp"
#include "engine/request/fetched_page.hpp"
#include "platform/runtime/runtime.hpp"

namespace kzo::engine::test {

template <class T>
T run(asio::awaitable<T> task) {
    platform::RuntimeOptions options;
    options.threads = 0;
    platform::Runtime rt(options);
    auto out = rt.run_on_this_thread(std::move(task));
    if (!out) std::rethrow_exception(out.error());
    return std::move(*out);
}

struct FakeSite {
    explicit FakeSite(std::string body_of_missing = {}) : missing_body(std::move(body_of_missing)) {}

    std::map<std::string, FetchedPage> pages;
    std::vector<SiteRequest> asked;
    std::string missing_body;  // what a 404 carries

    void on(const std::string& address, std::uint16_t status, std::string body,
            net::HeaderPairs headers = {}) {
        pages[address] = FetchedPage{address, status, std::move(headers), std::move(body)};
    }

    // An index page at `address` listing the hrefs, the way a web server writes one.
    void index(const std::string& address, const std::vector<std::string>& hrefs) {
        std::string body =
            "<html><head><title>Index of " + address + "</title></head><body><h1>Index of</h1><pre>";
        for (const auto& href : hrefs) body += "<a href=\"" + href + "\">" + href + "</a>\n";
        body += "</pre></body></html>";
        on(address, 200, std::move(body), {{"Content-Type", "text/html"}});
    }

    std::vector<std::string> asked_addresses() const {
        std::vector<std::string> out;
        for (const auto& request : asked) out.push_back(request.address);
        return out;
    }
};

inline asio::awaitable<std::expected<FetchedPage, engine::DownloadFailure>> fake_fetch(
    std::shared_ptr<FakeSite> site, SiteRequest request, std::size_t) {
    site->asked.push_back(request);
    const auto found = site->pages.find(request.address);
    if (found == site->pages.end()) co_return FetchedPage{request.address, 404, {}, site->missing_body};
    co_return found->second;
}

inline PageFetch fetch_from(const std::shared_ptr<FakeSite>& site) {
    return [site](SiteRequest r, std::size_t limit) { return fake_fetch(site, std::move(r), limit); };
}

}  // namespace kzo::engine::test
