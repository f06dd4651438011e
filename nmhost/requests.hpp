#pragma once
// The IPC requests the host builds from a browser message. Pure: a field that fails its rule is left out.

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "ipc/request.hpp"
#include "nmhost/capture_settings.hpp"
#include "nmhost/message.hpp"

namespace kzo::nmhost {

// "http", "https", "ftp", "ftps" or "ftpes" before the first "://", in any ASCII case.
bool accepted_scheme(std::string_view url);

// The trimmed text when it is an http(s) address of at most 8192 bytes without white space or controls.
std::optional<std::string> clean_http_address(std::string_view text);

// The proxy in one form (scheme://host:port), or none when it is not one the program can use.
std::optional<std::string> clean_proxy(std::string_view text);

// The file name a download carries: the last segment of `filename`, else of the address's path.
std::string download_file_name(const Message& message);

ipc::IpcRequest download_to_request(Message message);

struct Refusal {
    std::string why;
    std::string error;
};
using Built = std::variant<ipc::IpcRequest, Refusal>;

Built links_to_request(Message message);
Built video_page_to_request(Message message, const CaptureRules& rules, std::string_view browser);

// At most `limit` Unicode scalar values.
std::string first_characters(std::string_view text, std::size_t limit);

}  // namespace kzo::nmhost
