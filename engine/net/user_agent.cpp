#include "engine/net/user_agent.hpp"

namespace kzo::net {

const std::string& default_user_agent() {
    // Many file hosts refuse agents they do not recognise as a browser.
    static const std::string agent =
        "Mozilla/5.0 (X11; Linux x86_64; rv:128.0) Gecko/20100101 Firefox/128.0";
    return agent;
}

}  // namespace kzo::net
