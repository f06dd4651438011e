#pragma once
// Sharing a downloaded file with another program (mail, chat) through the desktop's share sheet. Debian 12's
// desktop portal has no share interface and no other desktop service offers one, so outside the test mode
// the answer is that sharing isn't available on this system; the caller shows that to the user.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

namespace kzo::platform {

inline constexpr std::string_view kNoSharing = "sharing isn't available on this system";

struct ShareOptions {
    std::optional<bool> test_mode;  // none: offscreen_test_mode()
};

// The test mode only logs "share (off-screen, not shown): {path}" and succeeds. Otherwise the failure is
// logged as "share: {path} not shared ({error})" and returned.
std::expected<void, std::string> start_share_sheet(const std::filesystem::path& file,
                                                   const ShareOptions& options = {});

}  // namespace kzo::platform
