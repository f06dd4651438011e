#pragma once
// What a proxy auto-config script answered for one address.

#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace kzo::net {

struct PacDirect {
    bool operator==(const PacDirect&) const = default;
};

// "http://", "https://", "socks4://" or "socks5h://" followed by host and port as the script wrote them.
struct PacProxy {
    std::string address;
    bool operator==(const PacProxy&) const = default;
};

using PacChoice = std::variant<PacDirect, PacProxy>;

// Splits the answer at ";" and reads "DIRECT", "PROXY h:p", "HTTP h:p", "HTTPS h:p", "SOCKS h:p",
// "SOCKS5 h:p" and "SOCKS4 h:p" (keywords in any case), in the answer's order. Unknown or incomplete parts
// are skipped; an answer with nothing usable gives one Direct. Never fails.
std::vector<PacChoice> read_pac_answer(std::string_view answer);

}  // namespace kzo::net
