#pragma once
// Folder listings: the lines of MLSD and of LIST (Unix "ls -l" and DOS forms) read into entries. Names that
// could lead outside the folder are left out.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kzo::ftp {

enum class FtpEntryKind : std::uint8_t { File, Folder, Link, Other };

struct FtpEntry {
    std::string name;        // as the server names it (what RETR and CWD take)
    std::string local_name;  // the same made safe for this computer (safe_file_name)
    FtpEntryKind kind = FtpEntryKind::Other;
    std::optional<std::uint64_t> size;
    std::optional<std::int64_t> modified;  // Unix time

    bool operator==(const FtpEntry&) const = default;
};

// One MLSD line ("type=file;size=12;modify=20240102030405; name"); none for cdir, pdir and unreadable lines.
std::optional<FtpEntry> parse_mlsd_line(std::string_view line);
// One LIST line in the Unix or the DOS form; none for totals and unreadable lines. `now_year` places
// Unix dates that give a time instead of a year.
std::optional<FtpEntry> parse_list_line(std::string_view line, int now_year);
// Every entry of a listing body, split at line ends.
std::vector<FtpEntry> parse_listing(std::string_view body, bool mlsd, int now_year);

// "YYYYMMDDhhmmss[.fff]" (UTC) as Unix time.
std::optional<std::int64_t> parse_ftp_time(std::string_view text);

}  // namespace kzo::ftp
