#pragma once
// The accounts a program builds from its settings, and where their services live: shared by the program's
// run and the command line.

#include <vector>

#include "debrid/lib/accounts.hpp"
#include "debrid/lib/frame.hpp"
#include "model/settings.hpp"

namespace kzo::debrid {

// The services' hosts, or in the off-screen test mode the one fake below KZO_TEST_DEBRID.
DebridEndpoints debrid_endpoints();
// The enabled accounts whose secret reads as a credential; the others cannot sign in and are left out.
std::vector<AccountConfig> debrid_configs(const model::Settings& settings);

}  // namespace kzo::debrid
