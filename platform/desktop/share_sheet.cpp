/*
 * Answers a request to share a file without showing anything: the path is made absolute for the
 * log, then the test mode logs it and succeeds, and otherwise a warning with the refusal's words
 * is logged and the refusal returned.
 */
#include "platform/desktop/share_sheet.hpp"

#include <string>

#include "platform/desktop/open_address.hpp"
#include "platform/runtime/log.hpp"

namespace kzo::platform {

namespace fs = std::filesystem;

std::string_view share_refusal_text(ShareRefusal refusal) {
    switch (refusal) {
        case ShareRefusal::NotAvailable:
            return "sharing isn't available on this system";
    }
    return {};
}

std::expected<void, ShareRefusal> start_share_sheet(const fs::path& file, const ShareOptions& options) {
    std::error_code ec;
    fs::path absolute = fs::absolute(file, ec);
    // The path serves only the log lines, so one that can't be resolved is logged as given.
    if (ec) absolute = file;
    if (options.test_mode.value_or(offscreen_test_mode())) {
        log::info("kzo_app::share", "share (off-screen, not shown): " + absolute.string());
        return {};
    }
    const ShareRefusal refusal = ShareRefusal::NotAvailable;
    log::warn("kzo_app::share", "share: " + absolute.string() + " not shared (" +
                                    std::string(share_refusal_text(refusal)) + ")");
    return std::unexpected(refusal);
}

}  // namespace kzo::platform
