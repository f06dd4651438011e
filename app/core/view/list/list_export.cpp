/*
 * Builds the whole export in memory, then saves it in one go and sets its mode. In the longer form
 * each download is a block between "<" and ">", with a detail line only where a value exists; the
 * plain form is one address per line. Addresses pass one_line directly, the other values through
 * detail, which calls it.
 */
#include "app/core/view/list/list_export.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "platform/files/io_error_from_code.hpp"
#include "safesave/safe_save.hpp"

namespace kzo::app {

namespace {

// A value may not start a line of its own.
std::string one_line(std::string_view value) {
    std::string out;
    for (const char c : value) {
        if (c != '\r' && c != '\n') out += c;
    }
    return out;
}

std::optional<std::string> header_of(const model::Item& item, std::string_view name) {
    for (const auto& [key, value] : item.own.headers) {
        // The lengths are compared first because std::equal reads `name` as far as `key` goes.
        if (key.size() == name.size() && std::equal(key.begin(), key.end(), name.begin(), [](char a, char b) {
                return std::tolower(static_cast<unsigned char>(a)) ==
                       std::tolower(static_cast<unsigned char>(b));
            })) {
            // The first match wins, even an empty one: it then keeps the handed cookie from being
            // used, and detail writes no line for it.
            return value;
        }
    }
    return std::nullopt;
}

void detail(std::string& out, std::string_view key, const std::optional<std::string>& value) {
    if (!value) return;
    const std::string v = one_line(*value);
    // Tested after the line breaks are gone, so a value of only CR and LF writes no line.
    if (v.empty()) return;
    out += key;
    out += v;
    out += "\r\n";
}

}  // namespace

std::string export_text(std::span<const model::Item> items, bool ef2, const RequestDetailsOf& details) {
    std::string out;
    for (const auto& item : items) {
        if (!ef2) {
            out += one_line(item.url);
            out += "\r\n";
            continue;
        }
        out += "<\r\n";
        out += one_line(item.url);
        out += "\r\n";
        const RequestDetails handed = details ? details(item.id) : RequestDetails{};
        detail(out, "referer: ", item.referer);
        detail(out, "cookie: ", header_of(item, "cookie").or_else([&] { return handed.cookie; }));
        detail(out, "User-Agent: ", item.own.user_agent.or_else([&] { return handed.user_agent; }));
        out += ">\r\n";
    }
    return out;
}

std::optional<platform::IoError> write_export(const std::filesystem::path& path,
                                              std::span<const model::Item> items, bool ef2,
                                              const RequestDetailsOf& details) {
    const auto saved = safesave::save_file(path, export_text(items, ef2, details),
                                           {.new_file_mode = 0600, .rename_steps = {}, .staging_name = {}});
    // A failed save leaves here before the mode is touched; a failed chmod below is reported
    // although the new text is already saved.
    if (!saved) return saved.error();
    // A file that was there keeps its mode through the save: an export may hold cookies.
    if (::chmod(path.c_str(), 0600) != 0)
        return platform::io_error_from(std::error_code(errno, std::generic_category()));
    return std::nullopt;
}

}  // namespace kzo::app
