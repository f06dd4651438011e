/*
 * Builds the error records of extraction, turns them into text for the user, and works out an
 * archive's kind and base name. The factories fill just the fields their kind uses and display()
 * reads the same fields back, so a new kind needs both sides. archive_kind() goes by the first
 * bytes and turns to the file name only to tell a compressed tar from a single compressed file.
 * archive_base_name() works on the name alone and does not open the file.
 */
#include "extract/extract_error.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cstring>

#include "extract/text_case.hpp"
#include "extract/volume_set.hpp"
#include "i18n/io_error_text.hpp"
#include "i18n/message_format.hpp"
#include "i18n/translate.hpp"

namespace kzo::extract {

namespace {

// User texts: English source texts, translated when shown.
constexpr std::string_view kNeedsPasswordText = "needs a password";
constexpr std::string_view kWrongPasswordText = "wrong password";
constexpr std::string_view kVolumeMissingText = "a volume is missing";
// The words in braces here and below are the keys that display() passes to format_named(), so a
// text and its call have to change together.
constexpr std::string_view kVolumeNumberMissingText = "volume {number} is missing";
constexpr std::string_view kDamagedText = "damaged: {problem}";
constexpr std::string_view kTooLargeText = "would write {size} bytes (limit {limit})";
constexpr std::string_view kTooManyText = "too many entries or folders too deep";
constexpr std::string_view kNeedsSevenZipText = "7z and RAR archives need 7-Zip, and none was found";
constexpr std::string_view kNoSpaceText = "not enough free space: {error}";
constexpr std::string_view kPartialText = "stopped partway; extracted so far: {folder}";
constexpr std::string_view kMoveStoppedText =
    "moving the files stopped ({error}); moved to {folder}, the rest in {rest}";
constexpr std::string_view kNotArchiveText = "not an archive KZO extracts";
constexpr std::string_view kCancelledText = "cancelled";

std::string shown(std::string_view source) {
    return std::string(i18n::translate(source));
}

// The buffer is zero-filled past n, so the length test keeps that filling from matching a
// signature that holds zero bytes.
bool starts_with_bytes(const std::array<unsigned char, 512>& buf, std::size_t n,
                       std::initializer_list<unsigned char> sig) {
    if (n < sig.size()) return false;
    return std::equal(sig.begin(), sig.end(), buf.begin());
}

}  // namespace

ExtractError ExtractError::missing_volume(std::uint32_t number) {
    ExtractError e = of(ExtractErrorKind::MissingVolume);
    e.volume = number;
    return e;
}
ExtractError ExtractError::damaged(std::string message) {
    ExtractError e = of(ExtractErrorKind::Damaged);
    e.text = std::move(message);
    return e;
}
// As count_chunk() uses it, the first number is the total reached when the limit was crossed, not
// the full size of the archive's contents.
ExtractError ExtractError::too_large(std::uint64_t would, std::uint64_t lim) {
    ExtractError e = of(ExtractErrorKind::TooLarge);
    e.would_write = would;
    e.limit = lim;
    return e;
}
ExtractError ExtractError::no_space(std::string message) {
    ExtractError e = of(ExtractErrorKind::NoSpace);
    e.text = std::move(message);
    return e;
}
// Keeps the folder alone; the failure that stopped the run is not part of the record.
ExtractError ExtractError::partial(std::filesystem::path where) {
    ExtractError e = of(ExtractErrorKind::Partial);
    e.folder = std::move(where);
    return e;
}
ExtractError ExtractError::move_stopped(std::filesystem::path moved_to, std::filesystem::path rest,
                                        std::string error) {
    ExtractError e = of(ExtractErrorKind::MoveStopped);
    e.folder = std::move(moved_to);
    e.rest_in = std::move(rest);
    e.text = std::move(error);
    return e;
}
// The whole I/O error goes into io and text stays empty, so code that searches text finds nothing
// for this kind.
ExtractError ExtractError::from_io(platform::IoError error) {
    ExtractError e = of(ExtractErrorKind::Io);
    e.io = std::move(error);
    return e;
}

// Paths pass through lossy_utf8() because a file name on disk need not be valid UTF-8, while the
// message is text for the user.
std::string ExtractError::display() const {
    using i18n::format_named;
    using i18n::translate;
    switch (kind) {
        case ExtractErrorKind::NeedsPassword:
            return shown(kNeedsPasswordText);
        case ExtractErrorKind::WrongPassword:
            return shown(kWrongPasswordText);
        case ExtractErrorKind::MissingVolume:
            if (volume == 0) return shown(kVolumeMissingText);
            return format_named(translate(kVolumeNumberMissingText), {{"number", std::to_string(volume)}});
        // A fixed problem text (one of ours) is translated here; a library's own text stays as it came.
        case ExtractErrorKind::Damaged:
            return format_named(translate(kDamagedText), {{"problem", translate(text)}});
        case ExtractErrorKind::TooLarge:
            return format_named(translate(kTooLargeText),
                                {{"size", std::to_string(would_write)}, {"limit", std::to_string(limit)}});
        case ExtractErrorKind::TooManyEntries:
            return shown(kTooManyText);
        case ExtractErrorKind::NeedsSevenZip:
            return shown(kNeedsSevenZipText);
        case ExtractErrorKind::NoSpace:
            return format_named(translate(kNoSpaceText), {{"error", translate(text)}});
        case ExtractErrorKind::Partial:
            return format_named(translate(kPartialText), {{"folder", lossy_utf8(folder.native())}});
        case ExtractErrorKind::MoveStopped:
            return format_named(translate(kMoveStoppedText), {{"error", text},
                                                              {"folder", lossy_utf8(folder.native())},
                                                              {"rest", lossy_utf8(rest_in.native())}});
        case ExtractErrorKind::NotArchive:
            return shown(kNotArchiveText);
        case ExtractErrorKind::Cancelled:
            return shown(kCancelledText);
        case ExtractErrorKind::Io:
            return i18n::io_error_text(io);
    }
    // Reached only by a value outside the enumeration. Without a default case, a compiler can
    // point out a new kind that has no text.
    return {};
}

// The result has two layers: an error when the file could not be opened or read, and an empty
// optional when it was read but not recognised. Callers have to test both, as extract_archive()
// does.
platform::IoResult<std::optional<ArchiveKind>> archive_kind(const std::filesystem::path& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return platform::last_os_error();
    std::array<unsigned char, 512> buf{};
    std::size_t n = 0;
    // read() may deliver fewer bytes than asked, so it is repeated until the buffer is full or the
    // file ends. For a short file n stays below 512.
    while (n < buf.size()) {
        ssize_t got = ::read(fd, buf.data() + n, buf.size() - n);
        if (got < 0) {
            if (errno == EINTR) continue;
            // close() may overwrite errno, so the code is kept first.
            int code = errno;
            ::close(fd);
            return std::unexpected(platform::IoError::from_errno(code));
        }
        if (got == 0) break;
        n += static_cast<std::size_t>(got);
    }
    ::close(fd);

    std::string name = lower_text(file_name_text(path));
    // These tests stand before the length check below because the first two patterns need only
    // four bytes; the two longer ones need six.
    if (starts_with_bytes(buf, n, {0x50, 0x4B, 0x03, 0x04}) ||
        starts_with_bytes(buf, n, {0x50, 0x4B, 0x05, 0x06}) ||
        starts_with_bytes(buf, n, {0x50, 0x4B, 0x07, 0x08, 0x50, 0x4B}) ||
        starts_with_bytes(buf, n, {0x50, 0x4B, 0x30, 0x30, 0x50, 0x4B}))
        return ArchiveKind::Zip;
    // The same gzip bytes are TarGz when named "backup.tgz" and Gz when named "backup.gz"; the
    // data inside is not looked at. The name is in lower case by now, so "BACKUP.TGZ" counts as
    // well.
    auto gzip_kind = [&]() {
        return (ends_with(name, ".tar.gz") || ends_with(name, ".tgz")) ? ArchiveKind::TarGz : ArchiveKind::Gz;
    };
    // Apart from gzip's two bytes, the patterns below need at least six, so a shorter file can
    // only still be gzip. An empty file ends here as not recognised.
    if (n < 6) {
        if (n >= 2 && buf[0] == 0x1F && buf[1] == 0x8B) return gzip_kind();
        return std::optional<ArchiveKind>{};
    }
    if (starts_with_bytes(buf, n, {0x37, 0x7A, 0xBC, 0xAF, 0x27, 0x1C})) return ArchiveKind::SevenZip;
    if (starts_with_bytes(buf, n, {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07})) return ArchiveKind::Rar;
    if (buf[0] == 0x1F && buf[1] == 0x8B) return gzip_kind();
    if (starts_with_bytes(buf, n, {0xFD, 0x37, 0x7A, 0x58, 0x5A, 0x00}))
        return (ends_with(name, ".tar.xz") || ends_with(name, ".txz")) ? ArchiveKind::TarXz : ArchiveKind::Xz;
    // The mark takes 5 bytes from offset 257, so n has to reach 262 for all of it to come from the
    // file.
    if (n >= 262 && std::memcmp(buf.data() + 257, "ustar", 5) == 0) return ArchiveKind::Tar;
    return std::optional<ArchiveKind>{};
}

std::string archive_base_name(const std::filesystem::path& path) {
    std::string name = file_name_text(path);
    if (auto volume = volume_names(name)) return volume->base;
    std::string lower = lower_text(name);
    // Longer endings stand before their own tails: "a.tar.gz" gives "a", whereas trying ".gz"
    // first would give "a.tar".
    for (std::string_view ending :
         {".tar.gz", ".tar.xz", ".tgz", ".txz", ".zip", ".7z", ".rar", ".tar", ".gz", ".xz"}) {
        // A file named just ".zip" keeps its name, because cutting would leave nothing. The ending
        // is matched in lower case but cut from the original, so "Photos.ZIP" gives "Photos".
        if (lower.size() > ending.size() && ends_with(lower, ending) && name.size() > ending.size())
            return name.substr(0, name.size() - ending.size());
    }
    return name;
}

// For damage only the text survives, and the I/O kind is dropped, so callers can't tell afterwards
// which reading error it was.
ExtractError io_to_extract_error(const platform::IoError& error) {
    if (error.kind == platform::IoErrorKind::NotFound ||
        error.kind == platform::IoErrorKind::PermissionDenied)
        return ExtractError::from_io(error);
    return ExtractError::damaged(error.text);
}

}  // namespace kzo::extract
