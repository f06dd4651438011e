#pragma once
// The folder a gallery's files are saved in, named after its page: the console's gallery command and the
// window's gallery download name it the same way.

#include <string>

#include "engine/net/addresses/url.hpp"

namespace kzo::tools {

// "www." labels off the host ("gallery" without one), then " - " and the last path segment (decoded, "_"
// as blanks) when there is one; the whole made safe as a file name.
std::string gallery_folder_name(const net::Url& address);

}  // namespace kzo::tools
