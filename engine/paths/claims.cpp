/*
 * Keeps a set of normalised target paths in which a path has at most one holder. claim_file_name
 * inserts a key and wraps it in a NameClaim, whose release calls drop_claim to erase it again; the
 * two queries read the same set. Every access to the set takes the table's mutex, and a taken name
 * is refused at once rather than waited for.
 */
#include "engine/paths/claims.hpp"

#include <unicode/uchar.h>

#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "engine/paths/normal_path.hpp"
#include "platform/text/text.hpp"

namespace kzo::engine {

struct detail::ClaimTable {
    std::mutex mutex;
    std::set<std::filesystem::path> paths;
};

namespace {

using detail::ClaimTable;

// Simple per-character lower case, so "Movie" and "MOVIE" meet as in the file managers' searches.
std::string lower_text(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        platform::CodePoint cp = platform::next_code_point(text, i);
        // A replacement character of length 1 marks a byte that did not decode. One really present
        // in the text takes three bytes in UTF-8 and goes through the other branch.
        if (cp.length == 1 && cp.value == platform::kReplacementCharacter) {
            out.push_back(text[i]);  // a stray byte stays as it is
        } else {
            platform::append_utf8(out, static_cast<char32_t>(u_tolower(static_cast<UChar32>(cp.value))));
        }
        i += cp.length;
    }
    return out;
}

}  // namespace

std::shared_ptr<ClaimTable> detail::make_claim_table() {
    return std::make_shared<ClaimTable>();
}

void detail::drop_claim(ClaimTable& table, const std::filesystem::path& key) {
    std::lock_guard lock(table.mutex);
    table.paths.erase(key);
}

std::optional<NameClaim> claim_file_name(const PathTables& tables, const std::filesystem::path& path) {
    std::filesystem::path key = table_path(path);
    ClaimTable& table = *tables.claims;
    std::lock_guard lock(table.mutex);
    // The insert is test and claim in one step under the lock, so of two threads after the same
    // name only one gets it.
    if (!table.paths.insert(key).second) return std::nullopt;
    return NameClaim(tables.claims, std::move(key));
}

// The answer can be out of date as soon as the lock is released; to rely on a name, claim it and
// look at the result.
bool is_file_name_claimed(const PathTables& tables, const std::filesystem::path& path) {
    std::filesystem::path key = table_path(path);
    ClaimTable& table = *tables.claims;
    std::lock_guard lock(table.mutex);
    return table.paths.contains(key);
}

bool stem_claimed_in_folder(const PathTables& tables, const std::filesystem::path& folder,
                            std::string_view stem) {
    std::filesystem::path dir = table_path(folder);
    // "a/b/" normalises with an empty last part; the parent of a claimed file has none.
    if (!dir.has_filename() && dir.has_relative_path()) dir = dir.parent_path();
    std::string want = lower_text(stem);
    // The names are copied out under the lock, so the lower-casing below does not hold up other
    // threads.
    std::vector<std::string> names;
    {
        ClaimTable& table = *tables.claims;
        std::lock_guard lock(table.mutex);
        for (const auto& p : table.paths)
            if (p.parent_path() == dir) names.push_back(p.filename().string());
    }
    for (const auto& name : names) {
        std::string low = lower_text(name);
        // The dot must come right after the stem. With "movie.part1.mp4" the stem "movie" matches
        // because low[5] is '.', while "movie.part" does not because low[10] is '1'. The size
        // check keeps that index in range.
        if (low == want || (low.size() > want.size() && low.starts_with(want) && low[want.size()] == '.'))
            return true;
    }
    return false;
}

}  // namespace kzo::engine
