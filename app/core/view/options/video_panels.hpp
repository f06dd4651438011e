#pragma once
// The "Download panels" window's rules: its sites as words, the file it exports (a word a line) and the
// import that merges a file's words into the list (the first 1 MiB, cut back to its last whole character;
// the first 5,000 words; refused words skipped; repeats folded by ASCII case), and its OK. Pure but for
// the two file calls, which run on the window thread as the 1 MiB bounds their work.

#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/view/options/site_file_records.hpp"
#include "model/settings.hpp"

namespace kzo::app {

inline constexpr std::size_t kSiteFileLimit = 1024 * 1024;
inline constexpr std::size_t kSiteFileWords = 5000;
inline constexpr std::size_t kSiteWordBytes = 253;

// The text split at Unicode white space, empty pieces dropped.
std::vector<std::string> site_words(std::string_view text);
// The first `limit` bytes; when the text is longer and the cut falls inside a character, back to the
// character's start.
std::string_view cut_to_whole_characters(std::string_view text, std::size_t limit);
// Letters, digits and "*-./:[]_" only, at most 253 bytes.
bool acceptable_site_word(std::string_view word);

struct SiteImport {
    std::string sites;  // the existing words, then the added ones, single spaces between
    std::size_t added = 0;
};
// The file's bytes merged into `sites`; where they stop being UTF-8 when they do.
std::expected<SiteImport, InvalidUtf8> merge_site_words(std::string_view sites, std::string_view bytes);
// Every word followed by a line feed.
std::string exported_sites(std::string_view sites);

// The sites written to the file, one a line.
SiteFileOutcome export_site_file(const std::filesystem::path& path, std::string_view sites);
// On success `sites` becomes the merged text; on failure it stays.
SiteFileOutcome import_site_file(const std::filesystem::path& path, std::string& sites);
// The window's message for an outcome, in the interface language.
std::string site_file_text(const SiteFileOutcome& outcome);

// OK: the five video-button settings from the window's state.
void apply_panels(model::Settings& settings, const PanelsRequest& state);

}  // namespace kzo::app
