#pragma once
// The set of target paths held by running downloads, deletes and moves: one holder per name
// (PathTables::claims).

#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

#include "engine/paths/path_hold.hpp"
#include "engine/paths/path_tables.hpp"

namespace kzo::engine {

namespace detail {
void drop_claim(ClaimTable& table, const std::filesystem::path& key);
}  // namespace detail

// Owns one path of the claims set; releasing it (release() or the destructor) takes the path out again.
class NameClaim : public PathHold<detail::ClaimTable, &detail::drop_claim> {
  private:
    friend std::optional<NameClaim> claim_file_name(const PathTables& tables,
                                                    const std::filesystem::path& path);
    NameClaim(std::shared_ptr<detail::ClaimTable> table, std::filesystem::path path)
        : PathHold(std::move(table), std::move(path)) {}
};

// Adds the path to the set; none when another holder has it already.
std::optional<NameClaim> claim_file_name(const PathTables& tables, const std::filesystem::path& path);
bool is_file_name_claimed(const PathTables& tables, const std::filesystem::path& path);

// True when a claimed path lies directly in the folder and its file name, lower-cased, equals the stem
// lower-cased or begins with it followed by ".".
bool stem_claimed_in_folder(const PathTables& tables, const std::filesystem::path& folder,
                            std::string_view stem);

}  // namespace kzo::engine
