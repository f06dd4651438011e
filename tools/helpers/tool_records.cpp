/*
 * Reads and writes the small JSON records that say which copy of a helper is installed, compares
 * version texts and counts helper changes. Reading goes in two steps: read_installed_record parses
 * the file, and read_installed_file also wants the program to be there; read_current and
 * read_staged add the file name. A failure while reading comes back as no record, without a
 * reason, whereas writing tells why it was refused. The counter is the one piece of state kept in
 * memory.
 */
#include "tools/helpers/tool_records.hpp"

#include <charconv>
#include <system_error>
#include <vector>

#include "ipc/data_folder.hpp"
#include "json/codec.hpp"
#include "platform/files/fs_helpers.hpp"
#include "platform/text/text.hpp"

namespace kzo::tools {

namespace fs = std::filesystem;

namespace {
// Process-wide: counts the helper changes in the process; readers compare it to see a change.
std::atomic<std::uint64_t> g_changes{0};

// Gives the pieces between dots that are numbers, in order, and drops the others without a trace:
// "v7.2.0" becomes 2, 0. Text with no such piece gives an empty list.
std::vector<std::uint64_t> version_numbers(std::string_view text) {
    std::vector<std::uint64_t> out;
    std::size_t start = 0;
    for (;;) {
        std::size_t dot = text.find('.', start);
        // Without a further dot the length is npos, which takes the rest of the text. After a
        // trailing dot the start equals the size, which substr allows, and the piece is empty.
        std::string_view piece = text.substr(start, dot == std::string_view::npos ? dot : dot - start);
        if (!piece.empty() && piece.front() == '+') piece.remove_prefix(1);
        std::uint64_t value = 0;
        // from_chars would stop at the first other character and read "7-dev" as 7, so the whole
        // piece has to be digits.
        bool digits = !piece.empty() && piece.find_first_not_of("0123456789") == std::string_view::npos;
        if (digits) {
            auto [end, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
            // A number too big for 64 bits sets the error code and is left out like a word.
            if (ec == std::errc() && end == piece.data() + piece.size()) out.push_back(value);
        }
        if (dot == std::string_view::npos) return out;
        start = dot + 1;
    }
}
}  // namespace

std::string_view tool_folder_name(ToolKind kind) {
    switch (kind) {
        case ToolKind::YtDlp:
            return "yt-dlp";
        case ToolKind::Ffmpeg:
            return "ffmpeg";
        case ToolKind::GalleryDl:
            return "gallery-dl";
        case ToolKind::JsRuntime:
            return "node";
    }
    // Reached just for a value that is none of the enumerators.
    return "gallery-dl";
}

std::string_view tool_key(ToolKind kind) {
    return kind == ToolKind::JsRuntime ? "js-runtime" : tool_folder_name(kind);
}

std::optional<fs::path> tools_dir() {
    auto data = ipc::data_folder();
    if (!data) return std::nullopt;
    return tools_dir_of(*data);
}

fs::path tools_dir_of(const fs::path& data_folder) {
    return data_folder / "tools";
}

std::optional<Installed> read_installed_record(const fs::path& path) {
    // The limit is 1 MiB, far above what a version and a path need.
    auto bytes = platform::read_file_at_most(path, 1 << 20);
    if (!bytes) return std::nullopt;
    auto record = json::read_text<InstalledText>(*bytes);
    if (!record) return std::nullopt;
    return Installed{std::move(record->version), fs::path(record->exe)};
}

std::optional<Installed> read_installed_file(const fs::path& path) {
    auto record = read_installed_record(path);
    if (!record) return std::nullopt;
    std::error_code ec;
    // The error code overload keeps an unreadable path from throwing; it counts as no program.
    if (!fs::is_regular_file(record->exe, ec)) return std::nullopt;
    return record;
}

std::optional<Installed> read_current(const fs::path& helper_folder) {
    return read_installed_file(helper_folder / "current.json");
}

std::optional<Installed> read_staged(const fs::path& helper_folder) {
    return read_installed_file(helper_folder / "staged.json");
}

std::expected<std::string, RecordWriteFailure> serialize_installed(const Installed& record) {
    std::string exe = record.exe.string();
    // A path on disk may hold arbitrary bytes, but JSON text is UTF-8. The refusal names the path
    // even when the version is the bad part.
    if (!platform::is_valid_utf8(exe) || !platform::is_valid_utf8(record.version))
        return std::unexpected(RecordNotUnicode{platform::lossy_utf8(exe)});
    auto text =
        json::write_text(InstalledText{record.version, std::move(exe)}, json::WriteOptions{.pretty = true});
    if (!text) return std::unexpected(std::move(text.error()));
    return std::move(*text);
}

bool version_newer(std::string_view a, std::string_view b) {
    std::vector<std::uint64_t> x = version_numbers(a);
    std::vector<std::uint64_t> y = version_numbers(b);
    // The first difference decides: 7.2 against 7.10 compares 2 with 10, so 7.2 is not newer,
    // though it would sort later as text.
    for (std::size_t i = 0; i < x.size() && i < y.size(); ++i)
        if (x[i] != y[i]) return x[i] > y[i];
    return x.size() > y.size();
}

std::uint64_t helper_changes() {
    return g_changes.load();
}

void note_helper_change() {
    // Atomic, so changes noted on several threads at once are all counted.
    g_changes.fetch_add(1);
}

}  // namespace kzo::tools
