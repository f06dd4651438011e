#pragma once
// What a fetched page offers: whether it is a web server's folder index, and its links.

#include <string>
#include <string_view>
#include <vector>

namespace kzo::engine {

struct PageLinks {
    std::string address;             // the page's address
    std::vector<std::string> links;  // in page order, each once
};

// The page's title or first heading says it is an index or a directory listing ("Index of /pub/"),
// letter case aside.
bool is_directory_listing(std::string_view html);

// The href of a and area elements, resolved against the page's address (or its first <base href>), magnet
// links as written, and the src of video and source elements, in page order. Only http, https, ftp, ftps
// and ftpes addresses and magnet links are kept; fragments are dropped, and so are links back to the
// page itself and exact repeats.
PageLinks page_links(std::string_view address, std::string_view html);

}  // namespace kzo::engine
