#include "app/core/ports/service_callbacks.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <system_error>
#include <vector>

#include "app/core/ports/io_error_notice.hpp"
#include "i18n/message_format.hpp"
#include "i18n/plural_text.hpp"
#include "i18n/translate.hpp"
#include "platform/files/io_error_from_code.hpp"
#include "platform/text/text.hpp"

namespace kzo::app {

namespace fs = std::filesystem;

bool accept_cnl_package(PendingCnl& pending, CnlPackage package, const std::function<void()>& repaint) {
    std::lock_guard lock(pending.mutex);
    if (pending.packages.size() >= kMaxPendingCnl) return false;
    pending.packages.push_back(std::move(package));
    if (repaint) repaint();
    return true;
}

LinkFileRead read_link_file(const fs::path& path, const LinkFinder& find_links) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return LinkFileFailed{std::error_code(errno, std::generic_category()).message()};
    std::error_code ec;
    auto size = fs::file_size(path, ec);
    if (!ec && size > kMaxLinkFileBytes) return LinkFileTooLarge{size};
    // Read in pieces up to one byte past the limit: a small file costs its own size, not the limit's, and a
    // file that grows while it is read still ends at the limit.
    std::string bytes;
    if (!ec) bytes.reserve(static_cast<std::size_t>(std::min<std::uintmax_t>(size, kMaxLinkFileBytes) + 1));
    std::vector<char> piece(1 << 16);
    while (bytes.size() <= kMaxLinkFileBytes) {
        const std::size_t want = std::min<std::size_t>(piece.size(), kMaxLinkFileBytes + 1 - bytes.size());
        in.read(piece.data(), static_cast<std::streamsize>(want));
        bytes.append(piece.data(), static_cast<std::size_t>(in.gcount()));
        if (!in) break;
    }
    if (in.bad()) return LinkFileFailed{std::error_code(errno, std::generic_category()).message()};
    if (bytes.size() > kMaxLinkFileBytes) return LinkFileTooLarge{bytes.size()};
    std::string text = platform::lossy_utf8(bytes);
    return LinkFileLinks{find_links ? find_links(text) : std::vector<std::string>{}};
}

bool name_is_free(const fs::path& path) {
    std::error_code ec;
    // Followed through links: a link to nothing, a loop of links or a name the parent won't let us look
    // at all count as nothing there. A writer at a free name writes by a fresh name and renames, which
    // replaces such a link rather than following it.
    auto status = fs::status(path, ec);
    if (!ec && status.type() != fs::file_type::not_found) return false;
    fs::path parent = path.parent_path();
    if (parent.empty()) return false;
    return fs::is_directory(parent, ec);
}

std::function<bool(const fs::path&)> free_test() {
    return [](const fs::path& path) { return name_is_free(path); };
}

std::optional<platform::IoError> remove_one_file(const fs::path& path) {
    std::error_code ec;
    if (!fs::remove(path, ec) && ec) return platform::io_error_from(ec);
    return std::nullopt;
}

std::optional<platform::IoError> remove_one_file(const FileToRemove& file) {
    auto removed = file.folder.remove_file(file.name);
    if (removed || removed.error().os_code == ENOENT) return std::nullopt;
    // The system's words with their code, as the notice tells them.
    return platform::IoError::from_errno(removed.error().os_code);
}

NoticeText deletion_failures_notice(const std::vector<DeletionFailure>& failures) {
    if (failures.empty()) return {};
    std::vector<NoticeText> lines{
        notice_message("{file} could not be deleted from the disk: {error}",
                       {{"file", i18n::isolate_text(i18n::kFsi, failures.front().path.string())},
                        {"error", io_error_notice(failures.front().error)}})};
    if (failures.size() > 1)
        lines.push_back(notice_plural(failures.size() - 1, "{n} more file could not be deleted either.",
                                      "{n} more files could not be deleted either."));
    return joined_notice(std::move(lines), "\n");
}

std::string deletion_failures_text(const std::vector<DeletionFailure>& failures) {
    return deletion_failures_notice(failures).shown();
}

void report_deletion_failures(AppFace& face, const std::vector<DeletionFailure>& failures) {
    if (failures.empty()) return;
    face.post_notice(Notice{"Delete", deletion_failures_notice(failures)});
    face.request_repaint();
}

std::function<void()> wake_headless_loop(platform::Sender<std::monostate> sender) {
    return [tx = std::move(sender)]() { (void)tx.send(std::monostate{}); };
}

}  // namespace kzo::app
