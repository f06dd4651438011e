#pragma once
// The file name a download gets from its address and what the server said about it.

#include <optional>
#include <string>
#include <string_view>

#include "engine/net/addresses/url.hpp"

namespace kzo::engine {

struct NamingHints {
    std::optional<std::string> disposition_name;  // the Content-Disposition name (disposition_file_name)
    std::optional<std::string> mime;              // the answer's Content-Type
    std::optional<std::string> video_title;
};

// `address` is an absolute http(s)/ftp address text. The name is the Content-Disposition name when given,
// else the address's last path part percent-decoded, else "download". With `type_extension`, a name
// without an extension or with a page extension takes the media type's extension. A video title replaces
// the stem when there is no Content-Disposition name. The result is safe (safe_file_name).
std::string file_name_for(std::string_view address, const NamingHints* hints = nullptr,
                          bool type_extension = true);
// The same for an address already read.
std::string file_name_for(const net::Url& address, const NamingHints* hints = nullptr,
                          bool type_extension = true);

}  // namespace kzo::engine
