#pragma once
// Looking into pages on the way to a file: reading the beginning of a body, telling an untyped answer
// that is really a page, and the refresh a page asks for.

#include <asio/awaitable.hpp>

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "engine/failure/download_failure.hpp"
#include "engine/net/failure.hpp"
#include "engine/net/http/transport.hpp"

namespace kzo::engine {

// A refresh is followed only when it is meant to happen soon: a longer wait is a page to be read.
inline constexpr double kMaxRefreshSeconds = 10;

// Appends pieces while fewer than `limit` bytes are held and cuts the result to `limit`. A transfer error
// drops everything and gives the failure.
asio::awaitable<std::expected<std::string, engine::DownloadFailure>> read_body_limited(net::Exchange& answer,
                                                                                       std::size_t limit);
// The same without the cut: every byte read, so that the caller can put all of them back.
asio::awaitable<std::expected<std::string, engine::DownloadFailure>> read_body_prefix(net::Exchange& answer,
                                                                                      std::size_t limit);

// "<!doctype html" or "<html" (ASCII case ignored) after white space.
bool sniffs_as_html(std::string_view first_bytes);

struct MetaRefresh {
    double seconds = 0;
    std::string target;  // as written, references decoded; resolve it against the page
};

// The page's first `<meta http-equiv="refresh">` that names an address.
std::optional<MetaRefresh> find_meta_refresh(std::string_view page);

}  // namespace kzo::engine
