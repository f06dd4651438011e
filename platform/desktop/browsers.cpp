/*
 * Finds the web browsers installed for the user and opens https addresses in one of them. A survey
 * holds the folders to look in; installed_browsers first reads the desktop entries in its data
 * folders, then tries the table's program names in its PATH folders. Both passes put their finds
 * through the same add, which keeps the first of any duplicates, so the order of passes and
 * folders decides which program stands for a browser. The table also turns a program's path into a
 * display name, and that name sets the place in the final list. Probing and opening each run on a
 * thread of the caller's OwnedThreads.
 */
#include "platform/desktop/browsers.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <array>

#include "platform/desktop/desktop_entry.hpp"
#include "platform/files/known_folders.hpp"
#include "platform/runtime/log.hpp"
#include "platform/runtime/process.hpp"
#include "platform/runtime/thread.hpp"
#include "platform/text/text.hpp"

namespace kzo::platform {

namespace fs = std::filesystem;

namespace {

// Linux program names; a few packages install the same browser under more than one name.
constexpr std::array<KnownBrowser, 27> kKnownBrowsers = {{
    {"google-chrome", "", "Google Chrome"},
    {"google-chrome-stable", "", "Google Chrome"},
    {"google-chrome-beta", "", "Google Chrome"},
    {"chrome", "/google/chrome", "Google Chrome"},
    {"chrome", "/imput/helium/", "Helium"},
    {"helium", "", "Helium"},
    {"chromium", "", "Chromium"},
    {"chromium-browser", "", "Chromium"},
    {"chrome", "/chromium/", "Chromium"},
    {"microsoft-edge", "", "Microsoft Edge"},
    {"microsoft-edge-stable", "", "Microsoft Edge"},
    {"msedge", "", "Microsoft Edge"},
    {"brave-browser", "", "Brave"},
    {"brave", "", "Brave"},
    {"vivaldi", "", "Vivaldi"},
    {"vivaldi-stable", "", "Vivaldi"},
    {"vivaldi-bin", "", "Vivaldi"},
    {"opera", "", "Opera"},
    {"thorium-browser", "", "Thorium"},
    {"thorium", "", "Thorium"},
    {"firefox", "", "Mozilla Firefox"},
    {"firefox-esr", "", "Mozilla Firefox"},
    {"zen", "", "Zen Browser"},
    {"zen-browser", "", "Zen Browser"},
    {"librewolf", "", "LibreWolf"},
    {"floorp", "", "Floorp"},
    {"waterfox", "", "Waterfox"},
}};

// Matched by exact display name, so a name changed in the table above must change here too, or
// that browser drops to the end.
constexpr std::array<std::string_view, 14> kDisplayOrder = {
    "Google Chrome", "Chromium", "Microsoft Edge",  "Brave",       "Vivaldi",   "Opera",  "Helium",
    "Thorium",       "Arc",      "Mozilla Firefox", "Zen Browser", "LibreWolf", "Floorp", "Waterfox",
};

// stat follows symbolic links, so a link in /usr/bin to a real file counts, while a dangling link
// or a folder doesn't.
bool regular_file(const fs::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// A program named in an Exec line: a path as it is, a bare name through the PATH folders.
std::optional<fs::path> resolve_program(const std::string& program, const BrowserSurvey& survey) {
    if (program.find('/') != std::string::npos) {
        // A relative path with a slash would depend on the current folder, so it is refused. An
        // absolute one is returned unchecked, and add does the file check.
        if (!fs::path(program).is_absolute()) return std::nullopt;
        return fs::path(program);
    }
    for (const fs::path& folder : survey.path_folders) {
        if (regular_file(folder / program)) return folder / program;
    }
    return std::nullopt;
}

// The first find wins: once google-chrome is listed as "Google Chrome", google-chrome-stable is
// dropped for its name even though its path differs.
void add(std::vector<InstalledBrowser>& list, std::string name, const fs::path& exe) {
    if (!regular_file(exe) || name.empty()) return;
    for (const auto& b : list) {
        if (b.exe == exe || b.name == name) return;
    }
    list.push_back({std::move(name), exe});
}

// Being offered for https links is what makes a desktop entry count as a browser.
bool offers_https(const DesktopEntry& entry) {
    return std::ranges::find(entry.mime_types, "x-scheme-handler/https") != entry.mime_types.end();
}

void from_desktop_entries(std::vector<InstalledBrowser>& list, const BrowserSurvey& survey) {
    std::vector<std::string> seen_ids;  // an entry in an earlier folder hides one of the same name later
    for (const fs::path& data : survey.data_folders) {
        std::error_code ec;
        std::vector<fs::path> files;
        // A missing or unreadable folder sets ec and is skipped without an exception.
        for (fs::directory_iterator it(data / "applications", ec), end; !ec && it != end; it.increment(ec)) {
            if (it->path().extension() == ".desktop") files.push_back(it->path());
        }
        // Directory order is unspecified, and add keeps the first of two equals, so without
        // sorting the result could change between runs.
        std::ranges::sort(files);
        for (const fs::path& file : files) {
            const std::string id = file.filename().string();
            if (std::ranges::find(seen_ids, id) != seen_ids.end()) continue;
            // Noted before the entry is read, so a hidden or broken entry in the user's folder
            // still masks the system's entry of that name.
            seen_ids.push_back(id);
            const auto entry = read_desktop_entry(file);
            if (!entry || entry->hidden || !offers_https(*entry)) continue;
            const auto argv = parse_exec(entry->exec);
            if (!argv) continue;
            const auto exe = resolve_program(argv->front(), survey);
            if (!exe) continue;
            // The table's name is preferred; a browser it doesn't know is listed under its entry's
            // own name.
            add(list, browser_from_executable(exe->string()).value_or(lossy_utf8(entry->name)), *exe);
        }
    }
}

// A name not in the order gets 14, the list's size, and sorts after all the others.
std::size_t display_rank(const std::string& name) {
    const auto it = std::ranges::find(kDisplayOrder, name);
    return static_cast<std::size_t>(it - kDisplayOrder.begin());
}

// An unset or empty value takes the fallback. Empty and relative items are dropped:
// "/usr/bin::bin:/bin" gives /usr/bin and /bin.
std::vector<fs::path> split_folders(const std::optional<std::string>& value, std::string_view fallback) {
    std::vector<fs::path> out;
    std::string_view rest = value && !value->empty() ? std::string_view(*value) : fallback;
    while (!rest.empty()) {
        const auto end = rest.find(':');
        const std::string_view item = rest.substr(0, end);
        if (!item.empty() && item.front() == '/') out.emplace_back(item);
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    return out;
}

}  // namespace

std::span<const KnownBrowser> known_browsers() {
    return kKnownBrowsers;
}

std::optional<std::string> browser_from_executable(std::string_view path) {
    std::string lowered = platform::to_ascii_lower(path);
    std::string_view last(lowered);
    if (auto slash = last.find_last_of("/\\"); slash != std::string_view::npos) last.remove_prefix(slash + 1);
    for (const auto& row : kKnownBrowsers) {
        if (last != row.executable) continue;
        // Several browsers call their program chrome, so the folder decides:
        // /usr/lib/chromium/chrome passes over the Google Chrome and Helium rows and gives
        // Chromium, and /home/me/chrome gives nothing.
        if (!row.path_fragment.empty() && lowered.find(row.path_fragment) == std::string::npos) continue;
        return std::string(row.display_name);
    }
    return std::nullopt;
}

BrowserSurvey session_browser_survey() {
    BrowserSurvey survey;
    // The user's folder goes first, so their own entries hide the system's.
    if (auto home = user_data_home()) survey.data_folders.push_back(*home);
    for (auto& f : split_folders(env_var("XDG_DATA_DIRS"), "/usr/local/share:/usr/share"))
        survey.data_folders.push_back(std::move(f));
    survey.path_folders = split_folders(env_var("PATH"), "/usr/local/bin:/usr/bin:/bin");
    return survey;
}

std::vector<InstalledBrowser> installed_browsers(const BrowserSurvey& survey) {
    std::vector<InstalledBrowser> list;
    from_desktop_entries(list, survey);
    // Runs after the desktop entries, so it only adds browsers that no entry has brought in.
    for (const KnownBrowser& k : kKnownBrowsers) {
        const auto exe = resolve_program(std::string(k.executable), survey);
        // A program whose row needs an install folder counts only from there.
        if (auto name = exe ? browser_from_executable(exe->string()) : std::nullopt) add(list, *name, *exe);
    }
    // Stable, so browsers outside the display order keep the order they were found in.
    std::ranges::stable_sort(list, {}, [](const InstalledBrowser& b) { return display_rank(b.name); });
    // The result is never empty: when nothing is found it holds one default InstalledBrowser,
    // which callers must expect.
    if (list.empty()) list.push_back({});
    return list;
}

Receiver<std::vector<InstalledBrowser>> probe_browsers(OwnedThreads& owner, BrowserSurvey survey) {
    auto [sender, receiver] = make_channel<std::vector<InstalledBrowser>>();
    // The survey moves into the thread, so nothing there refers to the caller's data. A failed
    // send is ignored.
    spawn_named(owner, "browsers", [sender = std::move(sender), survey = std::move(survey)] {
        (void)sender.send(installed_browsers(survey));
    });
    // A structured binding isn't moved implicitly on return, so the move is spelled out.
    return std::move(receiver);
}

bool open_in_browser_thread(OwnedThreads& owner, const fs::path& program, const std::string& address) {
    if (!address.starts_with("https://")) {
        log::warn("kzo::browsers", "open browser: refused, not an https address");
        return false;
    }
    // Captured by copy, as the thread can outlast the caller's references.
    spawn_named(owner, "open browser", [program, address] {
        // Let go at once: the browser outlives us, holds nothing of ours, and no quit waits for it.
        ProcessSpec spec;
        spec.program = program.string();
        spec.args = {address};
        (void)start_let_go(spec);
    });
    return true;
}

}  // namespace kzo::platform
