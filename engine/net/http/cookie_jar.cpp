/*
 * Keeps cookies in one map and turns them back into Cookie header text. Addresses go through
 * split_cookie_address; Set-Cookie lines are then parsed, checked against the host and written by
 * put_locked, while cookie_header picks, sorts and joins the entries that fit a request. Public
 * methods take mutex_ themselves, and the helpers ending in _locked expect it to be held, because
 * one thread can't lock it twice. The https mark is set but not cleared again, so it lasts as long
 * as the jar. The free functions at the end adapt whole header lists to these methods.
 */
#include "engine/net/http/cookie_jar.hpp"

#include <arpa/inet.h>
#include <libpsl.h>

#include <algorithm>
#include <cmath>

#include "engine/net/http/header_fields.hpp"
#include "platform/text/text.hpp"

namespace kzo::net {
namespace {

using platform::equal_ignoring_ascii_case;
using platform::to_ascii_lower;

bool is_ip_address(const std::string& host) {
    unsigned char buffer[16];
    return inet_pton(AF_INET, host.c_str(), buffer) == 1 || inet_pton(AF_INET6, host.c_str(), buffer) == 1;
}

// Secure cookies may go to loopback over http: nothing leaves the computer.
bool is_loopback_host(const std::string& host) {
    if (host == "localhost" || host == "::1") return true;
    unsigned char buffer[4];
    // The prefix alone would also accept a name such as "127.example.com", so the text must parse
    // as an IPv4 address too.
    return host.starts_with("127.") && inet_pton(AF_INET, host.c_str(), buffer) == 1;
}

bool is_secure_address(const CookieAddress& address) {
    return address.scheme == "https" || is_loopback_host(address.host);
}

bool domain_matches(const std::string& host, const std::string& domain) {
    if (host == domain) return true;
    return host.size() > domain.size() && host.ends_with(domain) &&
           host[host.size() - domain.size() - 1] == '.' && !is_ip_address(host);
}

// A prefix counts only up to a segment border: "/docs" covers "/docs/a" but not "/docsets". The
// index in the last line is in range because a request path that starts with the cookie path and
// differs from it must be longer.
bool path_matches(std::string_view request_path, std::string_view cookie_path) {
    if (request_path == cookie_path) return true;
    if (!request_path.starts_with(cookie_path)) return false;
    return cookie_path.ends_with('/') || request_path[cookie_path.size()] == '/';
}

// The directory of the request path, without its final slash: "/a/b" gives "/a", and "/a" gives
// "/".
std::string default_path(std::string_view path) {
    if (path.empty() || path.front() != '/') return "/";
    const std::size_t last = path.rfind('/');
    if (last == 0) return "/";
    return std::string(path.substr(0, last));
}

const psl_ctx_t* suffix_list() {
    // The system's current list when it is installed; the copy built into the library otherwise.
    static const psl_ctx_t* const list = [] {
        const psl_ctx_t* latest = psl_latest(nullptr);
        return latest != nullptr ? latest : psl_builtin();
    }();
    return list;
}

}  // namespace

bool is_public_suffix(std::string_view domain) {
    const psl_ctx_t* list = suffix_list();
    // With no list at all, only a name without a dot counts as a suffix.
    if (list == nullptr) return domain.find('.') == std::string_view::npos;
    // The library compares lower-case text and needs a terminating NUL, which a string_view does
    // not promise.
    const std::string text = to_ascii_lower(domain);
    return psl_is_public_suffix2(list, text.c_str(), PSL_TYPE_ANY) != 0;
}

std::optional<CookieAddress> split_cookie_address(std::string_view address) {
    const std::size_t colon = address.find("://");
    if (colon == std::string_view::npos || colon == 0) return std::nullopt;
    CookieAddress out;
    out.scheme = to_ascii_lower(address.substr(0, colon));
    std::string_view rest = address.substr(colon + 3);
    const std::size_t authority_end = rest.find_first_of("/?#");
    std::string_view authority = rest.substr(0, authority_end);
    std::string_view tail =
        authority_end == std::string_view::npos ? std::string_view{} : rest.substr(authority_end);
    // The authority was cut off at the first "/", "?" or "#" beforehand, so an "@" further along
    // in the path or query can't be mistaken for the end of the user part.
    if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos)
        authority.remove_prefix(at + 1);
    std::string_view host;
    // An IPv6 host contains colons itself, so it is read up to the bracket; cutting at the first
    // colon would leave nothing of "[::1]:8080".
    if (authority.starts_with('[')) {
        const std::size_t close = authority.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        host = authority.substr(1, close - 1);
    } else {
        host = authority.substr(0, authority.find(':'));
    }
    if (host.empty()) return std::nullopt;
    out.host = to_ascii_lower(host);
    // A trailing dot names the same host; cookies are kept under the plain name.
    if (out.host.size() > 1 && out.host.ends_with('.')) out.host.pop_back();
    const std::string_view path = tail.substr(0, tail.find_first_of("?#"));
    out.path = path.empty() ? std::string("/") : std::string(path);
    return out;
}

CookieJar::CookieJar(const platform::Clock& clock) : clock_(clock) {}

bool CookieJar::https_seen() const {
    std::lock_guard lock(mutex_);
    return https_seen_;
}

void CookieJar::mark_https(std::string_view address) {
    const auto parts = split_cookie_address(address);
    if (!parts || parts->scheme != "https") return;
    std::lock_guard lock(mutex_);
    https_seen_ = true;
}

// The caller holds mutex_. A cookie whose expiry equals the current time is already gone, the same
// border that put_locked and cookies() use.
void CookieJar::drop_expired_locked() {
    const auto now = clock_.system_now();
    std::erase_if(store_,
                  [&](const auto& entry) { return entry.second.expires && *entry.second.expires <= now; });
}

// The caller holds mutex_. A cookie that has already expired removes the stored one with the same
// domain, path and name, which is how a server deletes a cookie; otherwise the new one replaces it
// whole.
void CookieJar::put_locked(StoredCookie cookie) {
    // The key is built from copies, so the cookie can still be moved into the map afterwards.
    Key key{cookie.domain, cookie.path, cookie.name};
    if (cookie.expires && *cookie.expires <= clock_.system_now()) {
        store_.erase(key);
        return;
    }
    store_.insert_or_assign(std::move(key), std::move(cookie));
}

std::optional<std::string> CookieJar::cookie_header(std::string_view address) {
    const auto parts = split_cookie_address(address);
    if (!parts) return std::nullopt;
    std::lock_guard lock(mutex_);
    // The mark is set before any cookie is looked up, so one https request shuts out http even
    // when it yields no header. This includes http to loopback, which the Secure rule below would
    // allow.
    if (parts->scheme == "https") {
        https_seen_ = true;
    } else if (parts->scheme != "http" || https_seen_) {
        return std::nullopt;
    }
    drop_expired_locked();
    const bool secure = is_secure_address(*parts);
    // These pointers lead into the map and stay valid because nothing changes it while the lock is
    // held; expired entries had to be dropped before this point.
    std::vector<const StoredCookie*> chosen;
    for (const auto& [key, cookie] : store_) {
        const bool domain_ok =
            cookie.host_only ? parts->host == cookie.domain : domain_matches(parts->host, cookie.domain);
        if (!domain_ok || !path_matches(parts->path, cookie.path)) continue;
        if (cookie.secure && !secure) continue;
        chosen.push_back(&cookie);
    }
    if (chosen.empty()) return std::nullopt;
    // The longest path goes first, so the most specific cookie leads: "/a/b" comes before "/a".
    // Cookies with equal path length and name keep the map's order.
    std::ranges::stable_sort(chosen, [](const StoredCookie* a, const StoredCookie* b) {
        if (a->path.size() != b->path.size()) return a->path.size() > b->path.size();
        return a->name < b->name;
    });
    std::string header;
    for (const StoredCookie* cookie : chosen) {
        if (!header.empty()) header += "; ";
        header += cookie->name;
        header += '=';
        header += cookie->value;
    }
    // Pairs taken from a request or from the browser get no control character check when stored,
    // so the joined text is checked here. One bad value withholds the whole header.
    if (!valid_header_value(header)) return std::nullopt;
    return header;
}

void CookieJar::store_set_cookies(std::span<const std::string> set_cookie_values, std::string_view address) {
    const auto parts = split_cookie_address(address);
    if (!parts || (parts->scheme != "http" && parts->scheme != "https")) return;
    std::lock_guard lock(mutex_);
    // Max-Age counts from this single reading, so all lines of one answer share a starting point.
    // Lines are handled in order, and a later one with the same key replaces or removes an earlier
    // one.
    const auto now = clock_.system_now();
    for (const std::string& line : set_cookie_values) {
        if (!platform::is_valid_utf8(line)) continue;
        auto parsed = parse_set_cookie(line);
        if (!parsed) continue;
        if (parsed->name.size() + parsed->value.size() > kMaxCookieBytes) continue;
        // Browsers likewise refuse SameSite=None without Secure.
        if (parsed->same_site == SameSite::None && !parsed->secure) continue;

        StoredCookie cookie;
        // A cookie starts out bound to the exact host; only an accepted Domain attribute widens
        // it.
        cookie.host_only = true;
        cookie.domain = parts->host;
        if (parsed->domain) {
            const std::string& domain = *parsed->domain;
            if (domain.find('.') == std::string::npos || is_public_suffix(domain)) {
                // A top-level or public-suffix domain would reach every site under it: only the host
                // itself may name it, and then the cookie stays with that host.
                if (!equal_ignoring_ascii_case(domain, parts->host)) continue;
            } else {
                // An answer from "a.example.com" may name "example.com" or itself, but not
                // "b.example.com".
                if (!domain_matches(parts->host, domain)) continue;
                cookie.host_only = false;
                cookie.domain = domain;
            }
        }
        cookie.name = std::move(parsed->name);
        cookie.value = std::move(parsed->value);
        cookie.path = parsed->path ? *parsed->path : default_path(parts->path);
        // Max-Age wins over Expires. An unreadable Max-Age was left empty by the parser, so
        // Expires still applies then.
        if (parsed->max_age) {
            // Capped so the clock's range is never left; a century is "never" for a download.
            constexpr std::int64_t kCentury = 100LL * 366 * 24 * 3600;
            const std::int64_t seconds = std::min(*parsed->max_age, kCentury);
            // Zero or less becomes the epoch, so "Max-Age=0" makes put_locked erase the stored
            // cookie.
            cookie.expires =
                seconds <= 0 ? std::chrono::system_clock::time_point{} : now + std::chrono::seconds(seconds);
        } else {
            cookie.expires = parsed->expires;
        }
        cookie.secure = parsed->secure;
        cookie.http_only = parsed->http_only;
        cookie.same_site = parsed->same_site;
        put_locked(std::move(cookie));
    }
}

void CookieJar::store_request_pairs(std::string_view cookie_header, std::string_view address) {
    const auto parts = split_cookie_address(address);
    if (!parts) return;
    const bool https = parts->scheme == "https";
    std::lock_guard lock(mutex_);
    if (https) https_seen_ = true;
    // Once the mark is set, pairs meant for an http address are not taken in.
    if (https_seen_ && !https) return;
    while (!cookie_header.empty()) {
        const std::size_t next = cookie_header.find(';');
        std::string_view pair = cookie_header.substr(0, next);
        cookie_header = next == std::string_view::npos ? std::string_view{} : cookie_header.substr(next + 1);
        // Only the first "=" splits the pair, so "a=b=c" has the value "b=c".
        const std::size_t eq = pair.find('=');
        if (eq == std::string_view::npos) continue;
        auto trim = [](std::string_view text) {
            while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
            while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
            return text;
        };
        const std::string_view name = trim(pair.substr(0, eq));
        const std::string_view value = trim(pair.substr(eq + 1));
        if (name.empty() || name.size() + value.size() > kMaxCookieBytes) continue;
        // A cookie already held for this exact host wins, whatever its path. Pairs stored earlier
        // in this loop count too, so "a=1; a=2" keeps 1.
        const bool held = std::ranges::any_of(store_, [&](const auto& entry) {
            return entry.second.domain == parts->host && entry.second.name == name;
        });
        if (held) continue;
        StoredCookie cookie;
        cookie.name = std::string(name);
        cookie.value = std::string(value);
        cookie.domain = parts->host;
        cookie.path = std::string(1, '/');  // not the literal: GCC 12 reports a false -Wrestrict
        // A pair first given for https goes back only over https or to loopback. With no expiry
        // set, it lasts as long as the jar.
        cookie.secure = https;
        put_locked(std::move(cookie));
    }
}

void CookieJar::import_browser_cookies(std::span<const ipc::BrowserCookie> cookies) {
    std::lock_guard lock(mutex_);
    for (const ipc::BrowserCookie& given : cookies) {
        if (given.name.empty() || given.name.size() + given.value.size() > kMaxCookieBytes) continue;
        std::string_view domain = given.domain;
        if (domain.starts_with('.')) domain.remove_prefix(1);
        if (domain.empty()) continue;
        StoredCookie cookie;
        cookie.name = given.name;
        cookie.value = given.value;
        cookie.domain = to_ascii_lower(domain);
        cookie.host_only = given.host_only;
        cookie.path = given.path.starts_with('/') ? given.path : std::string("/");
        cookie.secure = given.secure;
        // NaN would pass through the clamp and make the integer conversion undefined. A time that
        // is not finite is treated as no expiry.
        if (given.expires && std::isfinite(*given.expires)) {
            // Browsers give seconds since 1970 as a fraction; the same century cap as Max-Age.
            const double seconds = std::clamp(*given.expires, 0.0, 7.0e9);
            cookie.expires = std::chrono::system_clock::time_point{} +
                             std::chrono::seconds(static_cast<std::int64_t>(seconds));
        }
        put_locked(std::move(cookie));
    }
}

// Being const, this filters out expired cookies instead of dropping them. It returns copies, which
// stay usable after the lock is released.
std::vector<StoredCookie> CookieJar::cookies() const {
    std::lock_guard lock(mutex_);
    const auto now = clock_.system_now();
    std::vector<StoredCookie> out;
    for (const auto& [key, cookie] : store_) {
        if (!cookie.expires || *cookie.expires > now) out.push_back(cookie);
    }
    return out;
}

std::optional<std::string> jar_cookie_header(CookieJar& jar, std::string_view address) {
    return jar.cookie_header(address);
}

std::vector<std::string> set_cookie_lines(
    std::span<const std::pair<std::string, std::string>> answer_headers) {
    std::vector<std::string> out;
    for (const auto& [name, value] : answer_headers) {
        if (equal_ignoring_ascii_case(name, "set-cookie") && platform::is_valid_utf8(value))
            out.push_back(value);
    }
    return out;
}

void store_set_cookies(CookieJar& jar, std::span<const std::pair<std::string, std::string>> answer_headers,
                       std::string_view address) {
    const std::vector<std::string> lines = set_cookie_lines(answer_headers);
    // An answer without usable cookie lines neither parses the address nor takes the lock.
    if (!lines.empty()) jar.store_set_cookies(lines, address);
}

void mark_jar_https(CookieJar& jar, std::string_view address) {
    jar.mark_https(address);
}

void sync_request_cookies(CookieJar& jar, std::string_view address, HeaderPairs& headers, bool set_from_jar) {
    std::optional<std::string> given;
    // Every Cookie field is removed, even when nothing is put back, but only the first with valid
    // UTF-8 is kept for the jar.
    std::erase_if(headers, [&](const auto& field) {
        if (!equal_ignoring_ascii_case(field.first, "cookie")) return false;
        if (!given && platform::is_valid_utf8(field.second)) given = field.second;
        return true;
    });
    // Storing must come before reading, so that the request's own pairs can appear in the header
    // built from the jar.
    if (given) jar.store_request_pairs(*given, address);
    if (set_from_jar) {
        if (auto header = jar.cookie_header(address)) headers.emplace_back("Cookie", std::move(*header));
    }
}

}  // namespace kzo::net
