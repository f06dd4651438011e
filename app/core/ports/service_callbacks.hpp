#pragma once
// The small callables that services on their own threads use to reach the application: a Click'n'Load
// package handed in, a link file read, a proposed name tested, deletion failures reported, the headless
// loop woken.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "app/core/ports/app_face.hpp"
#include "platform/files/io_error.hpp"
#include "platform/files/opened_folder.hpp"
#include "platform/runtime/channel.hpp"

namespace kzo::app {

// One package the Click'n'Load receiver took; the receiver itself comes with its own component.
struct CnlPackage {
    std::string name;
    std::vector<std::string> links;
    std::optional<std::string> password;
    std::vector<std::string> passwords;  // every one the page sent, the first also in `password`
    std::optional<std::string> site;     // the sending site; none when the page named none
    bool operator==(const CnlPackage&) const = default;
};

inline constexpr std::size_t kMaxPendingCnl = 20;

// The packages waiting for the owning thread's request intake.
struct PendingCnl {
    std::mutex mutex;
    std::vector<CnlPackage> packages;
    std::function<void()> repaint;  // asks the owning thread for a frame; set by the application object
};

// Appends the package while fewer than 20 wait and asks for a frame; false (package dropped) at 20.
bool accept_cnl_package(PendingCnl& pending, CnlPackage package, const std::function<void()>& repaint);

inline constexpr std::uint64_t kMaxLinkFileBytes = 67'108'864;

struct LinkFileLinks {
    std::vector<std::string> links;
};
struct LinkFileTooLarge {
    std::uint64_t bytes = 0;
};
struct LinkFileFailed {
    std::string text;
};
using LinkFileRead = std::variant<LinkFileLinks, LinkFileTooLarge, LinkFileFailed>;
// Finds the download links in a text; the link grabber supplies it.
using LinkFinder = std::function<std::vector<std::string>(std::string_view)>;

// At most 64 MiB, decoded as UTF-8 with U+FFFD for bad bytes, then searched for links.
LinkFileRead read_link_file(const std::filesystem::path& path, const LinkFinder& find_links);

// True when the path's facts can't be read (nothing there, a link to nothing, a loop of links, a parent
// that refuses the look) and its parent is a folder.
bool name_is_free(const std::filesystem::path& path);
// name_is_free as the free-name search takes it.
std::function<bool(const std::filesystem::path&)> free_test();

// The platform's remove-file operation, as the deleter calls it per file: the system's failure, its words
// the system's own. Nothing there is no failure.
std::optional<platform::IoError> remove_one_file(const std::filesystem::path& path);

// A file the deleter removes: its name in its download's folder, opened once for the download's files, and
// its path for words.
struct FileToRemove {
    const platform::OpenedFolder& folder;
    std::string name;
    std::filesystem::path path;
};
// The same through the folder, so a link swapped in for its path leads the removal nowhere else.
std::optional<platform::IoError> remove_one_file(const FileToRemove& file);

struct DeletionFailure {
    std::filesystem::path path;
    platform::IoError error;
    std::string name;  // the download's name as the user knows it; empty: the path names it

    DeletionFailure(std::filesystem::path at, platform::IoError why, std::string known_as = {})
        : path(std::move(at)), error(std::move(why)), name(std::move(known_as)) {}
};

// The notice text: the first failure's sentence, then the count of the others. Empty for no failures.
std::string deletion_failures_text(const std::vector<DeletionFailure>& failures);
// The same, worded where the notice is shown.
NoticeText deletion_failures_notice(const std::vector<DeletionFailure>& failures);
// Queues that text under the title "Delete" on the face (and asks for a frame); nothing for no failures.
void report_deletion_failures(AppFace& face, const std::vector<DeletionFailure>& failures);

// The headless loop's wake: each call sends one empty message without waiting; dropped when the loop is gone.
std::function<void()> wake_headless_loop(platform::Sender<std::monostate> sender);

}  // namespace kzo::app
