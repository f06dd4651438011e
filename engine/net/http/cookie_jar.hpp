#pragma once
// One download's cookies, shared by all of its clients so a cookie set on one connection reaches the others.
// Domain and path matching, host-only cookies and expiry follow RFC 6265; on top of that the jar never sends
// cookies over plain http once the download has used https, and refuses oversized, unsafe SameSite and
// public-suffix cookies. Nothing of it is written to disk.

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/net/http/cookie_parse.hpp"
#include "ipc/request.hpp"
#include "platform/runtime/clock.hpp"

namespace kzo::net {

// Header fields as (name, value) pairs in the order they were sent or received.
using HeaderPairs = std::vector<std::pair<std::string, std::string>>;

struct StoredCookie {
    std::string name;
    std::string value;
    std::string domain;  // lower case, without a leading "."
    std::string path;
    bool host_only = true;
    std::optional<std::chrono::system_clock::time_point> expires;  // none: lasts as long as the jar
    bool secure = false;
    bool http_only = false;
    SameSite same_site = SameSite::Unset;
};

// A name and value together may hold at most this many bytes.
inline constexpr std::size_t kMaxCookieBytes = 4096;

class CookieJar {
  public:
    // The clock decides expiry; it must outlive the jar.
    explicit CookieJar(const platform::Clock& clock = platform::default_clock());
    CookieJar(const CookieJar&) = delete;
    CookieJar& operator=(const CookieJar&) = delete;

    // The Cookie header for a request to `address`, none when no cookie applies. An https address marks
    // the jar; a marked jar gives nothing for http; other schemes never get cookies.
    std::optional<std::string> cookie_header(std::string_view address);
    // Takes in the Set-Cookie values of an answer from `address`, in order; refused lines are skipped.
    void store_set_cookies(std::span<const std::string> set_cookie_values, std::string_view address);
    // Sets the https mark when the address is https.
    void mark_https(std::string_view address);
    bool https_seen() const;

    // A request's own Cookie header pairs, stored for the host with path "/" when the jar lacks them.
    void store_request_pairs(std::string_view cookie_header, std::string_view address);
    // Cookies the browser handed over with a download; expired ones and ones without a name are skipped.
    void import_browser_cookies(std::span<const ipc::BrowserCookie> cookies);

    // Every live cookie, in store order (domain, path, name).
    std::vector<StoredCookie> cookies() const;

  private:
    struct Key {
        std::string domain;
        std::string path;
        std::string name;
        auto operator<=>(const Key&) const = default;
    };

    void put_locked(StoredCookie cookie);
    void drop_expired_locked();

    const platform::Clock& clock_;
    mutable std::mutex mutex_;
    std::map<Key, StoredCookie> store_;
    bool https_seen_ = false;
};

using SharedCookieJar = std::shared_ptr<CookieJar>;

// The operations under the names the request code calls.
std::optional<std::string> jar_cookie_header(CookieJar& jar, std::string_view address);
// Every Set-Cookie field of the answer's headers (name compared without case), values that are not
// valid UTF-8 left out.
void store_set_cookies(CookieJar& jar, std::span<const std::pair<std::string, std::string>> answer_headers,
                       std::string_view address);
void mark_jar_https(CookieJar& jar, std::string_view address);
// Takes the Cookie header out of `headers` into the jar (unless the jar is marked https and the address is
// not); with `set_from_jar` the header is then set to the jar's cookies for the address.
void sync_request_cookies(CookieJar& jar, std::string_view address, HeaderPairs& headers, bool set_from_jar);

// The texts of all Set-Cookie headers of an answer, in order, leaving out values that are not valid UTF-8.
std::vector<std::string> set_cookie_lines(
    std::span<const std::pair<std::string, std::string>> answer_headers);

// What the jar reads of an address. Exposed for tests.
struct CookieAddress {
    std::string scheme;  // lower case
    std::string host;    // lower case, IPv6 without brackets
    std::string path;    // "/" when the address has none
};
std::optional<CookieAddress> split_cookie_address(std::string_view address);

// True when `domain` is a public suffix ("com", "co.uk", "github.io") by the public-suffix list.
bool is_public_suffix(std::string_view domain);

}  // namespace kzo::net
