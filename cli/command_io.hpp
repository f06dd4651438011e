#pragma once
// What every command's run reads and gives: where it writes and reads, its failure, and the console's forms
// of a text and a JSON line.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ipc/client.hpp"
#include "json/value.hpp"

namespace kzo::cli {

// Where a command writes and reads, and which running program it talks to.
struct CommandIo {
    std::ostream& out;
    std::ostream& err;
    std::istream& in;
    // None: the data folder's ipc.json.
    std::optional<std::filesystem::path> endpoint_file;
    // The launcher's own exchange for the command, whose answer is this command's (nothing is sent again).
    std::optional<ipc::CarriedExchange> carried = std::nullopt;
};

struct VideoFormat {
    std::string id;
    std::string ext;
    std::optional<std::uint64_t> height;
    bool video = false;
    bool audio = false;
};

struct CommandFailure {
    enum class Kind {
        Ordinary,
        Reported,  // the command has told the user already
        NoFormat,  // no video format fits the request
    };
    Kind kind = Kind::Ordinary;
    std::string message;
    std::vector<std::string> causes;
    // NoFormat only.
    std::string why;
    json::Value choices = json::Value::array();
    std::vector<VideoFormat> formats;

    static CommandFailure ordinary(std::string message, std::vector<std::string> causes = {}) {
        CommandFailure f;
        f.message = std::move(message);
        f.causes = std::move(causes);
        return f;
    }
    static CommandFailure reported() {
        CommandFailure f;
        f.kind = Kind::Reported;
        f.message = "reported";
        return f;
    }
};

using CommandOutcome = std::expected<void, CommandFailure>;

// A text as the console shows it: the isolating marks around the values filled in stay only for a
// right-to-left language, where they keep a value in its place (a left-to-right console would print them as
// stray characters).
std::string console_text(std::string_view text);

// One JSON value, compact, on one line; the object members in byte order of their keys. Write errors are
// ignored.
void print_json_line(std::ostream& out, const json::Value& value);

}  // namespace kzo::cli
