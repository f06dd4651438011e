#include "platform/desktop/share_sheet.hpp"

#include "platform/desktop/open_address.hpp"
#include "platform/runtime/log.hpp"

namespace kzo::platform {

namespace fs = std::filesystem;

std::expected<void, std::string> start_share_sheet(const fs::path& file, const ShareOptions& options) {
    std::error_code ec;
    fs::path absolute = fs::absolute(file, ec);
    if (ec) absolute = file;
    if (options.test_mode.value_or(offscreen_test_mode())) {
        log::info("kzo_app::share", "share (off-screen, not shown): " + absolute.string());
        return {};
    }
    const std::string error(kNoSharing);
    log::warn("kzo_app::share", "share: " + absolute.string() + " not shared (" + error + ")");
    return std::unexpected(error);
}

}  // namespace kzo::platform
