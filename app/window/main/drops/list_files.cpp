/*
 * Turns a list file into links in two stages. read_link_list_file bounds the size and passes the
 * decoded text to links_in_list_text, which tries the block parser and, only when that yields
 * nothing, scans the text for addresses. Blocks are vetted by supported_address, scanned addresses
 * by their fixed beginnings. Nothing is kept between calls, and each failure comes back as a
 * variant's alternative.
 */
#include "app/window/main/drops/list_files.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <fstream>
#include <system_error>

#include "app/window/base/window_namespace.hpp"
#include "engine/naming/file_name.hpp"
#include "engine/naming/mime.hpp"
#include "platform/files/io_error_from_code.hpp"
#include "platform/text/text.hpp"

namespace kzo::window {

namespace {

std::string_view trim(std::string_view s) {
    const auto first = s.find_first_not_of(" \t\r\n\v\f");
    if (first == std::string_view::npos) return {};
    return s.substr(first, s.find_last_not_of(" \t\r\n\v\f") - first + 1);
}

std::string lower_ascii(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

bool supported_address(std::string_view url) {
    const auto colon = url.find("://");
    if (colon == std::string_view::npos || colon == 0) return false;
    const std::string scheme = lower_ascii(url.substr(0, colon));
    if (!engine::is_supported_scheme(scheme) && scheme != "ftpes") return false;
    const std::string_view rest = url.substr(colon + 3);
    const auto host_end = rest.find_first_of("/?#");
    const std::string_view host = rest.substr(0, host_end);
    return !host.empty() && host.find_first_of(" \t<>\"") == std::string_view::npos;
}

// The last part of the value after "/" or "\", made safe; none when nothing is left.
std::optional<std::string> file_name_value(std::string_view value) {
    // "C:\dir\a.zip" gives "a.zip"; "." and ".." are refused because they name folders.
    const auto cut = value.find_last_of("/\\");
    const std::string_view last = cut == std::string_view::npos ? value : value.substr(cut + 1);
    std::string safe = engine::safe_file_name_or_empty(last);
    if (safe.empty() || safe == "." || safe == "..") return std::nullopt;
    return safe;
}

// `link` stays empty until the line after "<" is read, which is how ef2_blocks tells the address
// line from the details.
struct Block {
    std::optional<ImportedLink> link;
};

void block_detail(ImportedLink& link, std::string_view line) {
    const auto colon = line.find(':');
    if (colon == std::string_view::npos) return;
    const std::string key = lower_ascii(trim(line.substr(0, colon)));
    const std::string value(trim(line.substr(colon + 1)));
    if (key == "referer") link.referer = value;
    if (key == "cookie") link.cookie = value;
    if (key == "user-agent") link.user_agent = value;
    if (key == "filename") link.file_name = file_name_value(value);
}

std::vector<ImportedLink> ef2_blocks(std::string_view text) {
    std::vector<ImportedLink> out;
    std::optional<Block> open;
    while (!text.empty()) {
        const auto nl = text.find('\n');
        const std::string_view line = trim(text.substr(0, nl));
        text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
        if (line == "<") {
            // Drops a block still open, so one lacking its ">" never reaches the result, nor does
            // one cut off by the end of the text.
            open = Block{};
        } else if (line == ">") {
            if (open && open->link && supported_address(open->link->url))
                out.push_back(std::move(*open->link));
            open.reset();
        } else if (open && !open->link) {
            open->link = ImportedLink{std::string(line), {}, {}, {}, {}};
        } else if (open) {
            block_detail(*open->link, line);
        }
    }
    return out;
}

bool address_end(char c) {
    // Compared unsigned: as negative chars, the bytes of UTF-8 letters would end an address.
    return static_cast<unsigned char>(c) <= ' ' || c == '"' || c == '\'' || c == '<' || c == '>' ||
           c == '`' || c == ',' || c == ';' || c == '|';
}

// The system's failure of the read that just ended.
ListUnreadable unreadable() {
    // errno lasts only until another call sets it, so callers come here straight from the failed
    // step.
    return {platform::io_error_from(std::error_code(errno, std::generic_category()))};
}

}  // namespace

std::vector<std::string> addresses_in_text(std::string_view text) {
    static constexpr std::array<std::string_view, 5> kStarts{"https://", "http://", "ftps://", "ftp://",
                                                             "magnet:?"};
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));
        std::size_t matched = 0;
        // Spares the copy made by lower_ascii at letters that can start no address.
        if (c == 'h' || c == 'f' || c == 'm') {
            for (const auto start : kStarts) {
                if (i + start.size() <= text.size() && lower_ascii(text.substr(i, start.size())) == start) {
                    matched = start.size();
                    break;
                }
            }
        }
        if (matched == 0) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < text.size() && !address_end(text[end])) ++end;
        std::string_view found = text.substr(i, end - i);
        while (!found.empty() && (found.back() == '.' || found.back() == ')')) found.remove_suffix(1);
        if (found.size() > matched) out.emplace_back(found);
        i = std::max(end, i + 1);
    }
    return out;
}

std::vector<ImportedLink> links_in_list_text(std::string_view text) {
    // Left in place, the byte order mark would keep a first line "<" from being recognised.
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    std::vector<ImportedLink> blocks = ef2_blocks(text);
    if (!blocks.empty()) return blocks;
    std::vector<ImportedLink> out;
    for (auto& url : addresses_in_text(text)) out.push_back({std::move(url), {}, {}, {}, {}});
    return out;
}

ListReadAnswer read_link_list_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return unreadable();
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    if (!ec && size > kListFileLimit) return ListTooLarge{size};
    // One byte over the limit tells a file of exactly 67,108,864 bytes, which passes, from a
    // longer one whose size was unknown or grew.
    std::string bytes(kListFileLimit + 1, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A file shorter than the buffer sets eof and fail, not bad, so this is the only check.
    if (in.bad()) return unreadable();
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    if (bytes.size() > kListFileLimit) return ListTooLarge{bytes.size()};
    return ListLinks{links_in_list_text(platform::lossy_utf8(bytes))};
}

}  // namespace kzo::window
