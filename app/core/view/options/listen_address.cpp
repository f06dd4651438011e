/*
 * Parses the text as a literal IP address, with no name look-up, and then rules out unspecified
 * and local ones.
 */
#include "app/core/view/options/listen_address.hpp"

#include <asio/ip/address.hpp>

#include <string>

#include "engine/net/addresses/local_address.hpp"

namespace kzo::app {

bool listen_address_is_public(std::string_view listen) {
    // The brackets come off before parsing, so "[::1]" is read as "::1".
    if (listen.size() >= 2 && listen.front() == '[' && listen.back() == ']')
        listen = listen.substr(1, listen.size() - 2);
    asio::error_code ec;
    const asio::ip::address address = asio::ip::make_address(std::string(listen), ec);
    if (ec) return false;
    return !address.is_unspecified() && !net::is_local_address(address);
}

}  // namespace kzo::app
