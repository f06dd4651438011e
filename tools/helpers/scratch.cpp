/*
 * Keeps one private folder for the process and writes helper files into it. The folder is made
 * when scratch_dir is first called and removed by a static object's destructor. write_scratch_file
 * joins the parts: it asks for the folder, takes a numbered name and creates the file exclusively,
 * so a clash of names is an error and not an overwrite.
 */
#include "tools/helpers/scratch.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>

#include "platform/runtime/log.hpp"
#include "tools/helpers/helper_texts.hpp"

namespace kzo::tools {

namespace fs = std::filesystem;

platform::IoResult<fs::path> make_scratch_dir(const fs::path& parent) {
    // mkdtemp replaces the X's in place, so it needs a writable string, and afterwards `pattern`
    // is the real path.
    std::string pattern = (parent / "kzo-run-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        return std::unexpected(platform::IoError::from_errno(errno).with_text(
            "cannot make a private folder in " + parent.string() + ": " + platform::os_error_text(errno)));
    return fs::path(pattern);
}

namespace {

// Made on first use; removed with what is left in it when the process ends normally.
struct Scratch {
    std::optional<fs::path> path;
    Scratch() {
        std::vector<fs::path> parents;
        if (auto work = work_dir()) parents.push_back(*work);
        std::error_code ec;
        fs::path system = fs::temp_directory_path(ec);
        // The order is the preference: the system's folder is tried only when the work folder is
        // missing or refuses.
        if (!ec) parents.push_back(system);
        for (const fs::path& parent : parents) {
            auto made = make_scratch_dir(parent);
            if (made) {
                path = *made;
                return;
            }
            log::warn("kzo_tools::proc", made.error().text);
        }
    }
    // A copy's destructor would delete the folder while the other object still names it.
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    ~Scratch() {
        // With an error code remove_all reports failure instead of throwing, which would end the
        // process from a destructor.
        std::error_code ec;
        if (path) fs::remove_all(*path, ec);
    }
};

}  // namespace

std::optional<fs::path> scratch_dir() {
    // Built once even when several threads arrive together. A failure is remembered as well: later
    // calls return none without trying again.
    static const Scratch scratch;
    return scratch.path;
}

platform::IoResult<fs::path> write_new_private_file(const fs::path& folder, std::string_view name,
                                                    std::string_view content) {
    fs::path path = folder / std::string(name);
    // O_EXCL makes open fail if the name exists in any form, a link included. O_CLOEXEC keeps the
    // descriptor out of programs started meanwhile.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    // The program's sentence round the system's words, so that it is worded where shown.
    auto failed = [&](int code) {
        platform::IoError error =
            platform::IoError::because(platform::kind_from_errno(code), "cannot write {path}: {error}",
                                       {{"path", path.string()}, {"error", platform::os_error_text(code)}});
        error.os_code = code;
        return std::unexpected(std::move(error));
    };
    if (fd < 0) return failed(errno);
    std::string_view rest = content;
    while (!rest.empty()) {
        // write may take less than it was given: if 4096 of 10000 bytes go out, the loop goes on
        // with the other 5904.
        ssize_t n = ::write(fd, rest.data(), rest.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // Saved now, because close and unlink can change errno. A write of 0 bytes sets no
            // errno, so EIO stands for it.
            int code = n < 0 ? errno : EIO;
            ::close(fd);
            ::unlink(path.c_str());
            return failed(code);
        }
        rest.remove_prefix(static_cast<std::size_t>(n));
    }
    // Some file systems report a failed write only at close, so the file counts as written only
    // after this.
    if (::close(fd) != 0) {
        int code = errno;
        ::unlink(path.c_str());
        return failed(code);
    }
    return path;
}

std::string numbered_scratch_name(std::string_view prefix, std::string_view suffix) {
    // Process-wide: scratch names must differ within the process.
    static std::atomic<std::uint64_t> counter{0};
    // fetch_add returns the value before the addition, so the first name in process 4321 is
    // "x-4321-0.txt" for "x" and ".txt".
    std::uint64_t n = counter.fetch_add(1);
    return std::string(prefix) + "-" + std::to_string(::getpid()) + "-" + std::to_string(n) +
           std::string(suffix);
}

platform::IoResult<fs::path> write_scratch_file(std::string_view prefix, std::string_view suffix,
                                                std::string_view content) {
    std::optional<fs::path> folder = scratch_dir();
    if (!folder)
        return std::unexpected(platform::IoError::because(platform::IoErrorKind::NotFound,
                                                          "no private folder for helper files"));
    return write_new_private_file(*folder, numbered_scratch_name(prefix, suffix), content);
}

}  // namespace kzo::tools
