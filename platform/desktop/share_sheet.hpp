#pragma once
// Sharing a downloaded file with another program (mail, chat) through the desktop's share sheet. Debian 12's
// desktop portal has no share interface and no other desktop service offers one, so outside the test mode
// the answer is the refusal "not available"; the caller words it where it logs it.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string_view>

namespace kzo::platform {

// Why no share sheet was shown.
enum class ShareRefusal : std::uint8_t { NotAvailable };

// English, for the log: "sharing isn't available on this system".
std::string_view share_refusal_text(ShareRefusal refusal);

struct ShareOptions {
    std::optional<bool> test_mode;  // none: offscreen_test_mode()
};

// The test mode only logs "share (off-screen, not shown): {path}" and succeeds. Otherwise the refusal is
// logged as "share: {path} not shared ({refusal's text})" and returned.
std::expected<void, ShareRefusal> start_share_sheet(const std::filesystem::path& file,
                                                    const ShareOptions& options = {});

}  // namespace kzo::platform
