/*
 * Turns the sites text into words and back, and carries it between the window, a text file and the
 * settings. Import, export and OK share one split at Unicode white space, so they agree on what a
 * word is. An import reads a bounded piece of the file, cuts it at a character boundary, checks it
 * as UTF-8, then filters and merges its words; the caller's text is replaced as the last step.
 * File calls return an outcome value, which a separate function words for the user. No state is
 * kept between calls.
 */
#include "app/core/view/options/video_panels.hpp"

#include <unicode/uchar.h>

#include <algorithm>
#include <optional>
#include <utility>

#include "i18n/io_error_text.hpp"
#include "i18n/message_format.hpp"
#include "i18n/plural_text.hpp"
#include "i18n/translate.hpp"
#include "platform/files/fs_helpers.hpp"
#include "platform/text/text.hpp"

namespace kzo::app {

namespace {

bool white_space(char32_t c) {
    return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE) != 0;
}

// Broader than ASCII, so words in other scripts pass. U_OTHER_NUMBER also admits characters such
// as "²". A combining accent like U+0301 is neither alphabetic nor a number, so "e" followed by it
// fails, while the single character "é" passes.
bool letter_or_digit(char32_t c) {
    if (u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC) != 0) return true;
    const auto type = u_charType(static_cast<UChar32>(c));
    return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

bool folded_equal(std::string_view a, std::string_view b) {
    return platform::equal_ignoring_ascii_case(a, b);
}

// Where the first sequence that is not UTF-8 starts; none for a whole text.
std::optional<std::size_t> bad_utf8_at(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t n = platform::utf8_sequence_length(text, i);
        // A length of 0 marks the bad sequence and has to end the loop, because adding it would
        // leave `i` where it is forever.
        if (n == 0) return i;
        i += n;
    }
    return std::nullopt;
}

std::string joined(const std::vector<std::string>& words) {
    std::string out;
    for (const std::string& w : words) {
        if (!out.empty()) out += ' ';
        out += w;
    }
    return out;
}

}  // namespace

std::vector<std::string> site_words(std::string_view text) {
    std::vector<std::string> words;
    std::string word;
    for (std::size_t i = 0; i < text.size();) {
        const platform::CodePoint cp = platform::next_code_point(text, i);
        if (white_space(cp.value)) {
            // The exchange leaves `word` definitely empty for the next piece, which a plain move
            // does not promise. The emptiness test makes a run of spaces act as one separator.
            if (!word.empty()) words.push_back(std::exchange(word, {}));
        } else {
            // Copies the source bytes rather than encoding the code point again, so a word is byte
            // for byte what the text held.
            word.append(text.substr(i, cp.length));
        }
        i += cp.length;
    }
    // The last word has no white space after it to trigger the push in the loop.
    if (!word.empty()) words.push_back(std::move(word));
    return words;
}

std::string_view cut_to_whole_characters(std::string_view text, std::size_t limit) {
    if (text.size() <= limit) return text;
    std::size_t end = limit;
    // Continuation bytes at the cut belong to a character that runs past it.
    std::size_t back = 0;
    // `text[end]` is the first byte left out; it exists because the text is longer than `limit`.
    // Example: "abc€" is 6 bytes, and with a limit of 4 byte 4 is 0x82, a continuation; one step
    // back finds the lead byte 0xE2 at 3, so "abc" is returned. Three steps are enough, as a UTF-8
    // character has at most three continuation bytes.
    while (end > 0 && back < 3 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
        --end;
        ++back;
    }
    // With no step taken the cut already lies on a boundary. With no lead byte found the bytes are
    // malformed, and the plain cut at `limit` leaves them in for the UTF-8 check to judge.
    if (back == 0 || (static_cast<unsigned char>(text[end]) & 0xC0) != 0xC0) return text.substr(0, limit);
    return text.substr(0, end);
}

bool acceptable_site_word(std::string_view word) {
    // The limit counts bytes, not characters: a word of two-byte Cyrillic letters may have at most
    // 126 of them. An empty word would pass, but site_words yields none.
    if (word.size() > kSiteWordBytes) return false;
    for (std::size_t i = 0; i < word.size();) {
        const platform::CodePoint cp = platform::next_code_point(word, i);
        // The ASCII test must come before the cast to char. U+202A would otherwise be narrowed to
        // 0x2A, which is "*", and be let through.
        const bool allowed =
            cp.value < 0x80 &&
            std::string_view("*-./:[]_").find(static_cast<char>(cp.value)) != std::string_view::npos;
        if (!allowed && !letter_or_digit(cp.value)) return false;
        i += cp.length;
    }
    return true;
}

std::expected<SiteImport, InvalidUtf8> merge_site_words(std::string_view sites, std::string_view bytes) {
    // Checked over the whole input before any splitting, so one bad sequence refuses the import
    // instead of merging the words ahead of it.
    if (const auto bad = bad_utf8_at(bytes)) return std::unexpected(InvalidUtf8{*bad});
    SiteImport out;
    std::vector<std::string> list = site_words(sites);
    std::vector<std::string> found = site_words(bytes);
    // The cap applies before the filter below, so refused and repeated words use up places too.
    if (found.size() > kSiteFileWords) found.resize(kSiteFileWords);
    for (std::string& word : found) {
        if (!acceptable_site_word(word)) continue;
        // Compares with the growing list, so repeats inside the file are caught as well as words
        // already present. Sites "a.com" with a file "A.com b.org B.ORG" give "a.com b.org" and
        // `added` 1; the spelling met first is kept. The existing words are neither filtered nor
        // folded among themselves.
        if (std::ranges::any_of(list, [&](const std::string& w) { return folded_equal(w, word); })) continue;
        list.push_back(std::move(word));
        ++out.added;
    }
    out.sites = joined(list);
    return out;
}

std::string exported_sites(std::string_view sites) {
    std::string out;
    for (const std::string& w : site_words(sites)) out += w + '\n';
    return out;
}

SiteFileOutcome export_site_file(const std::filesystem::path& path, std::string_view sites) {
    // The `true` marks a failed write; site_file_text picks its sentence by that flag.
    if (auto written = platform::write_text_file(path, exported_sites(sites)); !written)
        return SiteFileRefused{true, std::move(written.error())};
    return SitesSaved{site_words(sites).size()};
}

SiteFileOutcome import_site_file(const std::filesystem::path& path, std::string& sites) {
    // One byte past the limit tells a longer file from one that ends on a broken character.
    auto read = platform::read_file_at_most(path, kSiteFileLimit + 1);
    if (!read) return SiteFileRefused{false, std::move(read.error())};
    auto merged = merge_site_words(sites, cut_to_whole_characters(*read, kSiteFileLimit));
    if (!merged) return merged.error();
    // Reached after both failure returns, which is what keeps the caller's list intact when the
    // read or the check fails.
    sites = std::move(merged->sites);
    return SitesAdded{merged->added};
}

std::string site_file_text(const SiteFileOutcome& outcome) {
    // Shared by two outcomes, a failed read and bad UTF-8, so the latter nests: "The file could
    // not be read: invalid UTF-8 from byte 12".
    const auto unread = [](std::string_view error) {
        return i18n::format_named(i18n::translate("The file could not be read: {error}"), {{"error", error}});
    };
    if (const auto* saved = std::get_if<SitesSaved>(&outcome))
        return i18n::plural_text(saved->count, "{n} site saved to the file.", "{n} sites saved to the file.");
    if (const auto* added = std::get_if<SitesAdded>(&outcome))
        return i18n::plural_text(added->count, "{n} site added from the file.",
                                 "{n} sites added from the file.");
    if (const auto* bad = std::get_if<InvalidUtf8>(&outcome))
        return unread(i18n::format_named(i18n::translate("invalid UTF-8 from byte {index}"),
                                         {{"index", std::to_string(bad->index)}}));
    // std::get throws if the outcome holds another alternative, so a new kind of outcome needs its
    // own branch above this line.
    const auto& refused = std::get<SiteFileRefused>(outcome);
    if (!refused.writing) return unread(i18n::io_error_text(refused.error));
    return i18n::format_named(i18n::translate("The list could not be saved: {error}"),
                              {{"error", i18n::io_error_text(refused.error)}});
}

void apply_panels(model::Settings& settings, const PanelsRequest& state) {
    settings.video_panel = state.on;
    // The style number becomes two flags that are never both set: 2 is compact, 1 is full, and
    // another value clears both.
    settings.video_panel_compact = state.style == 2;
    settings.video_panel_full = state.style == 1;
    settings.video_panel_scale = state.scale;
    settings.video_panel_sites = joined(site_words(state.sites));
}

}  // namespace kzo::app
