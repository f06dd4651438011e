/*
 * Answers which program file to run for a helper and which version it is, from the user's choices
 * in programs.json, the installed and staged records under the tools folder, and the folders of
 * PATH. The record lookups build on read_programs and on one another, and find_helper tries the
 * sources in turn. program_version starts a program to learn its version, and version_triple turns
 * version texts into numbers that can be compared.
 */
#include "tools/helpers/finders.hpp"

#include <unistd.h>

#include <charconv>
#include <cstdlib>
#include <system_error>

#include "json/codec.hpp"
#include "platform/files/fs_helpers.hpp"
#include "platform/files/test_hooks.hpp"
#include "platform/text/text.hpp"
#include "safesave/safe_save.hpp"
#include "tools/helpers/captured_run.hpp"
#include "tools/helpers/js_runtime.hpp"
#include "tools/helpers/run_captured.hpp"

namespace kzo::tools {

namespace fs = std::filesystem;

namespace {

// A program that has not answered the version question by then is reported as NotTheProgram.
constexpr std::chrono::seconds kVersionLimit{20};

// Gives a pointer to member, so that one lookup can serve the kinds whose choice is an
// InstalledText. The JavaScript runtime's choice is a ChosenRuntime instead, and installed_version
// branches off for it before coming here.
std::optional<InstalledText> Programs::*entry_of(ToolKind kind) {
    switch (kind) {
        case ToolKind::YtDlp:
            return &Programs::ytdlp;
        case ToolKind::Ffmpeg:
            return &Programs::ffmpeg;
        default:
            return &Programs::gallery_dl;
    }
}

bool runnable_file(const fs::path& path) {
    // The error_code form keeps a missing or unreadable path from throwing; it simply counts as
    // not runnable. Symbolic links are followed.
    std::error_code ec;
    return fs::is_regular_file(path, ec) && ::access(path.c_str(), X_OK) == 0;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

// Keeps ordinary sentences from passing as versions: "2024.05.27" fits, while "usage: tool" fails
// on the colon and the space.
bool version_token(std::string_view t) {
    if (t.empty() || t.size() > 64 || !std::isalnum(static_cast<unsigned char>(t.front()))) return false;
    for (char c : t)
        if (!std::isalnum(static_cast<unsigned char>(c)) &&
            std::string_view("._-+~").find(c) == std::string_view::npos)
            return false;
    return true;
}

// Reads only the digits in front: "0rc1" gives 0 and "rc1" gives none. A number too large for 32
// bits, such as 4294967296, gives none as well.
std::optional<std::uint32_t> leading_number(std::string_view piece) {
    std::size_t digits = 0;
    while (digits < piece.size() && piece[digits] >= '0' && piece[digits] <= '9') ++digits;
    if (digits == 0) return std::nullopt;
    std::uint32_t v = 0;
    auto [end, ec] = std::from_chars(piece.data(), piece.data() + digits, v);
    if (ec != std::errc()) return std::nullopt;
    return v;
}

}  // namespace

Programs read_programs(const fs::path& tools) {
    auto bytes = platform::read_file_at_most(tools / "programs.json", 1 << 20);
    // A file that cannot be read counts as no choices made, just like one that does not parse
    // below, so callers get no error from either.
    if (!bytes) return {};
    json::ParseOptions options;
    options.skip_bom = true;
    auto programs = json::read_text<Programs>(*bytes, options);
    return programs ? std::move(*programs) : Programs{};
}

std::expected<void, InstallError> write_programs(const fs::path& tools, const Programs& programs) {
    // The folder has to exist before the file can be saved into it.
    if (auto made = platform::create_private_folder(tools); !made)
        return std::unexpected(InstallError::io(made.error()));
    auto text = json::write_text(programs, json::WriteOptions{.pretty = true});
    // The writer's message alone, without a place in the text it did not write.
    if (!text) {
        json::Error refusal = std::move(text.error());
        refusal.at.reset();
        return std::unexpected(InstallError::unreadable({}, ReadRefusal::of_json(std::move(refusal))));
    }
    if (auto saved = safesave::save_file(tools / "programs.json", *text); !saved)
        return std::unexpected(InstallError::io(saved.error()));
    return {};
}

// Only the file's existence is checked, not whether it may be executed. The version is the one
// recorded with the choice; the program is not asked again.
std::optional<Installed> configured_program(const fs::path& tools, ToolKind kind) {
    const Programs programs = read_programs(tools);
    const std::optional<InstalledText>& entry = programs.*entry_of(kind);
    if (!entry) return std::nullopt;
    std::error_code ec;
    if (!fs::is_regular_file(entry->exe, ec)) return std::nullopt;
    return Installed{entry->version, entry->exe};
}

std::optional<Installed> usable_choice(const fs::path& tools, ToolKind kind) {
    auto chosen = configured_program(tools, kind);
    // A version that does not read as numbers is not too old, so such a choice stays.
    if (chosen && kind == ToolKind::GalleryDl && gallery_dl_too_old(chosen->version)) return std::nullopt;
    return chosen;
}

std::optional<Installed> managed_program(const fs::path& tools, ToolKind kind) {
    return read_current(tools / tool_folder_name(kind));
}

// A choice whose file is gone does not count, and the own copy shows again. The test is
// configured_program, not usable_choice, so a gallery-dl choice that is too old still hides the
// own copy here, although find_helper passes over it.
std::optional<Installed> installed_version(const fs::path& tools, ToolKind kind) {
    if (kind == ToolKind::JsRuntime) {
        if (chosen_runtime(tools)) return std::nullopt;
        return managed_node(tools);
    }
    if (configured_program(tools, kind)) return std::nullopt;
    return managed_program(tools, kind);
}

std::optional<Installed> installed_or_staged(const fs::path& tools, ToolKind kind) {
    std::optional<Installed> current = installed_version(tools, kind);
    // A staged version without an installed one is not reported.
    if (!current) return std::nullopt;
    std::optional<Installed> staged = read_staged(tools / tool_folder_name(kind));
    if (staged && version_newer(staged->version, current->version)) return staged;
    return current;
}

std::vector<fs::path> search_folders() {
    std::vector<fs::path> out;
    const char* home = std::getenv("HOME");
    // Without this test an unset HOME would be read through a null pointer, and an empty one would
    // give folders relative to the current one.
    if (home && *home) {
        out.push_back(fs::path(home) / ".local/bin");
        out.push_back(fs::path(home) / ".bun/bin");
        out.push_back(fs::path(home) / ".deno/bin");
    }
    // A test stands for a system without the distribution's helpers by a PATH of its own.
    if (platform::test_hook("KZO_TEST_HELPERS_ON_PATH_ONLY") == "1") return out;
    for (const char* f : {"/usr/local/bin", "/usr/bin", "/snap/bin"}) out.emplace_back(f);
    return out;
}

std::vector<fs::path> path_folders() {
    std::vector<fs::path> out;
    const char* path = std::getenv("PATH");
    if (!path) return out;
    std::string_view rest(path);
    for (;;) {
        std::size_t colon = rest.find(':');
        fs::path entry(std::string(rest.substr(0, colon)));
        // Empty entries are not absolute either and go too: "/usr/bin::bin:/opt/x" leaves /usr/bin
        // and /opt/x.
        if (entry.is_absolute()) out.push_back(entry);
        if (colon == std::string_view::npos) return out;
        rest.remove_prefix(colon + 1);
    }
}

// The version is the word "system" because the program is not started to ask for it. PATH goes
// first, so its order wins over the fixed folders; a folder in both is merely looked at twice.
std::optional<Installed> find_on_path(std::string_view name) {
    std::vector<fs::path> folders = path_folders();
    for (fs::path& f : search_folders()) folders.push_back(std::move(f));
    for (const fs::path& folder : folders) {
        fs::path candidate = folder / name;
        if (runnable_file(candidate)) return Installed{"system", candidate};
    }
    return std::nullopt;
}

std::optional<Installed> find_helper(const fs::path& tools, ToolKind kind) {
    if (auto chosen = usable_choice(tools, kind)) return chosen;
    if (auto own = managed_program(tools, kind)) return own;
    return find_on_path(tool_folder_name(kind) == "node" ? "node" : tool_folder_name(kind));
}

// Each failure, be it a start that failed, a timeout, a bad exit status or an answer that does not
// look like a version, ends as the same NotTheProgram error with the helper's name.
std::expected<Installed, InstallError> program_version(const fs::path& exe, ToolKind kind) {
    const std::string name(tool_folder_name(kind));
    const InstallError not_it = InstallError::plain(InstallKind::NotTheProgram, name);
    HelperCommand command = helper_command(exe);
    command.args = {kind == ToolKind::Ffmpeg ? "-version" : "--version"};
    auto out = run_captured(command, name, kVersionLimit);
    if (!out) return std::unexpected(not_it);
    // line and token below are views into this string, so it must outlive them; the result takes a
    // copy.
    const std::string text = platform::lossy_utf8(*out);
    std::string_view line;
    // Skips blank lines; after the last line start is set to the size, which ends the loop.
    for (std::size_t start = 0; start < text.size() && line.empty();) {
        std::size_t nl = text.find('\n', start);
        line = trim(std::string_view(text).substr(start, nl == std::string::npos ? nl : nl - start));
        start = nl == std::string::npos ? text.size() : nl + 1;
    }
    if (line.empty()) return std::unexpected(not_it);
    std::string_view token = line;
    if (kind == ToolKind::Ffmpeg) {
        if (!line.starts_with("ffmpeg version ")) return std::unexpected(not_it);
        std::string_view rest = trim(line.substr(15));
        token = rest.substr(0, rest.find_first_of(" \t"));
    }
    if (!version_token(token)) return std::unexpected(not_it);
    return Installed{std::string(token), exe};
}

// "v1.20" gives (1, 20, 0), "2024.05.27" gives (2024, 5, 27), and "7" gives none because a minor
// number is required.
std::optional<std::tuple<std::uint32_t, std::uint32_t, std::uint32_t>> version_triple(std::string_view text) {
    text = trim(text);
    while (!text.empty() && text.front() == 'v') text.remove_prefix(1);
    std::vector<std::string_view> pieces;
    for (std::size_t start = 0;;) {
        std::size_t dot = text.find('.', start);
        pieces.push_back(text.substr(start, dot == std::string_view::npos ? dot : dot - start));
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    if (pieces.size() < 2) return std::nullopt;
    auto major = leading_number(pieces[0]);
    auto minor = leading_number(pieces[1]);
    if (!major || !minor) return std::nullopt;
    // A patch that is missing or does not start with a digit counts as 0.
    std::uint32_t patch = pieces.size() > 2 ? leading_number(pieces[2]).value_or(0) : 0;
    return std::make_tuple(*major, *minor, patch);
}

bool gallery_dl_too_old(std::string_view version) {
    auto v = version_triple(version);
    // Compares numbers, not text: 1.9.0 is older than 1.20.0, though it sorts after it as text.
    // The limit repeats kOldestGalleryDl, so the two must change together.
    return v && *v < std::make_tuple(1u, 20u, 0u);
}

}  // namespace kzo::tools
