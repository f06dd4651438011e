#pragma once
// Desktop entry files (".desktop"): the keys of the "[Desktop Entry]" group that the program uses, and the
// Exec line split into an argument vector by the format's own quoting rules. The files come from other
// packages and the user: a broken file or Exec line gives nothing, never a guess, and no shell ever sees one.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kzo::platform {

struct DesktopEntry {
    std::string name;  // Name=, untranslated
    std::string exec;  // Exec=, unescaped once (the string rule)
    std::optional<std::string> try_exec;
    std::vector<std::string> mime_types;  // MimeType=, split at ";"
    bool hidden = false;                  // Hidden=true
    bool no_display = false;              // NoDisplay=true
    std::string type;                     // Type=
};

// None when the text has no "[Desktop Entry]" group. Later groups and unknown keys are skipped; a key given
// twice keeps its first value.
std::optional<DesktopEntry> parse_desktop_entry(std::string_view text);
// The file read whole (at most 1 MiB); none when unreadable, larger or not an entry.
std::optional<DesktopEntry> read_desktop_entry(const std::filesystem::path& file);

// The Exec value as arguments: blanks separate them, double quotes group (inside them "\" escapes only
// `"`, "`", "$" and "\"), field codes (%f, %u, ...) are dropped, "%%" is "%" (inside quotes too, as the
// desktop reads it). None for an unclosed quote, a
// reserved character unquoted, a bad escape, an unknown field code, or no program at all.
std::optional<std::vector<std::string>> parse_exec(std::string_view exec);

// One argument written for an Exec line so that `parse_exec` gives it back: in double quotes when it holds a
// blank or a reserved character (or always), `"`, "`", "$" and "\" escaped inside them, and "%" doubled
// everywhere (else it starts a field code).
enum class ExecQuote { WhenNeeded, Always };
std::string quote_exec_argument(std::string_view argument, ExecQuote quote = ExecQuote::WhenNeeded);
// A value written under the string rule: "\", line breaks, tabs and carriage returns escaped.
std::string string_escaped(std::string_view value);

}  // namespace kzo::platform
