#pragma once
// Settings with one debrid account by token, switched on: what the tests of the faces write into the list
// file before they start the program against the fake service.

#include <cstdint>
#include <string>
#include <string_view>

#include "debrid/lib/accounts.hpp"
#include "model/settings.hpp"

namespace kzo::debrid::test {

inline model::Settings settings_with_token_account(std::uint64_t id, model::DebridService service,
                                                   std::string_view token) {
    model::Settings settings = model::default_settings();
    model::DebridAccount account;
    account.id = id;
    account.service = service;
    account.secret = credential_to_text(TokenCredential{std::string(token)});
    settings.debrid_accounts = {account};
    settings.debrid_on = true;
    return settings;
}

}  // namespace kzo::debrid::test
