/*
 * Copies out of two settings lists the entries that helper runs may be given, keeping their order
 * and leaving the lists themselves unchanged.
 */
#include "tools/helpers/run_filters.hpp"

namespace kzo::tools {

std::vector<std::string> browsers_without_safari(const std::vector<std::string>& names) {
    std::vector<std::string> out;
    // The comparison is exact: "Safari" would stay in.
    for (const std::string& n : names)
        if (n != "safari") out.push_back(n);
    return out;
}

std::vector<model::SiteRule> proxy_site_rules(const std::vector<model::SiteRule>& rules) {
    std::vector<model::SiteRule> out;
    for (const model::SiteRule& r : rules)
        if (r.proxy) out.push_back(r);
    return out;
}

}  // namespace kzo::tools
