#pragma once
// Where the file hosts live. Every base is a setting so tests (and a changed host) can point a handler
// elsewhere; each is an http or https address ending with "/".

#include <memory>
#include <string>
#include <vector>

#include "engine/net/addresses/url.hpp"
#include "engine/request/site_handler.hpp"

namespace kzo::engine::sites {

struct SiteAddresses {
    std::string drive = "https://drive.google.com/";
    std::string docs = "https://docs.google.com/";
    std::string drive_download = "https://drive.usercontent.google.com/";
    std::string google_accounts = "https://accounts.google.com/";
    std::string mediafire = "https://www.mediafire.com/";
    std::string gofile = "https://gofile.io/";
    std::string gofile_api = "https://api.gofile.io/";
    // The site token gofile's own pages send with a content request.
    std::string gofile_website_token = "4fd6sg89d7s6";
    std::string archive = "https://archive.org/";
    // The short and the main registrable domain.
    std::vector<std::string> rapidgator = {"https://rapidgator.net/", "https://rg.to/"};
    std::vector<std::string> lulustream = {"https://lulustream.com/", "https://luluvdo.com/",
                                           "https://lulu.st/"};
};

// The handlers resolve_link consults, in this order: Google Drive, mediafire, gofile, the Internet
// Archive, rapidgator, the lulustream family.
std::vector<std::shared_ptr<const SiteHandler>> make_site_handlers(const SiteAddresses& addresses);

// Both addresses are on the same known file host (Google Drive, the Internet Archive, rapidgator, the
// lulustream family) with the same port, so sign-ins may travel between them.
bool same_file_host(const SiteAddresses& addresses, const net::Url& a, const net::Url& b);

}  // namespace kzo::engine::sites
