#pragma once
// Fixture archives for the archive tests: written byte by byte where a tool would refuse to make a hostile
// one, and by the real tools (zip, tar, xz, 7zz) otherwise.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "testing/installed.hpp"

namespace kzo::extract::testing {

struct ZipItem {
    std::string name;
    std::string data;
    std::optional<std::uint32_t> declared_size = std::nullopt;  // a lie in the headers when set
    std::optional<std::uint32_t> unix_mode = std::nullopt;      // e.g. 0120777 for a symbolic link
    bool deflate = false;
};

// A ZIP with the items in order.
std::string make_zip(const std::vector<ZipItem>& items);

// One TAR header block plus data, for hostile entries: type '0' file, '2' symlink, '3' char device ...
std::string tar_entry(const std::string& name, char type, const std::string& data,
                      const std::string& link = {});
// The two zero blocks that end a TAR.
std::string tar_end();

void write_bytes(const std::filesystem::path& path, const std::string& bytes);
std::string read_bytes(const std::filesystem::path& path);

using kzo::testing::run_tool;
using kzo::testing::ToolRun;

// 7zz, else 7z, from PATH; none when neither is installed.
std::optional<std::filesystem::path> seven_zip_program();

// Every file under the folder as "relative/name" -> contents, sorted.
std::vector<std::pair<std::string, std::string>> tree_files(const std::filesystem::path& folder);

}  // namespace kzo::extract::testing
