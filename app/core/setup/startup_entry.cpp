/*
 * Keeps one autostart file in step with the launch_on_startup setting. default_startup_place
 * collects the folder, name and program path, and the functions that touch the file work from that
 * StartupPlace, so a test can point them at another folder. startup_file is the common gate:
 * reading, writing and removing go through it and do nothing when it yields no path.
 * check_startup_entry reads the stored command first, sets the setting from it, and may then write
 * the file again.
 */
#include "app/core/setup/startup_entry.hpp"

#include <system_error>
#include <vector>

#include "platform/desktop/desktop_entry.hpp"
#include "platform/files/fs_helpers.hpp"
#include "platform/files/known_folders.hpp"
#include "platform/runtime/log.hpp"
#include "platform/text/text.hpp"
#include "safesave/safe_save.hpp"

namespace kzo::app {

namespace fs = std::filesystem;

namespace {

// The name becomes part of a file path, so a slash must not get through; an empty name is refused
// too.
bool file_name_safe(std::string_view name) {
    for (char c : name) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                  c == '_' || c == '.';
        if (!ok) return false;
    }
    return !name.empty();
}

}  // namespace

std::optional<std::string> startup_value_name(bool offscreen, const std::optional<std::string>& test_value) {
    if (!offscreen) return std::string(kStartupValueName);
    // The name must go on after the prefix: "KivoDownloadManagerTest1" passes this line,
    // "KivoDownloadManagerTest" alone gives none.
    if (!test_value || test_value->size() <= kTestValuePrefix.size()) return std::nullopt;
    if (!test_value->starts_with(kTestValuePrefix) || !file_name_safe(*test_value)) return std::nullopt;
    return *test_value;
}

std::optional<std::string> startup_value_name() {
    // Read once per process, so a later change of KZO_OFFSCREEN has no effect, while
    // KZO_TEST_RUN_VALUE is read on each call.
    static const bool offscreen = platform::env_var("KZO_OFFSCREEN") == std::optional<std::string>("1");
    return startup_value_name(offscreen, platform::env_var("KZO_TEST_RUN_VALUE"));
}

StartupPlace default_startup_place() {
    StartupPlace place;
    auto config = platform::user_config_home();
    place.folder = config ? *config / "autostart" : fs::path();
    place.value_name = config ? startup_value_name() : std::nullopt;
    place.program = platform::program_path();
    return place;
}

std::optional<fs::path> startup_file(const StartupPlace& place) {
    if (!place.value_name || place.folder.empty()) return std::nullopt;
    return place.folder / (platform::to_ascii_lower(*place.value_name) + ".desktop");
}

std::string startup_command(const fs::path& program) {
    return platform::quote_exec_argument(program.string(), platform::ExecQuote::Always) + " " +
           std::string(kStartupSwitch);
}

// The command passes through two layers: startup_command quotes the path for Exec, then
// string_escaped escapes the whole value for the file. A reader has to undo them in the reverse
// order.
std::string startup_entry_text(const fs::path& program) {
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Kivo Download Manager\n"
           "Exec=" +
           platform::string_escaped(startup_command(program)) +
           "\n"
           "Terminal=false\n"
           "X-GNOME-Autostart-enabled=true\n";
}

void set_startup_entry(const StartupPlace& place, bool on) {
    auto file = startup_file(place);
    if (!file) return;
    std::error_code ec;
    if (!on) {
        fs::remove(*file, ec);
        return;
    }
    // Without a program path there is nothing to put in Exec, so an entry already there stays as
    // it is.
    if (!place.program) return;
    fs::create_directories(place.folder, ec);
    (void)safesave::save_file(*file, startup_entry_text(*place.program));
}

std::optional<std::string> read_startup_command(const StartupPlace& place) {
    auto file = startup_file(place);
    if (!file) return std::nullopt;
    // A desktop entry of a few lines; anything else there is not ours to read.
    auto text = platform::read_regular_file(*file, 1 << 20);
    if (!text) return std::nullopt;
    // A file without an entry or an Exec line still counts as an entry: its command is empty.
    auto entry = platform::parse_desktop_entry(*text);
    return entry ? entry->exec : std::string();
}

void check_startup_entry(model::Settings& settings, const StartupPlace& place, bool portable) {
    if (!place.value_name) {
        settings.launch_on_startup = false;
        return;
    }
    auto stored = read_startup_command(place);
    settings.launch_on_startup = stored.has_value();
    if (!stored || portable || !place.program) return;
    std::string expected = place.program->string();
    auto args = platform::parse_exec(platform::trim_ascii_whitespace(*stored));
    if (!args || args->front() != expected) return;
    for (std::size_t i = 1; i < args->size(); ++i)
        if (platform::equal_ignoring_ascii_case((*args)[i], kStartupSwitch)) return;
    log::info(kCoreLogTarget, "startup entry written again, to start in the notification area");
    // This replaces the whole file: an Exec of "/opt/kivo" --quiet becomes "/opt/kivo" /startup,
    // and other edits to the entry go too.
    set_startup_entry(place, true);
}

}  // namespace kzo::app
