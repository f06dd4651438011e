#pragma once
// The startup entry: the XDG autostart file that starts the program hidden in the notification area when
// the user signs in. Its Exec line is the program's quoted path and "/startup".

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "model/settings.hpp"

namespace kzo::app {

inline constexpr std::string_view kStartupValueName = "KivoDownloadManager";
inline constexpr std::string_view kTestValuePrefix = "KivoDownloadManagerTest";
inline constexpr std::string_view kStartupSwitch = "/startup";
inline constexpr std::string_view kCoreLogTarget = "kzo_app::core";

// Where the entry lives and what it starts; every member is looked up from the environment by
// default_startup_place, and tests give their own.
struct StartupPlace {
    std::filesystem::path folder;                  // the autostart folder
    std::optional<std::string> value_name;         // none: no entry is ever touched
    std::optional<std::filesystem::path> program;  // none: the program's own path is unknown
};

// "KivoDownloadManager"; in the offscreen test mode (KZO_OFFSCREEN exactly "1") KZO_TEST_RUN_VALUE when it
// begins with "KivoDownloadManagerTest" and is longer, else none. Only names that can be a file name
// (letters, digits, "-", "_", ".") are taken.
std::optional<std::string> startup_value_name(bool offscreen, const std::optional<std::string>& test_value);
std::optional<std::string> startup_value_name();

// $XDG_CONFIG_HOME/autostart (else ~/.config/autostart), the value name and /proc/self/exe.
StartupPlace default_startup_place();

// <folder>/<lower-cased value name>.desktop; none without a value name.
std::optional<std::filesystem::path> startup_file(const StartupPlace& place);

// The Exec value written for a program: "\"<path>\" /startup", quoted as desktop entries require.
std::string startup_command(const std::filesystem::path& program);
// The whole desktop entry text.
std::string startup_entry_text(const std::filesystem::path& program);

// Writes (on) or removes (off) the entry. Failures are silent.
void set_startup_entry(const StartupPlace& place, bool on);

// The Exec value of the entry file, unescaped; none when there is no entry or it holds no Exec line.
std::optional<std::string> read_startup_command(const StartupPlace& place);

// Reconciles `launch_on_startup` with the entry: the file decides. An entry of this program without
// "/startup" (ASCII case ignored) is written again, except in a portable copy. Entries of another program
// are left alone.
void check_startup_entry(model::Settings& settings, const StartupPlace& place, bool portable);

}  // namespace kzo::app
