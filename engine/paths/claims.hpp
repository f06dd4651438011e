#pragma once
// The process-wide set of target paths held by running downloads, deletes and moves: one holder per name.

#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

#include "engine/paths/path_hold.hpp"

namespace kzo::engine {

namespace detail {
struct ClaimTable;
void drop_claim(ClaimTable& table, const std::filesystem::path& key);
}  // namespace detail

// Owns one path of the claims set; releasing it (release() or the destructor) takes the path out again.
class NameClaim : public PathHold<detail::ClaimTable, &detail::drop_claim> {
  private:
    friend std::optional<NameClaim> claim_file_name(const std::filesystem::path& path);
    NameClaim(std::shared_ptr<detail::ClaimTable> table, std::filesystem::path path)
        : PathHold(std::move(table), std::move(path)) {}
};

// Adds the path to the set; none when another holder has it already.
std::optional<NameClaim> claim_file_name(const std::filesystem::path& path);
bool is_file_name_claimed(const std::filesystem::path& path);

// True when a claimed path lies directly in the folder and its file name, lower-cased, equals the stem
// lower-cased or begins with it followed by ".".
bool stem_claimed_in_folder(const std::filesystem::path& folder, std::string_view stem);
inline bool name_in_use_under(const std::filesystem::path& folder, std::string_view stem) {
    return stem_claimed_in_folder(folder, stem);
}

}  // namespace kzo::engine
