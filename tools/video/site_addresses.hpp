#pragma once
// Fixed rules about addresses of well-known outside services: the page of one video (or a streaming
// manifest), a picture gallery page, and the ordinary page behind an embedded player.

#include <string>
#include <string_view>

#include "engine/net/addresses/url.hpp"

namespace kzo::tools {

bool is_video_page_address(const net::Url& address);
bool is_gallery_page_address(const net::Url& address);
// The embedded player's address turned into the service's video page; the text unchanged otherwise.
std::string video_page_address(std::string_view text);
// Some query pair has exactly this key and a non-empty value.
bool has_query_value(const net::Url& address, std::string_view key);

}  // namespace kzo::tools
