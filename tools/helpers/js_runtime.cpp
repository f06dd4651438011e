/*
 * Decides which JavaScript runtime is used: a recorded choice first, then programs found on the
 * system, and last a Node or Deno kept under the tools folder. System programs are run by
 * probe_runtime, and their outcomes go into a process-wide cache. check_runtime judges a cached
 * outcome anew on every look-up, since its verdict also depends on the day passed in.
 * find_js_runtime probes where the cache has no entry, while cached_js_runtime starts no program
 * and reports NotKnownYet instead. remove_own_deno deletes the Deno under the tools folder once a
 * Node stands beside it.
 */
#include "tools/helpers/js_runtime.hpp"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <system_error>

#include "platform/files/file_lock.hpp"
#include "platform/runtime/log.hpp"
#include "platform/text/text.hpp"
#include "tools/helpers/captured_run.hpp"
#include "tools/helpers/finders.hpp"
#include "tools/helpers/marks.hpp"
#include "tools/helpers/run_captured.hpp"

namespace kzo::tools {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kLogTarget = "kzo_tools::jsruntime";

// Path and kind together are the key. Failed probes are stored too, so a program that doesn't work
// is not started again on each look-up.
struct CacheEntry {
    fs::path exe;
    RuntimeKind kind;
    ProbeOutcome outcome;
};
// Process-wide: a runtime found on disk is the same for every helper; probed once, guarded by the mutex.
std::mutex g_cache_mutex;
std::vector<CacheEntry> g_cache;

// The day counts from the Unix epoch, as in today_day_number, and is the first day on which the
// major version is refused. The minimum is the version named in that error.
struct LineEnd {
    std::int64_t major;
    std::int64_t day;
    const char* minimum;
};
// Example: Node 25.1.0 passes on day 20604 and is refused from day 20605 with 26.0.0 as the
// minimum. A major without a row has no end day.
constexpr LineEnd kNodeLineEnds[] = {{22, 20938, "24.0.0"}, {23, 20240, "24.0.0"}, {24, 21304, "26.0.0"},
                                     {25, 20605, "26.0.0"}, {26, 21669, "28.0.0"}, {27, 20970, "28.0.0"}};

// An empty text means no minimum, which fits QuickJS because its probe reports no version.
std::string_view minimum_of(RuntimeKind kind) {
    switch (kind) {
        case RuntimeKind::Deno:
            return "2.3.0";
        case RuntimeKind::Node:
            return "22.0.0";
        case RuntimeKind::QuickJs:
            return "";
        case RuntimeKind::Bun:
            return "1.2.11";
    }
    return "";
}

// The file name to search for equals the runtime's word except for QuickJS, whose program is qjs.
std::string_view program_of(RuntimeKind kind) {
    return kind == RuntimeKind::QuickJs ? "qjs" : runtime_word(kind);
}

// Compares the paths as text and resolves no symbolic links. For the folder /t/node,
// /t/node/v1/bin/node gives "v1/bin/node" and is inside, while /t/nodes/x gives "../nodes/x" and
// is not.
bool inside(const fs::path& path, const fs::path& folder) {
    auto rel = path.lexically_normal().lexically_relative(folder.lexically_normal());
    return !rel.empty() && *rel.begin() != "..";
}

bool runnable(const fs::path& p) {
    std::error_code ec;
    return fs::is_regular_file(p, ec) && ::access(p.c_str(), X_OK) == 0;
}

// Relative folders are skipped, among them the empty entries PATH may hold, so nothing is picked
// up from the working directory.
std::optional<fs::path> first_in(const std::vector<fs::path>& folders, std::string_view name) {
    for (const fs::path& f : folders)
        if (f.is_absolute() && runnable(f / name)) return f / name;
    return std::nullopt;
}

// Turns a version folder into numbers that compare by value: "v20.10.1/bin" gives {20, 10, 1},
// which ranks above {20, 9, 3}, where a text comparison would not. Pieces that aren't all digits
// are left out.
std::vector<std::uint64_t> folder_key(const fs::path& folder) {
    fs::path named = folder.filename() == "bin" ? folder.parent_path() : folder;
    std::string name = named.filename().string();
    while (!name.empty() && name.front() == 'v') name.erase(0, 1);
    std::vector<std::uint64_t> key;
    for (std::size_t i = 0;;) {
        std::size_t dot = name.find('.', i);
        std::string piece = name.substr(i, dot == std::string::npos ? dot : dot - i);
        // At most 19 digits always fit in 64 unsigned bits, so stoull cannot throw here.
        if (!piece.empty() && piece.find_first_not_of("0123456789") == std::string::npos && piece.size() < 20)
            key.push_back(std::stoull(piece));
        if (dot == std::string::npos) break;
        i = dot + 1;
    }
    return key;
}

// Newest version first. Without a home or a readable nvm folder the list is empty.
std::vector<fs::path> nvm_folders(const std::optional<fs::path>& home) {
    std::vector<fs::path> out;
    if (!home) return out;
    std::error_code ec;
    for (fs::directory_iterator it(*home / ".nvm/versions/node", ec), end; !ec && it != end; it.increment(ec))
        out.push_back(it->path() / "bin");
    std::stable_sort(out.begin(), out.end(),
                     [](const fs::path& a, const fs::path& b) { return folder_key(a) > folder_key(b); });
    return out;
}

// Skips blank lines and trims the first one with content. Text of nothing but white space gives an
// empty string.
std::string first_line(const std::string& text) {
    for (std::size_t start = 0; start < text.size();) {
        std::size_t nl = text.find('\n', start);
        std::string line = text.substr(start, nl == std::string::npos ? nl : nl - start);
        while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) line.pop_back();
        while (!line.empty() && std::isspace(static_cast<unsigned char>(line.front()))) line.erase(0, 1);
        if (!line.empty()) return line;
        if (nl == std::string::npos) break;
        start = nl + 1;
    }
    return {};
}

// Needs at least one dot and digits in every piece: "1.2.11" passes, while "20", "1..2" and
// "1.2-rc" fail.
bool plain_dotted(std::string_view v) {
    if (v.size() > 32 || v.find('.') == std::string_view::npos) return false;
    for (std::size_t i = 0;;) {
        std::size_t dot = v.find('.', i);
        std::string_view piece = v.substr(i, dot == std::string_view::npos ? dot : dot - i);
        if (piece.empty() || piece.find_first_not_of("0123456789") != std::string_view::npos) return false;
        if (dot == std::string_view::npos) return true;
        i = dot + 1;
    }
}

std::optional<ProbeOutcome> cached(RuntimeKind kind, const fs::path& exe) {
    std::lock_guard lock(g_cache_mutex);
    for (const CacheEntry& e : g_cache)
        if (e.kind == kind && e.exe == exe) return e.outcome;
    return std::nullopt;
}

}  // namespace

// The words must stand in the order of RuntimeKind's values, and the mask keeps the index within
// the four entries. chosen_runtime compares stored choices with these words, so changing one makes
// choices recorded under the old word unknown.
std::string_view runtime_word(RuntimeKind kind) {
    static constexpr std::string_view kWords[] = {"deno", "node", "quickjs", "bun"};
    return kWords[static_cast<int>(kind) & 3];
}

std::string_view runtime_display_name(RuntimeKind kind) {
    static constexpr std::string_view kNames[] = {"Deno", "Node.js", "QuickJS", "Bun"};
    return kNames[static_cast<int>(kind) & 3];
}

// Nothing is run here: the recorded file must exist and its kind must be a known word, and the
// version is passed on as recorded. Any other case gives nothing, and the callers go on to the
// system's runtimes.
std::optional<FoundProgram> chosen_runtime(const fs::path& tools) {
    std::optional<ChosenRuntime> chosen = read_programs(tools).js_runtime;
    if (!chosen) return std::nullopt;
    std::error_code ec;
    if (!fs::is_regular_file(chosen->exe, ec)) return std::nullopt;
    for (RuntimeKind kind : {RuntimeKind::Deno, RuntimeKind::Node, RuntimeKind::QuickJs, RuntimeKind::Bun}) {
        if (chosen->kind != runtime_word(kind)) continue;
        std::optional<std::string> version;
        if (!chosen->version.empty()) version = chosen->version;
        return FoundProgram{chosen->exe, version, RuntimeOrigin::Chosen, kind};
    }
    return std::nullopt;
}

// The record counts only if its program lies under the node folder, so one pointing elsewhere is
// not taken for an own copy.
std::optional<Installed> managed_node(const fs::path& tools) {
    auto own = read_current(tools / "node");
    return own && inside(own->exe, tools / "node") ? own : std::nullopt;
}

std::optional<Installed> managed_deno(const fs::path& tools) {
    auto own = read_current(tools / "deno");
    return own && inside(own->exe, tools / "deno") ? own : std::nullopt;
}

// Node goes before Deno. A Node below the minimum doesn't end the search, Deno still gets its
// turn.
std::optional<FoundProgram> managed_runtime(const fs::path& tools) {
    if (auto node = managed_node(tools); node && runtime_minimum(RuntimeKind::Node, node->version))
        return FoundProgram{node->exe, node->version, RuntimeOrigin::Own, RuntimeKind::Node};
    if (auto deno = managed_deno(tools); deno && runtime_minimum(RuntimeKind::Deno, deno->version))
        return FoundProgram{deno->exe, deno->version, RuntimeOrigin::Own, RuntimeKind::Deno};
    return std::nullopt;
}

bool runtime_minimum(RuntimeKind kind, std::string_view version) {
    std::string_view minimum = minimum_of(kind);
    return minimum.empty() || version == minimum || version_newer(version, minimum);
}

// The order of the result is the order of preference: Deno, Node, QuickJS, Bun, and within each
// the PATH before the other folders.
std::vector<std::pair<RuntimeKind, fs::path>> find_system_runtimes() {
    std::vector<fs::path> path;
    if (const char* value = std::getenv("PATH")) {
        std::string_view rest(value);
        for (;;) {
            std::size_t colon = rest.find(':');
            path.emplace_back(std::string(rest.substr(0, colon)));
            if (colon == std::string_view::npos) break;
            rest.remove_prefix(colon + 1);
        }
    }
    const std::vector<fs::path> extra = search_folders();
    std::optional<fs::path> home;
    if (const char* h = std::getenv("HOME"); h && *h) home = fs::path(h);
    std::vector<std::pair<RuntimeKind, fs::path>> out;
    auto add = [&](RuntimeKind kind, std::optional<fs::path> exe) {
        if (!exe) return;
        // A path already listed keeps its first place and kind, so the same path isn't considered
        // twice.
        for (const auto& [k, e] : out)
            if (e == *exe) return;
        out.emplace_back(kind, std::move(*exe));
    };
    add(RuntimeKind::Deno, first_in(path, "deno"));
    if (home) add(RuntimeKind::Deno, first_in({*home / ".deno/bin"}, "deno"));
    add(RuntimeKind::Deno, first_in(extra, "deno"));
    add(RuntimeKind::Node, first_in(path, "node"));
    // Each nvm folder is passed alone, so every installed version becomes a candidate. Passing
    // them together would yield the first match only.
    for (const fs::path& f : nvm_folders(home)) add(RuntimeKind::Node, first_in({f}, "node"));
    add(RuntimeKind::Node, first_in(extra, "node"));
    for (RuntimeKind kind : {RuntimeKind::QuickJs, RuntimeKind::Bun}) {
        add(kind, first_in(path, program_of(kind)));
        add(kind, first_in(extra, program_of(kind)));
    }
    return out;
}

// Runs the program with a limit of twenty seconds. QuickJS is judged by whether a small script
// prints its marker, the others by a version in the first line with content.
ProbeOutcome probe_runtime(RuntimeKind kind, const fs::path& exe) {
    HelperCommand command = helper_command(exe);
    command.args = {"--version"};
    if (kind == RuntimeKind::QuickJs) command.args = {"-e", "print('kzo-js-ok')"};
    auto out = run_captured(command, runtime_word(kind), std::chrono::seconds(20));
    if (!out) return {};
    const std::string text = platform::lossy_utf8(*out);
    if (kind == RuntimeKind::QuickJs) return ProbeOutcome{text.find("kzo-js-ok") != std::string::npos, {}};
    std::string line = first_line(text);
    std::string version;
    if (kind == RuntimeKind::Deno) {
        if (!line.starts_with("deno ")) return {};
        std::string rest = line.substr(5);
        // "deno 2.3.1 (stable)" gives "2.3.1": the name is cut off and the version ends at the
        // next blank.
        version = rest.substr(0, rest.find_first_of(" \t"));
    } else if (kind == RuntimeKind::Node) {
        if (!line.starts_with("v")) return {};
        version = line.substr(1);
    } else {
        // Bun may append a build or pre-release part: "1.2.11+abc" gives "1.2.11". Node's text is
        // not cut this way, so "v24.0.0-rc.1" fails the check below.
        version = line.substr(0, line.find_first_of("+-"));
    }
    if (!plain_dotted(version)) return {};
    return ProbeOutcome{true, version};
}

// Success carries the version, or an empty optional for a runtime that works but reports none.
// Callers must therefore test the expected itself, not the version in it.
std::expected<std::optional<std::string>, InstallError> check_runtime(RuntimeKind kind,
                                                                      const ProbeOutcome& outcome,
                                                                      std::int64_t today) {
    const std::string name(runtime_display_name(kind));
    if (!outcome.works) return std::unexpected(InstallError::plain(InstallKind::NotTheProgram, name));
    if (!outcome.version) return std::optional<std::string>();
    const std::string& v = *outcome.version;
    if (!runtime_minimum(kind, v))
        return std::unexpected(InstallError::too_old(name, v, std::string(minimum_of(kind))));
    if (kind == RuntimeKind::Node) {
        std::string major = v.substr(0, v.find('.'));
        if (!major.empty() && major.front() == '+') major.erase(0, 1);
        // Fewer than 19 digits keep stoll within the signed 64-bit range.
        if (!major.empty() && major.size() < 19 &&
            major.find_first_not_of("0123456789") == std::string::npos) {
            const std::int64_t m = std::stoll(major);
            for (const LineEnd& end : kNodeLineEnds)
                if (end.major == m && today >= end.day)
                    return std::unexpected(InstallError::too_old(name, v, end.minimum));
        }
    }
    return outcome.version;
}

std::int64_t today_day_number() {
    auto now = std::chrono::system_clock::now().time_since_epoch();
    auto days = std::chrono::duration_cast<std::chrono::days>(now).count();
    // A clock set before the epoch gives day 0 instead of a negative number.
    return days < 0 ? 0 : days;
}

std::optional<FoundProgram> find_js_runtime(const std::optional<fs::path>& tools, std::int64_t today) {
    if (tools)
        if (auto chosen = chosen_runtime(*tools)) return chosen;
    for (const auto& [kind, exe] : find_system_runtimes()) {
        std::optional<ProbeOutcome> outcome = cached(kind, exe);
        if (!outcome) {
            outcome = probe_runtime(kind, exe);
            // The lock covers only the append. Holding it during the probe would block other
            // threads' look-ups for as long as the program runs.
            std::lock_guard lock(g_cache_mutex);
            g_cache.push_back(CacheEntry{exe, kind, *outcome});
        }
        auto usable = check_runtime(kind, *outcome, today);
        if (usable) return FoundProgram{exe, *usable, RuntimeOrigin::System, kind};
        log::info(kLogTarget, "JavaScript runtime " + exe.string() +
                                  " passed over: " + fmt_install_error(usable.error()));
    }
    if (tools) return managed_runtime(*tools);
    return std::nullopt;
}

std::variant<FoundProgram, std::nullopt_t, NotKnownYet> cached_js_runtime(const fs::path& tools,
                                                                          std::int64_t today) {
    if (auto chosen = chosen_runtime(tools)) return *chosen;
    for (const auto& [kind, exe] : find_system_runtimes()) {
        std::optional<ProbeOutcome> outcome = cached(kind, exe);
        // Stops at the first unprobed program even if a later one is known to work, because
        // find_js_runtime would try this one first and might return it.
        if (!outcome) return NotKnownYet{};
        if (auto usable = check_runtime(kind, *outcome, today))
            return FoundProgram{exe, *usable, RuntimeOrigin::System, kind};
    }
    if (auto own = managed_runtime(tools)) return *own;
    return std::nullopt;
}

// Each early return leaves the folder untouched: Deno goes only if a managed Node exists, the
// recorded choice doesn't point into the folder and both the marker and the lock are obtained.
void remove_own_deno(const fs::path& tools) {
    if (!managed_node(tools)) return;
    const fs::path deno = tools / "deno";
    if (auto chosen = chosen_runtime(tools); chosen && inside(chosen->exe, deno)) return;
    std::error_code ec;
    if (!fs::is_regular_file(deno / "current.json", ec)) return;
    auto guard = installing_marker(deno, "deno");
    if (!guard) return;
    auto mark = mark_path(deno, ".in-use");
    // ExclusiveTry doesn't wait, so a running Deno that holds the lock postpones the removal to a
    // later call.
    auto lock = mark ? platform::FileLock::lock(*mark, platform::LockMode::ExclusiveTry)
                     : std::unexpected(mark.error());
    if (!lock) {
        log::info("kzo_tools::deno", "KZO's own Deno is in use: removed once its runs end");
        return;
    }
    fs::remove_all(deno, ec);
    if (ec)
        log::warn("kzo_tools::deno",
                  "KZO's own Deno: couldn't remove " + deno.string() + ": " + ec.message());
    else
        log::info("kzo_tools::deno", "KZO's own Deno removed: its Node.js takes its place");
    // Reached after a failed removal too, since part of the folder may already be gone.
    note_helper_change();
}

}  // namespace kzo::tools
