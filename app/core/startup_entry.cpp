/*
 * Keeps the program's autostart entry, a .desktop file in the user's configuration folder, and
 * makes the setting follow what that file says. A StartupPlace carries the folder, the value name
 * and the program; without a name or a folder there is no file, and reading and writing both do
 * nothing. Writing quotes the program path for Exec and then escapes the result for the file.
 * Reading undoes these in the opposite order: read_startup_command removes the escapes, and
 * split_command the quotes. The check uses both to decide whether the entry is this program's and
 * has to be written again.
 */
#include "app/core/startup_entry.hpp"

#include <system_error>
#include <vector>

#include "platform/fs_helpers.hpp"
#include "platform/known_folders.hpp"
#include "platform/log.hpp"
#include "platform/text.hpp"
#include "safesave/safe_save.hpp"

namespace kzo::app {

namespace fs = std::filesystem;

namespace {

// The name becomes part of a file name, so only ASCII letters, digits, "-", "_" and "." pass. A
// slash is refused, and so is an empty name.
bool file_name_safe(std::string_view name) {
    for (char c : name) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                  c == '_' || c == '.';
        if (!ok) return false;
    }
    return !name.empty();
}

// Exec quoting: inside double quotes, ", `, $ and \ take a backslash; then the string-value escape
// doubles every backslash again.
std::string quote_exec_argument(std::string_view arg) {
    std::string quoted = "\"";
    for (char c : arg) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

// A raw line break would end the Exec line early, so it is written as an escape. Backslashes from
// the quoting are doubled here: \$ is stored as \\$.
std::string escape_string_value(std::string_view text) {
    std::string out;
    for (char c : text) {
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

std::string unescape_string_value(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Both characters of a pair are consumed together, so a stored \\n gives a backslash and
        // an "n", not a line break. An unknown escape yields its second character, and a lone
        // backslash at the end is kept.
        if (text[i] == '\\' && i + 1 < text.size()) {
            char n = text[++i];
            out += n == 's' ? ' ' : n == 'n' ? '\n' : n == 't' ? '\t' : n == 'r' ? '\r' : n;
        } else {
            out += text[i];
        }
    }
    return out;
}

// `arguments` keeps the blanks that follow the program; split_blanks drops them later.
struct SplitCommand {
    std::string program;
    std::string arguments;
};

// The program part and the rest; none when an opening quote has no closing one.
std::optional<SplitCommand> split_command(std::string_view value, std::string_view expected) {
    if (!value.empty() && value.front() == '"') {
        std::string program;
        std::size_t i = 1;
        for (; i < value.size(); ++i) {
            char c = value[i];
            // A backslash makes the next character literal, so an escaped quote inside the path
            // doesn't end the program part.
            if (c == '\\' && i + 1 < value.size()) {
                program += value[++i];
            } else if (c == '"') {
                break;
            } else {
                program += c;
            }
        }
        // The loop ran out without meeting a closing quote.
        if (i >= value.size()) return std::nullopt;
        return SplitCommand{program, std::string(value.substr(i + 1))};
    }
    // Without quotes, a blank may belong to the path or end it, so the expected path is tried as a
    // prefix. If it doesn't fit, the whole value is returned as the program, which then differs
    // from the expected one.
    if (value.substr(0, expected.size()) != expected) return SplitCommand{std::string(value), {}};
    // With /usr/bin/kzo expected, /usr/bin/kzo2 is another program, while "/usr/bin/kzo --x" is
    // this one.
    if (value.size() > expected.size() && value[expected.size()] != ' ' && value[expected.size()] != '\t')
        return SplitCommand{std::string(value), {}};
    return SplitCommand{std::string(expected), std::string(value.substr(expected.size()))};
}

// The parts are views into `text`, which must outlive them.
std::vector<std::string_view> split_blanks(std::string_view text) {
    std::vector<std::string_view> parts;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
        std::size_t start = i;
        while (i < text.size() && text[i] != ' ' && text[i] != '\t') ++i;
        // Trailing blanks leave start at the end of the text, and no empty part is added for them.
        if (i > start) parts.push_back(text.substr(start, i - start));
    }
    return parts;
}

}  // namespace

std::optional<std::string> startup_value_name(bool offscreen, const std::optional<std::string>& test_value) {
    if (!offscreen) return std::string(kStartupValueName);
    // The bare prefix is refused too: a test must add something of its own to it.
    if (!test_value || test_value->size() <= kTestValuePrefix.size()) return std::nullopt;
    if (!test_value->starts_with(kTestValuePrefix) || !file_name_safe(*test_value)) return std::nullopt;
    return *test_value;
}

std::optional<std::string> startup_value_name() {
    // Read once per process, while the test's value name is read again on each call.
    static const bool offscreen = platform::env_var("KZO_OFFSCREEN") == std::optional<std::string>("1");
    return startup_value_name(offscreen, platform::env_var("KZO_TEST_RUN_VALUE"));
}

StartupPlace default_startup_place() {
    StartupPlace place;
    auto config = platform::user_config_home();
    place.folder = config ? *config / "autostart" : fs::path();
    // Without a configuration folder the name is dropped as well, so the check reports the setting
    // as off.
    place.value_name = config ? startup_value_name() : std::nullopt;
    place.program = platform::program_path();
    return place;
}

std::optional<fs::path> startup_file(const StartupPlace& place) {
    if (!place.value_name || place.folder.empty()) return std::nullopt;
    return place.folder / (platform::to_ascii_lower(*place.value_name) + ".desktop");
}

std::string startup_command(const fs::path& program) {
    return quote_exec_argument(program.string()) + " " + std::string(kStartupSwitch);
}

std::string startup_entry_text(const fs::path& program) {
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Kivo Download Manager\n"
           "Exec=" +
           escape_string_value(startup_command(program)) +
           "\n"
           "Terminal=false\n"
           "X-GNOME-Autostart-enabled=true\n";
}

void set_startup_entry(const StartupPlace& place, bool on) {
    auto file = startup_file(place);
    if (!file) return;
    std::error_code ec;
    if (!on) {
        // Removing a file that isn't there is no error, and any other failure is ignored. This
        // comes before the program test below, so an entry can be removed even when the program's
        // path is unknown.
        fs::remove(*file, ec);
        return;
    }
    if (!place.program) return;
    fs::create_directories(place.folder, ec);
    (void)safesave::save_file(*file, startup_entry_text(*place.program));
}

// No value means there is no entry; an empty string means there is a file, but without a command.
// The caller counts the second as switched on.
std::optional<std::string> read_startup_command(const StartupPlace& place) {
    auto file = startup_file(place);
    if (!file) return std::nullopt;
    // A desktop entry of a few lines; anything else there is not ours to read.
    auto text = platform::read_regular_file(*file, 1 << 20);
    if (!text) return std::nullopt;
    bool in_entry = false;
    std::string_view rest = *text;
    while (!rest.empty()) {
        std::size_t end = rest.find('\n');
        // On a last line without a line break `end` is npos, and substr then takes all that is
        // left.
        std::string_view line = platform::trim_ascii_whitespace(rest.substr(0, end));
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (line.starts_with("[")) {
            // Other groups of a desktop file, such as its actions, can have Exec lines of their
            // own; those are passed over.
            in_entry = line == "[Desktop Entry]";
            continue;
        }
        if (in_entry && line.starts_with("Exec=")) return unescape_string_value(line.substr(5));
    }
    // A file without an Exec line still counts as an entry: its command is empty.
    return std::string();
}

void check_startup_entry(model::Settings& settings, const StartupPlace& place, bool portable) {
    if (!place.value_name) {
        settings.launch_on_startup = false;
        return;
    }
    auto stored = read_startup_command(place);
    // The file's presence alone decides, whichever program it starts. The tests below only settle
    // whether to rewrite it.
    settings.launch_on_startup = stored.has_value();
    if (!stored || portable || !place.program) return;
    std::string expected = place.program->string();
    std::string value(platform::trim_ascii_whitespace(*stored));
    auto split = split_command(value, expected);
    // An entry of another copy, or one that can't be split, is left as it is.
    if (!split || split->program != expected) return;
    // One argument equal to the switch, in either case, is enough to keep the entry with its other
    // arguments.
    for (std::string_view arg : split_blanks(split->arguments))
        if (platform::equal_ignoring_ascii_case(arg, kStartupSwitch)) return;
    log::info(kCoreLogTarget, "startup entry written again, to start in the notification area");
    set_startup_entry(place, true);
}

}  // namespace kzo::app
