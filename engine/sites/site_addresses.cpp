/*
 * Builds the handler list from one set of configured addresses and decides, from the same set,
 * whether two addresses belong to one file host.
 */
#include "engine/sites/site_addresses.hpp"

#include "engine/sites/gofile.hpp"
#include "engine/sites/google_drive.hpp"
#include "engine/sites/internet_archive.hpp"
#include "engine/sites/lulustream.hpp"
#include "engine/sites/mediafire.hpp"
#include "engine/sites/rapidgator.hpp"
#include "engine/sites/site_base.hpp"

namespace kzo::engine::sites {

std::vector<std::shared_ptr<const SiteHandler>> make_site_handlers(const SiteAddresses& addresses) {
    return {google_drive_handler(addresses), mediafire_handler(addresses),
            gofile_handler(addresses),       internet_archive_handler(addresses),
            rapidgator_handler(addresses),   lulustream_handler(addresses)};
}

bool same_file_host(const SiteAddresses& addresses, const net::Url& a, const net::Url& b) {
    // Checked up front because a family's bases may use different ports, and each address could
    // then match a different base.
    if (a.port() != b.port()) return false;
    // Mediafire and gofile form no family here, so two mediafire addresses give false.
    const std::vector<std::vector<SiteBase>> families = {
        site_bases({addresses.drive, addresses.docs, addresses.drive_download}),
        site_bases({addresses.archive}),
        site_bases(addresses.rapidgator),
        site_bases(addresses.lulustream),
    };
    for (const auto& family : families) {
        if (on_any_site(a, family, true) && on_any_site(b, family, true)) return true;
    }
    return false;
}

}  // namespace kzo::engine::sites
