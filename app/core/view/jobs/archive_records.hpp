#pragma once
// The extraction's and archive test's records the windows show: a queued extraction, the one parked for a
// password and the user's answer, the damaged-archive window's request, and the name rules they use.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kzo::app {

struct ExtractJob {
    std::vector<std::uint64_t> ids;  // the volumes' downloads in volume order; the first gets the log lines
    std::filesystem::path archive;   // the first volume
    std::vector<std::filesystem::path> volumes;
    std::vector<std::string> passwords;  // still to try
    std::string source;
    std::optional<std::string> password;  // the one to use on the next try
    std::optional<std::string> package_password;
    std::optional<std::string> referer;
    bool mark_origin = true;      // the extracted files record `source` and `referer` as their origin
    bool password_known = false;  // the package password is one of the saved ones
    bool quiet = false;           // no line about trying the saved passwords
    bool no_wrong_mark = false;
    bool keep_password = false;  // a password that works joins the saved ones
    bool delete_after = false;
    bool in_place = false;
    bool manual = false;
    bool seven_zip_asked = false;
    std::uint8_t subfolder = 0;  // 0 folder for several items, 1 always a folder, 2 straight in
    // The password the saved ones are compared with: a saved password equal to it is tried without a line.
    std::optional<std::string> reference_password;
};

struct PasswordWait {
    ExtractJob job;
    bool wrong_mark = false;
    std::optional<std::string> wrong_password;
};

struct ArchivePasswordAnswer {
    std::string password;
    bool remember = false;
    bool operator==(const ArchivePasswordAnswer&) const = default;
};

// The file name of the parked job's archive, for the prompt.
std::string parked_archive_name(const PasswordWait& wait);

// The "damaged-archive" window's request: the downloads of one damaged archive and its name.
struct DamagedRequest {
    std::vector<std::uint64_t> ids;
    std::string name;
};

// A name ending in .zip, .7z, .rar, .tar, .tgz, .tar.gz, .txz, .tar.xz, .gz or .xz (longer than the
// ending, letters compared lower-cased), or a volume name.
bool has_archive_extension(std::string_view file_name);
// The saved passwords, one a line, each once, untrimmed; a carriage return before the line feed is dropped,
// blank lines too.
std::vector<std::string> password_lines(std::string_view text);
// The file name of the parked job's archive, for the prompt.
std::string parked_archive_name(const PasswordWait& wait);

}  // namespace kzo::app
