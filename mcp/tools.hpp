#pragma once
// The tool bodies: each builds at most one request to the main program and words its outcome, and the
// one reading of what the main program (or the channel to it) answered.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mcp/catalogue.hpp"

namespace kzo::mcp {

Prepared prepare_list(const ListArgs& args);
// The list body after the main program answered (the answer already known to be no failure).
ToolOutcome finish_list(const ListArgs& args, std::string_view answer);

// True for an http, https, ftp or ftps address with a host, or any magnet link.
bool is_downloadable_address(std::string_view trimmed);
Prepared prepare_add(const AddArgs& args);

Prepared prepare_action(const std::vector<std::uint64_t>& ids, std::string_view action);
Prepared prepare_queue(const std::optional<std::string>& queue, bool start);

// What a request's result means for the assistant: the answer to go on with, or a finished sentence.
// `sender_result` is the request sender's answer or failure text.
ToolOutcome classify_answer(const std::expected<std::string, std::string>& sender_result);

// The sentence for a blocking exchange that ended by throwing instead of returning.
std::string failed_exchange_text(std::string_view description);

}  // namespace kzo::mcp
