#include "engine/net/addresses/address_place.hpp"

#include "engine/net/addresses/url.hpp"

namespace kzo::net {

bool https_on_host_of(std::string_view address, std::string_view base) {
    const std::optional<Url> place = Url::parse(base);
    const std::optional<Url> url = Url::parse(address);
    if (!place || !url || place->host().empty()) return false;
    return url->scheme() == "https" && url->host() == place->host() && url->port() == place->port();
}

}  // namespace kzo::net
