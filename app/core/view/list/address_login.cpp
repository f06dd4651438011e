/*
 * Takes the user name and password out of an address: the text form trims and parses it, then the
 * other form cuts them from the serialised text and returns them decoded beside it.
 */
#include "app/core/view/list/address_login.hpp"

#include "engine/net/addresses/url.hpp"
#include "engine/net/addresses/url_parse.hpp"
#include "platform/text/text.hpp"

namespace kzo::app {

AddressLogin split_address_login(std::string_view text) {
    const std::string trimmed(platform::trim_unicode_space(text));
    const std::optional<net::Url> url = net::Url::parse(trimmed);
    if (!url) return {trimmed, std::nullopt};
    return split_address_login(*url);
}

AddressLogin split_address_login(const net::Url& address) {
    const net::ParsedUrl& parts = address.parts();
    std::string out = address.serialize();
    if (parts.username.empty() && !parts.password) return {out, std::nullopt};
    // The written form holds the user information percent-encoded, so its "@" is the first before the path.
    const std::size_t from = out.find("://");
    const std::size_t at = from == std::string::npos ? from : out.find('@', from + 3);
    // An "@" beyond the first "/", "?" or "#" belongs to the path or query and stays.
    if (at == std::string::npos || at > out.find_first_of("/?#", from + 3)) return {out, std::nullopt};
    // With from 4 and at 10, the 4 characters from 7 on go, such as "u:p@".
    out.erase(from + 3, at + 1 - (from + 3));
    return {out, Login{platform::percent_decoded(parts.username),
                       platform::percent_decoded(parts.password.value_or(""))}};
}

}  // namespace kzo::app
