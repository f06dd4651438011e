#pragma once
// The reader of imported link lists: .ef2 blocks first, else every address in the text (text lists, web
// pages, CSV). The list's export, which it reads back, is the core's (app/core/view/list/list_export.hpp).

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/window/base/window_namespace.hpp"
#include "platform/files/io_error.hpp"

namespace kzo::window {

inline constexpr std::uint64_t kListFileLimit = 67'108'864;  // 64 MiB

struct ImportedLink {
    std::string url;
    std::optional<std::string> file_name;  // made safe: a name, never a path
    std::optional<std::string> referer, cookie, user_agent;
    bool operator==(const ImportedLink&) const = default;
};

struct ListLinks {
    std::vector<ImportedLink> links;
};
struct ListTooLarge {
    std::uint64_t bytes = 0;
};
struct ListUnreadable {
    platform::IoError error;  // the system's, worded as the notice "Import" is made
};
using ListReadAnswer = std::variant<ListLinks, ListTooLarge, ListUnreadable>;

// The links of a list's text: its .ef2 blocks when any survives, else every address found in it.
std::vector<ImportedLink> links_in_list_text(std::string_view text);
// http, https, ftp and ftps addresses and magnet links wherever they stand.
std::vector<std::string> addresses_in_text(std::string_view text);
// At most 64 MiB is read; more is "too large" without being read whole.
ListReadAnswer read_link_list_file(const std::filesystem::path& path);

}  // namespace kzo::window
