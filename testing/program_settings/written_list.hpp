#pragma once
// The list file a test hands the program before it starts it (settings, and items where the test has some),
// and reads back once the program is done.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "model/list_file.hpp"

namespace kzo::testing {

// Writes "downloads.json" in `data` (the folder made) with `settings`, `items` and `next_id`; the error says
// why it could not.
std::expected<void, std::string> write_list_in(const std::filesystem::path& data,
                                               const model::Settings& settings,
                                               const std::vector<const model::Item*>& items = {},
                                               std::uint64_t next_id = 0);

// The list file "downloads.json" in `data` as the program left it; the error says why it did not read.
std::expected<model::ListFile, std::string> read_list_in(const std::filesystem::path& data);

}  // namespace kzo::testing
