#pragma once
// What helper runs are told: the browsers whose cookies they may read (Safari has no cookie store here) and
// the site rules that reach them (only those that name a proxy).

#include <string>
#include <vector>

#include "model/settings.hpp"

namespace kzo::tools {

std::vector<std::string> browsers_without_safari(const std::vector<std::string>& names);
std::vector<model::SiteRule> proxy_site_rules(const std::vector<model::SiteRule>& rules);

}  // namespace kzo::tools
