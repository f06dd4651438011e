#pragma once
// The list's export: a text file of addresses, or the .ef2 form with its referer, cookie and user-agent
// lines. Exports go through the safe save with mode 0600, since they may hold cookies, and no value may add
// lines: CR and LF are taken out of every value.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "model/item.hpp"
#include "platform/files/io_error.hpp"

namespace kzo::app {

// What a download's requests carry besides its own settings: the cookie header and user agent it was
// handed with (a browser's, an imported list's), which the list file does not keep.
struct RequestDetails {
    std::optional<std::string> cookie;
    std::optional<std::string> user_agent;
};
using RequestDetailsOf = std::function<RequestDetails(std::uint64_t id)>;

// A download's own cookie header and user agent win over those it was handed with.
std::string export_text(std::span<const model::Item> items, bool ef2, const RequestDetailsOf& details = {});
// Why the file could not be written, worded where it is shown.
std::optional<platform::IoError> write_export(const std::filesystem::path& path,
                                              std::span<const model::Item> items, bool ef2,
                                              const RequestDetailsOf& details = {});

}  // namespace kzo::app
