#pragma once
// Debug files found by their module's build-id alone, whatever the folder around them is called:
// <folder>/<any name>/<build-id>/<any name>.debug. The dump analysis asks it after the usual build-id
// layout. Built once per analysis from directory listings only (no file is opened), read-only afterwards;
// folders and entries that can't be listed are left out without a word.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kzo::crash {

// Upper-cased build-id folder name to the first debug file listed in it.
using SymbolFileIndex = std::map<std::string, std::filesystem::path>;

// The first folder met in the walk keeps its build-id; later ones of the same name are never used.
SymbolFileIndex build_symbol_file_index(const std::vector<std::filesystem::path>& folders);

class IdSymbolSource {
  public:
    explicit IdSymbolSource(SymbolFileIndex index) : index_(std::move(index)) {}
    // The debug file of the module with `build_id` (hex, any letter case); none for an empty one.
    std::optional<std::filesystem::path> locate_symbol_file(std::string_view build_id) const;

  private:
    SymbolFileIndex index_;
};

}  // namespace kzo::crash
