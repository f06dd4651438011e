#pragma once
// The host's one entry for a decoded browser message: what kind it is, and its one answer.

#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <string_view>

#include "ipc/client.hpp"
#include "ipc/request.hpp"
#include "nmhost/answer.hpp"
#include "nmhost/capture_settings.hpp"
#include "nmhost/message.hpp"

namespace kzo::nmhost {

// What the dispatch reaches outside itself; tests put recorders in their place.
struct HostLinks {
    // Delivers a hand-off (starting the program when needed) and fills the answer.
    std::function<void(HostAnswer&, const ipc::IpcRequest&)> hand_off;
    // A query to the running program: no id, 3 seconds for the answer, never a start.
    std::function<std::expected<std::string, ipc::IpcError>(const ipc::IpcRequest&)> query;
    std::function<void(std::string_view)> log;
};

// The program over the IPC line, the host log in the data folder.
HostLinks real_links();

inline constexpr std::string_view kHostVersion = "1.0.1";

// 255 when the download is taken, else the LeaveReason code.
std::uint8_t capture_decision(const Message& message, const CaptureRules& rules);

HostAnswer handle_browser_message(Message message, const CaptureRules& rules, const HostLinks& links);

// "browser integration: <browser> keeps <what>: <reason>"; a private window's download names nothing.
std::string kept_download_line(std::string_view browser, std::string_view name, std::string_view site,
                               std::string_view reason_text, bool is_private);

}  // namespace kzo::nmhost
