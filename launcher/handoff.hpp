#pragma once
// A plain `add [--later] URL` sent to the running program by the launcher itself: the console program's start
// (its shared libraries mapped and bound) cost ten times the add. Only what the console would send and print
// exactly is taken here; anything else, or a program that is not there to take it, is the console's.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kzo::launcher {

// The add the arguments ask for, when they are the plain form: `add URL`, with `--later` (or `-l`) before or
// after the address, which is printable ASCII with a scheme and no quote or backslash.
struct PlainAdd {
    std::string url;
    bool later = false;
};
std::optional<PlainAdd> plain_add(const std::vector<std::string>& arguments);

// The request line the console sends for it (its record written in full, as the console writes it).
std::string add_request_line(const PlainAdd& add, std::string_view token);

// The running program's endpoint file when the data folder is decided without a doubt (KZO_DATA_DIR, or the
// user's folder when it exists and no portable folder lies beside `program`); none leaves it to the console.
std::optional<std::filesystem::path> endpoint_file(const std::filesystem::path& program);

// The port, token and process of ipc.json as the program writes it; none for any other text.
struct Door {
    unsigned port = 0;
    std::string token;
    std::uint32_t pid = 0;
};
std::optional<Door> read_door(std::string_view text);

// What became of the add. NotSent: nothing reached the program (the console tries again and speaks), also
// when the listener on the port is not the process ipc.json names;
// else the answer line as read (with its line feed), or the errno that ended the exchange after the send.
struct Exchange {
    bool sent = false;
    std::optional<std::string> line;
    int error = 0;
};
Exchange send_add(const PlainAdd& add, const std::filesystem::path& endpoint);

}  // namespace kzo::launcher
