#pragma once
// Whether a crash is already known: the code-hosting service's issue search for the report's signature in
// the program's own repository. The crash window's worker runs it by itself once the report is written.

#include <asio/awaitable.hpp>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/net/http/transport.hpp"

namespace kzo::crash {

// Where the program's issues and releases live; settings may point them elsewhere.
struct ProjectPlace {
    std::string api = "https://api.github.com";
    std::string web = "https://github.com";
    std::string repository = "kivodownloadmanager/kivodownloadmanager";
};

struct Found {
    std::uint64_t number = 0;
    std::string html_url;
    std::string title;
    std::string state;
    bool operator==(const Found&) const = default;
};

// application/x-www-form-urlencoded: letters, digits and "*-._" stay, a space is "+", the rest "%XX".
std::string form_value(std::string_view text);
std::string issue_search_address(const ProjectPlace& place, std::string_view signature);
// The first open hit of a search answer, else its first hit; none for no hits or an answer that does
// not read.
std::optional<Found> pick_issue(std::string_view body);

// None when nothing was found and when anything failed; nothing is logged. `base` carries the client's
// settings (proxy, certificates, time limits) for the request.
asio::awaitable<std::optional<Found>> search_issues(net::Transport& client, ProjectPlace place,
                                                    std::string signature, net::TransportRequest base = {});
// Whether the search may go to `place`: in the offscreen test mode only to this computer.
bool issue_search_may_reach(const ProjectPlace& place);
// The same on a runtime of its own, blocking the calling thread; none where it may not reach. A hit whose
// page is not an https address is none too.
std::optional<Found> search_issues_now(const ProjectPlace& place, const std::string& signature,
                                       net::TransportRequest base = {});

}  // namespace kzo::crash
