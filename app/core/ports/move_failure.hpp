#pragma once
// Why a download's files stayed where they were (a move, or a rename on completion): a value made on the
// worker's thread and carried in its outcome (through the torrent port too, for a torrent's files), worded
// only where the outcome is read (the download's log and the "Move/Rename" notice, in the interface language)
// or logged (English).

#include <cstdint>
#include <filesystem>
#include <string>
#include <variant>

#include "app/core/ports/notice_text.hpp"
#include "platform/files/io_error.hpp"
#include "platform/runtime/thread_start_failure.hpp"

namespace kzo::app {

// Too little room for a copy: what it needs (without the reserve) and what the volume has.
struct SpaceShortfall {
    std::uint64_t needed = 0;
    std::uint64_t free = 0;
    bool operator==(const SpaceShortfall&) const = default;
};

// "there isn't enough free space there ({needed} needed, {free} free)", in the interface language.
std::string shortfall_text(const SpaceShortfall& shortfall);
// The same in English, for the log.
std::string shortfall_log_text(const SpaceShortfall& shortfall);

// A move the code refuses, for want of something it needs.
struct MoveRefusal {
    enum class Kind {
        NameTaken,           // a file has the new name
        FolderToOtherDrive,  // only a file is copied across drives
        Gone,                // the file is not there any more
        CopyShort,           // the copy is shorter than the file
        NameUnusable,        // a rename text that is no file name
        ListUnsaved,         // the list naming the new place was not on the disk in time
    };
    Kind kind = Kind::NameTaken;
    bool operator==(const MoveRefusal&) const = default;
};

// The download's folder can't be reached (a drive removed, a share offline).
struct FolderUnreachable {
    std::filesystem::path folder;
    bool operator==(const FolderUnreachable&) const = default;
};

// A file at the new place the move would replace.
struct PathTaken {
    std::filesystem::path path;
    bool operator==(const PathTaken&) const = default;
};

// A file operation the system refused; shown and logged in the system's words.
struct FileError {
    platform::IoError error;
    bool operator==(const FileError&) const = default;
};

// Words that are the same in every language: a message of the system's without an error value.
struct MoveWords {
    std::string text;
    bool operator==(const MoveWords&) const = default;
};

using MoveFailure =
    std::variant<MoveRefusal, SpaceShortfall, FolderUnreachable, PathTaken, FileError, MoveWords>;

// The text shown, in the active interface language.
std::string move_failure_text(const MoveFailure& failure);
// The English text the log takes.
std::string move_failure_log_text(const MoveFailure& failure);

// "The file could not be moved: {error}", the failure worded with it where it is shown or logged.
NoticeText could_not_move(MoveFailure failure);
// The same when no thread was given to the move.
NoticeText could_not_move(platform::ThreadStartFailure failure);

}  // namespace kzo::app
