#pragma once
// An address as a download keeps and shows it, with the login written in it taken apart: a password typed
// into an address rides in no list file, window or log, only in the running program's memory.

#include <optional>
#include <string>
#include <string_view>

#include "app/core/view/list/live_item.hpp"
#include "engine/net/addresses/url.hpp"

namespace kzo::app {

struct AddressLogin {
    std::string url;  // serialised without user information; a text that is no address, trimmed
    std::optional<Login> login;
    bool operator==(const AddressLogin&) const = default;
};

// The address without its user name and password, and those apart (decoded); none when it held none.
AddressLogin split_address_login(std::string_view text);
// The same for an address already read.
AddressLogin split_address_login(const net::Url& address);

}  // namespace kzo::app
