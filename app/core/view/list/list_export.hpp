#pragma once
// The list's export: a text file of addresses, or the .ef2 form with its referer, cookie and user-agent
// lines. Exports go through the safe save with mode 0600, since they may hold cookies, and no value may add
// lines: CR and LF are taken out of every value.

#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "model/item.hpp"
#include "platform/files/io_error.hpp"

namespace kzo::app {

std::string export_text(std::span<const model::Item> items, bool ef2);
// Why the file could not be written, worded where it is shown.
std::optional<platform::IoError> write_export(const std::filesystem::path& path,
                                              std::span<const model::Item> items, bool ef2);

}  // namespace kzo::app
