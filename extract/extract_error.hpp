#pragma once
// The vocabulary every archive operation shares: the kinds of archive recognised and the one error record.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/files/io_error.hpp"

namespace kzo::extract {

enum class ArchiveKind { Zip, SevenZip, Rar, Tar, TarGz, TarXz, Gz, Xz };

enum class ExtractErrorKind {
    NeedsPassword,
    WrongPassword,
    MissingVolume,
    Damaged,
    TooLarge,
    TooManyEntries,
    NeedsSevenZip,
    NoSpace,
    Partial,
    MoveStopped,
    NotArchive,
    Cancelled,
    Io,
};

// One record for every failure; only the fields of its kind are meaningful.
struct ExtractError {
    ExtractErrorKind kind = ExtractErrorKind::Io;
    std::uint32_t volume = 0;       // MissingVolume, 0 when not known
    std::string text;               // Damaged, NoSpace; MoveStopped: the error
    std::uint64_t would_write = 0;  // TooLarge
    std::uint64_t limit = 0;        // TooLarge
    std::filesystem::path folder;   // Partial; MoveStopped: moved_to
    std::filesystem::path rest_in;  // MoveStopped
    platform::IoError io;           // Io

    static ExtractError of(ExtractErrorKind k) {
        ExtractError e;
        e.kind = k;
        return e;
    }
    static ExtractError needs_password() { return of(ExtractErrorKind::NeedsPassword); }
    static ExtractError wrong_password() { return of(ExtractErrorKind::WrongPassword); }
    static ExtractError missing_volume(std::uint32_t number);
    static ExtractError damaged(std::string message);
    static ExtractError too_large(std::uint64_t would_write, std::uint64_t limit);
    static ExtractError too_many_entries() { return of(ExtractErrorKind::TooManyEntries); }
    static ExtractError needs_seven_zip() { return of(ExtractErrorKind::NeedsSevenZip); }
    static ExtractError no_space(std::string message);
    static ExtractError partial(std::filesystem::path folder);
    static ExtractError move_stopped(std::filesystem::path moved_to, std::filesystem::path rest_in,
                                     std::string error);
    static ExtractError not_archive() { return of(ExtractErrorKind::NotArchive); }
    static ExtractError cancelled() { return of(ExtractErrorKind::Cancelled); }
    static ExtractError from_io(platform::IoError error);

    // The text the user sees.
    std::string display() const;
};

template <class T = void>
using ExtractResult = std::expected<T, ExtractError>;

// The kind from the first 512 bytes (and, for gzip and XZ, the name); none when nothing is recognised.
platform::IoResult<std::optional<ArchiveKind>> archive_kind(const std::filesystem::path& path);

// The name extracted files are gathered under: the volume set's base, else the name without its archive
// ending, else the whole name.
std::string archive_base_name(const std::filesystem::path& path);

// A reading error of an archive stream: missing and forbidden files stay I/O errors, the rest is damage.
ExtractError io_to_extract_error(const platform::IoError& error);

}  // namespace kzo::extract
