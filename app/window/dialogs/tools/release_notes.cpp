/*
 * Turns lightly marked-up notes into plain text, one input line at a time. flatten_release_notes
 * sorts each trimmed line into blank, bullet, heading or paragraph text and either starts an
 * output line or joins the last one. The text kept from a line goes through cleaned, which calls
 * strip_links before it drops emphasis and code marks.
 */
#include "app/window/dialogs/tools/release_notes.hpp"

#include <algorithm>
#include <vector>

#include "app/window/base/window_namespace.hpp"
#include "platform/text/text.hpp"

namespace kzo::window {

std::string strip_links(std::string_view line) {
    std::string out;
    for (;;) {
        // A failed search hands its npos on to the next, so the one test of close covers all
        // three. For "see [a](b) now" the finds give 4, 6 and 9: "see " and "a" are appended and "
        // now" is left for the next turn.
        const std::size_t open = line.find('[');
        const std::size_t middle = open == std::string_view::npos ? open : line.find("](", open + 1);
        const std::size_t close = middle == std::string_view::npos ? middle : line.find(')', middle + 2);
        if (close == std::string_view::npos) {
            out.append(line);
            return out;
        }
        out.append(line.substr(0, open)).append(line.substr(open + 1, middle - open - 1));
        line.remove_prefix(close + 1);
    }
}

namespace {

std::string cleaned(std::string_view text) {
    std::string out;
    const std::string linked = strip_links(text);
    const std::string_view rest = linked;
    for (std::size_t i = 0; i < rest.size(); ++i) {
        if (rest[i] == '`') continue;
        // Only a pair of asterisks goes; a single one, as in "2 * 3", stays.
        if (rest[i] == '*' && i + 1 < rest.size() && rest[i + 1] == '*') {
            ++i;
            continue;
        }
        out.push_back(rest[i]);
    }
    return out;
}

}  // namespace

std::string flatten_release_notes(std::string_view notes) {
    std::vector<std::string> lines;
    bool fresh = true;  // the next plain line starts a line of its own
    // Without this a final newline would add an empty last line.
    if (notes.ends_with('\n')) notes.remove_suffix(1);
    std::size_t at = 0;
    while (at <= notes.size()) {
        std::size_t end = notes.find('\n', at);
        if (end == std::string_view::npos) end = notes.size();
        const std::string_view line = platform::trim_unicode_space(notes.substr(at, end - at));
        at = end + 1;
        if (line.empty()) {
            lines.emplace_back();
            fresh = true;
        } else if (line.starts_with("- ") || line.starts_with("* ")) {
            lines.push_back("\xe2\x80\xa2 " + cleaned(line.substr(2)));
            // A plain line after a bullet continues it: "- a" followed by "b" gives one item
            // reading "a b".
            fresh = false;
        } else if (line.starts_with('#')) {
            std::string_view heading = line.substr(line.find_first_not_of('#') == std::string_view::npos
                                                       ? line.size()
                                                       : line.find_first_not_of('#'));
            lines.push_back(cleaned(platform::trim_unicode_space_start(heading)));
            fresh = true;
        } else if (lines.empty() || fresh) {
            lines.push_back(cleaned(line));
            fresh = false;
        } else {
            lines.back().append(" ").append(cleaned(line));
        }
    }
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) out.push_back('\n');
        out.append(lines[i]);
    }
    return out;
}

}  // namespace kzo::window
