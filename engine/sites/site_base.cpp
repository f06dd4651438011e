/*
 * Breaks configured base addresses into host, port and path, and matches requested addresses
 * against those parts. site_base does the parsing, and path_below and on_base rely on the slash it
 * puts at the end of path and address. The other helpers split paths, read queries and answers,
 * and build a handler's next request or its refusal. They keep no state, and the ones that return
 * an optional give nullopt for input they cannot use.
 */
#include "engine/sites/site_base.hpp"

#include <algorithm>

#include "engine/failure/download_failure.hpp"
#include "engine/net/http/request.hpp"
#include "engine/request/html_answer.hpp"
#include "ipc/form_encoding.hpp"
#include "json/reader.hpp"
#include "platform/text/percent.hpp"
#include "platform/text/text.hpp"

namespace kzo::engine::sites {

namespace {

// An IPv6 host is known by its bracket, an IPv4 host by holding digits and dots alone, such as
// 127.0.0.1. An empty host is neither.
bool is_ip_literal(std::string_view host) {
    if (!host.empty() && host.front() == '[') return true;
    return !host.empty() &&
           std::all_of(host.begin(), host.end(), [](char c) { return (c >= '0' && c <= '9') || c == '.'; });
}

// The character before the domain must be a dot: download1.mediafire.test is below mediafire.test,
// notmediafire.test is not. The strict size check keeps that index inside the host.
bool ends_with_domain(std::string_view host, std::string_view domain) {
    return host.size() > domain.size() && host.ends_with(domain) &&
           host[host.size() - domain.size() - 1] == '.';
}

}  // namespace

std::optional<SiteBase> site_base(std::string_view address) {
    const auto url = net::Url::parse(address);
    if (!url || (url->scheme() != "http" && url->scheme() != "https") || url->host().empty())
        return std::nullopt;
    SiteBase base;
    base.host = url->host();
    base.port = url->port();
    base.path = url->path().empty() ? "/" : url->path();
    // path_below compares by prefix, so without the final slash a base of /a would also take in
    // /ab.
    if (!base.path.ends_with('/')) base.path += '/';
    base.address = url->scheme() + "://" + url->host();
    if (url->explicit_port()) base.address += ":" + std::to_string(*url->explicit_port());
    base.address += base.path;
    return base;
}

std::vector<SiteBase> site_bases(const std::vector<std::string>& addresses) {
    std::vector<SiteBase> out;
    for (const auto& address : addresses) {
        // An address that site_base cannot read is dropped silently, so the result may be shorter
        // than the input.
        if (auto base = site_base(address)) out.push_back(std::move(*base));
    }
    return out;
}

bool on_site(const net::Url& url, const SiteBase& base, bool subdomains) {
    // The scheme need not equal the base's, since the port is what gets compared.
    if (url.port() != base.port || (url.scheme() != "http" && url.scheme() != "https")) return false;
    const std::string& host = url.host();
    if (host == base.host) return true;
    if (!subdomains || is_ip_literal(base.host)) return false;
    std::string_view domain = base.host;
    if (domain.starts_with("www.")) domain.remove_prefix(4);
    return host == domain || ends_with_domain(host, domain);
}

bool on_any_site(const net::Url& url, const std::vector<SiteBase>& bases, bool subdomains) {
    return std::any_of(bases.begin(), bases.end(),
                       [&](const SiteBase& b) { return on_site(url, b, subdomains); });
}

std::optional<std::string_view> path_below(const net::Url& url, const SiteBase& base) {
    // The result is a view into this path, so it must not be used after url is gone.
    std::string_view path = url.path();
    if (!path.starts_with(base.path)) {
        // "https://host" with an empty path stands for the base itself.
        if (path.empty() || path == std::string_view(base.path).substr(0, base.path.size() - 1))
            return std::string_view();
        return std::nullopt;
    }
    return path.substr(base.path.size());
}

std::vector<std::string_view> path_segments(std::string_view path) {
    std::vector<std::string_view> out;
    while (!path.empty()) {
        const auto slash = path.find('/');
        const auto piece = path.substr(0, slash);
        // Skipping empty pieces makes "/a//b/" give a and b.
        if (!piece.empty()) out.push_back(piece);
        if (slash == std::string_view::npos) break;
        path.remove_prefix(slash + 1);
    }
    return out;
}

std::optional<std::string> query_value(const net::Url& url, std::string_view name) {
    const auto query = url.query();
    if (!query) return std::nullopt;
    std::string_view rest = *query;
    while (!rest.empty()) {
        const auto amp = rest.find('&');
        const auto pair = rest.substr(0, amp);
        const auto eq = pair.find('=');
        // The name is compared as written, before any decoding. Without an equals sign the whole
        // pair is the name, so "?id" finds id with an empty value.
        if (pair.substr(0, eq) == name) {
            return ipc::form_decode(eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1));
        }
        if (amp == std::string_view::npos) break;
        rest.remove_prefix(amp + 1);
    }
    return std::nullopt;
}

bool has_disposition(const net::HeaderPairs& headers) {
    return net::header_value(headers, "Content-Disposition").has_value();
}

bool is_page_answer(const SiteAnswer& answer) {
    return content_type_of(answer.headers) && !has_disposition(answer.headers);
}

std::optional<json::Value> read_json_object(std::string_view body) {
    auto value = json::parse(body);
    // An array or a bare value is valid JSON too, but has no members for json_text to look up.
    if (!value || !value->is_object()) return std::nullopt;
    return std::move(*value);
}

std::optional<std::string> json_text(const json::Value& object, std::string_view key) {
    const json::Value* member = object.find(key);
    if (!member || !member->if_string()) return std::nullopt;
    return *member->if_string();
}

engine::DownloadFailure site_refusal(engine::SiteErrorKind kind, std::string text) {
    engine::SiteError error;
    error.kind = kind;
    error.text = std::move(text);
    return engine::fail::Refused{std::move(error)};
}

SiteStep next_get(std::string address, net::HeaderPairs headers) {
    SiteNext next;
    // The body stays unset; a handler that has to post builds its SiteNext itself.
    next.request.address = std::move(address);
    next.request.headers = std::move(headers);
    return next;
}

std::string on_base(const SiteBase& base, std::string_view rest) {
    // The address already ends with a slash, so rest should not start with one.
    return base.address + std::string(rest);
}

std::string encode_segment(std::string_view text) {
    return platform::percent_encoded(text);
}

}  // namespace kzo::engine::sites
