/*
 * Turns folder listings into a map from build-id to debug file and answers lookups from it. The
 * walk goes two levels below each given folder, and the name at the second level becomes the key.
 * Builder and lookup both pass names through upper_ascii, and a match depends on their doing the
 * same.
 */
#include "crash/monitor/symbol_index.hpp"

#include <system_error>

namespace kzo::crash {

namespace fs = std::filesystem;

namespace {

std::string upper_ascii(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

bool is_folder(const fs::directory_entry& entry) {
    std::error_code ec;
    // Links are followed; an entry whose type can't be read counts as no folder.
    return entry.is_directory(ec);
}

// The first file of `folder` whose extension is exactly ".debug"; the listing stops there.
std::optional<fs::path> first_debug_file(const fs::path& folder) {
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code type_ec;
        if (it->path().extension() == ".debug" && it->is_regular_file(type_ec)) return it->path();
    }
    return std::nullopt;
}

void index_middle_folder(const fs::path& middle, SymbolFileIndex& index) {
    std::error_code ec;
    for (fs::directory_iterator it(middle, ec), end; !ec && it != end; it.increment(ec)) {
        if (!is_folder(*it)) continue;
        const std::string name = it->path().filename().string();
        std::optional<fs::path> file = first_debug_file(it->path());
        // A folder without a debug file takes no key, so a later one of the same name can still
        // supply it.
        if (name.empty() || !file) continue;
        // try_emplace leaves an existing entry untouched, which lets the earlier folder win.
        index.try_emplace(upper_ascii(name), std::move(*file));
    }
}

}  // namespace

SymbolFileIndex build_symbol_file_index(const std::vector<fs::path>& folders) {
    SymbolFileIndex index;
    for (const fs::path& folder : folders) {
        std::error_code ec;
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
            if (is_folder(*it)) index_middle_folder(it->path(), index);
    }
    return index;
}

std::optional<fs::path> IdSymbolSource::locate_symbol_file(std::string_view build_id) const {
    if (build_id.empty()) return std::nullopt;
    auto found = index_.find(upper_ascii(build_id));
    if (found == index_.end()) return std::nullopt;
    return found->second;
}

}  // namespace kzo::crash
