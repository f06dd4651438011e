/*
 * Builds single log lines and appends them to the program's own log file. write_host_log finds the
 * data folder and write_host_log_in does the work; both return nothing, so a log that cannot be
 * written never disturbs the answer to the browser. log_text stands apart and makes foreign text
 * fit for one line.
 */
#include "nmhost/host_log.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>

#include "ipc/data_folder.hpp"
#include "platform/files/regular_file.hpp"
#include "platform/text/text.hpp"

namespace kzo::nmhost {

namespace fs = std::filesystem;

std::string host_log_line(std::string_view message) {
    auto now = std::chrono::system_clock::now();
    auto micros = std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count();
    // Seconds and fraction come from the same clock reading, so they cannot disagree: 12'345
    // microseconds past the second print as .012345.
    std::time_t seconds = static_cast<std::time_t>(micros / 1'000'000);
    std::tm utc{};
    ::gmtime_r(&seconds, &utc);
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02dT%02d:%02d:%02d.%06lldZ", utc.tm_year + 1900,
                  utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                  static_cast<long long>(micros % 1'000'000));
    std::string line = stamp;
    line += "  INFO nmhost kzo_nmhost: ";
    line += message;
    line += '\n';
    return line;
}

void write_host_log_in(const fs::path& data_folder, std::string_view message) {
    std::error_code ec;
    fs::path logs = data_folder / "logs";
    fs::create_directories(logs, ec);
    if (ec) return;
    fs::path file = logs / "kzo.log";
    // A link or a special file at the log's name is refused, never followed or waited on.
    auto opened = platform::open_own_file(file, O_WRONLY | O_APPEND | O_CREAT, 0600);
    if (!opened) return;
    const int fd = *opened;
    struct stat st {};
    // The program rotates at half this; a file this large means no program is rotating it.
    if (::fstat(fd, &st) == 0 && static_cast<std::uintmax_t>(st.st_size) > kHostLogLimit) {
        ::close(fd);
        // A file of exactly kHostLogLimit bytes still takes one more line.
        return;
    }
    std::string line = host_log_line(message);
    // One write, so lines of several hosts never interleave.
    while (::write(fd, line.data(), line.size()) < 0 && errno == EINTR) {
    }
    ::close(fd);
}

void write_host_log(std::string_view message) {
    if (auto folder = ipc::data_folder()) write_host_log_in(*folder, message);
}

// The limit counts code points, not bytes: 200 two-byte letters pass whole as 400 bytes.
std::string log_text(std::string_view text, std::size_t limit) {
    std::string out;
    std::size_t count = 0;
    std::size_t pos = 0;
    while (pos < text.size() && count < limit) {
        char32_t cp = 0;
        std::size_t n = platform::decode_utf8(text, pos, cp);
        // A byte that does not decode counts as one character and is copied unchanged; without the
        // step of one the loop would never move on.
        if (n == 0) n = 1, cp = 0xfffd;
        // record_extension_seen relies on this, as tabs and line breaks separate the entries in
        // its file.
        if (cp < 32 || (cp >= 127 && cp <= 159))
            out += ' ';
        else
            out.append(text.substr(pos, n));
        pos += n;
        ++count;
    }
    return out;
}

}  // namespace kzo::nmhost
