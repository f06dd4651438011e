#pragma once
// A login typed or found for a site and a link waiting for the user's answer.

#include <cstdint>
#include <optional>
#include <string>

#include "ipc/request.hpp"

namespace kzo::app {

// A user name and password given with a download or found for its site.
struct Login {
    std::string user;
    std::string password;
    bool operator==(const Login&) const = default;
};

// A link waiting for the user's answer (an open Download File Info window or a waiting hand-off).
struct WaitingLink {
    std::string url;
    std::optional<std::string> file_name;  // carried by the download options
    std::optional<std::string> page;
    std::optional<std::string> referer;
    std::string source = "from the browser";  // how it came; the item's first log line names it
    std::optional<std::uint64_t> item_id;     // a window of an item already in the list
    // An open Download File Info window: its number (0 while the link waits), how often the same address
    // asked for it again (each brings it forward), and the request the link came with.
    std::uint32_t number = 0;
    std::uint32_t front_asks = 0;
    ipc::IpcRequest request = {};
    // The login the address was typed with, kept apart from `url` (which is shown and listed without it).
    std::optional<Login> login = {};
};

}  // namespace kzo::app
