#pragma once
// The engine's disk subsystem over the authorized storage: every torrent of a session it is given to reads
// and writes only the files the app handed over. For the torrent wrapper's own files only: it includes the
// engine's headers.

#include <filesystem>
#include <string_view>

#include <libtorrent/error_code.hpp>
#include <libtorrent/session_params.hpp>

#include "platform/files/io_error.hpp"
#include "torrent/storage/open_file_limiter.hpp"

namespace kzo::torrent {

struct RenameTable;

// The session's `disk_io_constructor`: storages under `session_folder` (where the parts files go), laid out
// with the session's `renames` (held for as long as the disk I/O), sharing `limiter`, with `threads` workers
// of their own.
lt::disk_io_constructor_type authorized_disk_io_constructor(
    std::filesystem::path session_folder, std::shared_ptr<RenameTable> renames,
    OpenFileLimiter& limiter = OpenFileLimiter::process_default(), int threads = 3);

// A file of a live torrent of that session is complete (the engine's file-completed alert): it is flushed and
// kept read-only. A torrent without a live storage or a file not handed over is no error.
platform::IoResult<void> finish_torrent_file(const std::filesystem::path& session_folder,
                                             std::string_view info_hash_hex, int file_index);

// The storage's own texts as the engine's error codes; other errors are system or generic codes.
const boost::system::error_category& storage_category();
lt::error_code storage_error_code(const platform::IoError& error);

}  // namespace kzo::torrent
