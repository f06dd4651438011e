#pragma once
// The native-messaging channel: framed messages on standard input, framed answers on standard output.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "nmhost/capture_settings.hpp"
#include "nmhost/dispatch.hpp"

namespace kzo::nmhost {

inline constexpr std::uint32_t kMaxMessageBytes = 1024 * 1024;

struct LoopParts {
    std::function<CaptureRules()> settings = read_stored_settings;
    HostLinks links;
    // Where "extension-seen" is kept; none records nothing.
    std::function<std::optional<std::filesystem::path>()> data_folder;
};

// The real parts: settings and the data folder as the program finds them, the program over IPC.
LoopParts real_loop_parts();

// Serves messages until the input ends where a frame would begin (success); a body cut short, a read or a
// write failure ends it with the failure's text.
std::expected<void, std::string> host_message_loop(int in_fd, int out_fd, const LoopParts& parts);

std::expected<void, std::string> write_frame(int out_fd, std::string_view body);

// Adds or updates the browser's line in "extension-seen", writing only on a change; breaks and tabs in
// either text become spaces.
void record_extension_seen(const std::filesystem::path& data_folder, std::string_view browser,
                           std::string_view version);

}  // namespace kzo::nmhost
