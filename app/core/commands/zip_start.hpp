#pragma once
// Downloads of entries picked from a ZIP on a web server: the start that hands the picks to the engine's
// remote-ZIP task, and the writer that puts each fetched entry safely inside the destination folder.

#include <cstdint>
#include <filesystem>

#include "extract/remote_zip_entry.hpp"
#include "platform/io_error.hpp"

namespace kzo::app {

struct AppCore;

// The entry from the reader into `folder` (below it by the entry's path); the path where it landed. An
// entry refused by its name or by what lies on its way fails with "<name as stored>: <reason>".
platform::IoResult<std::filesystem::path> write_zip_entry(const std::filesystem::path& folder,
                                                          const extract::ZipEntry& entry,
                                                          extract::ZipEntryReader& reader);

// The remote-ZIP branch of a start; nothing for an unknown id or an item without picks.
void start_zip_download(AppCore& app, std::uint64_t id, bool show);

}  // namespace kzo::app
