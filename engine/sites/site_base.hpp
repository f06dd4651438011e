#pragma once
// What the file-host handlers share: where a host's configured base address is, whether an address is on
// it, and the small answer and query readings every handler needs.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/failure/download_failure.hpp"
#include "engine/net/addresses/url.hpp"
#include "engine/net/failure.hpp"
#include "engine/request/site_handler.hpp"
#include "json/value.hpp"

namespace kzo::engine::sites {

// One configured base address ("https://gofile.io/"), read once.
struct SiteBase {
    std::string address;  // as configured, ending with "/"
    std::string host;
    std::uint16_t port = 0;
    std::string path;  // ends with "/"
};

// None when the text is no http or https address.
std::optional<SiteBase> site_base(std::string_view address);
std::vector<SiteBase> site_bases(const std::vector<std::string>& addresses);

// The address is on the base's host and port; with `subdomains`, a sub-domain of its name counts too
// (a leading "www." of the base aside), which never applies to IP addresses.
bool on_site(const net::Url& url, const SiteBase& base, bool subdomains);
bool on_any_site(const net::Url& url, const std::vector<SiteBase>& bases, bool subdomains);

// The path below the base's path ("d/abc" of "https://gofile.io/d/abc"), none when not below it.
std::optional<std::string_view> path_below(const net::Url& url, const SiteBase& base);

// The path's segments, empty ones left out.
std::vector<std::string_view> path_segments(std::string_view path);

// The first query parameter of that name, percent-decoded ("+" as a space).
std::optional<std::string> query_value(const net::Url& url, std::string_view name);

// An answer that is a web page by its Content-Type and carries no Content-Disposition.
bool is_page_answer(const SiteAnswer& answer);
bool has_disposition(const net::HeaderPairs& headers);

// The JSON object of an API answer, none when it is not one.
std::optional<json::Value> read_json_object(std::string_view body);
std::optional<std::string> json_text(const json::Value& object, std::string_view key);

// The host's refusal as a step.
engine::DownloadFailure site_refusal(engine::SiteErrorKind kind, std::string text);
SiteStep next_get(std::string address, net::HeaderPairs headers = {});

// An address on the base: its address followed by `rest`.
std::string on_base(const SiteBase& base, std::string_view rest);

// A path segment fit to stand in an address (every byte but the unreserved ones as "%XX").
std::string encode_segment(std::string_view text);

}  // namespace kzo::engine::sites
