/*
 * Reads desktop entry text into a DesktopEntry and converts program arguments from and to the Exec
 * syntax. Exec text has two layers of escaping: storing the key undoes the string rule, and
 * parse_exec then undoes the quoting on that result. Writing takes the layers in reverse,
 * quote_exec_argument on an argument first and string_escaped over the finished value. The
 * functions share no state, and malformed input ends in a skipped line or an empty optional.
 */
#include "platform/desktop/desktop_entry.hpp"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "platform/text/text.hpp"

namespace kzo::platform {

namespace {

constexpr std::uintmax_t kMaxEntryBytes = 1 << 20;

// The string rule: "\s", "\n", "\t", "\r", "\\" stand for their characters.
std::string unescape_value(std::string_view value) {
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        // A backslash that ends the value has no partner and is kept as it stands.
        if (value[i] != '\\' || i + 1 == value.size()) {
            out += value[i];
            continue;
        }
        switch (value[++i]) {
            case 's':
                out += ' ';
                break;
            case 'n':
                out += '\n';
                break;
            case 't':
                out += '\t';
                break;
            case 'r':
                out += '\r';
                break;
            case '\\':
                out += '\\';
                break;
            default:
                // An unknown escape keeps its backslash, so `\;` stays `\;` and no character is
                // lost.
                out += '\\';
                out += value[i];
        }
    }
    return out;
}

// The carriage return is cut at the end only, which lets files with CRLF line ends read like the
// others.
std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// Empty items vanish, so "text/html;;text/xml;" gives two entries.
std::vector<std::string> split_list(std::string_view value) {
    std::vector<std::string> out;
    while (!value.empty()) {
        const auto end = value.find(';');
        const std::string_view item = trimmed(value.substr(0, end));
        if (!item.empty()) out.emplace_back(item);
        if (end == std::string_view::npos) break;
        value.remove_prefix(end + 1);
    }
    return out;
}

// Unknown keys are recorded as well, and the whole key is compared: "Name[de]" is a different key
// and cannot replace "Name". The first value wins even when it is empty.
void take_key(DesktopEntry& entry, std::vector<std::string>& seen, std::string_view key,
              std::string_view value) {
    for (const auto& k : seen) {
        if (k == key) return;
    }
    seen.emplace_back(key);
    if (key == "Name") entry.name = unescape_value(value);
    if (key == "Exec") entry.exec = unescape_value(value);
    if (key == "TryExec") entry.try_exec = unescape_value(value);
    if (key == "MimeType") entry.mime_types = split_list(value);
    if (key == "Hidden") entry.hidden = value == "true";
    if (key == "NoDisplay") entry.no_display = value == "true";
    if (key == "Type") entry.type = std::string(value);
}

// The blank is not in this set because parse_exec treats it as the separator; quote_exec_argument
// has to test for it separately.
bool reserved(char c) {
    return std::string_view("\"'\\><~|&;$*?#()`").find(c) != std::string_view::npos || c == '\t' || c == '\n';
}

// A field code after "%": dropped, kept as "%", or refused.
enum class Field { Drop, Percent, Bad };
Field field_code(char c) {
    if (c == '%') return Field::Percent;
    return std::string_view("fFuUdDnNickvm").find(c) != std::string_view::npos ? Field::Drop : Field::Bad;
}

}  // namespace

std::optional<DesktopEntry> parse_desktop_entry(std::string_view text) {
    DesktopEntry entry;
    std::vector<std::string> seen;
    bool in_group = false;
    bool found = false;
    while (!text.empty()) {
        const auto end = text.find('\n');
        const std::string_view line = trimmed(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        if (line.empty() || line.front() == '#') continue;
        if (line.front() == '[') {
            // Any other header line closes the group, and `found` keeps a second "[Desktop Entry]"
            // from opening it again.
            in_group = line == "[Desktop Entry]" && !found;
            found = found || in_group;
            continue;
        }
        const auto eq = line.find('=');
        if (!in_group || eq == std::string_view::npos) continue;
        take_key(entry, seen, trimmed(line.substr(0, eq)), trimmed(line.substr(eq + 1)));
    }
    if (!found) return std::nullopt;
    return entry;
}

std::optional<DesktopEntry> read_desktop_entry(const std::filesystem::path& file) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(file, ec);
    // The size is checked before the file is opened, so an oversized one is not loaded; a path
    // whose size cannot be told, such as a missing file, stops here too.
    if (ec || size > kMaxEntryBytes) return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::stringstream s;
    s << in.rdbuf();
    return parse_desktop_entry(s.str());
}

// Walks the value once, with `quoted` choosing between two sets of rules. Quoted and plain pieces
// without a blank between them join into one argument: `a"b c"d` gives `ab cd`.
std::optional<std::vector<std::string>> parse_exec(std::string_view exec) {
    std::vector<std::string> args;
    std::string current;
    bool in_arg = false;
    bool quoted = false;
    for (std::size_t i = 0; i < exec.size(); ++i) {
        const char c = exec[i];
        if (quoted) {
            if (c == '"') {
                quoted = false;
            } else if (c == '\\') {
                // Inside quotes a backslash must stand before one of the four characters it can
                // escape; anything else, or the end of the text, refuses the whole line.
                if (i + 1 == exec.size() ||
                    std::string_view("\"`$\\").find(exec[i + 1]) == std::string_view::npos)
                    return std::nullopt;
                current += exec[++i];
            } else if (c == '%' && i + 1 < exec.size() && exec[i + 1] == '%') {
                current += exec[++i];  // the desktop undoes "%%" inside quotes too
            } else {
                current += c;
            }
            continue;
        }
        if (c == ' ') {
            if (in_arg) args.push_back(std::move(current));
            current.clear();
            in_arg = false;
            continue;
        }
        in_arg = true;
        if (c == '"') {
            quoted = true;
        } else if (c == '%') {
            if (i + 1 == exec.size()) return std::nullopt;
            // A dropped code removes just its two characters, so `--url=%u` leaves `--url=`.
            const Field field = field_code(exec[++i]);
            if (field == Field::Bad) return std::nullopt;
            if (field == Field::Percent) current += '%';
        } else if (reserved(c)) {
            return std::nullopt;
        } else {
            current += c;
        }
    }
    if (quoted) return std::nullopt;
    if (in_arg) args.push_back(std::move(current));
    // A lone field code leaves an empty argument behind: it stands for nothing.
    std::erase_if(args, [](const std::string& a) { return a.empty(); });
    if (args.empty()) return std::nullopt;
    return args;
}

// "%" alone does not call for quotes: `50%` becomes `50%%`, while `a b$` becomes `"a b\$"`.
std::string quote_exec_argument(std::string_view argument, ExecQuote quote) {
    const bool quoted = quote == ExecQuote::Always || argument.empty() ||
                        std::ranges::any_of(argument, [](char c) { return c == ' ' || reserved(c); });
    std::string out;
    if (quoted) out += '"';
    for (char c : argument) {
        if (quoted && (c == '"' || c == '`' || c == '$' || c == '\\')) out += '\\';
        out += c;
        if (c == '%') out += '%';
    }
    if (quoted) out += '"';
    return out;
}

std::string string_escaped(std::string_view value) {
    std::string out;
    for (char c : value) {
        // The backslash is doubled so that reading cannot take it for the start of an escape. A
        // quoted `"a\\b"` is written as `"a\\\\b"`, which unescape_value turns back into the form
        // parse_exec expects.
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\t')
            out += "\\t";
        else if (c == '\r')
            out += "\\r";
        else
            out += c;
    }
    return out;
}

}  // namespace kzo::platform
