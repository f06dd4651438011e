/*
 * Unpacks an archive held in memory into a folder, entry by entry, and refuses the whole archive
 * at the first entry it does not accept. unpack_archive sets up libarchive and walks the headers;
 * unpack_entry checks the name and type and makes the folder, link or file; write_entry_data
 * copies the contents. Entries written before a failure stay on disk as far as unpack_archive
 * goes. unpack_staged deals with them by holding the folder in a Staging, whose destructor removes
 * it.
 */
#include "tools/helpers/unpack.hpp"

#include <archive.h>
#include <archive_entry.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <system_error>

#include "extract/entry_names.hpp"
#include "platform/files/fs_helpers.hpp"
#include "platform/files/io_error.hpp"
#include "platform/files/regular_file.hpp"

namespace kzo::tools {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kMostDepth = 64;

using ArchivePtr = std::unique_ptr<archive, decltype(&archive_read_free)>;

InstallError unsafe() {
    return InstallError::worded(InstallKind::BadRelease, {kUnsafeArchiveName, {}});
}

// libarchive may have no message for a failure and then gives null, so a general sentence stands
// in.
InstallError reader_error(archive* a) {
    const char* text = archive_error_string(a);
    if (!text) return InstallError::worded(InstallKind::BadRelease, {"the archive can't be read", {}});
    return InstallError::plain(InstallKind::BadRelease, text);
}

// A relative link target that, taken from the link's folder, stays inside the staging root.
bool link_stays_inside(const fs::path& link_relative, std::string_view target) {
    if (target.empty() || target.front() == '/') return false;
    // Counts how many folders below the root the target has got to, by its text alone. For a link
    // "a/b" the count starts at 1: "../c" goes to 0 and back to 1 and passes, while "../../c"
    // reaches -1 and is refused.
    int depth = 0;
    for (const auto& part : link_relative.parent_path()) (void)part, ++depth;
    for (const auto& part : fs::path(target)) {
        if (part == "..") {
            // Tested at each step, because a target that climbs above the root and comes back down
            // would end with a harmless count.
            if (--depth < 0) return false;
        } else if (part != "." && !part.empty()) {
            ++depth;
        }
    }
    return true;
}

// The file is opened as 0600 and gets its final mode after the last block, so a half-written
// program is not yet executable.
std::expected<void, InstallError> write_entry_data(archive* a, const fs::path& target, mode_t mode) {
    // A link or a pipe at the name is never written through or waited on.
    auto opened = platform::open_own_file(target, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (!opened) return std::unexpected(InstallError::io(std::move(opened.error())));
    const int fd = *opened;
    const void* block = nullptr;
    size_t size = 0;
    la_int64_t offset = 0;
    for (;;) {
        int rc = archive_read_data_block(a, &block, &size, &offset);
        if (rc == ARCHIVE_EOF) break;
        // libarchive's warnings are refused too, as everything but ARCHIVE_OK ends the entry.
        if (rc != ARCHIVE_OK) {
            ::close(fd);
            return std::unexpected(reader_error(a));
        }
        // A block carries its own offset, and a sparse file leaves gaps between blocks. Seeking
        // first puts each block where it belongs instead of straight after the last.
        if (::lseek(fd, offset, SEEK_SET) < 0 ||
            !platform::write_all(fd, std::string_view(static_cast<const char*>(block), size))) {
            // Kept before close, which may set errno itself.
            int err = errno;
            ::close(fd);
            return std::unexpected(InstallError::io(platform::IoError::from_errno(err)));
        }
    }
    ::fchmod(fd, mode);
    ::close(fd);
    return {};
}

std::expected<void, InstallError> unpack_entry(archive* a, archive_entry* entry, const fs::path& into) {
    const char* raw = archive_entry_pathname(entry);
    if (!raw) return std::unexpected(unsafe());
    // The check has to come before the join below: joining an absolute path with / would throw
    // `into` away.
    auto name = extract::check_entry_name(raw, kMostDepth);
    if (!name) return std::unexpected(unsafe());
    const fs::path target = into / *name;
    const mode_t type = archive_entry_filetype(entry);
    if (auto made = platform::create_private_folder(target.parent_path()); !made)
        return std::unexpected(InstallError::io(made.error()));
    if (extract::passes_through_link(into, target.parent_path())) return std::unexpected(unsafe());
    if (type == AE_IFDIR) {
        if (auto made = platform::create_private_folder(target); !made)
            return std::unexpected(InstallError::io(made.error()));
        // The permissions stored for a folder are not used.
        return {};
    }
    if (type == AE_IFLNK) {
        const char* link = archive_entry_symlink(entry);
        // A null link text, an entry that also names a hard link, and a target leading outside are
        // all refused alike.
        if (!link || archive_entry_hardlink(entry) || !link_stays_inside(*name, link))
            return std::unexpected(unsafe());
        std::error_code ec;
        // The target need not exist yet, so a link may come before its file in the archive. A name
        // already taken makes this fail.
        fs::create_symlink(link, target, ec);
        if (ec) return std::unexpected(InstallError::io_text(ec.message()));
        return {};
    }
    // Leaves plain files; devices, pipes, sockets and hard links end here.
    if (type != AE_IFREG || archive_entry_hardlink(entry)) return std::unexpected(unsafe());
    // Just the owner's execute bit is looked at: 0755 becomes 0700, 0644 becomes 0600, and
    // set-user-ID bits are lost.
    const mode_t mode = (archive_entry_perm(entry) & 0100) ? 0700 : 0600;
    return write_entry_data(a, target, mode);
}

}  // namespace

std::expected<void, InstallError> unpack_archive(std::string_view bytes, const fs::path& into) {
    ArchivePtr a(archive_read_new(), archive_read_free);
    // Formats and filters not enabled here are not recognised, so such an archive fails to open or
    // read.
    archive_read_support_format_zip(a.get());
    archive_read_support_format_tar(a.get());
    archive_read_support_filter_xz(a.get());
    archive_read_support_filter_gzip(a.get());
    // libarchive reads straight from this memory without copying it, so `bytes` must stay alive
    // until the loop ends.
    if (archive_read_open_memory(a.get(), bytes.data(), bytes.size()) != ARCHIVE_OK)
        return std::unexpected(reader_error(a.get()));
    if (auto made = platform::create_private_folder(into); !made)
        return std::unexpected(InstallError::io(made.error()));
    for (;;) {
        archive_entry* entry = nullptr;
        // The entry belongs to the reader and holds until the next header is read. Data not read,
        // as for a folder, is skipped by this call.
        int rc = archive_read_next_header(a.get(), &entry);
        if (rc == ARCHIVE_EOF) return {};
        if (rc != ARCHIVE_OK) return std::unexpected(reader_error(a.get()));
        if (auto done = unpack_entry(a.get(), entry, into); !done) return done;
    }
}

Staging::~Staging() {
    // A Staging that was moved from has an empty path and must leave the folder to its new owner.
    if (path_.empty()) return;
    std::error_code ec;
    fs::remove_all(path_, ec);
}

std::expected<Staging, InstallError> unpack_staged(std::string_view bytes, const fs::path& folder,
                                                   const std::string& version) {
    Staging staging(folder / (".unpacking-" + version));
    std::error_code ec;
    // Leftovers of an earlier run would otherwise mix with the new files, and an old link would
    // make create_symlink fail.
    fs::remove_all(staging.path(), ec);
    // On failure `staging` goes out of scope here and takes the partly filled folder with it.
    if (auto unpacked = unpack_archive(bytes, staging.path()); !unpacked)
        return std::unexpected(unpacked.error());
    return staging;
}

}  // namespace kzo::tools
