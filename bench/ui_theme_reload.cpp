// 100 reloads of a pywal scheme, as the "theme files" thread makes them when pywal rewrites its colours:
// how much the resident anonymous memory grows. Each round writes a new colours file in place of the old
// one (as pywal does), lets one poller pass reload it, and applies the result as the current theme. Goal:
// under 1 MiB of growth over the 100 reloads. Built as kzo_bench_ui_theme_reload with the release
// tree; a benchmark reports, it fails nothing.

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "ui/theme/theme_access.hpp"
#include "ui/theme/theme_files.hpp"

namespace {

namespace fs = std::filesystem;
using namespace kzo::ui::theme;

long rss_anon_kib() {
    std::ifstream status("/proc/self/status");
    std::string key;
    long value = 0;
    while (status >> key) {
        if (key == "RssAnon:") {
            status >> value;
            return value;
        }
        status.ignore(4096, '\n');
    }
    return -1;
}

std::string colours(int round) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "#%02x%02x%02x", round % 256, (round * 7) % 256, (round * 13) % 256);
    // Successive files differ in size too: rewrites within one tick of the file system's clock keep the time.
    return std::string(R"({"wallpaper": "/w/)") + std::to_string(10000 + round) +
           std::string(round % 2, '-') + R"(.png", "special": {"background": ")" + hex +
           R"(", "foreground": "#e0e0e0"}, "colors": {"color1": "#cc3333", "color2": "#33cc33", )"
           R"("color3": "#cccc33", "color4": ")" +
           hex + R"("}})";
}

void replace_file(const fs::path& file, const std::string& text) {
    const fs::path next = file.string() + ".new";
    std::ofstream(next, std::ios::binary) << text;
    fs::rename(next, file);
}

}  // namespace

int main() {
    const fs::path root = fs::temp_directory_path() / ("kzo-theme-reload-" + std::to_string(getpid()));
    fs::create_directories(root / "themes");
    const fs::path file = root / "wal" / "colors.json";
    fs::create_directories(file.parent_path());
    replace_file(file, colours(0));
    ThemeChoice choice{"pywal", PywalSource{file, file_stamp(file)}, {}};
    ThemeFilesConfig config;
    config.themes_folder = root / "themes";
    config.pywal_colours = file;
    config.choice = [&choice] { return choice; };
    ThemeFilesPoller poller(config);
    ThemeFilesSlot slot;
    poller.pass(slot);
    auto reload = [&](int round) {
        replace_file(file, colours(round));
        // A changed file is reloaded once it reads the same on a second pass.
        const auto reloads = poller.reloads();
        for (int pass = 0; pass < 3 && poller.reloads() == reloads; ++pass) poller.pass(slot);
        const auto [generation, snapshot] = slot.read();
        if (snapshot && snapshot->in_use && snapshot->in_use->result) {
            set_current_theme(snapshot->in_use->result->theme);
            choice.applied_pywal = snapshot->in_use->reported;
        }
    };
    // A few rounds first, so the allocator's pools and the readers' caches exist before measuring.
    for (int i = 1; i <= 10; ++i) reload(i);
    const long before = rss_anon_kib();
    const auto reloads_before = poller.reloads();
    for (int i = 11; i <= 110; ++i) reload(i);
    const long after = rss_anon_kib();
    std::printf("%llu pywal reloads: resident anonymous memory %+ld KiB (goal under 1024 KiB)\n",
                static_cast<unsigned long long>(poller.reloads() - reloads_before), after - before);
    std::error_code ec;
    fs::remove_all(root, ec);
    return 0;
}
