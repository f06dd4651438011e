#pragma once
// Settings turned into the Options window's lists and typed texts back into values: the rows of the
// per-server connections table (the user's exceptions, then the counts the engine learnt for other servers
// marked "(auto)"), the host names of a comma-separated text, and the typed remote-control port with its
// lower bound. Window thread; nothing is kept and nothing fails.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/settings.hpp"

namespace kzo::app {

using LearnedHost = std::pair<std::string, std::uint32_t>;  // host, connections the engine learnt

// Two cells a row: the host (read left to right in every interface) and the count; the user's rows first,
// then the learnt servers no exception names (ASCII case aside), their count as "{n} (auto)".
std::vector<std::vector<std::string>> exception_rows(const std::vector<model::ConnException>& exceptions,
                                                     const std::vector<LearnedHost>& learned);

// The names between the commas, trimmed and with ASCII letters lowered; empty pieces skipped.
std::vector<std::string> split_host_list(std::string_view text);

// The typed port when it reads as 1024 to 65535 (a leading "+" allowed), else `reference`.
std::uint16_t remote_port_from_text(std::string_view text, std::uint16_t reference);

}  // namespace kzo::app
