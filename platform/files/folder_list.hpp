#pragma once
// Lists one folder. The entries come in the order the system hands them out (no sorting), "." and ".." left
// out, each with its kind as seen without following links: a link to a folder is a Link, not a Folder; an
// entry removed while the folder is read may be left out. A
// folder that cannot be opened or read is an IoError carrying the system's code; nothing is listed then, not
// even the entries read before a read failure. Names are the raw bytes, which need not be UTF-8.

#include <filesystem>
#include <string>
#include <vector>

#include "platform/files/io_error.hpp"

namespace kzo::platform {

enum class EntryKind { File, Folder, Link, Other };

struct FolderEntry {
    std::string name;
    EntryKind kind = EntryKind::File;
};

IoResult<std::vector<FolderEntry>> list_folder(const std::filesystem::path& folder);

}  // namespace kzo::platform
